/*
 * Builds the bundle of channels, thread and folders that a role runs with. start_role_services
 * fills it step by step and moves the one-off pieces out of the platform it is given. The
 * receiving ends of the channels stay in the bundle, while the sending ends go to the clipboard
 * thread and the control port.
 */
#include "services/role_services.hpp"

#include <utility>

#include "corvane/core/log.hpp"
#include "corvane/host/data_names.hpp"
#include "corvane/host/paths.hpp"
#include "services/control/control_port.hpp"

namespace corvane {

ServicePlatform default_service_platform() {
  ServicePlatform platform{nullptr, control_endpoint()};
  // Without a data folder the path stays empty, and start_role_services then skips the clean-up of
  // earlier runs.
  if (auto data = resolve_data_dir()) platform.partial_records = *data / data_names::PARTIAL_FILES_FOLDER;
  return platform;
}

TransferContext RoleServices::new_transfer_context() const {
  TransferContext ctx;
  ctx.download_dir = download_dir;
  ctx.partial_records = partial_records;
  ctx.enabled = files_enabled;
  ctx.self_name = self_name;
  ctx.all_incoming = incoming;
  return ctx;
}

Result<RoleServices> start_role_services(asio::any_io_executor ex, std::shared_ptr<Waker> waker, const Config& config,
                                         ServicePlatform platform, const char* log_target, std::stop_token stop) {
  auto log = logger_for(log_target);
  RoleServices services;
  services.self_name = config.name;
  services.files_enabled = config.files.enabled;
  services.limits = platform.transfers;

  auto clip = make_channel<ClipChange>(CLIPBOARD_CHANGE_CAPACITY, ex, waker);
  services.clip_rx = std::move(clip.rx);
  if (config.clipboard.enabled) {
    auto clipboard = platform.clipboard ? std::move(platform.clipboard) : make_local_clipboard();
    auto thread = spawn_clipboard_thread(std::move(clipboard), config.clipboard.max_bytes, std::move(clip.tx));
    if (!thread) return std::unexpected(thread.error());
    // Taken before the next line moves the thread object away.
    services.clipboard_tx = thread->inbox();
    services.clipboard_thread = std::move(*thread);
  }
  // With sharing off this drops the sender made above, which leaves clip_rx without one; with it
  // on, the sender has already moved into the thread.
  clip.tx.reset();

  auto control = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, ex, waker);
  services.control_rx = std::move(control.rx);
  if (auto started = start_control_port(ex, platform.control, std::move(control.tx), std::move(stop)); !started)
    log->warn("control socket unavailable ({}); `corvane send` disabled", started.error().message());

  if (auto downloads = resolve_download_dir(config.files))
    services.download_dir = std::move(*downloads);
  else
    log->debug("no download folder: {}", downloads.error().message());
  services.partial_records = std::move(platform.partial_records);
  if (!services.partial_records.empty()) remove_partial_files_of_earlier_runs(services.partial_records);
  return services;
}

}  // namespace corvane
