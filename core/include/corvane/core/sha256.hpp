// SHA-256 digests, one-shot and incremental.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // the hashing context of the crypto library, kept out of this header

namespace corvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view data);

// A digest as 64 lowercase hexadecimal digits, the high nibble of each byte first.
std::string to_hex(const Sha256Digest& digest);
// The digest of `data` in that form.
std::string sha256_hex(std::string_view data);

// A running SHA-256 over everything passed to update(), in order.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> data);
  void update(std::string_view data);

  // The digest of the bytes so far. The running state is left as it is, so more
  // bytes may follow.
  Sha256Digest digest() const;

 private:
  evp_md_ctx_st* ctx_ = nullptr;
};

}  // namespace corvane
