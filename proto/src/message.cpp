/*
 * Classifies a Message by its variant index and reads the id field of those kinds that have one.
 */
#include "corvane/proto/message.hpp"

namespace corvane {

std::string_view message_kind_name(const Message& m) {
  // Indexed by variant position, so the order must match Message.
  static constexpr std::array<std::string_view, MESSAGE_KIND_COUNT> names = {
      "Hello",     "Welcome",    "ScreensChanged", "Heartbeat",   "Bye",     "Enter",     "Leave",
      "Lock",      "MouseMove",  "MouseDelta",     "MouseButton", "Wheel",   "Key",       "ClipboardUpdate",
      "FileOffer", "FileAccept", "FileReject",     "FileChunk",   "FileEnd", "FileCancel"};
  return names[m.index()];
}

// Index 14 is FileOffer in the table above; later kinds count too.
bool is_file_message(const Message& m) { return m.index() >= 14; }

std::uint64_t file_transfer_id(const Message& m) {
  return std::visit(
      [](const auto& v) -> std::uint64_t {
        // Tested at compile time per alternative; kinds without an id yield 0.
        if constexpr (requires { v.id; })
          return v.id;
        else
          return 0;
      },
      m);
}

}  // namespace corvane
