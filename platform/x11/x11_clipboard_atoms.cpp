/*
 * Resolves the clipboard's atom names in a single batch and sorts the results into named fields by
 * their position in the list.
 */
#include "x11/x11_clipboard_atoms.hpp"

#include <X11/Xatom.h>

#include <array>

namespace corvane::x11 {

ClipAtoms ClipAtoms::intern(Display* d) {
  std::array<const char*, 13> names = {
      "CLIPBOARD",
      "TARGETS",
      "MULTIPLE",
      "TIMESTAMP",
      "INCR",
      "ATOM_PAIR",
      "UTF8_STRING",
      "text/plain;charset=utf-8",
      "text/html",
      "image/png",
      SECRET_HINT_TARGET,
      "CORVANE_SELECTION",
      "CORVANE_TIMESTAMP",
  };
  std::array<Atom, 13> atoms{};
  XInternAtoms(d, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
  ClipAtoms a;
  // The indices follow the order of the names above, so a name inserted in the middle shifts all
  // later ones. XA_STRING is predefined by X and takes no slot.
  a.clipboard = atoms[0];
  a.targets = atoms[1];
  a.multiple = atoms[2];
  a.timestamp = atoms[3];
  a.incr = atoms[4];
  a.atom_pair = atoms[5];
  a.utf8_string = atoms[6];
  a.text_plain_utf8 = atoms[7];
  a.string = XA_STRING;
  a.text_html = atoms[8];
  a.image_png = atoms[9];
  a.secret_hint = atoms[10];
  a.transfer = atoms[11];
  a.stamp = atoms[12];
  return a;
}

}  // namespace corvane::x11
