/*
 * Turns a release's address into a verified installer on disk. The worker settles the folder and
 * connects its slot's progress and cancel flag to download_installer, which refuses a bad address
 * or name before any request. During the transfer one callback feeds each piece to the file writer
 * and then to the running hash. The published digest is compared only after the transfer ends
 * well, and the computed one then goes to the writer's finish, which reads the file back against
 * it.
 */
#include "updates/installer_download.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "corvane/core/sha256.hpp"
#include "corvane/core/windows_names.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "updates/feed.hpp"
#include "updates/shown_text.hpp"

namespace corvane::settings {
namespace {

constexpr std::string_view FALLBACK_NAME = "CorvaneSetup.exe";
constexpr std::string_view NOT_HTTPS = "The update must be downloaded over HTTPS.";
constexpr std::string_view MISMATCH =
    "The downloaded installer does not match its published SHA-256, so it was not run.";

// Only the published side is trimmed and lowered, so `computed` must already be lower-case hex: a
// published "AB12 " matches "ab12" but not "AB12".
bool same_digest(std::string_view published, std::string_view computed) {
  published = utf8::trim_white_space(published);
  if (published.size() != computed.size()) return false;
  for (std::size_t i = 0; i < published.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a byte above 0x7F would
    // give where char is signed.
    const auto a = std::tolower(static_cast<unsigned char>(published[i]));
    if (a != static_cast<unsigned char>(computed[i])) return false;
  }
  return true;
}

}  // namespace

bool is_https_address(std::string_view url) { return url.size() >= 8 && url.starts_with("https://"); }

std::string installer_file_name(std::string_view url) {
  const auto slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (last.empty()) return std::string(FALLBACK_NAME);
  std::string name;
  for (char c : last) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (keep) name += c;
  }
  // Also true for a name left empty by the filter, since nothing is found in it either. "." and
  // ".." would mean a folder, not a file.
  const bool only_dots = name.find_first_not_of('.') == std::string::npos;
  if (only_dots || is_windows_device_name(name)) return std::string(FALLBACK_NAME);
  return name;
}

DownloadResult download_installer(const Release& release, const HttpsPolicy& policy,
                                  const std::filesystem::path& parent, const std::function<void(float)>& progress,
                                  const std::atomic<bool>* cancel) {
  if (!is_https_address(release.url)) return std::unexpected(std::string(NOT_HTTPS));
  // The name and the file come first: a name the system cannot take fails before a
  // single byte is fetched.
  const std::string name = installer_file_name(release.url);
  if (name.size() > MAX_INSTALLER_NAME_BYTES) return std::unexpected(std::string(NAME_TOO_LONG));
  // From here on an early return destroys `file`, and that removes the partial download with its
  // folder.
  auto file = InstallerWriter::create(parent, name);
  if (!file) return std::unexpected(file.error());

  // The body goes to the file as it arrives, hashed on the way: memory stays flat
  // whatever the installer's size.
  Sha256 hash;
  std::uint64_t received = 0;
  std::optional<std::string> write_error;
  auto got = https_get(
      release.url, policy,
      [&](std::string_view piece, std::uint64_t announced) {
        if (auto written = file->write(piece); !written) {
          write_error = written.error();
          return false;
        }
        // Hashed only after a successful write, so the digest covers exactly the bytes handed to
        // the file.
        hash.update(piece);
        received += piece.size();
        // An announced length of 0 means no fraction can be formed; otherwise 512 of 2048 bytes
        // reports 0.25.
        if (announced != 0) progress(static_cast<float>(received) / static_cast<float>(announced));
        return true;
      },
      RequestLimits{cancel, std::nullopt});
  // The order decides which text is shown: cancelling wins even over a completed transfer, and a
  // disk error wins over whatever https_get reports after the callback returned false.
  if (cancel != nullptr && cancel->load()) return std::unexpected(std::string(DOWNLOAD_CANCELLED));
  if (write_error) return std::unexpected(*write_error);
  if (!got) return std::unexpected(one_line("download failed: " + got.error(), SHOWN_ERROR_BYTES));
  const Sha256Digest digest = hash.digest();
  if (!same_digest(release.sha256, to_hex(digest))) return std::unexpected(std::string(MISMATCH));
  return file->finish(digest);
}

void update_install_worker(Release release, SharedJobSlot<DownloadResult> slot, HttpsPolicy policy,
                           std::filesystem::path parent) {
  if (parent.empty()) {
    std::error_code ec;
    parent = std::filesystem::temp_directory_path(ec);
    if (ec) {
      slot->store(std::unexpected(os_error_text(ec)));
      return;
    }
  }
  auto result = download_installer(
      release, policy, parent, [&](float f) { slot->set_progress(f); }, &slot->cancel_flag());
  slot->store(std::move(result));
}

}  // namespace corvane::settings
