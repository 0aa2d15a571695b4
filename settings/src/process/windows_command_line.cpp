#include "process/windows_command_line.hpp"

namespace corvane::settings {
namespace {

void append_quoted(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

}  // namespace

std::wstring windows_command_line(const std::vector<std::wstring>& args) {
  std::wstring out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      out += L'"' + args[0] + L'"';
      continue;
    }
    out += L' ';
    append_quoted(out, args[i]);
  }
  return out;
}

}  // namespace corvane::settings
