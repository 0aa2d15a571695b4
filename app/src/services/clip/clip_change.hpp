// A clipboard item as it travels between the clipboard thread and its role: a
// sequence number and the content (the same pair a ClipboardUpdate carries).
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/proto/types.hpp"

namespace corvane {

inline constexpr std::size_t CLIPBOARD_CHANGE_CAPACITY = 8;

struct ClipChange {
  std::uint64_t seq = 0;
  ClipContent content;
};

}  // namespace corvane
