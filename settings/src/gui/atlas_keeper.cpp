/*
 * Lets the window draw with one font atlas while a worker thread bakes the next. A build runs from
 * start_build to the built_ flag, and its atlas becomes current_ in current() the first time and
 * in swap_in() afterwards. Glyph wishes that arrive during a build wait in extra_ until swap_in()
 * starts another.
 */
#include "gui/atlas_keeper.hpp"

#include <utility>

namespace corvane::settings {

AtlasKeeper::AtlasKeeper(float scale, ExtraGlyphs extra, std::function<void()> wake)
    : scale_(scale), extra_(std::move(extra)), wake_(std::move(wake)) {
  start_build();
}

AtlasKeeper::~AtlasKeeper() { join(); }

void AtlasKeeper::join() {
  if (worker_.joinable()) worker_.join();
}

void AtlasKeeper::start_build() {
  // Assigning to a std::thread that is still joinable would terminate the program.
  join();
  built_ = false;
  building_ = std::make_unique<ImFontAtlas>();
  // The worker owns copies of what it reads; the atlas is handed over once built_.
  worker_ = std::thread([this, atlas = building_.get(), scale = scale_, extra = extra_, first = first_] {
    build_fonts(*atlas, scale, extra);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    // Set after the pixels exist and before the wake, so the woken thread finds the build
    // finished.
    built_ = true;
    if (!first && wake_) wake_();
  });
}

ImFontAtlas* AtlasKeeper::current() {
  if (first_) {
    join();
    current_ = std::move(building_);
    first_ = false;
  }
  return current_.get();
}

void AtlasKeeper::after_frame() {
  if (!take_glyph_wishes(extra_)) return;
  if (building_) {
    again_ = true;  // after the running build
    return;
  }
  start_build();
}

void AtlasKeeper::swap_in() {
  if (!build_finished()) return;
  join();
  current_ = std::move(building_);
  if (std::exchange(again_, false)) start_build();
}

void AtlasKeeper::rescale(float scale) {
  // The worker writes through a raw pointer into building_, so it must end before the reset.
  join();
  building_.reset();
  again_ = false;
  scale_ = scale;
  take_glyph_wishes(extra_);
  auto atlas = std::make_unique<ImFontAtlas>();
  build_fonts(*atlas, scale_, extra_);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  current_ = std::move(atlas);
}

}  // namespace corvane::settings
