// The text protocol of the local control port: one request line in, one reply line
// out.
//
//   request: "send" TAB destination TAB path LF   (destination may be empty; the path
//            is everything after the second TAB; white space at the end is dropped)
//   reply:   "ok" TAB text LF  or  "err" TAB text LF
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/control/control_request.hpp"

namespace corvane {

// Request lines longer than this (without their line feed) are refused.
inline constexpr std::size_t CONTROL_LINE_LIMIT = 64 * 1024;

inline constexpr std::string_view BAD_REQUEST = "bad request";
inline constexpr std::string_view LINE_TOO_LONG = "request line too long";
inline constexpr std::string_view SHUTTING_DOWN = "daemon shutting down";
// A path with a NUL character: the system would read it only up to the NUL, and so
// open another file than the one named.
inline constexpr std::string_view PATH_WITH_NUL =
    "bad request: the path holds a NUL character, which no file name can hold";

struct SendRequestLine {
  std::optional<std::string> to;  // absent when the field is empty
  std::string path;
  bool operator==(const SendRequestLine&) const = default;
};

// The request in one line (valid UTF-8, with or without its line feed), or nothing
// when it is not a valid request.
std::optional<SendRequestLine> parse_control_line(std::string_view line);

// "ok\t{text}\n" or "err\t{text}\n".
std::string control_reply_line(const ControlReply& reply);

}  // namespace corvane
