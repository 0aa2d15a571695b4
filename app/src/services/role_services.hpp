// What the roles keep for the clipboard, file-transfer and control-port services:
// the channels those services feed and the state incoming files are received with.
// Both roles hold one RoleServices for their whole life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/config.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

inline constexpr std::size_t CLIPBOARD_CHANGE_CAPACITY = 8;
inline constexpr std::size_t CONTROL_REQUEST_CAPACITY = 8;

// One local clipboard change, numbered by the clipboard thread.
struct ClipChange {
  std::uint64_t seq = 0;
  ClipContent content;
};

// The answer to a send request: a success text or an error text.
using ControlReply = std::expected<std::string, std::string>;

// One `corvane send` request as the control port hands it over. `reply` is a
// one-shot channel: the role answers through it exactly once.
struct ControlRequest {
  std::optional<std::string> to;
  std::filesystem::path path;
  Sender<ControlReply> reply;
};

struct RoleServices {
  // Local clipboard changes (no sender while clipboard sharing is off).
  Receiver<ClipChange> clip_rx;
  // Send requests (no sender while the control port is unavailable).
  Receiver<ControlRequest> control_rx;
  // Remote contents for the clipboard thread, when it runs.
  std::optional<Sender<ClipChange>> clipboard_tx;
  // Where received files go; empty when it could not be resolved.
  std::filesystem::path download_dir;
};

using ServerServices = RoleServices;
using ClientServices = RoleServices;

// The services of a role as this program runs them. The clipboard thread and the
// control port are not started: both channels are made on `ex` with `waker` and
// without a sender, so the role's clipboard and request sources never fire.
// Received files go to the download folder of `files`; when it cannot be
// resolved, a DEBUG line "no download folder: {}" on `log_target` says why.
RoleServices make_role_services(asio::any_io_executor ex, std::shared_ptr<Waker> waker, const FilesConfig& files,
                                const char* log_target);

}  // namespace corvane
