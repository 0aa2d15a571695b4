// The real program on Xvfb with names in Chinese, Japanese, Korean and emoji, in Arabic
// and Hebrew (also typed, and on a twice as dense screen), with computers far outside
// the usual layout area, and with a configuration file it cannot read: screenshots at
// the default and the smallest size, saved under build/screenshots for a person to look
// at, and checked at the colours that show what each is about.
#include <gtest/gtest.h>

#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "settings_window.hpp"
#include "window_checks.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

const std::string CHINESE = "\u4E66\u623F";                                 // 书房
const std::string JAPANESE = "\u30CE\u30FC\u30C8\u30D1\u30BD\u30B3\u30F3";  // ノートパソコン
const std::string KOREAN = "\uD0DC\uBE14\uB9BF \U0001F3AE";                 // 태블릿 🎮
const std::string EMOJI = "\U0001F680 \u8D77\u5C45\u5BA4";                  // 🚀 起居室
// "Dana's computer" in Hebrew and "Sara's laptop" in Arabic, as typed.
const std::string HEBREW = "\u05D4\u05DE\u05D7\u05E9\u05D1 \u05E9\u05DC \u05D3\u05E0\u05D4";
const std::string ARABIC = "\u062D\u0627\u0633\u0648\u0628 \u0633\u0627\u0631\u0629";

std::string cell(const std::string& name, int x, int y) {
  return "[[server.screens]]\nname = \"" + name + "\"\nx = " + std::to_string(x) + "\ny = " + std::to_string(y) + "\n";
}

fs::path home_with(const fs::path& home, const std::string& config, const std::string& screens = "",
                   const std::string& log = "") {
  const fs::path data = home / ".local" / "share" / "corvane";
  fs::create_directories(data);
  fs::create_directories(home / ".config" / "corvane");
  e2e::write_file(home / ".config" / "corvane" / "corvane.toml", config);
  if (!screens.empty()) e2e::write_file(data / "screens.json", screens);
  if (!log.empty()) e2e::write_file(data / "corvane.log", log);
  return home;
}

// Whether any pixel of the widget's rectangle passes `test` (text is drawn smoothed: its
// pixels are shades of its colour).
template <typename Test>
bool any_pixel(const Screenshot& s, const WidgetInfo& w, Test test) {
  for (int y = std::max(0, static_cast<int>(w.y0)); y < std::min(s.height, static_cast<int>(w.y1)); ++y)
    for (int x = std::max(0, static_cast<int>(w.x0)); x < std::min(s.width, static_cast<int>(w.x1)); ++x)
      if (test(s.at(x, y))) return true;
  return false;
}
bool dark(Rgb c) { return c.r + c.g + c.b < 3 * 110; }

// The widget's rectangle on a screen of `scale` pixels per point.
WidgetInfo in_pixels(WidgetInfo w, int scale) {
  w.x0 *= static_cast<float>(scale), w.y0 *= static_cast<float>(scale);
  w.x1 *= static_cast<float>(scale), w.y1 *= static_cast<float>(scale);
  return w;
}
bool red(Rgb c) { return c.r > 170 && c.g < 130 && c.b < 130; }

class ScriptsAndCanvasWindow : public ::testing::Test {
 protected:
  Xvfb display{1920, 1080};
  TempDir dir{"corvane-window-scripts"};
};

TEST_F(ScriptsAndCanvasWindow, NamesInChineseJapaneseKoreanAndEmojiAtBothSizes) {
  const std::string config = "name = \"" + CHINESE + "\"\n[server]\n" + cell(CHINESE, 0, 0) + cell(JAPANESE, 1, 0) +
                             cell(KOREAN, 0, 1) + cell(EMOJI, 1, 1) + "[[server.trusted_clients]]\nname = \"" +
                             JAPANESE + "\"\nfingerprint = \"" + std::string(64, 'a') +
                             "\"\n[files]\ndownload_dir = \"/home/\uBBFC\uC900/\u4E0B\u8F7D\"\n";
  const std::string screens = R"({"machines": {")" + JAPANESE + R"(": {"connected": true, "monitors": [
  {"name": "DP-1", "bounds": {"x": 0, "y": 0, "w": 1920, "h": 1080}, "primary": true}]}}})";
  const std::string log = "2026-03-01T10:00:00.000000Z  INFO corvane::server: server '" + CHINESE +
                          "' listening on 0.0.0.0:24850\n2026-03-01T10:00:02.000000Z  INFO corvane::server: client '" +
                          JAPANESE + "' connected from 127.0.0.1:5000 (connection #1); screens: 1\n";
  SettingsWindow w(display, home_with(dir.path() / "home", config, screens, log),
                   fake_corvane_path(dir.path() / "bin", "Running"));
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    SCOPED_TRACE(width);
    if (w.geometry().width != width) w.resize(width, height);

    w.click("Overview");
    const WidgetInfo name = w.wait_widget(CHINESE, WidgetInfo::Kind::Text);
    w.wait_widget(JAPANESE, WidgetInfo::Kind::Text);
    w.park_pointer();
    const Screenshot overview = w.wait_shot([&](const Screenshot& s) { return any_pixel(s, name, dark); });
    overview.save(screenshot_dir() / shot_name("scripts-overview", w.geometry()));
    EXPECT_TRUE(any_pixel(overview, name, dark));

    w.click("Screen layout");
    w.click(JAPANESE);  // its square
    w.park_pointer();
    const WidgetInfo laptop = w.wait_widget(JAPANESE);
    const Screenshot layout =
        w.wait_shot([&](const Screenshot& s) { return shows(s, SELECTED, laptop) && shows(s, DARK, laptop); });
    layout.save(screenshot_dir() / shot_name("scripts-screen-layout", w.geometry()));
    EXPECT_TRUE(shows(layout, SELECTED, laptop));

    w.click("Settings");
    const WidgetInfo field = w.wait_widget("##Name");
    w.park_pointer();
    const Screenshot general = w.wait_shot([&](const Screenshot& s) { return any_pixel(s, field, dark); });
    general.save(screenshot_dir() / shot_name("scripts-general", w.geometry()));

    w.click("Clipboard & files");
    w.wait_text("Largest item to share");
    w.park_pointer();
    w.wait_until_idle();
    w.shot().save(screenshot_dir() / shot_name("scripts-clipboard", w.geometry()));
  }
}

// This computer named in Hebrew, a client named in Arabic, a Hebrew download folder and
// log lines with both: each page that shows them, at 1x (both sizes) and at 2x.
std::string right_to_left_config() {
  return "name = \"" + HEBREW + "\"\n[server]\n" + cell(HEBREW, 0, 0) + cell(ARABIC, 1, 0) +
         cell("laptop " + ARABIC, 0, 1) + "[[server.trusted_clients]]\nname = \"" + ARABIC + "\"\nfingerprint = \"" +
         std::string(64, 'a') + "\"\n[files]\ndownload_dir = \"/home/\u05D3\u05E0\u05D4/" +
         "\u05D4\u05D5\u05E8\u05D3\u05D5\u05EA\"\n";
}

std::string right_to_left_log() {
  return "2026-03-01T10:00:02.000000Z  INFO corvane::server: client '" + ARABIC +
         "' connected from 127.0.0.1:5000 (connection #1); screens: 1\n"
         "2026-03-01T10:00:05.000000Z  INFO corvane::files: received /home/\u05D3\u05E0\u05D4/" +
         "\u05D4\u05D5\u05E8\u05D3\u05D5\u05EA/\u062A\u0642\u0631\u064A\u0631.pdf\n";
}

// The Overview, the Screen layout with the Arabic square selected and the General tab,
// saved as rtl-PAGE-WxH.png (with `suffix`); each name is drawn.
void shoot_right_to_left_pages(SettingsWindow& w, int scale, const std::string& suffix) {
  const auto click = [&](const std::string& label) {
    const WidgetInfo c = w.wait_widget(label);
    w.click_at(static_cast<int>(c.cx()) * scale, static_cast<int>(c.cy()) * scale);
  };
  click("Overview");
  const WidgetInfo name = in_pixels(w.wait_widget(HEBREW, WidgetInfo::Kind::Text), scale);
  const WidgetInfo client = in_pixels(w.wait_widget(ARABIC, WidgetInfo::Kind::Text), scale);
  w.park_pointer();
  w.wait_until_idle();  // every glyph baked
  const Screenshot overview =
      w.wait_shot([&](const Screenshot& s) { return any_pixel(s, name, dark) && any_pixel(s, client, dark); });
  overview.save(screenshot_dir() / shot_name("rtl-overview" + suffix, w.geometry()));
  EXPECT_TRUE(any_pixel(overview, name, dark));
  EXPECT_TRUE(any_pixel(overview, client, dark));

  click("Screen layout");
  click(ARABIC);  // its square
  w.park_pointer();
  const WidgetInfo square = in_pixels(w.wait_widget(ARABIC), scale);
  w.wait_until_idle();
  const Screenshot layout =
      w.wait_shot([&](const Screenshot& s) { return shows(s, SELECTED, square) && shows(s, DARK, square); });
  layout.save(screenshot_dir() / shot_name("rtl-screen-layout" + suffix, w.geometry()));
  EXPECT_TRUE(shows(layout, SELECTED, square));

  click("Settings");
  const WidgetInfo field = in_pixels(w.wait_widget("##Name"), scale);
  w.park_pointer();
  w.wait_until_idle();
  const Screenshot general = w.wait_shot([&](const Screenshot& s) { return any_pixel(s, field, dark); });
  general.save(screenshot_dir() / shot_name("rtl-general" + suffix, w.geometry()));
  EXPECT_TRUE(any_pixel(general, field, dark));
}

TEST_F(ScriptsAndCanvasWindow, NamesInArabicAndHebrewAtBothSizesTypedAndSaved) {
  const fs::path home = home_with(dir.path() / "home", right_to_left_config(), "", right_to_left_log());
  SettingsWindow w(display, home, fake_corvane_path(dir.path() / "bin", "Running"));
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    SCOPED_TRACE(width);
    if (w.geometry().width != width) w.resize(width, height);
    shoot_right_to_left_pages(w, 1, "");
  }
  // A name typed on the keyboard, letter by letter, is saved as typed: each word on its
  // keyboard layout, kept until the program has read the keys (it looks the letters up
  // in the layout it knows when it reads them).
  const std::string hebrew_word = "\u05E9\u05DC\u05D5\u05DD";        // שלום
  const std::string arabic_word = "\u0645\u0631\u062D\u0628\u0627";  // مرحبا
  const std::string typed = hebrew_word + " " + arabic_word;
  const WidgetInfo field = w.wait_widget("##Name");
  w.click_at(static_cast<int>(field.cx()), static_cast<int>(field.cy()));
  w.xdotool_then_frame({"keydown", "ctrl"});
  w.xdotool_then_frame({"key", "a"});
  w.xdotool_then_frame({"keyup", "ctrl"});
  for (const auto& [layout, word] : {std::pair{"il", hebrew_word}, std::pair{"ara", " " + arabic_word}}) {
    ASSERT_EQ(display.run({"setxkbmap", "-layout", layout}), 0) << "setxkbmap is needed";
    w.xdotool_then_frame({"type", "--delay", "15", word});
    w.wait_until_idle();
  }
  ASSERT_EQ(display.run({"setxkbmap", "-layout", "us"}), 0);
  w.park_pointer();
  w.wait_until_idle();
  w.shot().save(screenshot_dir() / shot_name("rtl-typed-name", w.geometry()));
  w.click("Save");
  const auto saved =
      wait_config(home / ".config" / "corvane" / "corvane.toml", [&](const Config& c) { return c.name == typed; });
  ASSERT_TRUE(saved) << w.output();
}

TEST_F(ScriptsAndCanvasWindow, NamesInArabicAndHebrewOnATwiceAsDenseScreen) {
  Xvfb dense{2600, 1700};
  ASSERT_EQ(dense.run({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}), 0) << "xrdb is needed";
  const fs::path home = home_with(dir.path() / "home", right_to_left_config(), "", right_to_left_log());
  SettingsWindow w(dense, home, fake_corvane_path(dir.path() / "bin", "Running"));
  ASSERT_EQ(w.geometry().width, 2240);
  shoot_right_to_left_pages(w, 2, "-2x");
}

TEST_F(ScriptsAndCanvasWindow, ACanvasWithFarComputersAtBothSizes) {
  const std::string config = "name = \"desk\"\n[server]\n" + cell("desk", 0, 0) + cell("laptop", 1, 0) +
                             cell("six", 6, 0) + cell("the-computer-in-the-meeting-room-upstairs", -1, 1) +
                             cell("pc", 2, 1) + cell("pc", 3, 1) + cell("far-away", 40, -30);
  SettingsWindow w(display, home_with(dir.path() / "home", config), fake_corvane_path(dir.path() / "bin", "Running"));
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    SCOPED_TRACE(width);
    if (w.geometry().width != width) w.resize(width, height);
    w.click("Screen layout");
    w.click("laptop");
    w.park_pointer();
    const WidgetInfo laptop = w.wait_widget("laptop");
    const Screenshot s = w.wait_shot([&](const Screenshot& s) { return shows(s, SELECTED, laptop); });
    s.save(screenshot_dir() / shot_name("canvas-far-computers", w.geometry()));
    EXPECT_TRUE(shows(s, SELECTED, laptop));
    // The far one under the canvas, in view once the page is scrolled to it.
    w.scroll_at(width / 2, height / 2, 3);
    const WidgetInfo far = w.wait_widget("far-away");
    EXPECT_LE(far.y1, height);
    w.park_pointer();
    w.wait_until_idle();
    w.shot().save(screenshot_dir() / shot_name("canvas-far-computers-scrolled", w.geometry()));
    w.scroll_at(width / 2, height / 2, -10);
  }
  // At the default size the canvas holds x 6 in view.
  w.resize(1120, 740);
  w.wait_widget("six");
}

TEST_F(ScriptsAndCanvasWindow, AConfigurationErrorShowsItsLineWithTheCaretUnderTheFault) {
  SettingsWindow w(display, home_with(dir.path() / "home", "name = \"\u4E66\u623F\u00E9\" 7\n"),
                   fake_corvane_path(dir.path() / "bin", "Stopped"));
  const WidgetInfo caret = w.wait_widget("^##caret", WidgetInfo::Kind::Text);
  w.park_pointer();
  const Screenshot s = w.wait_shot([&](const Screenshot& s) { return any_pixel(s, caret, red); });
  s.save(screenshot_dir() / "configuration-error-1120x740.png");
  EXPECT_TRUE(any_pixel(s, caret, red));
}

}  // namespace
}  // namespace corvane::settings::testing
