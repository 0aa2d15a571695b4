// Loopback helpers.
#pragma once

namespace corvane::e2e {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int free_tcp_port();

// Whether something listens on the control port 127.0.0.1:24851 (the kernel's table).
bool control_port_listening();

}  // namespace corvane::e2e
