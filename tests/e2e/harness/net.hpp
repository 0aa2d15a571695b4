// Loopback helpers.
#pragma once

namespace corvane::e2e {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int free_tcp_port();

}  // namespace corvane::e2e
