/*
 * Supplies the error category for file reads and creates temporary files next to a given path.
 * create_beside takes names from random_sibling_path and tries each with create_new until one
 * succeeds, a failure other than a name clash occurs, or the attempts run out.
 */
#include "corvane/core/file_io.hpp"

#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

namespace corvane {

namespace {

class FileReadCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "corvane.file_read"; }
  std::string message(int value) const override {
    switch (static_cast<FileReadErrc>(value)) {
      case FileReadErrc::NotRegular:
        return "not a regular file";
      case FileReadErrc::TooLarge:
        return "file too large";
    }
    return "unknown file read error";
  }
};

// How many random names create_beside tries before it gives up.
constexpr int UNIQUE_NAME_ATTEMPTS = 16;

}  // namespace

const std::error_category& file_read_category() {
  // Error categories compare by address, so there must be a single instance.
  static const FileReadCategory category;
  return category;
}

std::error_code make_error_code(FileReadErrc e) { return {static_cast<int>(e), file_read_category()}; }

std::filesystem::path random_sibling_path(const std::filesystem::path& base) {
  thread_local std::mt19937 random{std::random_device{}()};
  // A dot, eight hex digits, ".tmp" and the final NUL take 14 bytes.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
  std::filesystem::path out = base;
  // Appends without a separator, so the result stays in the directory of base.
  out += suffix;
  return out;
}

std::expected<AppendFile, std::error_code> AppendFile::create_beside(const std::filesystem::path& base,
                                                                     std::filesystem::path& created) {
  std::error_code last;
  for (int attempt = 0; attempt < UNIQUE_NAME_ATTEMPTS; ++attempt) {
    created = random_sibling_path(base);
    auto file = create_new(created);
    if (file) return file;
    last = file.error();
    // Another name can only help against a clash.
    if (!is_exists_error(last)) break;
  }
  return std::unexpected(last);
}

}  // namespace corvane
