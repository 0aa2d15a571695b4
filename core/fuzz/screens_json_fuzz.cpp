// libFuzzer target: any bytes as the status file screens.json must give a state or an
// error text, never a crash; a state that reads must write and read back as itself.
// The same bytes also go through the JSON reader with nesting counted only inside
// skipped values (the update feed's way), whose errors must carry a position.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/core/json_reader.hpp"
#include "corvane/core/screens_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto state = corvane::parse_screens_state(text);
  if (!state) {
    if (state.error().empty()) __builtin_trap();
  } else {
    auto again = corvane::parse_screens_state(corvane::write_screens_json(*state));
    if (!again || *again != *state) __builtin_trap();
  }
  corvane::json::Reader in(text, corvane::json::Nesting::InSkippedValues);
  auto any = in.document([&] { return in.skip(); });
  if (!any && (!any.error().placed || any.error().located().empty())) __builtin_trap();
  return 0;
}
