/*
 * Checks which file names count as Windows devices and that only those get an underscore in front.
 */
#include "corvane/core/windows_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(WindowsDeviceNames, Table) {
  // The part before the first dot decides, without its trailing spaces and in any case: "con  .
  // .log" counts as "con". Superscript digits count as port numbers too, here U+00B9 and U+00B3.
  const std::vector<std::string> devices = {
      "CON",         "con",  "PrN",      "AUX",  "NUL",      "nul.txt", "nul.tar.gz",  "con .txt",        "CON.",
      "con  . .log", "COM1", "com9.bin", "LPT1", "lpt9.log", "COM0",    "LPT\xc2\xb9", "com\xc2\xb3.txt", "CONIN$",
      "conout$.x"};
  for (const auto& name : devices) EXPECT_TRUE(is_windows_device_name(name)) << name;
  // Leading spaces are not skipped, and a device name after the dot does not count.
  const std::vector<std::string> ordinary = {"",          ".con",  "_CON",     "CONSOLE",     "con1",
                                             "COM",       "COM10", "LPT",      "lpt1x",       "a.con",
                                             "nul-1.txt", "CONIN", "\xc3\xa9", "COM\xc2\xb4", " CON"};
  for (const auto& name : ordinary) EXPECT_FALSE(is_windows_device_name(name)) << name;
  EXPECT_EQ(device_safe_name("CON"), "_CON");
  EXPECT_EQ(device_safe_name("lpt1.log"), "_lpt1.log");
  EXPECT_EQ(device_safe_name("report.pdf"), "report.pdf");
}

}  // namespace
}  // namespace corvane
