/*
 * Draws the program's name and version and the list of third-party components with their licences
 * and links. One constant table feeds both the drawing code and components(), so a new entry
 * appears in either layout without further changes. Dear ImGui keeps no widgets between frames, so
 * both sections have to be called again in each frame that shows them.
 */
#include "pages/about_section.hpp"

#include <imgui.h>

#include <string>

#include "corvane/core/version.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "paths/open_shell.hpp"

namespace corvane::settings {
namespace {

// The licence texts are shipped with the program: in licenses/ beside it (Windows),
// in share/doc/corvane/licenses/ (Linux).
constexpr Component COMPONENTS[] = {
    {"GCC C++ standard library (libstdc++)", "GPL 3 with the GCC Runtime Library Exception",
     "https://gcc.gnu.org/onlinedocs/libstdc++/"},
    {"OpenSSL (TLS 1.3, cryptography, certificates)", "Apache 2.0", "https://www.openssl.org/"},
    {"Asio", "Boost Software License 1.0", "https://think-async.com/Asio/"},
    {"Dear ImGui", "MIT", "https://github.com/ocornut/imgui"},
    {"GNU FriBidi (right-to-left text)", "LGPL 2.1 or later", "https://github.com/fribidi/fribidi"},
    {"GLFW", "zlib", "https://www.glfw.org/"},
    {"Xlib, XTest, XInput, XRandR, XFixes (Linux build)", "MIT/X11", "https://www.x.org/"},
    {"mingw-w64 runtime and winpthreads (Windows build)", "ZPL 2.1 and MIT", "https://www.mingw-w64.org/"},
    {"toml++", "MIT", "https://marzer.github.io/tomlplusplus/"},
    {"libpng", "libpng License 2", "https://libpng.sourceforge.io/"},
    {"zlib", "zlib", "https://zlib.net/"},
    {"libcurl", "curl (MIT style)", "https://curl.se/libcurl/"},
    {"CLI11", "BSD 3-Clause", "https://github.com/CLIUtils/CLI11"},
    {"{fmt}", "MIT", "https://fmt.dev/"},
    {"spdlog", "MIT", "https://github.com/gabime/spdlog"},
    {"DejaVu fonts", "Bitstream Vera License, public domain changes", "https://dejavu-fonts.github.io/"},
    {"Droid Sans Fallback", "Apache 2.0", "https://android.googlesource.com/platform/frameworks/base/"},
    {"Symbola", "Free for any use", "https://dn-works.com/ufas/"},
};

// Below this width the three columns would leave each a few words per line.
constexpr float STACKED_BELOW = 560;

}  // namespace

// The span views a constant array with static storage, so callers may keep it for the life of the
// program.
std::span<const Component> components() { return COMPONENTS; }

void about_section() {
  ui::section_heading("Corvane " + std::string(APP_VERSION));
  ui::text("Corvane is built with the open-source components listed below, each used under its own license.",
           color::text, Face::Regular, BODY_SIZE, true);
}

void components_section() {
  ui::section_heading("Third-party software");
  ui::add_space(4);
  // The width is read again on each call, so resizing the window switches the layout at once.
  // Exactly 560 still gets the table.
  if (ui::available_width() < STACKED_BELOW) {
    // Narrow: each component's name, terms and address under each other, so none is
    // squeezed into a third of the width.
    for (const Component& c : COMPONENTS) {
      // Gives the widgets of one component their own ID scope, so equal labels in two entries
      // would not clash. Both ends of the name are passed, so no terminating null is needed. The
      // PopID below must stay paired with this.
      ImGui::PushID(c.name.data(), c.name.data() + c.name.size());
      ImGui::BeginGroup();
      ui::text(c.name, color::text, Face::Bold, BODY_SIZE, true);
      ui::text(c.license, color::muted, Face::Regular, BODY_SIZE, true);
      // The address opens in the frame in which the link reports true, not on each redraw.
      if (ui::link(c.url)) open_url(c.url);
      ImGui::EndGroup();
      ImGui::PopID();
      ui::add_space(6);
    }
    return;
  }
  // EndTable may be called only when BeginTable returned true, which it does not when the table is
  // clipped away, so it stays inside this block.
  if (ImGui::BeginTable("##components", 3, ImGuiTableFlags_SizingStretchSame)) {
    // The weights add up to 3.0: a table 600 wide gives about 200, 160 and 240 to the columns,
    // before padding. The names are not displayed, as no header row is submitted.
    ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("license", ImGuiTableColumnFlags_WidthStretch, 0.8f);
    ImGui::TableSetupColumn("address", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    // components_rows
    for (const Component& c : COMPONENTS) {
      // Starts the row without entering a cell; the first TableNextColumn after it moves to the
      // name column. The three calls must keep the order of the column setup above.
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ui::text(c.name, color::text, Face::Regular, BODY_SIZE, true);
      ImGui::TableNextColumn();
      ui::text(c.license, color::text, Face::Regular, BODY_SIZE, true);
      ImGui::TableNextColumn();
      if (ui::link(c.url)) open_url(c.url);
    }
    ImGui::EndTable();
  }
}

}  // namespace corvane::settings
