// libFuzzer target: any bytes as a configuration document must give a Config or
// an error whose display can be built, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/core/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = corvane::parse_config(text);
  if (!result) {
    const std::string shown = result.error().display();
    if (shown.empty()) __builtin_trap();
  }
  return 0;
}
