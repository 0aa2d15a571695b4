// The runtime that every command but `service` runs in, and how a running
// `corvane` ends.
//
// Who owns what (threads, strands and tasks), and who may touch it:
//
//   main thread      parses the command line, builds the runtime, blocks on the
//                    command, then waits until the runtime has run out of work.
//   runtime workers  one per logical processor: they run every task below. A task's
//                    state is touched by the task alone (a coroutine, resumed on any
//                    worker, one step at a time) or on the strand it names.
//   corvane-hooks    the capture thread (server): owned by the capture, which joins
//                    it and releases its grabs or hooks when it goes.
//   input pump       (server) moves captured input that had to wait into the
//                    loop's channel; owned by the server role, joined once that
//                    channel is closed.
//   corvane-clipboard  owned by the role's services, joined when they go; the X11
//                    clipboard's selection thread is its clipboard's, joined with it.
//   console handler  (Windows) the system's thread for console events: it only
//                    requests the stop and waits, bounded, for the process to end.
//
//   server loop      one coroutine; owns ServerState (router, capture, client links,
//                    file lanes, the receiving ends of its channels). Nothing else
//                    touches it.
//   accept loop      its own strand; owns the listening socket. Each admitted
//                    connection's reading (serve_client) runs on that connection's
//                    strand, and so does its writer, which owns the writing side and
//                    ends once its queues are closed or a write fails.
//   client loop      its own strand; runs the sessions one at a time and lends them
//                    the injector, which it releases after each session.
//   client session   reads on its connection's strand, beside that connection's writer.
//   control port     its own strand; owns the control socket; one task per request.
//   file lanes, relays and sends   one task per transfer, on their own strands.
//
// Ending, when the process is asked to stop (SIGINT, SIGTERM; on Windows a console
// event or the service's stop request), in this order:
//   1. the file transfers end: senders get their FileCancel, partial files go
//      (at most STOP_TRANSFERS_LIMIT);
//   2. the stop is requested: every stoppable task is cancelled on its strand; the
//      server loop leaves; the client's session ends;
//   3. the role ends what it owns, in order. Server: the capture (grabs released,
//      thread joined), the input pump, the client links (each writer drains its
//      queue, then closes its connection), the services. Client: the injector
//      releases every key and button it holds (before it lets go of its display or
//      desktop), then the services;
//   4. the command returns, and main waits until every worker has run out of work,
//      that is until every task has ended; only then is the runtime destroyed.
// A runtime must never be destroyed while a task is still suspended on it: Asio
// destroys such a task's frame after the runtime's timers and sockets are gone, and
// the frame's destructors then use freed memory. When the tasks do not end within
// TASKS_END_LIMIT (a fault), the runtime is left undestroyed and the fault logged.
#pragma once

#include <chrono>

#include "corvane/core/error.hpp"
#include "shell/cli.hpp"

namespace corvane {

// How long a stopping role waits for its file transfers to end.
inline constexpr std::chrono::milliseconds STOP_TRANSFERS_LIMIT{3000};
// How long the tasks may take to end once the command has returned.
inline constexpr std::chrono::seconds TASKS_END_LIMIT{15};

// Runs the command (never `service`) on a multi-threaded runtime and blocks until it
// has returned and every task it started has ended. A role also ends when the
// process is asked to stop, with success.
Result<void> run_in_runtime(Cli cli);

}  // namespace corvane
