/*
 * Finds the identity folder, loads or creates the identity there and words failures so that the
 * user knows what to do. After a success, the fingerprint is also written as text when a data
 * folder is forced.
 */
#include "corvane/host/identity.hpp"

#include "corvane/core/atomic_file.hpp"
#include "corvane/host/data_names.hpp"
#include "corvane/host/paths.hpp"

namespace corvane {

Result<std::filesystem::path> identity_dir() {
  auto data = resolve_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / data_names::IDENTITY_FOLDER;
}

namespace {

// What to do about identity files that are there but cannot be used.
constexpr std::string_view REMOVE_BOTH =
    ": remove cert.der and key.der there to create a new one (its new fingerprint must then be paired again)";

}  // namespace

// Resolves the folder again only to name it. If that fails, a general phrase takes its place, so
// the original error is still reported.
Error damaged_identity_error(const NetError& error) {
  const auto folder = identity_dir();
  const std::string where = folder ? display_path(*folder) : std::string("the identity folder");
  return to_error(error).context("this computer's identity in " + where + " is damaged" + std::string(REMOVE_BOTH));
}

Result<Identity> load_identity(std::string_view machine_name) {
  auto folder = identity_dir();
  if (!folder) return std::unexpected(folder.error());
  // Both files there: a failure is one of reading them; else one of creating them.
  std::error_code ec;
  // Asked before the call below, which may itself create the files. A failed check counts as
  // absent, and so does a folder with only one of the two files; a failure then gets the message
  // about creating.
  const bool existing =
      std::filesystem::exists(*folder / "cert.der", ec) && std::filesystem::exists(*folder / "key.der", ec);
  auto identity = load_or_create_identity(*folder, machine_name);
  if (!identity) {
    const std::string where = display_path(*folder);
    if (existing)
      return std::unexpected(
          identity.error().context("cannot read this computer's identity in " + where + std::string(REMOVE_BOTH)));
    return std::unexpected(identity.error().context("cannot create this computer's identity in " + where +
                                                    " (the folder must be writable by this user)"));
  }
  // Reached only with a usable identity, so a failed load leaves an existing fingerprint file as
  // it was.
  write_fingerprint_file(forced_data_dir(), identity->fingerprint());
  return identity;
}

void write_fingerprint_file(const std::optional<std::filesystem::path>& forced, std::string_view fingerprint) {
  if (!forced) return;
  std::string text(fingerprint);
  text += "\r\n";
  // Points into `text`, which must stay alive and unchanged until the write returns.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  (void)write_file_atomically(*forced / data_names::FINGERPRINT_FILE, {bytes, text.size()}, FileAccess::Normal);
}

}  // namespace corvane
