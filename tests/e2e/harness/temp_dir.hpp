// A fresh private folder under the system's temporary folder, removed on destruction.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::e2e {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "corvane-e2e");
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

}  // namespace corvane::e2e
