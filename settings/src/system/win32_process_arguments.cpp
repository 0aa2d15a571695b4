// The arguments on Windows: the command line split as the C runtime splits it.
#include <windows.h>
#include <shellapi.h>

#include "corvane/core/path_text.hpp"
#include "system/process_arguments.hpp"

namespace corvane::settings {

std::vector<std::string> process_arguments() {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(utf8_from_wide(args[i]));
  LocalFree(args);
  return out;
}

}  // namespace corvane::settings
