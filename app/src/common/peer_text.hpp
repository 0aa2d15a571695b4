// Texts that come from a peer (file names, rejection and cancel reasons), made safe
// to put into a log line or a reply line: control characters cannot start a new
// line or drive a terminal.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// `text` with each control character (U+0000..U+001F, U+007F..U+009F) written as
// "\n", "\r", "\t" or "\u{HH}", and each malformed UTF-8 sequence as U+FFFD.
std::string escape_peer_text(std::string_view text);

}  // namespace corvane
