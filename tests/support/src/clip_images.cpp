/*
 * Builds repeatable noise pictures for clipboard tests and converts between pixels and PNG bytes
 * held in a string, the form in which selection data travels.
 */
#include "corvane/testing/clip_images.hpp"

#include <random>
#include <span>
#include <stdexcept>

namespace corvane::testing {

RgbaImage noise_image(std::uint32_t w, std::uint32_t h, unsigned seed) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::minstd_rand rng(seed);
  // Every fourth byte is alpha and stays 255, so the picture is opaque; the same seed gives the
  // same pixels.
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng());
  return img;
}

std::string png_text(const RgbaImage& img) {
  auto png = encode_png(img);
  if (!png) throw std::runtime_error("PNG encoding failed: " + png.error());
  return std::string(png->begin(), png->end());
}

std::optional<RgbaImage> png_pixels(const std::optional<std::string>& png) {
  if (!png) return std::nullopt;
  auto img = decode_png_rgba8(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
  if (!img) return std::nullopt;
  return *img;
}

}  // namespace corvane::testing
