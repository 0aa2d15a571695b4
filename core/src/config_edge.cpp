/*
 * Gives each edge its opposite and its name. The configuration reader compares against edge_name,
 * so changing a name changes which files it accepts.
 */
#include "corvane/core/config.hpp"

namespace corvane {

Edge opposite(Edge e) {
  switch (e) {
    case Edge::Left:
      return Edge::Right;
    case Edge::Right:
      return Edge::Left;
    case Edge::Top:
      return Edge::Bottom;
    case Edge::Bottom:
      return Edge::Top;
  }
  // Reached only by a value outside the four enumerators.
  return e;
}

std::string_view edge_name(Edge e) {
  switch (e) {
    case Edge::Left:
      return "left";
    case Edge::Right:
      return "right";
    case Edge::Top:
      return "top";
    case Edge::Bottom:
      return "bottom";
  }
  return "left";
}

}  // namespace corvane
