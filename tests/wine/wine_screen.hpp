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

// A picture of the whole screen.
class ScreenShot {
 public:
  // Throws std::runtime_error when the display cannot be read.
  explicit ScreenShot(const std::string& display);

  int width() const { return width_; }
  int height() const { return height_; }
  // A pixel's colour as "RRGGBB" (upper-case hex); "outside" off the screen.
  std::string pixel(int x, int y) const;
  // Writes the part (x, y, w, h) as a PNG file, creating its folder.
  void save(const std::filesystem::path& file, const WindowGeometry& part) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> rgb_;  // 0xRRGGBB, row after row
};

}  // namespace corvane::wine
