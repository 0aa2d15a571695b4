// The arguments on Linux: /proc/self/cmdline.
#include "corvane/core/file_io.hpp"
#include "corvane/proto/utf8.hpp"
#include "system/process_arguments.hpp"

namespace corvane::settings {

std::vector<std::string> process_arguments() {
  std::vector<std::string> out;
  // NUL-terminated arguments, in order.
  auto text = read_whole_file("/proc/self/cmdline");
  if (!text) return out;
  std::size_t start = 0;
  while (start < text->size()) {
    const std::size_t end = text->find('\0', start);
    // Without a closing NUL, end is npos and substr cuts the length down to what is left. Two NULs
    // in a row keep an empty argument: "a\0\0b\0" gives "a", "" and "b".
    out.push_back(utf8::to_lossy(std::string_view(*text).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace corvane::settings
