// One `corvane send` request as the local control port hands it to the running role.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/core/channel.hpp"
#include "services/control/caller.hpp"

namespace corvane {

inline constexpr std::size_t CONTROL_REQUEST_CAPACITY = 8;

// The answer to a send request: a success text or an error text.
using ControlReply = std::expected<std::string, std::string>;

struct ControlRequest {
  // The destination machine; absent when the request names none.
  std::optional<std::string> to;
  // The file, as the request line gives it.
  std::filesystem::path path;
  // Whose rights the file is opened with.
  Caller caller;
  // A one-shot channel: the role answers through it exactly once. Dropping it
  // unanswered makes the control connection answer "daemon shutting down".
  Sender<ControlReply> reply;
};

}  // namespace corvane
