#include "service/own_fingerprint.hpp"

#include "corvane/core/file_io.hpp"
#include "corvane/net/fingerprint.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

std::expected<std::string, std::string> read_own_fingerprint(const Paths& paths, std::string_view machine_name) {
  if (paths.fingerprint_file) {
    // A regular file of a fingerprint's size only (a FIFO there never holds the window up).
    auto text = read_regular_file(*paths.fingerprint_file, 4096);
    if (text && utf8::is_valid(*text)) {
      const std::string_view trimmed = utf8::trim_white_space(*text);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  auto identity = load_or_create_identity(paths.identity_dir, machine_name);
  if (!identity) return std::unexpected("could not read identity: " + identity.error().chain());
  return cert_fingerprint(identity->cert_der);
}

}  // namespace corvane::settings
