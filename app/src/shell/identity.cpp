/*
 * Finds the identity folder under the data folder, loads or creates the identity there and, with a
 * forced data folder, leaves its fingerprint beside it as text. A failure to resolve the folder or
 * to load the identity ends load_identity before the text file is touched.
 */
#include "shell/identity.hpp"

#include "corvane/core/atomic_file.hpp"
#include "shell/paths.hpp"

namespace corvane {

Result<std::filesystem::path> identity_dir() {
  auto data = resolve_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "identity";
}

// The folder is looked up again only to name it in the message. When that fails, a general phrase
// stands in, so the error passed in is still the one reported.
Error damaged_identity_error(const NetError& error) {
  const auto folder = identity_dir();
  const std::string where = folder ? display_path(*folder) : std::string("the identity folder");
  return to_error(error).context("this computer's identity in " + where +
                                 " is damaged: remove cert.der and key.der there to create a new one (its new "
                                 "fingerprint must then be paired again)");
}

Result<Identity> load_identity(std::string_view machine_name) {
  auto folder = identity_dir();
  if (!folder) return std::unexpected(folder.error());
  auto identity = load_or_create_identity(*folder, machine_name);
  if (!identity) return std::unexpected(identity.error());
  // Runs on every successful load, not just on creation, so the text follows the identity in use.
  write_fingerprint_file(forced_data_dir(), identity->fingerprint());
  return identity;
}

void write_fingerprint_file(const std::optional<std::filesystem::path>& forced, std::string_view fingerprint) {
  if (!forced) return;
  std::string text(fingerprint);
  text += "\r\n";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  (void)write_file_atomically(*forced / "fingerprint.txt", {bytes, text.size()}, FileAccess::Normal);
}

}  // namespace corvane
