/*
 * Finds a prefix's processes by walking /proc and comparing each process's environment, then its
 * command line, with what is asked for.
 */
#include "wine_processes.hpp"

#include <algorithm>
#include <cstdlib>

#include "corvane/testing/files.hpp"

namespace corvane::wine {
namespace fs = std::filesystem;

std::vector<int> prefix_processes(const fs::path& prefix, const std::vector<std::string>& needles) {
  const std::string marker = "WINEPREFIX=" + prefix.string();
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Empty for a process that ended meanwhile.
    std::string cmdline = testing::read_file(entry.path() / "cmdline");
    const std::string environ = testing::read_file(entry.path() / "environ");
    // The arguments are separated by NUL bytes; with blanks instead, one needle can span several
    // arguments, as "corvane.exe --data-dir" does.
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    bool in_prefix = false;
    for (std::size_t at = 0; at < environ.size();) {
      // The last entry may lack its NUL, hence the limit to size(). The whole entry is compared,
      // so the prefix "/tmp/a" does not match a process of "/tmp/ab".
      const std::size_t end = std::min(environ.find('\0', at), environ.size());
      if (environ.compare(at, end - at, marker) == 0) in_prefix = true;
      at = end + 1;
    }
    if (!in_prefix) continue;
    // With no needles this holds for every process of the prefix.
    if (std::all_of(needles.begin(), needles.end(),
                    [&](const std::string& n) { return cmdline.find(n) != std::string::npos; }))
      found.push_back(std::atoi(name.c_str()));
  }
  return found;
}

}  // namespace corvane::wine
