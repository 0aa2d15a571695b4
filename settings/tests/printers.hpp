// Readable failure output for the configuration types the tests compare.
#pragma once

#include <ostream>

#include "corvane/core/config.hpp"

namespace corvane {

inline void PrintTo(const ScreenPos& p, std::ostream* os) { *os << "{" << p.name << " " << p.x << "," << p.y << "}"; }

inline void PrintTo(const Link& l, std::ostream* os) {
  *os << "{" << l.from << " " << edge_name(l.edge) << " " << l.to << "}";
}

inline void PrintTo(const TrustedPeer& t, std::ostream* os) { *os << "{" << t.name << " '" << t.fingerprint << "'}"; }

}  // namespace corvane
