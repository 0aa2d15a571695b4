// One argument of a Windows command line, written so that the C runtime's rules
// (CommandLineToArgvW) give it back unchanged. Works on UTF-8 and UTF-16 strings.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// Appends `arg` to `out`: unchanged when it is not empty and holds no blank, TAB, line
// feed, vertical tab or double quote; else in double quotes, with a backslash before
// each double quote inside and every run of backslashes doubled where it stands before
// a double quote or the closing quote.
template <typename String>
void append_windows_argument(String& out, std::basic_string_view<typename String::value_type> arg) {
  using Char = typename String::value_type;
  constexpr Char special[] = {Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"'), Char(0)};
  if (!arg.empty() && arg.find_first_of(special) == arg.npos) {
    out.append(arg);
    return;
  }
  out.push_back(Char('"'));
  std::size_t backslashes = 0;
  for (const Char c : arg) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    out.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, Char('\\'));
  out.push_back(Char('"'));
}

}  // namespace corvane
