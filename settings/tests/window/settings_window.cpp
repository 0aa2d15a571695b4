/*
 * Runs the real settings program on a virtual X display and lets a test drive it as a user would,
 * with xdotool for input and Xlib for window data and pixels. The program writes the list of its
 * drawn widgets to a file after each frame; the driver finds labels and coordinates in that list,
 * turns them into screen positions and sends the input there. The change time of the same file
 * serves as a frame counter, which is how input, resizing and idling are waited for. Construction
 * returns once a window exists and a first frame is listed, so the other calls can rely on both.
 * Free helpers take and save screenshots, put a scripted corvane on PATH and poll the saved
 * configuration.
 */
#include "settings_window.hpp"

#include "../script_file.hpp"  // before Xlib.h, whose None clashes with GoogleTest's

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "corvane/core/file_io.hpp"
#include "corvane/core/png.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "gui/widget_dump.hpp"

namespace corvane::settings::testing {
namespace fs = std::filesystem;
using corvane::testing::eventually;

// Each cast keeps only the low 8 bits, so no masking is needed: 0x6366F1 >> 16 is 0x63, >> 8 is
// 0x6366 cut to 0x66, and the value itself is cut to 0xF1.
Rgb rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}

std::string to_string(Rgb c) { return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

// The rectangle is half open (x1 and y1 are outside it) and is clipped to the image, so one that
// lies wholly outside or is empty gives false.
bool Screenshot::contains(Rgb c, int x0, int y0, int x1, int y1) const {
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      if (at(x, y) == c) return true;
    }
  }
  return false;
}

// The size is cut at the right and bottom edges: 100 wide at x 1900 of a 1920 wide image gives 20.
// An origin past those edges gives an empty image. x and y themselves are not clipped, so they
// must not be negative.
Screenshot Screenshot::crop(int x, int y, int w, int h) const {
  Screenshot out;
  out.width = std::max(0, std::min(w, width - x));
  out.height = std::max(0, std::min(h, height - y));
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int row = 0; row < out.height; ++row) {
    for (int col = 0; col < out.width; ++col) out.pixels.push_back(at(x + col, y + row));
  }
  return out;
}

void Screenshot::save(const fs::path& path) const {
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.pixels.reserve(pixels.size() * 4);
  // The encoder takes four bytes per pixel; the alpha is fixed at 0xFF so that the saved picture
  // is opaque.
  for (const Rgb& p : pixels) image.pixels.insert(image.pixels.end(), {p.r, p.g, p.b, 0xFF});
  auto png = encode_png(image);
  if (!png) throw std::runtime_error("encoding " + path.string() + ": " + png.error());
  fs::create_directories(path.parent_path());
  const std::string bytes(png->begin(), png->end());
  // A true result here means that writing failed.
  if (write_whole_file(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

// Reads the root window, so the picture is the whole screen as it is shown, with whatever lies
// over the settings window. It uses a connection of its own, closed before any error about the
// pixels is thrown.
Screenshot take_screenshot(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) throw std::runtime_error("cannot open display " + display);
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  XImage* img = XGetImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  Screenshot s;
  if (img) {
    s.width = attrs.width;
    s.height = attrs.height;
    s.pixels.reserve(static_cast<std::size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        // The shifts fit a display with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
        // a pixel 0x6366F1 gives 0x63, 0x66 and 0xF1, the same split as rgb() makes.
        s.pixels.push_back({static_cast<std::uint8_t>((p & img->red_mask) >> 16),
                            static_cast<std::uint8_t>((p & img->green_mask) >> 8),
                            static_cast<std::uint8_t>(p & img->blue_mask)});
      }
    }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  // Pixels are missing when XGetImage returned null; failing here keeps a test from comparing
  // colours with an empty image.
  if (s.pixels.empty()) throw std::runtime_error("cannot read the screen of " + display);
  return s;
}

fs::path screenshot_dir() { return CORVANE_SCREENSHOT_DIR; }

// The script appends the arguments of each call to the file "calls" in dir, answers `service
// status` with the given state, and fails any other command with exit code 1. The returned PATH
// has dir first, so this corvane is found before an installed one. Both dir and state end up
// inside single quotes in the script, so neither may contain one.
std::string fake_corvane_path(const fs::path& dir, const std::string& state) {
  write_script(dir / "corvane", "echo \"$@\" >> '" + (dir / "calls").string() +
                                    "'\n"
                                    "if [ \"$1 $2\" = 'service status' ]; then echo 'Service: " +
                                    state +
                                    "'; echo 'Config:      /etc/corvane.toml'; exit 0; fi\n"
                                    "echo 'Error: not in this test' >&2; exit 1");
  return dir.string() + ":/usr/bin:/bin";
}

// Polls for up to 20 s. A file that is missing, does not parse or does not satisfy pred yet counts
// as "not yet", so a save in progress is no error. On timeout the result is empty, which callers
// must check before they use it.
std::optional<Config> wait_config(const fs::path& file, const std::function<bool(const Config&)>& pred) {
  std::optional<Config> found;
  eventually(
      [&] {
        auto text = read_whole_file(file);
        if (!text) return false;
        auto config = parse_config(*text);
        if (config && pred(*config)) found = std::move(*config);
        return found.has_value();
      },
      20s);
  return found;
}

namespace {

// A copy of the program in a folder of its own: without corvane beside it, the
// corvane that the test puts on PATH answers the service commands. The test build
// trusts the authority of the tests' HTTPS server.
const fs::path& isolated_program(bool test_build) {
  // Static, so the copies last until the test process ends and are shared by its windows.
  static corvane::testing::TempDir dir("corvane-settings-program");
  static std::once_flag once;
  // If a copy throws, call_once leaves the flag unset and the next call tries again;
  // overwrite_existing then lets it replace what the failed attempt left behind.
  std::call_once(once, [] {
    fs::copy_file(CORVANE_SETTINGS_EXE, dir.path() / "corvane-settings", fs::copy_options::overwrite_existing);
    fs::create_directories(dir.path() / "test-build");
    fs::copy_file(CORVANE_SETTINGS_TEST_BUILD_EXE, dir.path() / "test-build" / "corvane-settings",
                  fs::copy_options::overwrite_existing);
  });
  static const fs::path program = dir.path() / "corvane-settings";
  static const fs::path test_program = dir.path() / "test-build" / "corvane-settings";
  return test_build ? test_program : program;
}

// The top-level window titled "Corvane" of class "Corvane Settings".
Window find_window(Display* d) {
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  Window found = 0;
  // Lists direct children of the root only: a window that a window manager had put into a frame
  // would not be found. The match below is made on the class.
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XClassHint hint{};
    if (XGetClassHint(d, children[i], &hint)) {
      if (hint.res_class && std::string(hint.res_class) == "Corvane Settings") found = children[i];
      // XGetClassHint hands both strings to the caller, so they are freed for each window looked
      // at, matching or not.
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

SettingsWindow::SettingsWindow(const corvane::testing::Xvfb& display, const fs::path& home, const std::string& path,
                               std::vector<std::string> args, std::optional<fs::path> test_authorities,
                               const Environment& env)
    : display_(display), dump_(home / "widgets.txt"), log_(home / "settings-output.txt") {
  fs::create_directories(home / "tmp");
  // The window never reaches outside in tests: no automatic update check unless the
  // test wrote its own state file.
  const fs::path state_file = home / ".config" / "corvane" / "settings-app.toml";
  if (!fs::exists(state_file)) {
    fs::create_directories(state_file.parent_path());
    e2e::write_file(state_file, "check_automatically = false\n");
  }
  e2e::ProcessOptions o;
  o.argv = {isolated_program(test_authorities.has_value()).string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"DISPLAY", display.name()},
           {"HOME", home.string()},
           {"XDG_CONFIG_HOME", (home / ".config").string()},
           {"XDG_DATA_HOME", (home / ".local" / "share").string()},
           {"PATH", path},
           {"CORVANE_SETTINGS_WIDGETS", dump_.string()},
           {"TMPDIR", (home / "tmp").string()},
           {"ASAN_OPTIONS", "detect_leaks=0"}};
  // Requests reach the tests' server on 127.0.0.1 directly.
  for (const char* proxy : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
    o.env.emplace_back(proxy, std::nullopt);
  // Set under the same condition that selects the test build above, so the normal build is not
  // given this variable.
  if (test_authorities) o.env.emplace_back("CORVANE_TEST_AUTHORITIES", test_authorities->string());
  // The desktop's scale only where a test asks for one.
  o.env.emplace_back("GDK_SCALE", std::nullopt);
  o.env.insert(o.env.end(), env.begin(), env.end());
  // Both streams share one file, so output() shows messages and errors together in a failure
  // report.
  o.stdout_path = log_;
  o.stderr_path = log_;
  process_ = e2e::Process::start(o);

  Display* d = XOpenDisplay(display.name().c_str());
  if (!d) throw std::runtime_error("cannot open display " + display.name());
  // The wait also ends when the program exits, so a crash at start is reported at once with its
  // output instead of after 90 s. That is why window_ is checked again below.
  const bool shown = eventually(
      [&] {
        window_ = find_window(d);
        return window_ != 0 || !process_.running();
      },
      // A Debug build with sanitizers on a loaded two-core machine took more than 30 s.
      90s);
  XCloseDisplay(d);
  if (!shown || window_ == 0) throw std::runtime_error("corvane-settings opened no window:\n" + output());
  // The window exists before anything is drawn in it; a widget list that is not empty proves a
  // finished frame.
  if (!eventually([&] { return !widgets().empty(); }, 30s)) {
    throw std::runtime_error("corvane-settings drew no frame:\n" + output());
  }
}

// The program ends with this object, so a test has to wait for a saved file while the window is
// still in scope.
SettingsWindow::~SettingsWindow() { process_.kill(); }

std::string SettingsWindow::output() const { return read_whole_file(log_).value_or(""); }

WindowGeometry SettingsWindow::geometry() const {
  Display* d = XOpenDisplay(display_.name().c_str());
  if (!d) throw std::runtime_error("cannot open display " + display_.name());
  XWindowAttributes a{};
  XGetWindowAttributes(d, window_, &a);
  int x = 0, y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent window. Translating the window's own
  // corner (0, 0) gives root coordinates, which xdotool and the screenshots need.
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XCloseDisplay(d);
  return {x, y, a.width, a.height};
}

// A hint that the window does not set leaves its field at the default, so a test sees the absence
// as a value and not as an exception.
WindowHints SettingsWindow::hints() const {
  Display* d = XOpenDisplay(display_.name().c_str());
  if (!d) throw std::runtime_error("cannot open display " + display_.name());
  WindowHints h;
  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(d, window_, &size, &supplied) && (size.flags & PMinSize)) {
    h.min_width = size.min_width;
    h.min_height = size.min_height;
  }
  char* title = nullptr;
  if (XFetchName(d, window_, &title) && title) {
    h.title = title;
    XFree(title);
  }
  XClassHint cls{};
  if (XGetClassHint(d, window_, &cls)) {
    if (cls.res_class) h.class_name = cls.res_class;
    if (cls.res_name) XFree(cls.res_name);
    if (cls.res_class) XFree(cls.res_class);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for the first two 32-bit items only: the icon data starts with the width and height of
  // the first icon, and its pixels are not needed.
  if (XGetWindowProperty(d, window_, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (count == 2) {
      // Xlib returns items of format 32 as an array of unsigned long, even where a long has 64
      // bits, so the data must be read through that type.
      h.icon_width = static_cast<int>(reinterpret_cast<unsigned long*>(data)[0]);
      h.icon_height = static_cast<int>(reinterpret_cast<unsigned long*>(data)[1]);
    }
    XFree(data);
  }
  XCloseDisplay(d);
  return h;
}

// Reads the file anew on each call, so two calls can see different frames. A file that cannot be
// read is treated as an empty dump.
std::vector<WidgetInfo> SettingsWindow::widgets() const {
  return parse_widget_dump(read_whole_file(dump_).value_or(""));
}

WidgetInfo SettingsWindow::wait_widget(const std::string& label, WidgetInfo::Kind kind,
                                       std::chrono::milliseconds timeout) const {
  std::optional<WidgetInfo> found;
  eventually(
      [&] {
        for (const WidgetInfo& w : widgets()) {
          // The loop does not stop at a match, so of several widgets with the same label and kind
          // the last one listed is returned.
          if (w.kind == kind && (w.label == label || w.full_label == label)) found = w;
        }
        return found.has_value();
      },
      timeout);
  if (!found)
    throw std::runtime_error("no widget \"" + label + "\" in the window; it shows:\n" +
                             read_whole_file(dump_).value_or(""));
  return *found;
}

// The whole label must be equal; a part of a longer text does not count.
bool SettingsWindow::has_text(const std::string& text) const {
  for (const WidgetInfo& w : widgets()) {
    if (w.kind == WidgetInfo::Kind::Text && w.label == text) return true;
  }
  return false;
}

// Unlike wait_widget, a timeout returns false and does not throw, so the test must check the
// result.
bool SettingsWindow::wait_text(const std::string& text, std::chrono::milliseconds timeout) const {
  return eventually([&] { return has_text(text); }, timeout);
}

// Returns when xdotool has ended, which does not mean that the program has read the input; use
// xdotool_then_frame where the next step depends on that.
void SettingsWindow::xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const int code = display_.run(argv, 20s);
  if (code != 0) throw std::runtime_error(fmt::format("xdotool {} failed with {}", fmt::join(args, " "), code));
}

std::pair<long, long> SettingsWindow::frame_stamp() const {
  // Inode numbers come back as the file is replaced; its change time does not.
  struct stat st {};
  // A missing file gives {0, 0}, which differs from the stamp of a real one, so the first file to
  // appear counts as a new frame.
  if (::stat(dump_.c_str(), &st) != 0) return {0, 0};
  return {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

void SettingsWindow::xdotool_then_frame(const std::vector<std::string>& args) const {
  // The program replaces the widget file after every frame. Two new frames: the first
  // may have begun before the input.
  auto last = frame_stamp();
  // The stamp is read before the input is sent, so a frame that finishes while xdotool still runs
  // is counted and not missed.
  xdotool(args);
  for (int frame = 0; frame < 2; ++frame) {
    if (!eventually([&] { return frame_stamp() != last; }, 10s)) {
      throw std::runtime_error(fmt::format("no frame after xdotool {}", fmt::join(args, " ")));
    }
    last = frame_stamp();
  }
}

void SettingsWindow::wait_until_idle() const {
  // Idle: no frame for half a second (it draws every 3 s when idle; a frame of a debug
  // build takes about a tenth of a second), and the last frame waited for no glyphs (a
  // frame with them follows once they are baked).
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (auto last = frame_stamp(); std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(500ms);
    const auto now = frame_stamp();
    const auto items = widgets();
    const bool pending =
        std::any_of(items.begin(), items.end(), [](const WidgetInfo& w) { return w.full_label == GLYPHS_PENDING; });
    // Both conditions are needed: an unchanged stamp alone could fall in the pause before the
    // glyph frame. A regular idle frame that lands within the half second only costs another
    // round.
    if (now == last && !pending) return;
    last = now;
  }
  throw std::runtime_error("the window kept drawing frames");
}

// Takes pixels from the window's corner: with the window at (100, 50), a click at (30, 20) goes to
// (130, 70) on the screen. It does not wait for a frame, so callers wait for what the click should
// bring about.
void SettingsWindow::click_at(int x, int y) {
  const WindowGeometry g = geometry();
  xdotool({"mousemove", std::to_string(g.x + x), std::to_string(g.y + y), "click", "1"});
}

// Each step waits for frames, so the program sees the press, the moves and the release one after
// another and not merged into one frame.
void SettingsWindow::drag(int x0, int y0, int x1, int y1) {
  const WindowGeometry g = geometry();
  auto at = [&](int x, int y) {
    return std::vector<std::string>{"mousemove", std::to_string(g.x + x), std::to_string(g.y + y)};
  };
  xdotool_then_frame(at(x0, y0));
  xdotool_then_frame({"mousedown", "1"});
  constexpr int STEPS = 5;
  // Multiplying before dividing makes the last step land exactly on the target: from x 100 to 200
  // the stops are 120, 140, 160, 180 and 200.
  for (int i = 1; i <= STEPS; ++i) xdotool_then_frame(at(x0 + (x1 - x0) * i / STEPS, y0 + (y1 - y0) * i / STEPS));
  xdotool_then_frame({"mouseup", "1"});
}

void SettingsWindow::scroll_at(int x, int y, int clicks) {
  const WindowGeometry g = geometry();
  // Moved twice: a wheel right after the pointer came back into the window is lost.
  xdotool_then_frame({"mousemove", std::to_string(g.x + x), std::to_string(g.y + y)});
  xdotool_then_frame({"mousemove", std::to_string(g.x + x + 1), std::to_string(g.y + y + 1)});
  // X sends the wheel as buttons, 5 for down and 4 for up: clicks of 3 presses button 5 three
  // times, -10 presses button 4 ten times.
  xdotool_then_frame({"click", "--repeat", std::to_string(std::abs(clicks)), clicks > 0 ? "5" : "4"});
}

// Uses the widget's coordinates as pixels, which fits a scale of one pixel per point. On a denser
// screen the centre has to be multiplied by the scale and passed to click_at.
void SettingsWindow::click(const std::string& label) {
  const WidgetInfo w = wait_widget(label);
  click_at(static_cast<int>(w.cx()), static_cast<int>(w.cy()));
}

// Clicks into the field to focus it and selects its content, so that the first typed letter
// replaces the old text.
void SettingsWindow::replace_text(const std::string& label, const std::string& text) {
  const WidgetInfo w = wait_widget(label);
  const WindowGeometry g = geometry();
  xdotool_then_frame({"mousemove", std::to_string(g.x + static_cast<int>(w.cx())),
                      std::to_string(g.y + static_cast<int>(w.cy())), "click", "1"});
  // Ctrl+A as a person types it: the modifier held across frames.
  xdotool_then_frame({"keydown", "ctrl"});
  xdotool_then_frame({"key", "a"});
  xdotool_then_frame({"keyup", "ctrl"});
  // Does not wait for frames after typing; the next step has to wait for its own effect.
  xdotool({"type", "--delay", "15", text});
}

// Moves the pointer 40 pixels beyond the lower right corner and waits for frames, so that a
// following screenshot shows no widget as hovered.
void SettingsWindow::park_pointer() {
  const WindowGeometry g = geometry();
  xdotool_then_frame({"mousemove", std::to_string(g.x + g.width + 40), std::to_string(g.y + g.height + 40)});
}

// Waits first for the X window to have the size and then for a frame laid out at it. After the
// first wait alone, the widget list could still hold positions of the old layout, and clicks would
// miss.
void SettingsWindow::resize(int width, int height) {
  xdotool({"windowsize", std::to_string(window_), std::to_string(width), std::to_string(height)});
  if (!eventually(
          [&] {
            const WindowGeometry g = geometry();
            return g.width == width && g.height == height;
          },
          10s)) {
    throw std::runtime_error(fmt::format("the window did not take the size {}x{}", width, height));
  }
  // A frame laid out at the new size: the central panel ends at the right edge.
  if (!eventually(
          [&] {
            for (const WidgetInfo& w : widgets()) {
              // Compares a widget coordinate with a width in pixels, so this too expects one pixel
              // per point.
              if (w.full_label == "##central") return static_cast<int>(w.x1) == width;
            }
            return false;
          },
          10s)) {
    throw std::runtime_error(fmt::format("no frame was drawn at the size {}x{}", width, height));
  }
}

// Cuts the window's area out of a picture of the whole screen, so pixel (0, 0) is the window's
// corner and, at one pixel per point, widget coordinates can be used on it directly.
Screenshot SettingsWindow::shot() const {
  const WindowGeometry g = geometry();
  return take_screenshot(display_.name()).crop(g.x, g.y, g.width, g.height);
}

}  // namespace corvane::settings::testing
