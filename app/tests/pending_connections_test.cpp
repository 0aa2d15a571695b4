/*
 * Checks the limits on connections still in their handshake, in total and for each address, and
 * that a slot's place becomes free again once the slot is released, destroyed or overwritten.
 */
#include "server/pending_connections.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(PendingConnections, LimitsTheTotalAndEachAddress) {
  PendingConnections pending(3, 2);
  std::string why;
  std::vector<PendingConnections::Slot> held;
  held.push_back(pending.try_enter("10.0.0.5", why));
  held.push_back(pending.try_enter("10.0.0.5", why));
  ASSERT_TRUE(held[0] && held[1]);

  EXPECT_FALSE(pending.try_enter("10.0.0.5", why));
  EXPECT_EQ(why, "2 connections from 10.0.0.5 are in their handshake");
  held.push_back(pending.try_enter("10.0.0.6", why));
  ASSERT_TRUE(held[2]);
  EXPECT_FALSE(pending.try_enter("10.0.0.7", why));
  EXPECT_EQ(why, "3 connections are in their handshake");

  // A place given back, by release or by going away, is free again.
  held[0].release();
  EXPECT_FALSE(held[0]);
  auto again = pending.try_enter("10.0.0.5", why);
  EXPECT_TRUE(again);
  held.clear();
  again = {};
  for (const char* a : {"10.0.0.7", "10.0.0.7", "10.0.0.8"}) EXPECT_TRUE(pending.try_enter(a, why)) << a;
}

TEST(PendingConnections, ASlotOutlivesItsCounter) {
  PendingConnections::Slot slot;
  {
    PendingConnections pending;
    std::string why;
    slot = pending.try_enter("::1", why);
  }
  // The counter is already destroyed here, so a slot must stay valid and releasable without it.
  EXPECT_TRUE(slot);
  slot.release();
  EXPECT_FALSE(slot);
}

}  // namespace
}  // namespace corvane
