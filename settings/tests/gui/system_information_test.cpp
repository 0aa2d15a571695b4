// The System Information tab and the "Save diagnostics report" buttons in headless
// frames, with this computer's facts given by the test.
#include <gtest/gtest.h>

#include <memory>

#include "gui_fixture.hpp"
#include "state/report_action.hpp"
#include "system/diagnostics_report.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// Fixture whose computer facts are fixed except for the computer name, which carries a running
// number. That number lets a test tell from the drawn text which collection a row came from.
class SystemInformation : public GuiFixture {
 protected:
  // Both are set before a test calls open(), so the window starts with these facts and a running
  // service.
  SystemInformation() {
    host.system_sources = sources();
    set_service_state("Running");
  }

  // Facts that count how often they are collected.
  SystemSources sources() {
    // The lambda copies the shared pointer, not the number, so every SystemSources made here
    // raises the same counter. The increment comes first: the first collection gives "testbox-1",
    // the second "testbox-2".
    return SystemSources{
        .computer_name = [n = collected] { return "testbox-" + std::to_string(++*n); },
        .operating_system = [] { return std::string("Testix 1.0 (kernel 6.1)"); },
        .architecture = [] { return std::string("x86_64"); },
        .processors = [] { return 8u; },
        .memory_bytes = [] { return std::optional<std::uint64_t>(16ULL << 30); },
        .monitors =
            [] {
              // The second monitor lies left of the primary one, so its x is negative and the row
              // must print "1280x1024 at (-1280, 0)".
              return PlatformResult<std::vector<Monitor>>(
                  std::vector<Monitor>{{"A", {0, 0, 1920, 1080}, true}, {"B", {-1280, 0, 1280, 1024}, false}});
            },
    };
  }

  // The value drawn right of a key, on its row.
  static std::string value_of(const GuiHarness& gui, std::string_view key) {
    // Relies on the order of drawing: a row's value is the item recorded right after its key.
    // Stopping at i + 1 < size keeps that next item in range, also for an empty list. The first
    // exact match wins.
    const auto& items = gui.items().items();
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].kind == WidgetInfo::Kind::Text && items[i].label == key) {
        // Checks that the next item really is this row's value: the same top edge, and a left edge
        // 180 pixels further right, give or take half a pixel.
        EXPECT_FLOAT_EQ(items[i + 1].y0, items[i].y0) << key;
        EXPECT_NEAR(items[i + 1].x0 - items[i].x0, 180, 0.5f) << key;
        return items[i + 1].label;
      }
    }
    ADD_FAILURE() << "no row " << key << "\n" << gui.items().dump();
    return "";
  }

  // Default member initializers run before the constructor's body, so the counter exists when
  // sources() copies it there.
  std::shared_ptr<int> collected = std::make_shared<int>(0);
};

TEST_F(SystemInformation, RowsAreCollectedOnceShownCopiedAndCollectedAgainOnRequest) {
  auto gui = open();
  gui->click("Settings");
  EXPECT_EQ(*collected, 0);  // only when the tab is shown
  gui->click("System Information");
  gui->frame(3);
  // Several frames have been drawn by now, so a count of 1 shows that drawing alone does not
  // collect.
  EXPECT_EQ(*collected, 1);
  EXPECT_EQ(value_of(*gui, "Computer name"), "testbox-1");
  EXPECT_EQ(value_of(*gui, "Corvane name"), "desk");
  EXPECT_EQ(value_of(*gui, "Role"), "Server");
  EXPECT_EQ(value_of(*gui, "Operating system"), "Testix 1.0 (kernel 6.1)");
  // 16 << 30 bytes divided by 2^30 gives 16.0.
  EXPECT_EQ(value_of(*gui, "Memory"), "16.0 GB");
  EXPECT_EQ(value_of(*gui, "Monitors"), "1920x1080 at (0, 0), primary; 1280x1024 at (-1280, 0)");
  EXPECT_EQ(value_of(*gui, "Service"), "Running");
  EXPECT_EQ(value_of(*gui, "Network port"), "TCP 24850");
  EXPECT_TRUE(gui->has_text("System requirements"));
  // The buttons at the right end of the title's row, "Copy to clipboard" rightmost.
  const WidgetInfo& copy = gui->widget("Copy to clipboard");
  const WidgetInfo& refresh = gui->widget("Refresh");
  EXPECT_LT(refresh.x1, copy.x0);
  EXPECT_NEAR(copy.cy(), gui->items().find_text("System Information")->cy(), 1.5f);

  gui->click("Copy to clipboard");
  const std::string copied = ImGui::GetClipboardText();
  EXPECT_EQ(copied, system_info_text(gui->app().system_info));
  EXPECT_TRUE(
      copied.starts_with("Corvane version: 1.0.2602\nComputer name: testbox-1\nCorvane name: desk\n"
                         "Role: Server\nOperating system: Testix 1.0 (kernel 6.1)\nArchitecture: x86_64\n"
                         "Processors: 8\nMemory: 16.0 GB\n"))
      << copied;
  EXPECT_TRUE(copied.ends_with("\nNetwork port: TCP 24850")) << copied;
  EXPECT_TRUE(gui->has_text("System information copied."));
  // Copying uses the rows already held; collecting for it would have raised the count to 2.
  EXPECT_EQ(*collected, 1);

  gui->click("Refresh");
  EXPECT_EQ(*collected, 2);
  EXPECT_EQ(value_of(*gui, "Computer name"), "testbox-2");

  // The rows stay as collected while the form changes, until the tab entry is clicked.
  gui->click("General");
  gui->replace_text("##Name", "office");
  gui->click("System Information");
  EXPECT_EQ(*collected, 3);
  EXPECT_EQ(value_of(*gui, "Corvane name"), "office");
  gui->frame(5);
  EXPECT_EQ(*collected, 3);
}

TEST_F(SystemInformation, SaveDiagnosticsReportWritesTheReportAndOpensItsFolder) {
  const fs::path desktop = dir.path() / "Desktop";
  fs::create_directories(desktop);
  // Shared because the lambdas below are copied along with the report environment; the test still
  // sees what those copies record.
  auto opened = std::make_shared<std::vector<fs::path>>();
  auto seconds = std::make_shared<int>(0);
  const ReportEnvironment report{
      .sources = sources(),
      .now = [seconds] { return sys_days(2026y / March / 1) + 23h + 59min + std::chrono::seconds(++*seconds); },
      .desktop_folder = [desktop] { return std::optional<fs::path>(desktop); },
      .temp_folder = [this] { return dir.path(); },
      .open_folder = [opened](const fs::path& p) { opened->push_back(p); },
  };
  host.diagnostics_report = [report](SettingsApp& app) { write_diagnostics_report(app, report); };
  write_config("name = \"desk\"\n[server]\n");
  fs::create_directories(paths.main_log_file.parent_path());
  ASSERT_FALSE(write_whole_file(paths.main_log_file, "first line\nsecond line\n"));
  fs::create_directories(paths.identity_dir);
  // A recognizable marker in the identity folder; the report is searched for it below.
  ASSERT_FALSE(write_whole_file(paths.identity_dir / "key.der", "PRIVATE-KEY-BYTES"));

  auto gui = open();
  gui->click("Save diagnostics report");  // on the Overview's log card
  const fs::path file = desktop / "corvane-diagnostics-2026-03-01-235901.txt";
  EXPECT_TRUE(gui->has_text("Diagnostics report saved to " + file.string()));
  // The folder is opened, not the file, and only once per save.
  EXPECT_EQ(*opened, std::vector<fs::path>{desktop});
  const std::string text = read_whole_file(file).value_or("");
  EXPECT_TRUE(
      text.starts_with("Corvane diagnostics report\r\nCreated 2026-03-01-235901 UTC by Corvane Settings "
                       "1.0.2602\r\n\r\n== System information ==\r\nCorvane version: 1.0.2602\r\n"))
      << text;
  EXPECT_NE(text.find("\r\nOperating system: Testix 1.0 (kernel 6.1)\r\n"), std::string::npos) << text;
  // One unbroken string pins the order of the sections, the blank line between them and the change
  // from \n in the source files to \r\n in the report.
  EXPECT_NE(text.find("\r\n\r\n== Configuration (" + paths.config_file.string() +
                      ") ==\r\nname = \"desk\"\r\n[server]\r\n\r\n== Corvane log (" + paths.main_log_file.string() +
                      ") ==\r\nfirst line\r\nsecond line\r\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("second line\r\n")) << text;  // no previous or service log
  EXPECT_EQ(text.find("PRIVATE-KEY"), std::string::npos);
  EXPECT_TRUE(gui->app().system_info.empty());  // the tab's rows are its own

  // The same button on the General tab's logging card.
  gui->click("Settings");
  gui->click("Save diagnostics report");
  // The later second gives the second report its own name beside the first.
  EXPECT_TRUE(fs::exists(desktop / "corvane-diagnostics-2026-03-01-235902.txt"));
  EXPECT_TRUE(
      gui->has_text("Diagnostics report saved to " + (desktop / "corvane-diagnostics-2026-03-01-235902.txt").string()));
  EXPECT_EQ(opened->size(), 2u);
}

}  // namespace
}  // namespace corvane::settings::testing
