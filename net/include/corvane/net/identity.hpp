// This machine's identity: a self-signed ECDSA P-256 certificate and its key,
// kept as cert.der and key.der in the identity folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/error.hpp"

namespace corvane {

// The server name clients send, and the second subject alternative name of
// every generated certificate.
inline constexpr std::string_view TLS_SERVER_NAME = "corvane";

struct Identity {
  std::vector<std::uint8_t> cert_der;  // X.509 certificate, DER
  std::vector<std::uint8_t> key_der;   // private key, PKCS#8 DER

  // cert_fingerprint(cert_der).
  std::string fingerprint() const;
};

// A new identity for `machine_name`: subject alternative names are the machine
// name (an IP entry when it parses as an IPv4/IPv6 address, a DNS entry when it
// is ASCII, left out otherwise) and then "corvane". Fails with the generator's text.
Result<Identity> generate_identity(std::string_view machine_name);

// Reads folder/cert.der and folder/key.der when both exist (contents are not
// checked; only regular files are read: a folder, FIFO or device in their place is
// an error). Otherwise creates the folder (owner-only when it is new), generates a
// new identity and writes both files, each atomically; key.der is readable by its
// owner only. Errors carry the system's text; the caller names the folder.
Result<Identity> load_or_create_identity(const std::filesystem::path& folder, std::string_view machine_name);

}  // namespace corvane
