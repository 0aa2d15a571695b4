// The held-input bookkeeping every injector shares.
#include "src/held_input.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace corvane {
namespace {

// Taking from a fresh object is allowed and gives empty lists.
TEST(HeldInput, KeepsButtonsInPressingOrderAndKeysAsASet) {
  HeldInput held;
  EXPECT_TRUE(held.take().keys.empty());

  held.track_button(PointerButton::Left, true);
  held.track_button(PointerButton::Right, true);
  // Pressing a held button again moves it to the end instead of adding it twice: Left, Right
  // becomes Right, Left.
  held.track_button(PointerButton::Left, true);
  EXPECT_EQ(held.buttons(), (std::vector<PointerButton>{PointerButton::Right, PointerButton::Left}));
  held.track_button(PointerButton::Middle, false);  // releasing what is not held changes nothing
  EXPECT_EQ(held.buttons(), (std::vector<PointerButton>{PointerButton::Right, PointerButton::Left}));

  // The repeated press of 4 is held once, so a single release would clear it; 225 is gone after
  // its release.
  held.track_key(4, true);
  held.track_key(4, true);
  held.track_key(225, true);
  held.track_key(225, false);
  held.track_key(230, true);
  EXPECT_EQ(held.keys(), (std::set<std::uint16_t>{4, 230}));

  // take() hands over everything held and empties the object, so a second take would find nothing
  // to release.
  auto taken = held.take();
  EXPECT_EQ(taken.keys, (std::vector<std::uint16_t>{4, 230}));
  EXPECT_EQ(taken.buttons, (std::vector<PointerButton>{PointerButton::Right, PointerButton::Left}));
  EXPECT_TRUE(held.keys().empty());
  EXPECT_TRUE(held.buttons().empty());
}

}  // namespace
}  // namespace corvane
