// What both roles keep of the clipboard, file-transfer and control-port services for
// their whole life: the channels those services feed and what incoming files are
// received with. Each role starts them once, at start-up.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/platform/clipboard.hpp"
#include "services/clip/clip_change.hpp"
#include "services/clip/clipboard_inbox.hpp"
#include "services/clip/clipboard_thread.hpp"
#include "services/control/control_request.hpp"
#include "services/files/file_receiver.hpp"
#include "services/files/outgoing_transfers.hpp"
#include "services/files/transfer_limits.hpp"

namespace corvane {

// The platform pieces of the services.
struct ServicePlatform {
  // The clipboard the clipboard thread works on; nullptr: this platform's.
  std::unique_ptr<LocalClipboard> clipboard;
  // Where the control port listens.
  asio::ip::tcp::endpoint control;
  // How long file transfers wait on a peer.
  TransferLimits transfers = {};
  // The folder of the records of partial files (partial_records.hpp); empty: none
  // are kept.
  std::filesystem::path partial_records = {};
};

// This platform's clipboard, the control port at CONTROL_ADDR and the data folder's
// records of partial files.
ServicePlatform default_service_platform();

// The members go in the reverse order of their declaration: the local-change
// channel closes before the clipboard thread is joined.
struct RoleServices {
  // The clipboard thread, when clipboard sharing is on.
  ClipboardThread clipboard_thread;
  // Local clipboard changes (no sender while clipboard sharing is off).
  Receiver<ClipChange> clip_rx;
  // Send requests (no sender while the control port is unavailable).
  Receiver<ControlRequest> control_rx;
  // Remote contents for the clipboard thread, when it runs.
  std::shared_ptr<ClipboardInbox> clipboard_tx;
  // Where received files go; empty when it could not be resolved.
  std::filesystem::path download_dir;
  // Where partial files are recorded; empty: nowhere.
  std::filesystem::path partial_records;
  // [files] enabled.
  bool files_enabled = true;
  // This computer's name.
  std::string self_name;
  // This computer's own transfers, waiting for their receivers' answers.
  std::shared_ptr<OutgoingTransfers> outgoing = std::make_shared<OutgoingTransfers>();
  // The incoming transfers open on all connections together.
  std::shared_ptr<IncomingCount> incoming = std::make_shared<IncomingCount>();
  // How long file transfers wait on a peer.
  TransferLimits limits = {};

  // An empty receiving state for one connection.
  TransferContext new_transfer_context() const;
};

// Starts the services of a role, in this order: the clipboard thread when
// [clipboard] enabled ("spawn clipboard thread" is the only error), the control port
// (when it cannot bind: WARN "control socket unavailable ({}); `corvane send`
// disabled" on `log_target`, and the role goes on without it), the download folder
// (when it cannot be resolved: DEBUG "no download folder: {}"), and the removal of
// the partial files that an earlier run recorded and did not finish. Both channels
// are made on `ex` and wake `waker`. The control port ends once `stop` is requested;
// the clipboard thread when the services go.
Result<RoleServices> start_role_services(asio::any_io_executor ex, std::shared_ptr<Waker> waker, const Config& config,
                                         ServicePlatform platform, const char* log_target, std::stop_token stop = {});

}  // namespace corvane
