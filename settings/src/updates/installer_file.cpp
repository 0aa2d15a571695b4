/*
 * Moves ownership of one file and its private folder from the writer to the saved installer. The
 * writer creates, fills and closes the file, then rereads it through a read-only handle and gives
 * it up only if the digest still matches. A non-empty dir_ marks a writer that still has to clean
 * up, and a non-empty path_ marks a SavedInstaller with something to discard, so clearing them
 * turns the cleanup off.
 */
#include "updates/installer_file.hpp"

#include <utility>
#include <vector>

#include "corvane/core/path_text.hpp"
#include "corvane/core/private_directory.hpp"
#include "corvane/host/os_error.hpp"
#include "updates/installer_file_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;
namespace {

std::unexpected<std::string> system_failure(const std::error_code& ec) { return std::unexpected(os_error_text(ec)); }

constexpr std::string_view CHANGED = "the saved installer no longer matches what was downloaded";

}  // namespace

// ---- SavedInstaller ------------------------------------------------------------------

void SavedInstaller::discard() {
  (void)file_.close();
  // Nothing was saved, or it was discarded before, so a second call does no harm.
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
  // A folder can be removed only when empty, so the file has to go first.
  fs::remove(path_.parent_path(), ignored);
  path_.clear();
}

// ---- InstallerWriter -----------------------------------------------------------------

InstallerWriter::~InstallerWriter() { remove(); }

void InstallerWriter::remove() {
  (void)file_.close();
  if (dir_.empty()) return;
  // The destructor comes through here and must not throw, hence the error_code overloads. A file
  // that was never created is no error to them.
  std::error_code ignored;
  fs::remove(path_, ignored);
  fs::remove(dir_, ignored);
  dir_.clear();
}

std::expected<InstallerWriter, std::string> InstallerWriter::create(const fs::path& parent,
                                                                    std::string_view file_name) {
  auto dir = create_private_directory(parent, "corvane-update-");
  if (!dir) return system_failure(dir.error());
  InstallerWriter out;
  out.dir_ = *dir;
  out.path_ = *dir / path_from_utf8(file_name);
  auto file = create_installer_file(out.path_);
  if (!file) return system_failure(file.error());  // `out` removes the folder
  out.file_ = std::move(*file);
  return out;
}

std::expected<void, std::string> InstallerWriter::write(std::string_view piece) {
  if (const std::error_code ec = write_installer_bytes(file_.get(), piece)) return system_failure(ec);
  return {};
}

std::expected<SavedInstaller, std::string> InstallerWriter::finish(const Sha256Digest& digest) {
  // The writing handle has to be closed before the reopening below, because on Windows it is
  // shared with nobody. If this fails, dir_ is still set and the destructor cleans up.
  if (const std::error_code ec = flush_and_close_installer(file_)) return system_failure(ec);
  SavedInstaller out;
  auto file = open_installer_for_check(path_);
  if (!file) return system_failure(file.error());
  out.file_ = std::move(*file);
  Sha256 hash;
  // 65536 bytes are reused for each read, so the check needs the same memory for any installer
  // size.
  std::vector<char> buf(1 << 16);
  for (;;) {
    auto got = read_installer_bytes(out.file_.get(), buf);
    if (!got) return system_failure(got.error());
    if (*got == 0) break;
    hash.update(std::string_view(buf.data(), *got));
  }
  // On every failure above `out` closes its handle and this writer removes the file.
  if (hash.digest() != digest) return std::unexpected(std::string(CHANGED));
  out.path_ = path_;
  dir_.clear();  // kept: it belongs to `out` now
  return out;
}

// `digest` is not compared with `bytes` up front: a wrong one shows only when finish rereads the
// file, and the local writer then removes it.
std::expected<SavedInstaller, std::string> save_installer(const fs::path& parent, std::string_view file_name,
                                                          std::string_view bytes, const Sha256Digest& digest) {
  auto writer = InstallerWriter::create(parent, file_name);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write(bytes); !written) return std::unexpected(written.error());
  return writer->finish(digest);
}

}  // namespace corvane::settings
