// The texts of the Win32 layer.
#include "windows/pure/texts.hpp"

namespace corvane::win {

// Builds status and error texts by appending, with numbers in decimal. A missing own session
// prints as a question mark and the console value 0xFFFFFFFF as none, so own session 1 without a
// console session, not remote, gives "session 1, console session none, local session".
std::string describe_session_text(std::optional<std::uint32_t> own_session, std::uint32_t console_session,
                                  bool remote) {
  std::string text = "session ";
  text += own_session ? std::to_string(*own_session) : "?";
  text += ", console session ";
  text += console_session == NO_CONSOLE_SESSION ? "none" : std::to_string(console_session);
  text += remote ? ", Remote Desktop session" : ", local session";
  return text;
}

std::string failed_call_text(std::string_view call, std::uint32_t code) {
  std::string text(call);
  text += " failed: ";
  text += std::to_string(code);
  return text;
}

std::string send_input_text(std::uint32_t sent, std::uint32_t offered) {
  return "SendInput sent " + std::to_string(sent) + "/" + std::to_string(offered);
}

}  // namespace corvane::win
