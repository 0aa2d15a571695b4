// Loopback helpers.
#pragma once

namespace corvane::e2e {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, then released).
int free_tcp_port();

// Moves this process's main thread, and so every process and thread it starts
// from then on, into a network namespace of its own with the loopback up: the
// fixed control port 127.0.0.1:24851 is then this test's alone, whatever other
// test runs on the machine hold. Done once per process (call it from the main
// thread); false when the system does not allow it. Throws when the namespace
// was made but its loopback cannot be brought up.
bool enter_private_network();

// Whether something on 127.0.0.1 listens on TCP port `port` (the kernel's table).
bool tcp_listening(int port);

}  // namespace corvane::e2e
