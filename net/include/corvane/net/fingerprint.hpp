// Certificate fingerprints: SHA-256 of the certificate DER in lowercase hex.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// 64 lowercase hexadecimal characters.
std::string cert_fingerprint(std::span<const std::uint8_t> cert_der);

// A configured fingerprint as it is compared: A-Z lowered, every ':' removed,
// nothing else changed (no trimming, no length check).
std::string normalize_fingerprint(std::string_view configured);

}  // namespace corvane
