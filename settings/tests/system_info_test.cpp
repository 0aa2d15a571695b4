/*
 * Checks the texts of the settings program's system overview, from parsing raw operating system
 * facts to the finished rows and their copyable form. The parsers take plain strings or a lookup
 * function, so Windows and Linux inputs can both be tested on one machine. The later tests pass a
 * set of canned callbacks to the row collector and compare keys, values and order. Tables of input
 * and expected text carry the edge cases, with an absent value kept apart from an empty one.
 */
#include "system/system_info.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/os_facts.hpp"

namespace corvane::settings {
namespace {

using RegistryValues = std::map<std::string, std::string, std::less<>>;

// Puts a map behind the lookup callback that windows_version_text asks for values. A key that is
// not in the map becomes nullopt, while a key holding "" reaches the function as an empty string;
// the table below relies on that difference.
std::string version_from(const RegistryValues& values) {
  return windows_version_text([&](std::string_view name) -> std::optional<std::string> {
    // The map's transparent std::less<> comparator lets find take the string_view directly,
    // without building a std::string.
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

TEST(WindowsVersion, ProductDisplayVersionAndBuild) {
  struct Case {
    RegistryValues values;
    std::string text;
  };
  // The build number decides between 10 and 11, whatever the product name says: 21999 stays
  // Windows 10 and 22000 becomes Windows 11, at each place the name holds "Windows 10". A leading
  // plus still counts as a number, but a leading space, a trailing letter or 4294967296 (one more
  // than 32 unsigned bits hold) leaves the name alone. The build is printed as it was read.
  // Without a build the display version is dropped too, and without a product name the text starts
  // with plain "Windows".
  const std::vector<Case> cases = {
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "22631"}, {"DisplayVersion", "23H2"}},
       "Windows 11 Pro 23H2 (build 22631)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "19045"}, {"DisplayVersion", "22H2"}},
       "Windows 10 Pro 22H2 (build 19045)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "19045"}}, "Windows 10 Pro (build 19045)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "22000"}}, "Windows 11 Pro (build 22000)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "21999"}}, "Windows 10 Pro (build 21999)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "+22621"}}, "Windows 11 Pro (build +22621)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "22631x"}}, "Windows 10 Pro (build 22631x)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", " 22631"}}, "Windows 10 Pro (build  22631)"},
      {{{"ProductName", "Windows 10 Pro"}, {"CurrentBuild", "4294967296"}}, "Windows 10 Pro (build 4294967296)"},
      {{{"ProductName", "Windows 10 Enterprise on Windows 10"}, {"CurrentBuild", "26100"}},
       "Windows 11 Enterprise on Windows 11 (build 26100)"},
      {{{"ProductName", "Windows 10 Pro"}, {"DisplayVersion", "23H2"}}, "Windows 10 Pro"},
      {{{"CurrentBuild", "22631"}}, "Windows (build 22631)"},
      {{{"ProductName", ""}, {"CurrentBuild", "22631"}, {"DisplayVersion", ""}}, "  (build 22631)"},
      {{}, "Windows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(version_from(c.values), c.text);
  }
}

TEST(WindowsVersion, ValueFromRegQueryOutput) {
  // Imitates the console output of reg query: CRLF line ends, a key path line first, then name,
  // type and value separated by runs of spaces. The Empty line stops right after its type.
  const std::string output =
      "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\r\n"
      "    ProductName    REG_SZ    Windows 10 Pro\r\n"
      "    CurrentBuild    REG_SZ    22631\r\n"
      "    Odd    REG_SZ    a REG_SZ b\r\n"
      "    InstallDate    REG_DWORD    0x65a1b2c3\r\n"
      "    Empty    REG_SZ\r\n\r\n";
  struct Case {
    std::string name;
    std::optional<std::string> value;
  };
  // Only REG_SZ values are returned, so the REG_DWORD InstallDate gives nullopt, as does a name
  // that does not occur. Empty has the right type but no data and gives "". Odd shows that a
  // second REG_SZ inside the data ends the value, leaving "a". "Current" is first met in the key
  // path line, inside CurrentVersion, which has no REG_SZ, so the later CurrentBuild line is not
  // used.
  const std::vector<Case> cases = {
      {"ProductName", "Windows 10 Pro"},
      {"CurrentBuild", "22631"},
      {"Odd", "a"},
      {"InstallDate", std::nullopt},
      {"Empty", ""},
      {"DisplayVersion", std::nullopt},
      // The first line that holds the name decides.
      {"Current", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reg_query_value(output, c.name), c.value);
  }
  EXPECT_EQ(reg_query_value("", "ProductName"), std::nullopt);
}

TEST(LinuxFacts, OsReleaseAndMeminfo) {
  struct Release {
    std::string text;
    std::optional<std::string> pretty;
  };
  // Values may be double-quoted, single-quoted or bare, and backslash escapes are resolved. A
  // trailing carriage return is dropped, the last line needs no newline, a repeated key takes its
  // last value, and a commented line does not count.
  const std::vector<Release> releases = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'", "Fedora Linux 40 (Workstation Edition)"},
      {"PRETTY_NAME=Arch\\ Linux\r\n", "Arch Linux"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"", "Say \"hi\" $HOME"},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second"},
      {"# PRETTY_NAME=\"comment\"\nNAME=x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : releases) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(os_release_pretty_name(r.text), r.pretty);
  }

  EXPECT_EQ(linux_version_text("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"),
            "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)");
  // Without a distribution name the text falls back to "Linux"; without a kernel release the
  // bracketed part is left out.
  EXPECT_EQ(linux_version_text(std::nullopt, "6.1.0"), "Linux (kernel 6.1.0)");
  EXPECT_EQ(linux_version_text("Debian", std::nullopt), "Debian");

  // The kB of meminfo stands for 1024 bytes, so 8 kB becomes 8192. The line may stand anywhere in
  // the text, but a value that is no number or has another unit gives nullopt instead of a guess.
  EXPECT_EQ(meminfo_total_bytes("MemTotal:       16318412 kB\nMemFree: 1 kB\n"), 16318412ULL * 1024);
  EXPECT_EQ(meminfo_total_bytes("MemFree: 1 kB\nMemTotal: 8 kB"), 8192u);
  EXPECT_EQ(meminfo_total_bytes("MemTotal: lots"), std::nullopt);
  EXPECT_EQ(meminfo_total_bytes("MemTotal: 12 MB"), std::nullopt);
  EXPECT_EQ(meminfo_total_bytes(""), std::nullopt);
}

// Builds sources with constant answers, so the rows do not depend on the machine running the test.
// The monitors lambda captures its own copy, which keeps the callback valid after this function's
// parameter is gone.
SystemSources fixed_sources(PlatformResult<std::vector<Monitor>> monitors) {
  return SystemSources{
      .computer_name = [] { return std::string("DESK-7"); },
      .operating_system = [] { return std::string("Windows 11 Pro 23H2 (build 22631)"); },
      .architecture = [] { return std::string("x86_64"); },
      .processors = [] { return 16u; },
      .memory_bytes = [] { return std::optional<std::uint64_t>(16ULL << 30); },
      .monitors = [monitors] { return monitors; },
  };
}

TEST(SystemInfo, RowsInOrderWithFallbacks) {
  Paths paths{"/etc/corvane/corvane.toml", "/var/lib/corvane/identity", "/var/lib/corvane/logs/corvane.log", {}, true};
  // The second monitor starts at x = -1280, left of the primary one, so the expected row must keep
  // the minus sign.
  const std::vector<Monitor> two = {{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true},
                                    {"\\\\.\\DISPLAY2", {-1280, 0, 1280, 1024}, false}};
  const auto rows = collect_system_info(paths, "Server", " desk ", "ab12", "Running", fixed_sources(two));
  // Rows are copied into pairs of strings so that one comparison covers keys, values and order
  // together.
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& r : rows) got.emplace_back(r.key, r.value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Corvane version", "1.0.2602"},
      {"Computer name", "DESK-7"},
      {"Corvane name", " desk "},
      {"Role", "Server"},
      {"Operating system", "Windows 11 Pro 23H2 (build 22631)"},
      {"Architecture", "x86_64"},
      {"Processors", "16"},
      {"Memory", "16.0 GB"},
      {"Monitors", "1920x1080 at (0, 0), primary; 1280x1024 at (-1280, 0)"},
      {"Service", "Running"},
      {"Fingerprint", "ab12"},
      {"Configuration", "/etc/corvane/corvane.toml"},
      {"Identity folder", "/var/lib/corvane/identity"},
      {"Log", "/var/lib/corvane/logs/corvane.log"},
      {"Network port", "TCP 24850"},
  };
  EXPECT_EQ(got, expected);

  // Before the first status refresh: no Service row. Unknown facts: fallbacks.
  auto sources = fixed_sources(std::unexpected(PlatformError::unsupported("no display")));
  // Zero processors means the count is not known and must not be shown as "0".
  sources.processors = [] { return 0u; };
  sources.memory_bytes = [] { return std::optional<std::uint64_t>(); };
  const auto bare = collect_system_info(paths, "Client", "desk", "could not read the identity", "", sources);
  // An empty service status removes one of the 15 rows, so Fingerprint moves from index 10 to 9.
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(bare.size(), 14u);
  EXPECT_EQ(bare[6].value, "unknown");
  EXPECT_EQ(bare[7].value, "unknown");
  EXPECT_EQ(bare[8].value, "not available");
  EXPECT_EQ(bare[9].key, "Fingerprint");
  // A failure to read the identity is passed in as the fingerprint text and shown unchanged.
  EXPECT_EQ(bare[9].value, "could not read the identity");
}

TEST(SystemInfo, MemoryMonitorsAndCopyText) {
  struct Memory {
    std::optional<std::uint64_t> bytes;
    std::string text;
  };
  // One GB here is 2^30 bytes, rounded to one decimal: 1 MiB less than 16 GB is 15.999 and shows
  // as 16.0, and 8351666176 bytes is about 7.78 and shows as 7.8. Zero bytes is a real value; only
  // nullopt reads "unknown".
  for (const auto& m : std::vector<Memory>{{16ULL << 30, "16.0 GB"},
                                           {(16ULL << 30) - (1ULL << 20), "16.0 GB"},
                                           {(1ULL << 30) + (1ULL << 29), "1.5 GB"},
                                           {8351666176ULL, "7.8 GB"},
                                           {0, "0.0 GB"},
                                           {std::nullopt, "unknown"}}) {
    EXPECT_EQ(memory_text(m.bytes), m.text);
  }
  // An empty monitor list reads the same as a failed query.
  EXPECT_EQ(monitors_text(std::vector<Monitor>{}), "not available");
  EXPECT_EQ(monitors_text(std::vector<Monitor>{{"screen", {0, -1080, 3840, 2160}, false}}), "3840x2160 at (0, -1080)");

  // The newline separates rows and does not follow the last one.
  EXPECT_EQ(system_info_text({{"Corvane version", "1.0.2602"}, {"Service", "Running"}}),
            "Corvane version: 1.0.2602\nService: Running");
  EXPECT_EQ(system_info_text({}), "");
}

}  // namespace
}  // namespace corvane::settings
