// Capture of the local keyboard and mouse with low-level hooks.
#pragma once

#include <cstdint>

#include "corvane/platform/capture.hpp"

namespace corvane {

class WindowsCapture final : public InputCapture {
 public:
  explicit WindowsCapture(std::uint16_t lock_key) : lock_key_(lock_key) {}

  PlatformResult<void> start(InputSink sink) override;
  // Never fails: the hooks see the input first whatever other programs hold.
  PlatformResult<void> set_captured(bool captured) override;
  PlatformResult<void> warp_cursor(std::int32_t x, std::int32_t y) override;

 private:
  std::uint16_t lock_key_;
};

}  // namespace corvane
