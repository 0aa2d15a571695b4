// The font atlas the window draws with, and the next one being baked on a thread of
// its own: at start (while the window and its OpenGL context are made), and whenever
// the frames asked for glyphs the atlas lacks (fonts.hpp). The GUI thread never waits
// for a build except the first and a change of scale; a finished build replaces the
// atlas between two frames.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <imgui.h>

#include "gui/fonts.hpp"

namespace corvane::settings {

class AtlasKeeper {
 public:
  // Starts baking the first atlas at `scale` with `extra` glyphs. `wake` is called on
  // the builder's thread when a later build has finished (to end the wait for events).
  AtlasKeeper(float scale, ExtraGlyphs extra, std::function<void()> wake);
  ~AtlasKeeper();
  AtlasKeeper(const AtlasKeeper&) = delete;
  AtlasKeeper& operator=(const AtlasKeeper&) = delete;

  // The atlas to draw with (the first one, waited for on the first call).
  ImFontAtlas* current();
  float scale() const { return scale_; }

  // After a frame: bakes the glyphs its texts asked for (and no longer those that made
  // room for them) into a new atlas, in the background; one build at a time, the next
  // starts when it ends.
  void after_frame();
  // Before a frame: whether a build has finished. The caller then lets go of the
  // texture of the current atlas, calls swap_in, and makes the new atlas's texture.
  bool build_finished() const { return building_ && built_; }
  void swap_in();
  // A new scale, baked at once on this thread (the caller has let go of the texture).
  void rescale(float scale);

 private:
  void start_build();
  void join();

  float scale_;
  ExtraGlyphs extra_;
  std::function<void()> wake_;
  std::unique_ptr<ImFontAtlas> current_;
  std::unique_ptr<ImFontAtlas> building_;
  std::thread worker_;
  std::atomic<bool> built_{false};
  bool first_ = true;   // the first build is still to be taken
  bool again_ = false;  // glyphs were asked for while a build ran
};

}  // namespace corvane::settings
