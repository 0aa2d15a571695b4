/*
 * Checks that KEY_TABLE translates between HID usages, evdev codes and scancodes in both
 * directions without ambiguity. The first two tests walk the whole table, so a newly added row is
 * covered without further work. The others pin chosen keys to fixed numbers and make sure that
 * codes without a row find nothing.
 */
#include <gtest/gtest.h>

#include <set>

#include "corvane/platform/key_table.hpp"

namespace corvane {
namespace {

TEST(KeyTable, EveryRowRoundTripsThroughEachColumn) {
  for (const auto& row : KEY_TABLE) {
    SCOPED_TRACE(::testing::Message() << "hid " << row.hid);
    const auto by_hid = key_by_hid(row.hid);
    const auto by_evdev = key_by_evdev(row.evdev);
    const auto by_scan = key_by_scancode(row.scancode);
    ASSERT_TRUE(by_hid && by_evdev && by_scan);
    EXPECT_EQ(by_hid->evdev, row.evdev);
    EXPECT_EQ(by_evdev->hid, row.hid);
    EXPECT_EQ(by_scan->hid, row.hid);
    EXPECT_EQ(by_hid->scancode, row.scancode);
  }
}

// insert() reports false for a value already present. A duplicate would leave two rows competing
// for the same lookup.
TEST(KeyTable, EachColumnHoldsEveryValueOnce) {
  std::set<std::uint16_t> hid, evdev, scan;
  for (const auto& row : KEY_TABLE) {
    EXPECT_TRUE(hid.insert(row.hid).second) << row.hid;
    EXPECT_TRUE(evdev.insert(row.evdev).second) << row.evdev;
    EXPECT_TRUE(scan.insert(row.scancode).second) << row.scancode;
  }
}

// Extended scancodes carry 0xE0 in the high byte, so 0xE045 and 0x45 are different keys to the
// lookup.
struct LockKeyRow {
  std::uint16_t hid, evdev, scancode;
};

TEST(KeyTable, LockKeyCandidates) {
  const LockKeyRow rows[] = {
      {71, 70, 0x46},     // Scroll Lock
      {72, 119, 0x45},    // Pause
      {73, 110, 0xE052},  // Insert
      {69, 88, 0x58},     // F12
      {83, 69, 0xE045},   // Num Lock shares 0x45 with Pause, told apart by the extended flag
  };
  for (const auto& r : rows) {
    const auto k = key_by_hid(r.hid);
    ASSERT_TRUE(k) << r.hid;
    EXPECT_EQ(k->evdev, r.evdev) << r.hid;
    EXPECT_EQ(k->scancode, r.scancode) << r.hid;
  }
}

TEST(KeyTable, NonUsHashIsUnmapped) {
  EXPECT_FALSE(key_by_hid(0x32));
  EXPECT_FALSE(key_by_evdev(0));
  EXPECT_FALSE(key_by_scancode(0));
}

}  // namespace
}  // namespace corvane
