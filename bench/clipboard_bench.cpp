// The cost of the local clipboard with a 4K screenshot on it (3840x2160) on a
// private Xvfb display: reading it from another program (xclip, through INCR)
// and encoding it as PNG, reading our own content, and one round of the
// change watch on an unchanged clipboard, which reads nothing. Printed beside
// PNG encoding and decoding alone, measured in the same run. Each figure is
// the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "corvane/core/png.hpp"
#include "corvane/platform/clipboard.hpp"
#include "corvane/platform/clipboard_content.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xclip.hpp"
#include "corvane/testing/xvfb.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls of `f`, in milliseconds.
double median_ms(int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void fill(RgbaImage& img, int x0, int y0, int w, int h, std::uint32_t rgb) {
  for (int y = std::max(0, y0); y < std::min<int>(img.height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min<int>(img.width, x0 + w); ++x) {
      std::uint8_t* p = img.pixels.data() + (std::size_t(y) * img.width + x) * 4;
      p[0] = static_cast<std::uint8_t>(rgb >> 16);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb);
      p[3] = 255;
    }
  }
}

// A desktop: a gradient background, overlapping windows with title bars and
// lines of glyph-like marks, a photo-like noisy area.
RgbaImage screenshot() {
  RgbaImage img{3840, 2160, std::vector<std::uint8_t>(std::size_t(3840) * 2160 * 4)};
  for (std::uint32_t y = 0; y < img.height; ++y) fill(img, 0, y, img.width, 1, 0x203050 + (y * 64 / img.height));
  std::uint32_t s = 12345;
  auto rnd = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  for (int w = 0; w < 9; ++w) {
    const int x0 = 150 + w * 360, y0 = 120 + (w % 4) * 380, ww = 1400, wh = 900;
    fill(img, x0, y0, ww, wh, 0xF5F7FB);
    fill(img, x0, y0, ww, 36, 0x0F172A);
    for (int line = 0; line < 40; ++line) {
      const int ly = y0 + 60 + line * 20;
      for (int x = x0 + 20; x < x0 + ww - 40;) {
        const int glyph = 4 + rnd() % 7;
        if (rnd() % 6 == 0) {
          x += glyph;  // a space
          continue;
        }
        for (int gx = 0; gx < glyph - 1; ++gx) {
          for (int gy = 0; gy < 12; ++gy) {
            if (rnd() % 3 == 0) fill(img, x + gx, ly + gy, 1, 1, 0x334155);
          }
        }
        x += glyph;
      }
    }
  }
  for (int y = 1500; y < 2100; ++y) {
    for (int x = 2600; x < 3600; ++x) {
      const std::uint32_t v = rnd();
      fill(img, x, y, 1, 1, ((x / 4) & 0xFF) << 16 | ((y / 3) & 0xFF) << 8 | (v & 0x1F));
    }
  }
  return img;
}

int run() {
  testing::TempDir dir("corvane-clip-bench");
  testing::Xvfb x(1920, 1080);
  setenv("DISPLAY", x.name().c_str(), 1);
  const RgbaImage shot = screenshot();
  const auto png = encode_png(shot);
  if (!png) {
    std::fprintf(stderr, "encoding failed: %s\n", png.error().c_str());
    return 1;
  }
  std::printf("4K screenshot %ux%u: %zu bytes of pixels, %zu bytes of PNG\n", shot.width, shot.height,
              shot.pixels.size(), png->size());

  const double encode = median_ms(5, [&] { (void)encode_png(shot); });
  const double decode = median_ms(5, [&] { (void)decode_png_rgba8(*png); });
  std::printf("  baseline: encode_png alone                       %8.1f ms\n", encode);
  std::printf("  baseline: decode_png alone                       %8.1f ms\n", decode);

  auto clip = make_local_clipboard();
  double from_other = 0;
  {
    testing::XclipCopy copy(x.name(), "image/png", std::string(png->begin(), png->end()), dir.path());
    bool same = true;
    from_other = median_ms(5, [&] {
      const auto content = read_local_clipboard(*clip);
      same = same && content && std::get<ClipImage>(*content).png == *png;
    });
    if (!same) {
      std::fprintf(stderr, "reading from xclip did not give the screenshot's PNG\n");
      return 1;
    }
  }
  std::printf("  read from another program (INCR) and encode      %8.1f ms\n", from_other);

  if (auto w = clip->write_image(shot); !w) {
    std::fprintf(stderr, "write failed: %s\n", w.error().text.c_str());
    return 1;
  }
  const double own = median_ms(5, [&] { (void)read_local_clipboard(*clip); });
  std::printf("  read our own content and encode                  %8.1f ms\n", own);

  ClipboardWatch watch;
  (void)watch.poll(*clip);  // the first poll reads
  constexpr int rounds = 100000;
  bool quiet = true;
  const double unchanged = median_ms(5, [&] {
    for (int i = 0; i < rounds; ++i) quiet = !watch.poll(*clip) && quiet;
  });
  if (!quiet) {
    std::fprintf(stderr, "the watch read an unchanged clipboard\n");
    return 1;
  }
  std::printf("  one round of the watch on the unchanged clipboard %8.3f us (%.6f%% of a core at 300 ms rounds)\n",
              unchanged * 1000 / rounds, unchanged / rounds / 300 * 100);
  return 0;
}

}  // namespace
}  // namespace corvane

int main() { return corvane::run(); }
