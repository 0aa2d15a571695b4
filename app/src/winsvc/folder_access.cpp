/*
 * Writes the entries in the order given; an empty span yields "D:P", a protected list that grants
 * nothing.
 */
#include "winsvc/folder_access.hpp"

#include <fmt/format.h>

namespace corvane::winsvc {

std::string protected_folder_sddl(std::span<const AccessEntry> entries) {
  std::string out = "D:P";
  for (const auto& e : entries) out += fmt::format("(A;OICI;0x{:x};;;{})", e.rights, e.sid);
  return out;
}

}  // namespace corvane::winsvc
