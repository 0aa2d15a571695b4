#include "identity_files.hpp"

namespace corvane::identity_files {

#if defined(CORVANE_HAVE_NET)

// INTEGRATION: adapt these two calls to the net library's identity API
// (load_or_create_identity(dir, name) and cert_fingerprint(cert DER)).
Result<Identity> load_or_create(const std::filesystem::path& dir, std::string_view machine_name) {
  return load_or_create_identity(dir, std::string(machine_name));
}

std::string fingerprint(const Identity& identity) { return cert_fingerprint(identity.cert_der); }

#else

Result<Identity> load_or_create(const std::filesystem::path&, std::string_view) {
  return std::unexpected(Error("machine identity support is not built yet"));
}

std::string fingerprint(const Identity&) { return std::string(); }

#endif

}  // namespace corvane::identity_files
