// Wine's display seen from this side, as a user would see it: a top-level window found
// by its title, pictures of the whole screen and the colour of single pixels, and
// pictures saved as PNG files for people to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::wine {

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen, in pixels
};

// The first window titled exactly `title` (WM_NAME or _NET_WM_NAME), searched level by
// level under each window as xdotool's search does; nullopt when there is none.
std::optional<WindowGeometry> find_window(const std::string& display, const std::string& title);

// A picture of a part of the screen (the part of `area` on it); coordinates are the
// screen's.
class ScreenShot {
 public:
  // Throws std::runtime_error when the display cannot be read.
  ScreenShot(const std::string& display, const WindowGeometry& area);

  // A pixel's colour as "RRGGBB" (upper-case hex); "outside" off the picture.
  std::string pixel(int x, int y) const;
  // Writes the whole picture as a PNG file, creating its folder.
  void save(const std::filesystem::path& file) const;

 private:
  WindowGeometry area_;
  std::vector<std::uint32_t> rgb_;  // 0xRRGGBB, row after row
};

}  // namespace corvane::wine
