// The real program on Xvfb: the Documentation page (styles, outline, search) and the
// System Information tab at the default and the minimum window size, and the actions
// that hand a file or folder to the desktop ("Open as Markdown", "Save diagnostics
// report") through an xdg-open on PATH that records what it was given. Screenshots go
// to build/screenshots.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <functional>

#include "../script_file.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xclip.hpp"
#include "corvane/testing/xvfb.hpp"
#include "docs/builtin_docs.hpp"
#include "docs/doc_outline.hpp"
#include "docs/parse_docs.hpp"
#include "settings_window.hpp"
#include "system/os_facts.hpp"
#include "window_checks.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::eventually;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

const Rgb TEXT = rgb(0x0F172A);
const Rgb FAINT = rgb(0xF1F5F9);
const Rgb BORDER = rgb(0xE2E8F0);

bool has_colour(const Screenshot& s, Rgb c, const WidgetInfo& w) {
  return s.contains(c, static_cast<int>(w.x0), static_cast<int>(w.y0), static_cast<int>(w.x1) + 1,
                    static_cast<int>(w.y1) + 1);
}

std::string outline_label(std::string_view section) {
  for (const OutlineEntry& e : doc_outline(parse_docs(BUILTIN_DOCS))) {
    if (e.text == section) return e.text + "##outline" + std::to_string(e.block);
  }
  throw std::runtime_error("no section " + std::string(section));
}

// The first visible text of the last frame that satisfies `pred`, waiting for it.
std::optional<WidgetInfo> wait_text_where(const SettingsWindow& w, const std::function<bool(const WidgetInfo&)>& pred) {
  std::optional<WidgetInfo> found;
  eventually(
      [&] {
        found.reset();
        for (const WidgetInfo& i : w.widgets()) {
          if (i.kind == WidgetInfo::Kind::Text && pred(i)) {
            found = i;
            break;
          }
        }
        return found.has_value();
      },
      15s);
  return found;
}

// Lines an executable recorded, once there are at least `n` (bounded wait).
std::vector<std::string> recorded_lines(const fs::path& file, std::size_t n) {
  std::vector<std::string> lines;
  eventually(
      [&] {
        lines.clear();
        const std::string text = read_whole_file(file).value_or("");
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
          lines.push_back(text.substr(at, end - at));
        return lines.size() >= n;
      },
      15s);
  return lines;
}

class DocsWindow : public ::testing::Test {
 protected:
  Xvfb display{1920, 1080};
  TempDir dir{"corvane-docs-window"};
  fs::path home = dir.path() / "home";
  fs::path opened = dir.path() / "opened";

  // PATH with a corvane that reports the service stopped and an xdg-open that records
  // its argument.
  std::string path() {
    write_script(dir.path() / "bin" / "xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.string() + "'");
    return fake_corvane_path(dir.path() / "bin", "Stopped");
  }
};

TEST_F(DocsWindow, TheGuideShowsItsStylesAndSearchScrollsToTheMatch) {
  SettingsWindow w(display, home, path(), {"--docs"});
  const WidgetInfo title = w.wait_widget("Corvane Documentation", WidgetInfo::Kind::Text);
  const float top = title.y0 - 14;  // the content panel's visible area
  w.park_pointer();

  // Headings, bold runs in the heading colour, plain text without it, the list bullets
  // in the accent colour and the rule under a section heading.
  const WidgetInfo bold = w.wait_widget("server##bold", WidgetInfo::Kind::Text);
  const WidgetInfo plain = w.wait_widget("One computer is the ", WidgetInfo::Kind::Text);
  const WidgetInfo bullet = w.wait_widget("\u2022##marker", WidgetInfo::Kind::Text);
  const WidgetInfo section = w.wait_widget("How Corvane works", WidgetInfo::Kind::Text);
  Screenshot s = w.wait_shot([&](const Screenshot& s) { return has_colour(s, TEXT, bold); });
  s.save(screenshot_dir() / "docs-1120x740.png");
  EXPECT_TRUE(has_colour(s, TEXT, title));
  EXPECT_TRUE(has_colour(s, TEXT, bold));
  EXPECT_FALSE(has_colour(s, TEXT, plain));
  EXPECT_TRUE(has_colour(s, ACCENT, bullet));
  EXPECT_TRUE(s.contains(BORDER, static_cast<int>(section.x0), static_cast<int>(section.y1),
                         static_cast<int>(section.x0) + 200, static_cast<int>(section.y1) + 12));

  // An outline entry brings its section to the top: italic and code runs.
  w.click(outline_label("Troubleshooting"));
  ASSERT_TRUE(wait_text_where(
      w, [&](const WidgetInfo& i) { return i.full_label == "Troubleshooting" && std::abs(i.y0 - (top + 14)) < 1.5f; }));
  w.park_pointer();
  const WidgetInfo italic = w.wait_widget("Pairing##italic", WidgetInfo::Kind::Text);
  const auto code = wait_text_where(
      w, [](const WidgetInfo& i) { return i.label.starts_with("rejected") && i.full_label.ends_with("##code"); });
  ASSERT_TRUE(code);
  s = w.wait_shot([&](const Screenshot& s) { return has_colour(s, FAINT, *code); });
  s.save(screenshot_dir() / "docs-troubleshooting-1120x740.png");
  EXPECT_TRUE(has_colour(s, FAINT, *code));  // the code run's ground
  EXPECT_FALSE(has_colour(s, TEXT, italic));

  // The table: a bold header row, then striped rows.
  w.click(outline_label("Where Corvane keeps its files"));
  ASSERT_TRUE(wait_text_where(w, [&](const WidgetInfo& i) {
    return i.full_label == "Where Corvane keeps its files" && std::abs(i.y0 - (top + 14)) < 1.5f;
  }));
  w.park_pointer();
  const WidgetInfo what = w.wait_widget("What", WidgetInfo::Kind::Text);
  const WidgetInfo configuration = w.wait_widget("Configuration", WidgetInfo::Kind::Text);
  s = w.wait_shot([&](const Screenshot& s) { return has_colour(s, TEXT, what); });
  s.save(screenshot_dir() / "docs-table-1120x740.png");
  EXPECT_TRUE(has_colour(s, TEXT, what));
  EXPECT_EQ(to_string(s.at(static_cast<int>(configuration.x1) + 10, static_cast<int>(configuration.cy()))),
            to_string(FAINT));

  // Typing in the search field scrolls the first match to the top and marks it.
  w.replace_text("##Find in documentation", "rejected unknown");
  w.park_pointer();
  w.wait_until_idle();
  const auto match = wait_text_where(w, [&](const WidgetInfo& i) {
    return i.label.starts_with("The server does not trust it yet.") && std::abs(i.y0 - top) < 1.5f;
  });
  ASSERT_TRUE(match) << read_whole_file(home / "widgets.txt").value_or("");
  w.park_pointer();
  const int bar_x = static_cast<int>(match->x0) - 5, bar_y = static_cast<int>(match->cy());
  s = w.wait_shot([&](const Screenshot& s) { return s.at(bar_x, bar_y) == ACCENT; });
  s.save(screenshot_dir() / "docs-search-1120x740.png");
  EXPECT_EQ(to_string(s.at(bar_x, bar_y)), to_string(ACCENT));

  // At the smallest size the outline and the button still fit beside the content.
  w.resize(860, 540);
  const auto outline_top =
      wait_text_where(w, [](const WidgetInfo& i) { return i.label == "ON THIS PAGE" && i.x1 < 860; });
  ASSERT_TRUE(outline_top);
  const WidgetInfo button = w.wait_widget("Open as Markdown");
  EXPECT_LE(button.x1, 860 - 28 + 0.5f);
  w.park_pointer();
  // The block at the top stays there while the text reflows, and stays marked.
  std::optional<WidgetInfo> panel;
  for (const WidgetInfo& i : w.widgets()) {
    if (i.full_label.starts_with("##central/##docs_") && i.full_label.find("/##code") == std::string::npos) panel = i;
  }
  ASSERT_TRUE(panel);
  const auto marked = wait_text_where(w, [&](const WidgetInfo& i) {
    return i.label.starts_with("The server does not trust it yet.") && i.x1 < 860 && std::abs(i.y0 - panel->y0) < 1.5f;
  });
  ASSERT_TRUE(marked) << read_whole_file(home / "widgets.txt").value_or("");
  const int x = static_cast<int>(marked->x0) - 5, y = static_cast<int>(marked->cy());
  s = w.wait_shot([&](const Screenshot& s) { return s.width == 860 && s.at(x, y) == ACCENT; });
  s.save(screenshot_dir() / "docs-search-860x540.png");
  EXPECT_EQ(s.height, 540);
  EXPECT_EQ(to_string(s.at(x, y)), to_string(ACCENT));
}

TEST_F(DocsWindow, OpenAsMarkdownAndTheDiagnosticsReportHandTheirFilesToTheDesktop) {
  fs::create_directories(home / "Desktop");
  SettingsWindow w(display, home, path(), {"--docs"});

  w.click("Open as Markdown");
  auto lines = recorded_lines(opened, 1);
  ASSERT_EQ(lines.size(), 1u) << w.output();
  const fs::path copy = lines[0];
  const fs::path folder = copy.parent_path();
  EXPECT_EQ(copy.filename(), "Corvane.md");
  EXPECT_EQ(folder.parent_path(), home / "tmp") << "the window's own temporary folder";
  EXPECT_EQ(read_whole_file(copy).value_or(""), BUILTIN_DOCS);
  struct stat st {};
  EXPECT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(folder);

  w.click("Overview");
  w.click("Save diagnostics report");
  lines = recorded_lines(opened, 2);
  ASSERT_EQ(lines.size(), 2u) << w.output();
  EXPECT_EQ(fs::path(lines[1]), home / "Desktop");
  std::vector<fs::path> reports;
  for (const auto& e : fs::directory_iterator(home / "Desktop")) reports.push_back(e.path());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].filename().string().starts_with("corvane-diagnostics-"));
  const std::string text = read_whole_file(reports[0]).value_or("");
  EXPECT_TRUE(text.starts_with("Corvane diagnostics report\r\nCreated ")) << text;
  EXPECT_NE(text.find("\r\nMonitors: 1920x1080 at (0, 0)"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\nService: "), std::string::npos) << "no service row without the Windows service: " << text;
  EXPECT_NE(text.find("\r\n== Configuration ("), std::string::npos) << text;
  ASSERT_TRUE(w.wait_text("Diagnostics report saved to " + reports[0].string()));
  w.park_pointer();
  const WidgetInfo message =
      w.wait_widget("Diagnostics report saved to " + reports[0].string(), WidgetInfo::Kind::Text);
  const Screenshot s = w.wait_shot([&](const Screenshot& s) { return has_colour(s, rgb(0x15803D), message); });
  s.save(screenshot_dir() / "overview-report-saved-1120x740.png");
  EXPECT_TRUE(has_colour(s, rgb(0x15803D), message));
}

TEST_F(DocsWindow, SystemInformationShowsThisComputerAndCopiesIt) {
  display.make_first_output_primary();
  SettingsWindow w(display, home, path());
  w.click("Settings");
  w.click("System Information");

  // The operating system as this machine describes itself, and the display's monitor.
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  const std::string os = linux_version_text(os_release_pretty_name(read_whole_file("/etc/os-release").value_or("")),
                                            std::string(u.release));
  ASSERT_TRUE(w.wait_text("1920x1080 at (0, 0), primary")) << read_whole_file(home / "widgets.txt").value_or("");
  ASSERT_TRUE(w.wait_text(os));
  ASSERT_TRUE(w.wait_text("System requirements"));
  w.park_pointer();
  Screenshot s = w.wait_shot([&](const Screenshot& s) { return s.width == 1120; });
  s.save(screenshot_dir() / "system-information-1120x740.png");

  w.click("Copy to clipboard");
  ASSERT_TRUE(w.wait_text("System information copied."));
  const auto copied = corvane::testing::xclip_paste(display.name(), "UTF8_STRING");
  ASSERT_TRUE(copied) << "xclip could not read the clipboard";
  EXPECT_TRUE(copied->starts_with("Corvane version: 1.0.2602\nComputer name: ")) << *copied;
  EXPECT_NE(copied->find("\nRole: Server\nOperating system: " + os + "\nArchitecture: x86_64\n"), std::string::npos)
      << *copied;
  EXPECT_NE(copied->find("\nMonitors: 1920x1080 at (0, 0), primary\nFingerprint: "), std::string::npos) << *copied;
  EXPECT_TRUE(copied->ends_with("\nNetwork port: TCP 24850")) << *copied;

  w.resize(860, 540);
  ASSERT_TRUE(eventually([&] { return w.wait_widget("Copy to clipboard").x1 <= 860; }, 15s));
  // The buttons leave the title alone (on a row of their own when the column is narrow).
  const WidgetInfo title = w.wait_widget("System Information", WidgetInfo::Kind::Text);
  const WidgetInfo refresh = w.wait_widget("Refresh");
  EXPECT_TRUE(refresh.x0 >= title.x1 || refresh.y0 >= title.y1)
      << "title " << title.x0 << "," << title.y0 << " " << title.x1 << "," << title.y1 << "; Refresh " << refresh.x0
      << "," << refresh.y0;
  w.park_pointer();
  s = w.wait_shot([&](const Screenshot& s) { return s.width == 860; });
  s.save(screenshot_dir() / "system-information-860x540.png");
  EXPECT_EQ(s.height, 540);
}

}  // namespace
}  // namespace corvane::settings::testing
