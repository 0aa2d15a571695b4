// The machine identity (cert.der and key.der) as the shell uses it.
//
// INTEGRATION POINT: the identity itself (Identity, load_or_create_identity,
// cert_fingerprint) belongs to the net library. When corvane_net is part of the
// build (CORVANE_HAVE_NET), its types are used and identity_files.cpp forwards to it;
// until then a minimal Identity stands here and loading reports that identity
// support is not built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/error.hpp"

#if defined(CORVANE_HAVE_NET)
#include "corvane/net/identity.hpp"
#else
namespace corvane {
struct Identity {
  std::vector<std::uint8_t> cert_der;
  std::vector<std::uint8_t> key_der;
};
}  // namespace corvane
#endif

namespace corvane::identity_files {

// Loads cert.der/key.der from `dir`, creating them for `machine_name` on first use.
// Errors are the identity layer's, unchanged.
Result<Identity> load_or_create(const std::filesystem::path& dir, std::string_view machine_name);

// The identity's certificate fingerprint: 64 lowercase hexadecimal characters.
std::string fingerprint(const Identity& identity);

}  // namespace corvane::identity_files
