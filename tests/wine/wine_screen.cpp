#include "wine_screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <fmt/format.h>

#include <algorithm>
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
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    match = format == 8 && title == std::string(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return match;
}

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
  if (XQueryTree(d.get(), *w, &root_return, &parent, &list, &n) && list) XFree(list);
  if (parent != attrs.root) {
    Window child = 0;
    XTranslateCoordinates(d.get(), *w, attrs.root, 0, 0, &g.x, &g.y, &child);
  }
  return g;
}

ScreenShot::ScreenShot(const std::string& display) {
  DisplayHandle d = open_display(display);
  const Window root = DefaultRootWindow(d.get());
  XWindowAttributes attrs{};
  XGetWindowAttributes(d.get(), root, &attrs);
  XImage* image = XGetImage(d.get(), root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("cannot read the screen of " + display);
  width_ = attrs.width;
  height_ = attrs.height;
  rgb_.reserve(static_cast<std::size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const auto r = (p & image->red_mask) >> 16, g = (p & image->green_mask) >> 8, b = p & image->blue_mask;
      rgb_.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
    }
  }
  XDestroyImage(image);
}

std::string ScreenShot::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return "outside";
  return fmt::format("{:06X}", rgb_[static_cast<std::size_t>(y) * width_ + x]);
}

void ScreenShot::save(const fs::path& file, const WindowGeometry& part) const {
  const int x0 = std::clamp(part.x, 0, width_), y0 = std::clamp(part.y, 0, height_);
  const int x1 = std::clamp(part.x + part.width, x0, width_), y1 = std::clamp(part.y + part.height, y0, height_);
  if (x1 == x0 || y1 == y0) throw std::runtime_error("nothing of the screen to save in " + file.string());
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(x1 - x0) * (y1 - y0) * 3);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = rgb_[static_cast<std::size_t>(y) * width_ + x];
      raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)});
    }
  }
  const auto png = testing::write_png(static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0),
                                      PNG_COLOR_TYPE_RGB, 8, raw);
  fs::create_directories(file.parent_path());
  testing::write_file(file, std::span<const std::uint8_t>(png));
}

}  // namespace corvane::wine
