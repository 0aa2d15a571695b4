// Reading the X11 CLIPBOARD selection from the program that owns it.
//
// Each conversion waits at most READ_STEP_LIMIT for every answer of the owner
// and READ_TOTAL_LIMIT for the whole transfer (INCR included), and takes at
// most the caller's byte limit (READ_MAX_BYTES at most): more announced is not
// fetched, and an incremental transfer is broken off as soon as it would pass
// the limit, so a stalled or runaway owner never holds the caller longer or
// makes it hold more. After a timeout the requestor window is replaced, so a late answer
// cannot be taken for the answer to a later request.
//
// The reader also counts the selection-owner changes that XFixes reports on
// its own connection. The server queues such a notice before the reply to any
// later request of ours, so after owner() the count includes every change up
// to the owner it returned: a new owner is told apart from the last one even
// when the server gave its window the same id.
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
// The error text of a conversion that offered more than the caller takes.
inline constexpr const char* TOO_LARGE = "the clipboard data is too large";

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
  // Selection-owner changes seen on this connection up to the last owner();
  // nothing without XFixes.
  std::optional<std::uint64_t> owner_changes() const;

  // Asks the owner for `target`. Nothing when it refuses; an error when it
  // does not answer in time, offers more than `max_bytes` (TOO_LARGE), or the
  // connection broke.
  PlatformResult<std::optional<SelectionData>> convert(Atom target, std::size_t max_bytes = READ_MAX_BYTES);

 private:
  SelectionReader(DisplayPtr dpy, ClipAtoms atoms) : dpy_(std::move(dpy)), atoms_(atoms) {}
  void make_window();
  // The next queued event; an owner-change notice is counted.
  void next_event(XEvent& ev);
  PlatformResult<std::optional<SelectionData>> read_property(std::chrono::steady_clock::time_point deadline,
                                                             std::size_t max_bytes);
  PlatformResult<SelectionData> read_incremental(std::chrono::steady_clock::time_point deadline, std::size_t max_bytes);
  // Takes events until one satisfies `match`; an error when `until` passes first.
  template <typename Match>
  PlatformResult<void> wait_event(std::chrono::steady_clock::time_point until, Match match, XEvent& out);
  // Drops the requestor window (and with it whatever a stalled owner sends later).
  PlatformError abandon(std::string why);

  DisplayPtr dpy_;
  ClipAtoms atoms_;
  Window win_ = None;
  int xfixes_event_ = -1;  // the XFixes selection notice's event type; -1 without XFixes
  std::uint64_t changes_ = 0;
};

}  // namespace corvane::x11
