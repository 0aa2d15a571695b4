// A fresh private folder under the system's temporary folder, removed with its
// contents on destruction.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::testing {

class TempDir {
 public:
  // Throws std::system_error when the folder cannot be made.
  explicit TempDir(std::string_view prefix = "corvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Leave the folder in place (for looking at logs after a failure).
  void keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace corvane::testing
