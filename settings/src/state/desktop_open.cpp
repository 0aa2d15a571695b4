/*
 * Checks the state before handing an address or a path to the desktop.
 */
#include "state/desktop_open.hpp"

#include "paths/open_shell.hpp"

namespace corvane::settings {

void open_release_page(SettingsApp& app, const Release& release) {
  // Checked before the call because a desktop opener picks its handler by scheme, which need not
  // be the browser.
  if (!is_https_url(release.url)) {
    app.status_message = StatusMessage{false, "The release page was not opened because its address is not https."};
    return;
  }
  open_url(release.url);
}

void open_kept_installer_folder(const SettingsApp& app) {
  if (app.kept_installer) open_containing_folder(*app.kept_installer);
}

}  // namespace corvane::settings
