#include "shell/identity.hpp"

#include "corvane/core/atomic_file.hpp"
#include "shell/paths.hpp"

namespace corvane {

Result<Identity> load_identity(std::string_view machine_name) {
  auto data = resolve_data_dir();
  if (!data) return std::unexpected(data.error());
  auto identity = load_or_create_identity(*data / "identity", machine_name);
  if (!identity) return std::unexpected(identity.error());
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
