// The atoms of the X11 clipboard, interned once per connection.
#pragma once

#include <X11/Xlib.h>

namespace corvane::x11 {

// The target a password manager adds to mark content as not to be shared, and
// the value that means so.
inline constexpr const char* SECRET_HINT_TARGET = "x-kde-passwordManagerHint";
inline constexpr const char* SECRET_HINT_VALUE = "secret";

struct ClipAtoms {
  Atom clipboard = None;
  Atom targets = None;
  Atom multiple = None;
  Atom timestamp = None;
  Atom incr = None;
  Atom atom_pair = None;
  Atom utf8_string = None;
  Atom text_plain_utf8 = None;  // "text/plain;charset=utf-8"
  Atom string = None;           // Latin-1 text
  Atom text_html = None;
  Atom image_png = None;
  Atom secret_hint = None;
  Atom transfer = None;  // the property our reads ask owners to fill
  Atom stamp = None;     // the property we touch to learn the server time

  // One round trip.
  static ClipAtoms intern(Display* d);
};

}  // namespace corvane::x11
