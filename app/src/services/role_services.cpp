#include "services/role_services.hpp"

#include <utility>

#include "corvane/core/log.hpp"
#include "shell/paths.hpp"

namespace corvane {

RoleServices make_role_services(asio::any_io_executor ex, std::shared_ptr<Waker> waker, const FilesConfig& files,
                                const char* log_target) {
  RoleServices services;
  auto clip = make_channel<ClipChange>(CLIPBOARD_CHANGE_CAPACITY, ex, waker);
  services.clip_rx = std::move(clip.rx);
  auto control = make_channel<ControlRequest>(CONTROL_REQUEST_CAPACITY, ex, waker);
  services.control_rx = std::move(control.rx);
  if (auto downloads = resolve_download_dir(files))
    services.download_dir = std::move(*downloads);
  else
    logger_for(log_target)->debug("no download folder: {}", downloads.error().message());
  return services;
}

}  // namespace corvane
