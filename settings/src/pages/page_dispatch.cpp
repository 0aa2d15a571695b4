#include "pages/page_dispatch.hpp"

#include <imgui.h>

#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "pages/clipboard_files_page.hpp"
#include "pages/overview_page.hpp"
#include "pages/pairing_page.hpp"
#include "pages/screen_layout_page.hpp"
#include "pages/settings_page.hpp"

namespace corvane::settings {
namespace {

void title(std::string_view heading, std::string_view description) {
  ui::page_heading(heading);
  if (!description.empty()) ui::muted_label(description);
  ui::add_space(14);
}

}  // namespace

void page_dispatch(SettingsApp& app, const std::vector<std::string>& warnings, float content_width,
                   const Host& host) {
  ui::ScopedWidth width(content_width);
  switch (app.page) {
    case Page::Overview:
      title("Overview", app.is_server
                            ? "This computer shares its keyboard and mouse with the computers in your screen layout."
                            : "This computer is controlled by the server's keyboard and mouse.");
      draw_overview_page(app, warnings, host);
      break;
    case Page::ScreenLayout:
      title("Screen layout",
            "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that "
            "edge.");
      draw_screen_layout_page(app);
      break;
    case Page::Pairing:
      title("Pairing", "Computers check each other's fingerprints so nobody else can connect or listen in.");
      draw_pairing_page(app);
      break;
    case Page::ClipboardFiles:
      title("Clipboard & files", "What travels between your computers besides the keyboard and mouse.");
      draw_clipboard_files_page(app);
      break;
    case Page::Settings:
      title("Settings", "");
      draw_settings_page(app, settings_content_width(ui::available_width()), host);
      break;
    case Page::Documentation:
      break;
  }
  ui::add_space(16);
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace corvane::settings
