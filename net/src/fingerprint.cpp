/*
 * Turns a DER certificate into the lowercase hex of its SHA-256, and brings a configured
 * fingerprint into the same form, so that the two compare as plain strings.
 */
#include "corvane/net/fingerprint.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace corvane {

std::string cert_fingerprint(std::span<const std::uint8_t> cert_der) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  unsigned int len = 0;
  EVP_Digest(cert_der.data(), cert_der.size(), digest.data(), &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char b : digest) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0f]);
  }
  return out;
}

// Only colons and letter case are evened out: "AB:CD" becomes "abcd", while a wrong length or a
// stray character passes through.
std::string normalize_fingerprint(std::string_view configured) {
  std::string out;
  out.reserve(configured.size());
  for (char c : configured) {
    if (c == ':') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace corvane
