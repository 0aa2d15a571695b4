// corvane-settings.exe under Wine, driven as a user drives it: its window opens on
// Wine's desktop at 1120 x 740 and shows its pages, checked at a few pixels of the
// screen and saved as screenshots in build-win/screenshots/, also with names in
// Hebrew and Arabic; and the tests' build of
// the program finds an update at an HTTPS update source inside a Windows program,
// downloads it, checks it and starts it, and its window closes.
//
// Where the window's entries are, and that a frame was drawn, comes from the widget
// file the program writes when CORVANE_SETTINGS_WIDGETS names one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "shared_wine.hpp"
#include "wine_screen.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;

constexpr const char* TITLE = "Corvane";
constexpr const char* NAVIGATION = "0F172A";
constexpr const char* SELECTED = "6366F1";
constexpr const char* PAGE = "F5F7FB";

// Polls `pred` every 50 ms for at most `seconds`; false when it never held.
bool wait_until(int seconds, const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// One Wine for both, as one session shows one window after the other.
class SettingsOnWine : public SharedWine<SettingsOnWine> {
 protected:
  SettingsOnWine() : SharedWine("corvane-wine-settings") {}

  void SetUp() override {
    SharedWine::SetUp();
    shots = wine->windows_bin().parent_path() / "screenshots";
    fs::create_directories(shots);
    mouse = std::make_unique<testing::XDriver>(wine->display().name());
  }

  // The lines of the widget file as "kind<TAB>label<TAB>x0<TAB>y0<TAB>x1<TAB>y1<TAB>flags".
  std::vector<std::vector<std::string>> widgets() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(testing::read_file(widgets_file));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
      if (fields.size() >= 6) out.push_back(std::move(fields));
    }
    return out;
  }
  bool has_widget(const std::string& kind, const std::string& label) const {
    const auto all = widgets();
    return std::any_of(all.begin(), all.end(), [&](const auto& w) { return w[0] == kind && w[1] == label; });
  }
  // The centre of the last item with this label, in window coordinates.
  std::optional<std::pair<int, int>> widget_centre(const std::string& label) const {
    std::optional<std::pair<int, int>> found;
    for (const auto& w : widgets()) {
      if (w[0] == "item" && w[1] == label)
        found = {{(std::stoi(w[2]) + std::stoi(w[4])) / 2, (std::stoi(w[3]) + std::stoi(w[5])) / 2}};
    }
    return found;
  }
  // The text line with exactly this label in the navigation panel (left of 220 points).
  std::optional<std::vector<std::string>> footer_line(const std::string& label) const {
    for (const auto& w : widgets()) {
      if (w[0] == "text" && w[1] == label && std::stoi(w[4]) <= 220) return w;
    }
    return std::nullopt;
  }
  // Whether the last text with this label is drawn: a dark pixel inside its rectangle.
  bool drawn_dark(const ScreenShot& picture, const std::string& label) const {
    std::optional<std::vector<std::string>> found;
    for (const auto& w : widgets()) {
      if (w[0] == "text" && w[1] == label) found = w;
    }
    if (!found) return false;
    for (int y = std::stoi((*found)[3]); y < std::stoi((*found)[5]); ++y) {
      for (int x = std::stoi((*found)[2]); x < std::stoi((*found)[4]); ++x) {
        const unsigned rgb = std::stoul(picture.pixel(window.x + x, window.y + y), nullptr, 16);
        if (((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 110) return true;
      }
    }
    return false;
  }
  // The last labels of the widget file, for failure messages.
  std::string shown() const {
    const auto all = widgets();
    std::string out;
    for (std::size_t i = all.size() > 8 ? all.size() - 8 : 0; i < all.size(); ++i) out += all[i][1] + "|";
    return out;
  }

  // Reads the window's place on the screen; false when no window has the title.
  bool locate_window() {
    const auto g = find_window(wine->display().name(), TITLE);
    if (g) window = *g;
    return g.has_value();
  }
  // A real click at the centre of the item with this label.
  void click(const std::string& label) {
    const auto c = widget_centre(label);
    ASSERT_TRUE(c) << "no item \"" << label << "\" in the window";
    mouse->move_to(window.x + c->first, window.y + c->second);
    mouse->click(testing::xbutton::Left);
  }
  // The window's part of the screen.
  ScreenShot shot() const { return ScreenShot(wine->display().name(), window); }
  void save(const ScreenShot& picture, const std::string& name) const {
    picture.save(shots / ("windows-" + name + ".png"));
  }

  // The picture of the page `name`, whose navigation `entry` is selected: the selected
  // entry and the navigation have their colours, the navigation is 220 points wide on
  // the page colour; the picture is kept as windows-NAME.png.
  void frame_check(const std::string& name, const std::string& entry) {
    const auto c = widget_centre(entry);
    ASSERT_TRUE(c) << name << ": no navigation entry \"" << entry << "\"";
    mouse->move_to(0, 0);  // no entry under the pointer
    const int selected = window.x + c->first + 94, row = window.y + c->second;
    const int bottom = window.y + window.height - 60;
    std::optional<ScreenShot> picture;
    const bool coloured = wait_until(30, [&] {
      picture.emplace(shot());
      return picture->pixel(selected, row) == SELECTED && picture->pixel(window.x + 5, bottom) == NAVIGATION;
    });
    EXPECT_TRUE(coloured) << name << ": the selected entry or the navigation has the wrong colour";
    save(*picture, name);
    const std::string nav_edge = picture->pixel(window.x + 219, bottom),
                      page_edge = picture->pixel(window.x + 220, bottom),
                      page = picture->pixel(window.x + 226, window.y + 30);
    EXPECT_TRUE(nav_edge == NAVIGATION && page_edge == PAGE && page == PAGE)
        << name << ": navigation 220 points wide on the page colour (got " << nav_edge << ", " << page_edge << ", "
        << page << ")";
  }

  fs::path shots;
  fs::path widgets_file;
  std::unique_ptr<testing::XDriver> mouse;
  WindowGeometry window;
};

TEST_F(SettingsOnWine, WindowShowsItsPages) {
  const fs::path dir = scratch->path() / "settings";
  fs::create_directories(dir);
  testing::write_file(dir / "corvane.toml", "name = \"winbox\"\n[server]\n");
  testing::write_file(dir / "settings-app.toml", "check_automatically = false\n");  // no request leaves this machine
  widgets_file = dir / "widgets.txt";
  Process settings = wine->start(wine->windows_bin() / "corvane-settings.exe",
                                 {"--config", windows_path(dir / "corvane.toml")}, dir / "out.log", dir / "err.log",
                                 {.cwd = dir, .env = {{"CORVANE_SETTINGS_WIDGETS", windows_path(widgets_file)}}});

  ASSERT_TRUE(wait_until(90, [&] { return has_widget("item", "Overview"); }))
      << "no frame drawn: " << testing::read_file(dir / "err.log");
  ASSERT_TRUE(locate_window()) << "no window titled " << TITLE;
  EXPECT_TRUE(window.width == 1120 && window.height == 740)
      << "the window is " << window.width << "x" << window.height << ", not 1120x740";
  frame_check("overview", "Overview");
  // The navigation's caption is too long for one line here: its service part has a line
  // of its own under the version and the role, never broken inside.
  EXPECT_TRUE(wait_until(30, [&] { return footer_line("Service stopped") || footer_line("Service running"); }))
      << "the caption's lines: " << shown();
  const auto first = footer_line("Version 1.0.2602  \u00B7  Server");
  const auto second = footer_line("Service stopped") ? footer_line("Service stopped") : footer_line("Service running");
  ASSERT_TRUE(first && second) << shown();
  EXPECT_EQ(std::stoi((*first)[2]), std::stoi((*second)[2])) << "both lines start 12 points in";
  EXPECT_LT(std::stoi((*first)[3]), std::stoi((*second)[3]));

  click("Settings");
  EXPECT_TRUE(wait_until(30, [&] { return has_widget("text", "This computer"); })) << "the Settings page did not open";
  frame_check("general", "Settings");

  click("System Information");
  EXPECT_TRUE(wait_until(30, [&] { return has_widget("text", "System requirements"); }))
      << "the System Information tab did not open";
  EXPECT_TRUE(has_widget("text", "Operating system")) << "the System Information tab shows no rows";
  frame_check("system-information", "Settings");

  click("Documentation");
  EXPECT_TRUE(wait_until(30, [&] { return has_widget("text", "Corvane Documentation"); }))
      << "the Documentation page did not open";
  frame_check("documentation", "Documentation");

  EXPECT_EQ(testing::read_file(dir / "err.log"), "") << "it wrote to standard error";
}

// The tests' build (corvane-settings-testbuild.exe) trusts the certificate authority of
// the update source, an HTTPS server on 127.0.0.1 in corvane_settings_feed_server.exe.
// Its automatic check at start finds version 1.2, whose installer is the stand-in
// installer: it is downloaded, checked against its SHA-256 and started (it leaves
// started.txt in its folder), and the window closes.
TEST_F(SettingsOnWine, FoundUpdateIsInstalledAndTheWindowCloses) {
  // One window titled Corvane at a time.
  ASSERT_TRUE(wait_until(30, [&] { return !locate_window(); })) << "the first window did not close";
  const fs::path dir = scratch->path() / "update";
  fs::create_directories(dir);
  const fs::path ready = dir / "ready.txt", stop = dir / "stop";
  Process feed =
      wine->start(wine->windows_test_bin() / "corvane_settings_feed_server.exe", {windows_path(ready), windows_path(stop)},
                  dir / "feed.log", dir / "feed.log", {.cwd = dir, .env = {}});
  struct StopFeed {
    fs::path stop;
    ~StopFeed() { testing::write_file(stop, ""); }
  } stop_feed{stop};
  ASSERT_TRUE(wait_until(60, [&] { return fs::exists(ready) && fs::file_size(ready) > 0; }))
      << "the feed server did not start: " << testing::read_file(dir / "feed.log");
  std::istringstream lines(testing::read_file(ready));
  std::string source_url, authority;
  std::getline(lines, source_url);
  std::getline(lines, authority);
  std::erase(source_url, '\r');
  std::erase(authority, '\r');

  testing::write_file(dir / "corvane.toml", "name = \"winbox\"\n[server]\n");
  testing::write_file(dir / "settings-app.toml", "updates_url = \"" + source_url + "\"\ncheck_automatically = true\n");
  widgets_file = dir / "widgets.txt";
  Process settings = wine->start(
      wine->windows_test_bin() / "corvane-settings-testbuild.exe", {"--config", windows_path(dir / "corvane.toml")},
      dir / "out.log", dir / "err.log",
      {.cwd = dir,
       .env = {{"CORVANE_SETTINGS_WIDGETS", windows_path(widgets_file)}, {"CORVANE_TEST_AUTHORITIES", authority}}});

  const std::string update_button = "\u2B06  Update available";
  ASSERT_TRUE(wait_until(90, [&] { return has_widget("item", update_button); }))
      << "the automatic check found no update: " << testing::read_file(dir / "err.log") << " "
      << testing::read_file(widgets_file);
  ASSERT_TRUE(locate_window()) << "no window titled " << TITLE;
  click(update_button);
  ASSERT_TRUE(wait_until(30, [&] { return has_widget("item", "Download and install 1.2"); }))
      << "the Updates tab did not show version 1.2";
  mouse->move_to(0, 0);
  EXPECT_TRUE(wait_until(10, [&] { return has_widget("text", "A release for the Windows check."); }))
      << "the release notes are missing";
  save(shot(), "updates");

  click("Download and install 1.2");
  const auto ended = settings.wait(std::chrono::seconds(60));
  if (!ended) {
    save(shot(), "updates-outcome");
    ADD_FAILURE() << "the window did not close after the download; it shows: " << shown();
  } else {
    EXPECT_TRUE(ended->exited && ended->code == 0) << "corvane-settings-testbuild.exe ended with " << ended->describe()
                                                   << ": " << testing::read_file(dir / "err.log");
  }

  // The stand-in installer's note, in the folder the installer was saved in.
  fs::path started;
  const auto installer_ran = [&] {
    std::error_code ec;
    const auto since = fs::last_write_time(ready, ec);
    for (auto it = fs::recursive_directory_iterator(wine->drive_c(), fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.filename() != "started.txt" || p.string().find("corvane-update-") == std::string::npos) continue;
      std::error_code e;
      if (fs::last_write_time(p, e) > since && !e && fs::file_size(p, e) > 0 && !e) {
        started = p;
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(wait_until(30, installer_ran)) << "the downloaded installer did not run";
  std::string note = testing::read_file(started);
  std::erase(note, '\0');
  std::erase(note, '\r');
  EXPECT_NE(note.find("CorvaneSetup-1.2.exe"), std::string::npos) << "started.txt names another program: " << note;
}

// This computer named in Hebrew and a client in Arabic: the Overview, its square on the
// Screen layout page and the name field, as the Windows build draws them.
TEST_F(SettingsOnWine, NamesInHebrewAndArabicAreDrawn) {
  ASSERT_TRUE(wait_until(30, [&] { return !locate_window(); })) << "an earlier window did not close";
  const std::string hebrew = "\u05D4\u05DE\u05D7\u05E9\u05D1 \u05E9\u05DC \u05D3\u05E0\u05D4";
  const std::string arabic = "\u062D\u0627\u0633\u0648\u0628 \u0633\u0627\u0631\u0629";
  const fs::path dir = scratch->path() / "right-to-left";
  fs::create_directories(dir);
  testing::write_file(dir / "corvane.toml", "name = \"" + hebrew + "\"\n[server]\n[[server.screens]]\nname = \"" +
                                                hebrew + "\"\nx = 0\ny = 0\n[[server.screens]]\nname = \"" + arabic +
                                                "\"\nx = 1\ny = 0\n[[server.trusted_clients]]\nname = \"" + arabic +
                                                "\"\nfingerprint = \"" + std::string(64, 'a') + "\"\n");
  testing::write_file(dir / "settings-app.toml", "check_automatically = false\n");
  widgets_file = dir / "widgets.txt";
  Process settings = wine->start(wine->windows_bin() / "corvane-settings.exe",
                                 {"--config", windows_path(dir / "corvane.toml")}, dir / "out.log", dir / "err.log",
                                 {.cwd = dir, .env = {{"CORVANE_SETTINGS_WIDGETS", windows_path(widgets_file)}}});
  ASSERT_TRUE(wait_until(90, [&] { return has_widget("text", hebrew) && has_widget("text", arabic); }))
      << "no frame with the names: " << testing::read_file(dir / "err.log");
  ASSERT_TRUE(locate_window()) << "no window titled " << TITLE;
  const auto baked = [&] { return !has_widget("text", "##glyphs pending"); };
  EXPECT_TRUE(wait_until(30, baked)) << "the glyphs of the names were not baked";
  frame_check("rtl-overview", "Overview");
  EXPECT_TRUE(wait_until(30, [&] { return drawn_dark(shot(), hebrew) && drawn_dark(shot(), arabic); }))
      << "the names are not drawn";

  click("Screen layout");
  ASSERT_TRUE(wait_until(30, [&] { return has_widget("item", arabic); })) << "the Screen layout page did not open";
  click(arabic);  // its square
  EXPECT_TRUE(wait_until(30, baked));
  frame_check("rtl-screen-layout", "Screen layout");
  EXPECT_TRUE(wait_until(30, [&] { return drawn_dark(shot(), arabic); })) << "the square's name is not drawn";

  click("Settings");
  EXPECT_TRUE(wait_until(30, [&] { return has_widget("text", "This computer"); })) << "the Settings page did not open";
  EXPECT_TRUE(wait_until(30, baked));
  frame_check("rtl-general", "Settings");
  EXPECT_EQ(testing::read_file(dir / "err.log"), "") << "it wrote to standard error";
}

}  // namespace
}  // namespace corvane::wine
