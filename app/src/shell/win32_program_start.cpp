/*
 * Fetches the program's arguments as UTF-8 from the wide command line and sets the output streams
 * to binary.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <system_error>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "shell/program_start.hpp"

namespace corvane {

// The parameters are ignored because narrow arguments come in the ANSI code page, which cannot
// hold every path.
std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) throw std::system_error(last_os_error(), "reading the command line");
  for (int i = 0; i < count; ++i) args.push_back(utf8_from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

// In text mode the C runtime would write each "\n" as "\r\n".
void use_binary_standard_output() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace corvane
