/*
 * Pins the exact text that an argument list becomes as a single Windows command line. The program
 * path comes out quoted even without spaces, while later arguments gain quotes only when empty or
 * holding whitespace or a quote.
 */
#include "process/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplitOrUnescape) {
  // Backslashes double only before a quote, including the closing one: two before an inner quote
  // become four, plus one escaping the quote.
  const struct {
    std::wstring arg;
    std::wstring written;
  } cases[] = {
      {L"status", L"status"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"quote\"d", L"\"quote\\\"d\""},
      {L"C:\\no space\\", L"\"C:\\no space\\\\\""},
      {L"C:\\plain\\", L"C:\\plain\\"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"a\\\\\"b c", L"\"a\\\\\\\\\\\"b c\""},
      {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
      {L"https://example.com/a?b=c&d", L"https://example.com/a?b=c&d"},
      {L"line\nfeed", L"\"line\nfeed\""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(windows_command_line({L"C:\\Program Files\\Corvane\\corvane.exe", c.arg}) ==
                L"\"C:\\Program Files\\Corvane\\corvane.exe\" " + c.written);
  }
  EXPECT_TRUE(windows_command_line({L"C:\\x.exe"}) == L"\"C:\\x.exe\"");
  EXPECT_TRUE(windows_command_line({L"C:\\x.exe", L"a", L"", L"b"}) == L"\"C:\\x.exe\" a \"\" b");
}

}  // namespace
}  // namespace corvane::settings
