// `corvane send FILE [--to NAME]`: the client side of the local control port.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/core/error.hpp"

namespace corvane {

// Sends one request ("send\t{to}\t{absolute path}\n") to `endpoint` and reads the one
// reply line. "ok\t{text}" yields the text; any other word fails with the text after
// the first TAB; a reply without TAB fails with "no reply". A failed connection fails
// with "is Corvane running? ({os error})" and no causes. Nothing is written when the
// path cannot travel in the line intact (request_path.hpp) or when the program on
// `endpoint` is not this user's (control_holder.hpp): the error says why.
asio::awaitable<Result<std::string>> send_request(asio::ip::tcp::endpoint endpoint, std::filesystem::path file,
                                                  std::optional<std::string> to);

// send_request to the control port; prints the success text and a line feed.
asio::awaitable<Result<void>> send_command(std::filesystem::path file, std::optional<std::string> to);

}  // namespace corvane
