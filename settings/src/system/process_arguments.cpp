/*
 * Turns the running process's command line into UTF-8 strings, split by CommandLineToArgvW on
 * Windows and at NUL bytes elsewhere. The list is empty when the source cannot be read, so callers
 * must check before taking the first entry.
 */
#include "system/process_arguments.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "corvane/core/path_text.hpp"
#else
#include "corvane/core/file_io.hpp"
#include "corvane/proto/utf8.hpp"
#endif

namespace corvane::settings {

std::vector<std::string> process_arguments() {
  std::vector<std::string> out;
#ifdef _WIN32
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(utf8_from_wide(args[i]));
  // The array and its strings are one block, so a single call frees both, after the copies are
  // made.
  LocalFree(args);
#else
  // NUL-terminated arguments, in order.
  auto text = read_whole_file("/proc/self/cmdline");
  if (!text) return out;
  std::size_t start = 0;
  while (start < text->size()) {
    const std::size_t end = text->find('\0', start);
    out.push_back(utf8::to_lossy(std::string_view(*text).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
#endif
  return out;
}

}  // namespace corvane::settings
