// A plain TCP client on 127.0.0.1, and running a step as another local user: for
// talking to a local control port as `corvane send` or a stranger would.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane::testing {

// A plain TCP socket connected to 127.0.0.1:`port`; -1 when nothing listens.
int loopback_connect(int port);

// Reads from `fd` until the end of the stream, or until 20 s pass without anything
// arriving; what arrived.
std::string read_to_end(int fd);

// Connects to 127.0.0.1:`port`, writes `request`, ends its writing side and reads
// until the end of the stream (at most 20 s of silence); "(connect failed)" when
// nothing listens.
std::string loopback_exchange(int port, std::string_view request);

// Runs `step` in a child process switched to user and group 65534 (nobody) and
// returns what it returned. Needs root; throws std::runtime_error when the child
// cannot switch or does not end normally.
std::string as_another_user(const std::function<std::string()>& step);

}  // namespace corvane::testing
