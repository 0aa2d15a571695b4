/*
 * Checks which source supplies the computer's name and how the value is trimmed. The first test
 * hands computer_name_from a made-up variable lookup and hostname file; the second runs
 * computer_name against the process environment and the real /etc/hostname.
 */
#include "system/computer_name.hpp"

#include <map>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "scoped_env.hpp"

namespace corvane::settings {
namespace {

using Vars = std::map<std::string, std::string>;

// The order is COMPUTERNAME, the file, HOSTNAME, then a fixed name. Being set decides, not having
// content: an empty COMPUTERNAME wins and gives "". The bytes before "studio" are an em space, so
// trimming goes beyond ASCII.
TEST(ComputerName, FirstAvailableSourceTrimmed) {
  const struct {
    const char* what;
    Vars vars;
    std::optional<std::string> file;
    const char* want;
  } cases[] = {
      {"COMPUTERNAME first", {{"COMPUTERNAME", " DESK-1\r\n"}, {"HOSTNAME", "h"}}, "file", "DESK-1"},
      {"set but empty", {{"COMPUTERNAME", ""}, {"HOSTNAME", "h"}}, "file", ""},
      {"the hostname file", {{"HOSTNAME", "h"}}, "\xE2\x80\x83studio\n", "studio"},
      {"HOSTNAME", {{"HOSTNAME", "\th2 "}}, std::nullopt, "h2"},
      {"nothing", {}, std::nullopt, "my-computer"},
  };
  for (const auto& c : cases) {
    auto variable = [&](const char* name) -> std::optional<std::string> {
      auto it = c.vars.find(name);
      return it == c.vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(computer_name_from(variable, [&] { return c.file; }), c.want) << c.what;
  }
}

TEST(ComputerName, ThisComputer) {
  testing::ScopedEnv env;
  // Must be unset, or it would win over the file.
  env.set("COMPUTERNAME", std::nullopt);
  auto file = read_whole_file("/etc/hostname");
  ASSERT_TRUE(file.has_value()) << "this machine has no /etc/hostname";
  std::string want = *file;
  while (!want.empty() && (want.back() == '\n' || want.back() == ' ')) want.pop_back();
  EXPECT_EQ(computer_name(), want);
  env.set("COMPUTERNAME", "  from-the-variable ");
  EXPECT_EQ(computer_name(), "from-the-variable");
  // The byte 0xFF cannot occur in UTF-8, so the lookup moves on to the file.
  env.set("COMPUTERNAME", "bad \xff");
  EXPECT_EQ(computer_name(), want) << "a value that is not UTF-8 counts as unset";
}

}  // namespace
}  // namespace corvane::settings
