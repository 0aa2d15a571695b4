// Reading the X11 CLIPBOARD selection from the program that owns it.
//
// Each conversion waits at most READ_STEP_LIMIT for every answer of the owner
// and READ_TOTAL_LIMIT for the whole transfer (INCR included), and takes at
// most READ_MAX_BYTES, so a stalled or runaway owner never holds the caller
// longer. After a timeout the requestor window is replaced, so a late answer
// cannot be taken for the answer to a later request.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/platform/error.hpp"
#include "x11_clipboard_atoms.hpp"
#include "x11_display.hpp"

namespace corvane::x11 {

inline constexpr auto READ_STEP_LIMIT = std::chrono::seconds(1);
inline constexpr auto READ_TOTAL_LIMIT = std::chrono::seconds(5);
inline constexpr std::size_t READ_MAX_BYTES = 256u << 20;

// An owner's answer: its type and format, the bytes for format 8 and 16, the
// values for format 32.
struct SelectionData {
  Atom type = None;
  int format = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<unsigned long> values;
};

class SelectionReader {
 public:
  // Opens `display_name` ($DISPLAY when empty).
  static PlatformResult<SelectionReader> open(const std::string& display_name);

  const ClipAtoms& atoms() const { return atoms_; }
  Display* display() const { return dpy_.get(); }
  bool lost() const { return connection_lost(dpy_.get()); }

  // The window that owns the CLIPBOARD selection now; None when nobody does.
  PlatformResult<Window> owner();

  // Asks the owner for `target`. Nothing when it refuses; an error when it
  // does not answer in time, sends too much, or the connection broke.
  PlatformResult<std::optional<SelectionData>> convert(Atom target);

 private:
  SelectionReader(DisplayPtr dpy, ClipAtoms atoms) : dpy_(std::move(dpy)), atoms_(atoms) {}
  void make_window();
  PlatformResult<std::optional<SelectionData>> read_property(std::chrono::steady_clock::time_point deadline);
  PlatformResult<SelectionData> read_incremental(std::chrono::steady_clock::time_point deadline);
  // Takes events until one satisfies `match`; an error when `until` passes first.
  template <typename Match>
  PlatformResult<void> wait_event(std::chrono::steady_clock::time_point until, Match match, XEvent& out);
  // Drops the requestor window (and with it whatever a stalled owner sends later).
  PlatformError abandon(std::string why);

  DisplayPtr dpy_;
  ClipAtoms atoms_;
  Window win_ = None;
};

}  // namespace corvane::x11
