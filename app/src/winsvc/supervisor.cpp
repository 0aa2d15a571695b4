/*
 * Keeps at most one worker alive in a single loop on the calling thread. Without a worker, a pass
 * looks for the config file, then for a console session, then launches; with one, it checks for an
 * exit, then for a changed session or file. The waits go through wait_for_stop, so a stop notice
 * leaves the loop from any of them and leads to the final end of the worker.
 */
#include "winsvc/supervisor.hpp"

#include <algorithm>

#include "corvane/core/log.hpp"
#include "winsvc/service_constants.hpp"

namespace corvane::winsvc {

void supervise(SupervisorHost& host, const std::string& config_path) {
  const auto log = logger_for(LOG_TARGET);
  // Ends the worker; how it went shows whether it stopped by request (code 0).
  const auto end = [&](Worker& worker) {
    if (const auto code = worker.end()) log->info("Corvane stopped with code {}", *code);
  };
  ConfigStamp baseline = host.config_stamp();
  std::chrono::seconds backoff = FIRST_BACKOFF;
  std::unique_ptr<Worker> worker;
  std::chrono::steady_clock::time_point started;

  // Waits for the current back-off, then doubles it; true when the service is to stop.
  const auto back_off = [&] {
    const bool stop = host.wait_for_stop(backoff);
    backoff = next_backoff(backoff);
    return stop;
  };

  for (;;) {
    if (!worker) {
      if (!host.config_stamp()) {
        log->warn("waiting for config at {}", config_path);
        if (host.wait_for_stop(CONFIG_MISSING_WAIT)) break;
        // Read again after the wait: a file that has just appeared becomes the baseline, where the
        // old empty stamp would restart the new worker at once.
        baseline = host.config_stamp();
        continue;
      }
      const auto session = host.console_session();
      if (!session) {
        log->debug("no console session yet; waiting");
        if (host.wait_for_stop(NO_SESSION_WAIT)) break;
        continue;
      }
      auto launched = host.launch(*session);
      if (!launched) {
        log->error("launch failed: {}", launched.error());
        if (back_off()) break;
        continue;
      }
      log->info("started Corvane in session {}", *session);
      worker = std::move(*launched);
      started = host.now();
      continue;
    }

    if (const auto code = worker->exit_code()) {
      log->warn("Corvane exited with code {}; see corvane.log", *code);
      const auto ran = std::max(host.now() - started, std::chrono::steady_clock::duration::zero());
      worker.reset();
      // With 16 s pending, an exit after 10 s waits 16 s and leaves 30 s; an exit after 61 s waits
      // 2 s and leaves 4 s.
      backoff = backoff_after_exit(backoff, ran);
      if (back_off()) break;
      continue;
    }

    const auto console = host.console_session();
    const ConfigStamp stamp = host.config_stamp();
    const bool session_moved = !session_unchanged(worker->session(), console);
    if (session_moved || config_changed(baseline, stamp)) {
      if (session_moved) {
        log->info("{}", session_changed_text(worker->session(), console));
      } else {
        log->info("config changed; restarting Corvane");
      }
      end(*worker);
      worker.reset();
      // This stamp was read before the worker ended, so a write made during the shutdown still
      // differs from it and triggers another restart.
      baseline = stamp;
      backoff = FIRST_BACKOFF;
      continue;
    }
    if (host.wait_for_stop(WORKER_POLL)) break;
  }

  if (worker) end(*worker);
}

}  // namespace corvane::winsvc
