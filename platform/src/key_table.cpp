#include "corvane/platform/key_table.hpp"

namespace corvane {

// HID usage, evdev code, scan code; lookups take the first match.
const std::array<KeyMapping, KEY_TABLE_SIZE> KEY_TABLE = {{
    {0x04, 30, 0x1E},     // A
    {0x05, 48, 0x30},     // B
    {0x06, 46, 0x2E},     // C
    {0x07, 32, 0x20},     // D
    {0x08, 18, 0x12},     // E
    {0x09, 33, 0x21},     // F
    {0x0A, 34, 0x22},     // G
    {0x0B, 35, 0x23},     // H
    {0x0C, 23, 0x17},     // I
    {0x0D, 36, 0x24},     // J
    {0x0E, 37, 0x25},     // K
    {0x0F, 38, 0x26},     // L
    {0x10, 50, 0x32},     // M
    {0x11, 49, 0x31},     // N
    {0x12, 24, 0x18},     // O
    {0x13, 25, 0x19},     // P
    {0x14, 16, 0x10},     // Q
    {0x15, 19, 0x13},     // R
    {0x16, 31, 0x1F},     // S
    {0x17, 20, 0x14},     // T
    {0x18, 22, 0x16},     // U
    {0x19, 47, 0x2F},     // V
    {0x1A, 17, 0x11},     // W
    {0x1B, 45, 0x2D},     // X
    {0x1C, 21, 0x15},     // Y
    {0x1D, 44, 0x2C},     // Z
    {0x1E, 2, 0x02},      // 1
    {0x1F, 3, 0x03},      // 2
    {0x20, 4, 0x04},      // 3
    {0x21, 5, 0x05},      // 4
    {0x22, 6, 0x06},      // 5
    {0x23, 7, 0x07},      // 6
    {0x24, 8, 0x08},      // 7
    {0x25, 9, 0x09},      // 8
    {0x26, 10, 0x0A},     // 9
    {0x27, 11, 0x0B},     // 0
    {0x28, 28, 0x1C},     // Enter
    {0x29, 1, 0x01},      // Escape
    {0x2A, 14, 0x0E},     // Backspace
    {0x2B, 15, 0x0F},     // Tab
    {0x2C, 57, 0x39},     // Space
    {0x2D, 12, 0x0C},     // Minus
    {0x2E, 13, 0x0D},     // Equals
    {0x2F, 26, 0x1A},     // Left Bracket
    {0x30, 27, 0x1B},     // Right Bracket
    {0x31, 43, 0x2B},     // Backslash
    {0x33, 39, 0x27},     // Semicolon
    {0x34, 40, 0x28},     // Apostrophe
    {0x35, 41, 0x29},     // Grave Accent
    {0x36, 51, 0x33},     // Comma
    {0x37, 52, 0x34},     // Period
    {0x38, 53, 0x35},     // Slash
    {0x39, 58, 0x3A},     // Caps Lock
    {0x3A, 59, 0x3B},     // F1
    {0x3B, 60, 0x3C},     // F2
    {0x3C, 61, 0x3D},     // F3
    {0x3D, 62, 0x3E},     // F4
    {0x3E, 63, 0x3F},     // F5
    {0x3F, 64, 0x40},     // F6
    {0x40, 65, 0x41},     // F7
    {0x41, 66, 0x42},     // F8
    {0x42, 67, 0x43},     // F9
    {0x43, 68, 0x44},     // F10
    {0x44, 87, 0x57},     // F11
    {0x45, 88, 0x58},     // F12
    {0x46, 99, 0xE037},   // Print Screen
    {0x47, 70, 0x46},     // Scroll Lock
    {0x48, 119, 0x45},    // Pause
    {0x49, 110, 0xE052},  // Insert
    {0x4A, 102, 0xE047},  // Home
    {0x4B, 104, 0xE049},  // Page Up
    {0x4C, 111, 0xE053},  // Delete
    {0x4D, 107, 0xE04F},  // End
    {0x4E, 109, 0xE051},  // Page Down
    {0x4F, 106, 0xE04D},  // Right Arrow
    {0x50, 105, 0xE04B},  // Left Arrow
    {0x51, 108, 0xE050},  // Down Arrow
    {0x52, 103, 0xE048},  // Up Arrow
    {0x53, 69, 0xE045},   // Num Lock
    {0x54, 98, 0xE035},   // Keypad Slash
    {0x55, 55, 0x37},     // Keypad Asterisk
    {0x56, 74, 0x4A},     // Keypad Minus
    {0x57, 78, 0x4E},     // Keypad Plus
    {0x58, 96, 0xE01C},   // Keypad Enter
    {0x59, 79, 0x4F},     // Keypad 1
    {0x5A, 80, 0x50},     // Keypad 2
    {0x5B, 81, 0x51},     // Keypad 3
    {0x5C, 75, 0x4B},     // Keypad 4
    {0x5D, 76, 0x4C},     // Keypad 5
    {0x5E, 77, 0x4D},     // Keypad 6
    {0x5F, 71, 0x47},     // Keypad 7
    {0x60, 72, 0x48},     // Keypad 8
    {0x61, 73, 0x49},     // Keypad 9
    {0x62, 82, 0x52},     // Keypad 0
    {0x63, 83, 0x53},     // Keypad Period
    {0x64, 86, 0x56},     // Non-US Backslash
    {0x65, 127, 0xE05D},  // Application
    {0xE0, 29, 0x1D},     // Left Control
    {0xE1, 42, 0x2A},     // Left Shift
    {0xE2, 56, 0x38},     // Left Alt
    {0xE3, 125, 0xE05B},  // Left GUI
    {0xE4, 97, 0xE01D},   // Right Control
    {0xE5, 54, 0x36},     // Right Shift
    {0xE6, 100, 0xE038},  // Right Alt
    {0xE7, 126, 0xE05C},  // Right GUI
}};

namespace {
template <typename F>
std::optional<KeyMapping> find_key(F match) {
  for (const auto& k : KEY_TABLE) {
    if (match(k)) return k;
  }
  return std::nullopt;
}
}  // namespace

std::optional<KeyMapping> key_by_hid(std::uint16_t hid) {
  return find_key([&](const KeyMapping& k) { return k.hid == hid; });
}
std::optional<KeyMapping> key_by_evdev(std::uint16_t evdev) {
  return find_key([&](const KeyMapping& k) { return k.evdev == evdev; });
}
std::optional<KeyMapping> key_by_scancode(std::uint16_t scancode) {
  return find_key([&](const KeyMapping& k) { return k.scancode == scancode; });
}

}  // namespace corvane
