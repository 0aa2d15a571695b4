/*
 * Computes SHA-256 through OpenSSL, either in one call or piece by piece with a Sha256 object. The
 * object owns one digest context, which update feeds and digest reads without ending, so the two
 * may be mixed freely. Moving hands the context over and leaves a null one behind, which the
 * methods treat as a hash with no input yet.
 */
#include "corvane/core/sha256.hpp"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace corvane {
namespace {

// OpenSSL only fails here when it cannot allocate or the default provider is
// missing; neither leaves a usable state, so both become exceptions.
void check(int ok) {
  if (ok != 1) throw std::runtime_error("SHA-256 computation failed");
}

EVP_MD_CTX* new_context() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    // No object owns the context yet, so it has to be freed before the throw.
    EVP_MD_CTX_free(ctx);
    throw std::runtime_error("SHA-256 computation failed");
  }
  return ctx;
}

}  // namespace

Sha256::Sha256() : ctx_(new_context()) {}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  // Without this test a self-move would free the context and then keep the dangling pointer.
  if (this != &other) {
    EVP_MD_CTX_free(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
  }
  return *this;
}

void Sha256::update(std::span<const std::uint8_t> data) {
  if (ctx_ == nullptr) ctx_ = new_context();  // a moved-from object starts afresh
  if (!data.empty()) check(EVP_DigestUpdate(ctx_, data.data(), data.size()));
}

void Sha256::update(std::string_view data) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Sha256Digest Sha256::digest() const {
  // Finalising ends a context, so it is done on a copy and ctx_ can take more data afterwards.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) throw std::bad_alloc();
  Sha256Digest out{};
  unsigned int len = 0;
  const int ok = ctx_ != nullptr ? EVP_MD_CTX_copy_ex(copy, ctx_) : EVP_DigestInit_ex(copy, EVP_sha256(), nullptr);
  const int done = ok == 1 ? EVP_DigestFinal_ex(copy, out.data(), &len) : 0;
  // Freed before check, which may throw and would otherwise leak the copy.
  EVP_MD_CTX_free(copy);
  check(done == 1 && len == out.size() ? 1 : 0);
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256Digest out{};
  unsigned int len = 0;
  check(EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr));
  check(len == out.size() ? 1 : 0);
  return out;
}

Sha256Digest sha256(std::string_view data) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string to_hex(const Sha256Digest& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const std::uint8_t b : digest) {
    // High half first: 0xaf gives "af", and a 32-byte digest gives 64 characters.
    out.push_back(HEX[b >> 4]);
    out.push_back(HEX[b & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view data) { return to_hex(sha256(data)); }

}  // namespace corvane
