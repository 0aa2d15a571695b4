// What the stop signals of both systems keep: the handler, whether it has run, and
// whether the transfers have ended (for the Windows handler that waits for it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace corvane {

struct StopState {
  std::function<void(std::string)> on_stop;
  std::atomic<bool> fired{false};
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;

  // Runs the handler, the first time only.
  void fire(std::string what) {
    if (!fired.exchange(true)) on_stop(std::move(what));
  }
  // The transfers have ended: a waiting handler may let the process end.
  void finish() {
    {
      std::lock_guard lk(mu);
      done = true;
    }
    cv.notify_all();
  }
};

}  // namespace corvane
