/*
 * Draws two cards that edit the clipboard and received-files settings in place, and holds the
 * conversions between stored values and field values. Each frame a row builds a temporary value
 * from the stored one, lets ImGui edit that copy, and writes back when it changed. The size
 * travels through clipboard_mb_shown and returns through clipboard_bytes_for; the folder returns
 * through download_dir_for, which turns blank text into no value.
 */
#include "pages/clipboard_files_page.hpp"

#include <imgui.h>

#include <cmath>
#include <limits>

#include "corvane/proto/codec.hpp"
#include "corvane/proto/utf8.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"

namespace corvane::settings {

namespace {
constexpr double MIB = 1048576.0;
}

double clipboard_mb_shown(std::uint64_t max_bytes) {
  // A stored 524288 is 0.5 MB and shows as 1. The row does not count this raise as a change, so
  // the stored bytes stay as they are until the field is edited.
  return std::max(MIN_CLIPBOARD_MB, static_cast<double>(max_bytes) / MIB);
}

std::uint64_t clipboard_bytes_for(double mb) {
  const double bytes = mb * MIB;
  // These range checks must come before the cast, because converting NaN or an out-of-range double
  // to an integer is undefined in C++. 1.5 MB passes them and gives 1572864.
  if (std::isnan(bytes) || bytes <= 0) return 0;
  // 2^64 as a double; anything at or above it does not fit.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::optional<std::string> clipboard_limit_note(std::uint64_t max_bytes) {
  if (max_bytes <= MAX_FRAME_LEN) return std::nullopt;
  return "One clipboard message carries about 8 MiB, so larger items stay on the computer they were copied on.";
}

std::optional<std::string> download_dir_for(std::string_view typed) {
  const std::string_view trimmed = utf8::trim_white_space(typed);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

const char* download_folder_hint(bool machine_wide) {
  return machine_wide ? "C:\\Users\\Public\\Downloads\\Corvane" : "~/Downloads/Corvane";
}

namespace {

void max_item_size_row(std::uint64_t& max_bytes) {
  ui::row_label("Largest item to share");
  double mb = clipboard_mb_shown(max_bytes);
  bool changed = false;
  if (mb > MAX_CLIPBOARD_MB) {
    // A value above the range is brought into it, as an edit would.
    mb = MAX_CLIPBOARD_MB;
    // Forces the write below even if nobody touches the field: drawing the row once turns a stored
    // 512 MB into 268435456 bytes.
    changed = true;
  }
  ImGui::SetNextItemWidth(120);
  static constexpr double lo = MIN_CLIPBOARD_MB, hi = MAX_CLIPBOARD_MB;
  if (ImGui::DragScalar("##maxmb", ImGuiDataType_Double, &mb, 1.0f, &lo, &hi, "%g MB", ImGuiSliderFlags_AlwaysClamp)) {
    changed = true;
  }
  ui::tooltip_on_hover("1 MB here is 1,048,576 bytes (a mebibyte, MiB).");
  // Written before the note is chosen, so the note matches the value entered in this same frame.
  if (changed) max_bytes = clipboard_bytes_for(mb);
  // Under the field: a limit that one message cannot carry is not what happens.
  if (const auto note = clipboard_limit_note(max_bytes)) {
    ui::muted_label(*note);
  }
}

// Keeps the field's own text trimmed while it is edited, as the stored value is.
void trim_while_typing(ImGuiInputTextCallbackData* data) {
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  const std::string_view end_trimmed = utf8::trim_end_white_space(text);
  if (end_trimmed.size() < text.size()) {
    data->DeleteChars(static_cast<int>(end_trimmed.size()), static_cast<int>(text.size() - end_trimmed.size()));
  }
  // DeleteChars has changed BufTextLen, so the view is taken afresh. Text with two spaces at each
  // end has lost the last two by now and loses the first two here; inner spaces stay. Text of
  // white space alone is already empty, and lead is 0.
  const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  const std::size_t lead = now.size() - utf8::trim_start_white_space(now).size();
  if (lead > 0) data->DeleteChars(0, static_cast<int>(lead));
}

void download_folder_row(std::optional<std::string>& download_dir, bool machine_wide) {
  ui::row_label("Save received files to");
  // The field edits a converted copy. The stored path is replaced only when the field reports a
  // change, and clearing the text removes it.
  std::string text = download_dir ? utf8::to_lossy(*download_dir) : std::string();
  if (ui::text_field("##downloads", text, 380, download_folder_hint(machine_wide), trim_while_typing)) {
    download_dir = download_dir_for(text);
  }
}

}  // namespace

void clipboard_section(ClipboardConfig& clipboard) {
  ui::section_heading("Clipboard");
  ui::checkbox("Share the clipboard (text and images) with the other computers", clipboard.enabled);
  max_item_size_row(clipboard.max_bytes);
}

void files_section(FilesConfig& files, bool machine_wide) {
  ui::section_heading("Files");
  ui::checkbox("Receive files from the other computers", files.enabled);
  download_folder_row(files.download_dir, machine_wide);
  ui::add_space(4);
  ui::muted_label("To send a file, run this on the computer that has it:");
  ui::text("corvane send <file> --to <computer>", color::text, Face::Mono, MONO_SIZE);
}

void draw_clipboard_files_page(SettingsApp& app) {
  {
    // The block ends the card's lifetime before the next card is constructed.
    ui::SectionCard card;
    clipboard_section(app.config.clipboard);
  }
  {
    ui::SectionCard card;
    files_section(app.config.files, app.paths.machine_wide);
  }
}

}  // namespace corvane::settings
