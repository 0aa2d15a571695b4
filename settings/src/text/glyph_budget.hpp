// Which glyphs beyond the fonts' built-in ranges the font atlas holds. The atlas
// holds at most `capacity` of them, so no text (a peer's file names in the log, a
// pasted novel) can make it huge; when it is full, the glyphs drawn longest ago make
// room for new ones, and a glyph drawn in the current frame is never given up, so
// what is on screen now is always drawn.
//
//   budget.use(font, c);            // while drawing: `c` of font `font` is on screen
//   budget.end_frame();             // after each frame
//   if (budget.changed()) bake(budget.take(fonts));
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace corvane::settings {

class GlyphBudget {
 public:
  explicit GlyphBudget(std::size_t capacity) : capacity_(capacity) {}

  // Marks the glyph as drawn in this frame, adding it when it is new. False when it
  // has no room: every glyph held was drawn in this frame.
  bool use(std::size_t font, char32_t c);
  // Ends the frame: what use() marks from now on is newer than anything before.
  void end_frame() { ++frame_; }

  // Whether the glyphs held changed since the last take().
  bool changed() const { return changed_; }
  // The glyphs held, for each of the first `fonts` fonts, sorted; clears changed().
  std::vector<std::vector<char32_t>> take(std::size_t fonts);

  bool holds(std::size_t font, char32_t c) const { return index_.contains(key(font, c)); }
  std::size_t size() const { return index_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Entry {
    std::uint64_t key;
    std::uint64_t frame;  // when it was last drawn
  };
  static std::uint64_t key(std::size_t font, char32_t c) { return (static_cast<std::uint64_t>(font) << 32) | c; }

  std::size_t capacity_;
  std::uint64_t frame_ = 0;
  std::list<Entry> recent_;  // most recently drawn first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
  bool changed_ = false;
};

}  // namespace corvane::settings
