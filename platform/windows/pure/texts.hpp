// The fixed texts of the Win32 layer.
// Plain functions without <windows.h>, built and tested on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::win {

inline constexpr std::uint32_t NO_CONSOLE_SESSION = 0xFFFFFFFF;

// "session {}, console session {}, {}" ("?" for an unknown own session, "none"
// for no console session).
std::string describe_session_text(std::optional<std::uint32_t> own_session, std::uint32_t console_session, bool remote);
// "{} failed: {}" with the call's name and the system error code in decimal.
std::string failed_call_text(std::string_view call, std::uint32_t code);
// "SendInput sent {}/{}"
std::string send_input_text(std::uint32_t sent, std::uint32_t offered);

}  // namespace corvane::win
