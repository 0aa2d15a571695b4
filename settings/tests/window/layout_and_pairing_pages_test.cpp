// The Screen layout and Pairing pages of the real program on Xvfb, at the default and
// the minimum window size: screenshots saved under build/screenshots, checked at the
// colours that show what each page is about, and "Copy" through the real clipboard.
#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xclip.hpp"
#include "corvane/testing/xvfb.hpp"
#include "settings_window.hpp"
#include "window_checks.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;

const Rgb AMBER_FILL = rgb(0xFFFBEB);  // computers that tried to connect
const Rgb EMPTY_CELL = rgb(0xF5F7FB);

// Differs from the trusted laptop's fingerprint of 64 times 'a'. The helper below writes it to the
// log and nowhere else, so finding it on the Pairing page shows that the page reads the log.
const std::string TURNED_AWAY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A user's home with a configuration and what a running server left in its data folder.
fs::path server_home(const fs::path& home) {
  const fs::path data = home / ".local" / "share" / "corvane";
  fs::create_directories(data);
  fs::create_directories(home / ".config" / "corvane");
  // The grid has desk at (0, 0), laptop to its right at (1, 0) and tablet below desk at (0, 1),
  // which leaves (1, 1) as the empty cell probed later. Only laptop is trusted.
  e2e::write_file(home / ".config" / "corvane" / "corvane.toml",
                  "name = \"desk\"\n[server]\n"
                  "[[server.screens]]\nname = \"desk\"\nx = 0\ny = 0\n"
                  "[[server.screens]]\nname = \"laptop\"\nx = 1\ny = 0\n"
                  "[[server.screens]]\nname = \"tablet\"\nx = 0\ny = 1\n"
                  "[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
                      std::string(64, 'a') + "\"\n");
  // Only laptop has reported monitors. The second is upright and begins at x 1920, where the first
  // ends, with a negative y, so the page must also cope with a monitor that reaches above the
  // origin.
  e2e::write_file(data / "screens.json",
                  R"({"machines": {"laptop": {"connected": true, "monitors": [
  {"name": "DP-1", "bounds": {"x": 0, "y": 0, "w": 1920, "h": 1080}, "primary": true},
  {"name": "DP-2", "bounds": {"x": 1920, "y": -200, "w": 1080, "h": 1920}, "primary": false}]}}})");
  e2e::write_file(data / "corvane.log",
                  "2026-03-01T10:00:00.000000Z  INFO corvane::server: server 'desk' listening on 0.0.0.0:24850\n"
                  "2026-03-01T10:00:02.000000Z  WARN corvane::server: rejected unknown client with fingerprint " +
                      TURNED_AWAY + ". If this is your machine, add it under [[server.trusted_clients]]\n");
  return home;
}

// Each test gets a fresh display and folder, so neither the clipboard nor the files carry over.
// The window is a local of the test body and is gone before these members are destroyed.
class LayoutAndPairingPages : public ::testing::Test {
 protected:
  Xvfb display{1920, 1080};
  TempDir dir{"corvane-window-pages"};
};

TEST_F(LayoutAndPairingPages, ServerPagesAtBothSizes) {
  // One window serves both sizes, so whatever the first pass leaves selected or scrolled is still
  // there in the second.
  SettingsWindow w(display, server_home(dir.path() / "home"), fake_corvane_path(dir.path() / "bin", "Running"));
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    SCOPED_TRACE(width);
    // The first size is skipped when the window already opens at it. Comparing widths is enough
    // because no two sizes in the list share one.
    if (w.geometry().width != width) w.resize(width, height);

    w.click("Screen layout");
    w.click("laptop");  // the square
    w.park_pointer();
    const WidgetInfo desk = w.wait_widget("desk"), laptop = w.wait_widget("laptop"), tablet = w.wait_widget("tablet");
    // The wait covers only colours that must appear. The absences are checked afterwards on the
    // same picture, since a frame drawn before the squares would satisfy them too early.
    const Screenshot layout = w.wait_shot([&](const Screenshot& s) {
      return shows(s, SELECTED, laptop) && shows(s, DARK, laptop) && shows(s, ACCENT, desk);
    });
    layout.save(screenshot_dir() / shot_name("screen-layout", w.geometry()));
    EXPECT_TRUE(shows(layout, SELECTED, laptop)) << "the selected square's border";
    EXPECT_TRUE(shows(layout, DARK, laptop)) << "the laptop's monitors";
    EXPECT_TRUE(shows(layout, ACCENT, desk)) << "this computer's monitors (the display's own)";
    EXPECT_FALSE(shows(layout, SELECTED, desk));
    // Without an entry in screens.json the tablet has no monitors to draw, so the dark colour
    // found on laptop must be missing here.
    EXPECT_FALSE(shows(layout, DARK, tablet)) << "the tablet has reported nothing";
    // The empty cell right of the tablet.
    const int gap = static_cast<int>(laptop.x0 - desk.x0);
    // Laptop stands one cell right of desk, so the distance between their left edges is the width
    // of one step in the grid. Added to the tablet's centre it gives the centre of cell (1, 1),
    // whatever size the squares have in this window.
    EXPECT_EQ(to_string(layout.at(static_cast<int>(tablet.cx()) + gap, static_cast<int>(tablet.cy()))),
              to_string(EMPTY_CELL));

    // Below the canvas, scrolled into view: the selected computer's monitors.
    w.scroll_at(width / 2, height / 2, 10);
    const WidgetInfo line = w.wait_widget("Monitor 2: 1080x1920 at (1920, -200)", WidgetInfo::Kind::Text);
    w.wait_widget("laptop's monitors", WidgetInfo::Kind::Text);
    w.park_pointer();
    const Screenshot monitors = w.wait_shot([&](const Screenshot& s) {
      // The strip searched ends 40 pixels above the "Monitor 2" line, so a match comes from the
      // drawing and not from that line's own text.
      return s.contains(DARK, static_cast<int>(line.x0), static_cast<int>(line.y0) - 140,
                        static_cast<int>(line.x0) + 220, static_cast<int>(line.y0) - 40);
    });
    monitors.save(screenshot_dir() / shot_name("screen-layout-monitors", w.geometry()));
    EXPECT_TRUE(monitors.contains(DARK, static_cast<int>(line.x0), static_cast<int>(line.y0) - 140,
                                  static_cast<int>(line.x0) + 220, static_cast<int>(line.y0) - 40))
        << "the miniature above the lines";
    // Undoes the scroll of 10 above; the next pass clicks and measures the squares again and needs
    // them in view.
    w.scroll_at(width / 2, height / 2, -10);

    w.click("Pairing");
    ASSERT_TRUE(w.wait_text("Computers that tried to connect")) << w.output();
    w.park_pointer();
    const WidgetInfo turned_away = w.wait_widget(TURNED_AWAY, WidgetInfo::Kind::Text);
    const Screenshot pairing = w.wait_shot([&](const Screenshot& s) {
      // Four pixels left of the text is the row's ground, clear of the letters, so an exact colour
      // comparison works.
      return s.at(static_cast<int>(turned_away.x0) - 4, static_cast<int>(turned_away.cy())) == AMBER_FILL;
    });
    pairing.save(screenshot_dir() / shot_name("pairing-server", w.geometry()));
    EXPECT_EQ(to_string(pairing.at(static_cast<int>(turned_away.x0) - 4, static_cast<int>(turned_away.cy()))),
              to_string(AMBER_FILL));
    // The row's field and button stay inside the window, on the fingerprint's row or below it.
    const WidgetInfo trust = w.wait_widget("Trust");
    EXPECT_LE(trust.x1, width);
    // The slack of 10 lets the button start slightly higher than the text when they share a row;
    // in a narrow window it may also sit on a row further down.
    EXPECT_GE(trust.y0, turned_away.y0 - 10);
  }
}

TEST_F(LayoutAndPairingPages, CopyPutsTheFingerprintOnTheDisplaysClipboard) {
  const fs::path home = server_home(dir.path() / "home");
  SettingsWindow w(display, home, fake_corvane_path(dir.path() / "bin", "Running"));
  w.click("Pairing");
  // The window created this computer's identity where corvane keeps it.
  const auto own = load_or_create_identity(home / ".local" / "share" / "corvane" / "identity", "desk");
  ASSERT_TRUE(own);
  // The call above would create an identity itself if it found none, so its success proves little.
  // Seeing the same fingerprint in the window shows that both use one identity.
  ASSERT_TRUE(w.wait_text(own->fingerprint())) << w.output();
  w.click("Copy");
  ASSERT_TRUE(w.wait_text("Fingerprint copied."));
  // On X11 the program that owns the clipboard hands over its content on request, so the paste has
  // to happen while the window is still open, and after it has confirmed the copy.
  EXPECT_EQ(corvane::testing::xclip_paste(display.name(), "UTF8_STRING"), own->fingerprint());
}

TEST_F(LayoutAndPairingPages, ClientPairingPageAtBothSizes) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / ".config" / "corvane");
  // A [client] section without [server] makes this computer a client. A loopback port without a
  // listener refuses at once, whereas a remote host might leave the request waiting.
  e2e::write_file(home / ".config" / "corvane" / "corvane.toml",
                  "name = \"laptop\"\n[client]\nserver = \"127.0.0.1:9\"\n");
  SettingsWindow w(display, home, fake_corvane_path(dir.path() / "bin", "Stopped"));
  w.click("Pairing");
  w.click("Get it from the server");  // nothing listens on port 9
  ASSERT_TRUE(w.wait_text("Could not reach the server: io: Connection refused")) << w.output();
  // The request was made once, before this loop, so its error message also has to survive the
  // resize to 860x540.
  for (const auto& [width, height] : {std::pair{1120, 740}, std::pair{860, 540}}) {
    if (w.geometry().width != width) w.resize(width, height);
    ASSERT_TRUE(w.wait_text("Then, on the server"));
    w.park_pointer();
    const WidgetInfo note = w.wait_widget("Could not reach the server: io: Connection refused", WidgetInfo::Kind::Text);
    const WidgetInfo button = w.wait_widget("Get it from the server");
    // The note must be red and the button back in its accent colour. The button is probed 4 pixels
    // inside its left edge, at mid-height, to stay clear of the caption.
    const Screenshot s = w.wait_shot([&](const Screenshot& s) {
      return shows(s, rgb(0xDC2626), note) &&
             s.at(static_cast<int>(button.x0) + 4, static_cast<int>(button.cy())) == ACCENT;
    });
    s.save(screenshot_dir() / shot_name("pairing-client", w.geometry()));
    EXPECT_TRUE(shows(s, rgb(0xDC2626), note));
    EXPECT_EQ(to_string(s.at(static_cast<int>(button.x0) + 4, static_cast<int>(button.cy()))), to_string(ACCENT))
        << "the button at rest";
  }
}

// Long names end with "…" inside the Overview's cards at every size; a computer placed
// where it touches no other is said to be out of the cursor's reach, on the Screen
// layout page under the add row and among the Overview's notes.
TEST_F(LayoutAndPairingPages, LongNamesFitTheOverviewAndAComputerOutOfReachIsNamed) {
  const std::string own =
      "the-computer-under-the-desk-in-the-office-upstairs-by-the-window-that-looks-over-the-garden-and-the-street-"
      "where-the-trees-are";
  const std::string other = "laptop-of-the-person-who-sits-at-the-far-end-of-the-room";
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / ".config" / "corvane");
  // The attic at (-1, 1) meets this computer at (0, 0) only at a corner. The cells that share a
  // side with it, such as (-1, 0) and (0, 1), are empty, so no chain of neighbours leads there.
  e2e::write_file(home / ".config" / "corvane" / "corvane.toml",
                  "name = \"" + own + "\"\n[server]\n[[server.screens]]\nname = \"" + own +
                      "\"\nx = 0\ny = 0\n[[server.screens]]\nname = \"" + other +
                      "\"\nx = 1\ny = 0\n[[server.screens]]\nname = \"attic\"\nx = -1\ny = 1\n"
                      "[[server.trusted_clients]]\nname = \"" +
                      other + "\"\nfingerprint = \"" + std::string(64, 'a') +
                      "\"\n[[server.trusted_clients]]\nname = \"attic\"\nfingerprint = \"" + std::string(64, 'b') +
                      "\"\n");
  const std::string out_of_reach =
      "'attic' is not joined to this computer by neighbouring squares, so the cursor cannot reach it.";
  SettingsWindow w(display, home, fake_corvane_path(dir.path() / "bin", "Running"));
  // Looks up a text by its beginning, because a shortened label no longer equals the full name. It
  // reads the current widgets without waiting and keeps the last match, so callers first wait for
  // something on the same page.
  const auto starting = [&](const std::string& start) {
    std::optional<WidgetInfo> found;
    for (const WidgetInfo& item : w.widgets())
      if (item.kind == WidgetInfo::Kind::Text && item.label.starts_with(start)) found = item;
    return found;
  };
  // The first size fills the whole display; even there both names are expected to be cut.
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1120, 740}, std::pair{860, 540}}) {
    SCOPED_TRACE(width);
    if (w.geometry().width != width) w.resize(width, height);
    w.click("Overview");
    ASSERT_TRUE(w.wait_text(out_of_reach)) << w.output();
    w.park_pointer();
    const auto header = starting("the-computer-under"), row = starting("laptop-of-the");
    ASSERT_TRUE(header && row);
    EXPECT_TRUE(header->label.ends_with("\u2026")) << header->label;
    EXPECT_TRUE(row->label.ends_with("\u2026")) << row->label;
    EXPECT_LE(row->width(), 160);
    // The limit follows the window: at width 860 the role must end by x 816, at 1920 by x 1876.
    EXPECT_LE(w.wait_widget("Server", WidgetInfo::Kind::Text).x1, width - 28 - 16) << "the role, inside the card";
    const WidgetInfo note = w.wait_widget(out_of_reach, WidgetInfo::Kind::Text);
    const Screenshot overview = w.wait_shot([&](const Screenshot& s) { return shows(s, AMBER_FILL, note, 8); });
    overview.save(screenshot_dir() / shot_name("overview-long-names", w.geometry()));
    EXPECT_TRUE(shows(overview, AMBER_FILL, note, 8));

    w.click("Screen layout");
    // Finds the note only when it ends at least 8 pixels above the window's bottom, at y 532 or
    // less for height 540. The widgets are held in a local because the pointer refers into them,
    // and the result is copied out before they go.
    const auto note_on_page = [&] {
      const WidgetInfo* found = nullptr;
      const auto items = w.widgets();
      for (const WidgetInfo& item : items)
        if (item.label == out_of_reach && item.y1 <= height - 8) found = &item;
      return found ? std::optional<WidgetInfo>(*found) : std::nullopt;
    };
    // Scrolls in steps of 3, at most ten times, and stops as soon as the note is in view; when it
    // already fits, nothing is scrolled.
    for (int i = 0; i < 10 && !note_on_page(); ++i) w.scroll_at(width / 2, height / 2, 3);
    ASSERT_TRUE(note_on_page()) << "the page names the computer out of reach";
    // y grows downwards, so a larger value places the note below the add row.
    EXPECT_GT(note_on_page()->y0, w.wait_widget("\uFF0B Add computer").y1);
    // The note is looked up afresh for each picture, so the area searched follows it if the page
    // is still moving after the scroll.
    const Screenshot layout =
        w.wait_shot([&](const Screenshot& s) { return shows(s, AMBER_FILL, *note_on_page(), 8); });
    layout.save(screenshot_dir() / shot_name("screen-layout-out-of-reach", w.geometry()));
    EXPECT_TRUE(shows(layout, AMBER_FILL, *note_on_page(), 8));
  }
}

}  // namespace
}  // namespace corvane::settings::testing
