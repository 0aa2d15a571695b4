// Small shell scripts that the tests start as real child processes.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"

namespace corvane::settings::testing {

// Writes an executable /bin/sh script with `body` at `path` and returns the path.
inline std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  EXPECT_FALSE(write_whole_file(path, "#!/bin/sh\n" + body + "\n"));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return path;
}

}  // namespace corvane::settings::testing
