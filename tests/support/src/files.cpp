/*
 * Small file helpers for tests: whole-file reads and writes in binary mode, sorted folder listings
 * and permission bits, with failed writes and mode lookups thrown as std::runtime_error.
 */
#include "corvane/testing/files.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace corvane::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string, not an exception.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives an empty list; the sort makes up for the
  // unspecified directory order.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned permission_bits(const std::filesystem::path& path) {
  struct stat st {};
  // lstat looks at a symbolic link itself, not at its target.
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read the mode of " + path.string());
  return st.st_mode & 07777;
}

}  // namespace corvane::testing
