/*
 * Looks at an X display from outside the programs shown on it. find_window() turns a title into a
 * rectangle, and ScreenShot copies such a rectangle into memory, where pixel() and save() read it
 * without the display. Both use coordinates of the root window, so a geometry that was found can
 * be passed on as it is. The search and the capture each open a connection of their own, which
 * DisplayHandle closes on return and on a throw.
 */
#include "wine_screen.hpp"

#include <png.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "corvane/testing/files.hpp"
#include "corvane/testing/png_files.hpp"

namespace corvane::wine {
namespace fs = std::filesystem;

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle open_display(const std::string& name) {
  DisplayHandle d(XOpenDisplay(name.c_str()));
  if (!d) throw std::runtime_error("cannot open display " + name);
  return d;
}

// Compares the whole title, first with WM_NAME and then with _NET_WM_NAME. The second holds UTF-8,
// so a title with characters outside Latin-1 can still be found.
bool titled(Display* d, Window w, const std::string& title) {
  bool match = false;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    match = title == name;
    XFree(name);
  }
  if (match) return true;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in units of 32 bits, so at most 4096 bytes of the title are read. A window
  // without the property also gives Success, but with format 0, which the check for 8 rejects.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    match = format == 8 && title == std::string(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return match;
}

// The list belongs to Xlib and is copied so that it can be freed here. A window without children
// gives an empty vector.
std::vector<Window> children(Display* d, Window w) {
  Window root = 0, parent = 0, *list = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &list, &n) && list) {
    out.assign(list, list + n);
    XFree(list);
  }
  return out;
}

// The children of `w` first, then their subtrees one after the other.
std::optional<Window> search(Display* d, Window w, const std::string& title) {
  const std::vector<Window> kids = children(d, w);
  // Going through all siblings before any subtree lets an outer window win over one nested in a
  // sibling with the same title.
  for (const Window k : kids) {
    if (titled(d, k, title)) return k;
  }
  for (const Window k : kids) {
    if (auto found = search(d, k, title)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WindowGeometry> find_window(const std::string& display, const std::string& title) {
  DisplayHandle d = open_display(display);
  const Window root = DefaultRootWindow(d.get());
  const std::optional<Window> w = search(d.get(), root, title);
  if (!w) return std::nullopt;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d.get(), *w, &attrs)) return std::nullopt;
  WindowGeometry g{attrs.x, attrs.y, attrs.width, attrs.height};
  Window parent = 0, root_return = 0, *list = nullptr;
  unsigned n = 0;
  // Only `parent` is wanted, but the list of children comes with it and has to be freed.
  if (XQueryTree(d.get(), *w, &root_return, &parent, &list, &n) && list) XFree(list);
  // The attributes give a position relative to the parent, which is already right for a child of
  // the root. Otherwise the window's own corner is translated: without borders, a window at (4,
  // 20) in a frame at (100, 50) gives (104, 70).
  if (parent != attrs.root) {
    Window child = 0;
    XTranslateCoordinates(d.get(), *w, attrs.root, 0, 0, &g.x, &g.y, &child);
  }
  return g;
}

ScreenShot::ScreenShot(const std::string& display, const WindowGeometry& area) {
  DisplayHandle d = open_display(display);
  const Window root = DefaultRootWindow(d.get());
  XWindowAttributes attrs{};
  XGetWindowAttributes(d.get(), root, &attrs);
  // Cuts the area down to the screen. On a screen 1920 wide, x = -10 with width 50 gives x0 = 0
  // and x1 = 40, so 40 columns remain. Using x0 as the lower bound of x1 keeps the width from
  // going negative when the area lies wholly outside.
  const int x0 = std::clamp(area.x, 0, attrs.width), y0 = std::clamp(area.y, 0, attrs.height);
  const int x1 = std::clamp(area.x + area.width, x0, attrs.width),
            y1 = std::clamp(area.y + area.height, y0, attrs.height);
  area_ = {x0, y0, x1 - x0, y1 - y0};
  // XGetImage answers an empty area with an X error, which ends the process under Xlib's default
  // handler, so this case is caught before the call.
  if (area_.width == 0 || area_.height == 0) throw std::runtime_error("the area is off the screen of " + display);
  XImage* image = XGetImage(d.get(), root, x0, y0, static_cast<unsigned>(area_.width),
                            static_cast<unsigned>(area_.height), AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("cannot read the screen of " + display);
  rgb_.resize(static_cast<std::size_t>(area_.width) * area_.height);
  // Xvfb's 24-bit screens hold a pixel as 0x00RRGGBB in 32 bits: copied row by row.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int y = 0; y < area_.height; ++y) {
    std::uint32_t* row = rgb_.data() + static_cast<std::size_t>(y) * area_.width;
    if (direct) {
      // A row of the image may be padded, so its start comes from bytes_per_line and not from the
      // width.
      std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(area_.width) * 4);
      // The top byte carries no colour and may hold anything; clearing it keeps pixel() at six
      // digits.
      for (int x = 0; x < area_.width; ++x) row[x] &= 0xFFFFFF;
      continue;
    }
    // The slower way for other layouts, such as 24 bits per pixel: XGetPixel deals with pixel size
    // and byte order, and the shifts expect red, green and blue at bits 16, 8 and 0.
    for (int x = 0; x < area_.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const auto r = (p & image->red_mask) >> 16, g = (p & image->green_mask) >> 8, b = p & image->blue_mask;
      row[x] = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    }
  }
  XDestroyImage(image);
}

// Takes root coordinates, not ones relative to the area. With a 40-wide area at (100, 50), (103,
// 52) reads index 2 * 40 + 3 = 83. A point beyond the captured area gives a text that equals no
// colour.
std::string ScreenShot::pixel(int x, int y) const {
  x -= area_.x;
  y -= area_.y;
  if (x < 0 || y < 0 || x >= area_.width || y >= area_.height) return "outside";
  return fmt::format("{:06X}", rgb_[static_cast<std::size_t>(y) * area_.width + x]);
}

void ScreenShot::save(const fs::path& file) const {
  // Three bytes a pixel in the order red, green, blue, without row padding: 0x112233 becomes 11 22
  // 33.
  std::vector<std::uint8_t> raw(rgb_.size() * 3);
  for (std::size_t i = 0; i < rgb_.size(); ++i) {
    raw[i * 3] = static_cast<std::uint8_t>(rgb_[i] >> 16);
    raw[i * 3 + 1] = static_cast<std::uint8_t>(rgb_[i] >> 8);
    raw[i * 3 + 2] = static_cast<std::uint8_t>(rgb_[i]);
  }
  const auto png = testing::write_png(static_cast<std::uint32_t>(area_.width), static_cast<std::uint32_t>(area_.height),
                                      PNG_COLOR_TYPE_RGB, 8, raw);
  fs::create_directories(file.parent_path());
  testing::write_file(file, std::span<const std::uint8_t>(png));
}

}  // namespace corvane::wine
