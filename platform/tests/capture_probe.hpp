// Event collection from a capture channel, waiting on what arrives.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "corvane/core/channel.hpp"
#include "corvane/platform/input_event.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/x11.hpp"

namespace corvane::testing {

// Up to `n` events from the capture channel, waiting at most `timeout` for them.
inline std::vector<InputEvent> collect(Receiver<InputEvent>& rx, std::size_t n,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  std::vector<InputEvent> out;
  eventually(
      [&] {
        std::optional<InputEvent> e;
        while (out.size() < n && rx.try_recv(e) == RecvStatus::Item) out.push_back(*e);
        return out.size() == n;
      },
      timeout);
  return out;
}

// The key typed as a marker: B (evdev 48), reported as HID usage 5.
inline constexpr unsigned MARKER_KEYCODE = 48 + 8;
inline constexpr std::uint16_t MARKER_HID = 5;

// Everything the capture reports before a marker key typed now, the marker left
// out: what came after the events already taken and before the marker. Nothing
// when the marker never arrives.
inline std::optional<std::vector<InputEvent>> before_marker(
    XDriver& hw, Receiver<InputEvent>& rx, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  hw.tap(MARKER_KEYCODE);
  std::vector<InputEvent> out;
  const bool seen = eventually(
      [&] {
        std::optional<InputEvent> e;
        while (rx.try_recv(e) == RecvStatus::Item) {
          out.push_back(*e);
          if (*e == InputEvent(input::Key{MARKER_HID, false, false})) return true;
        }
        return false;
      },
      timeout);
  if (!seen || out.size() < 2) return std::nullopt;
  out.resize(out.size() - 2);  // the marker's press and release
  return out;
}

}  // namespace corvane::testing
