// The hand-over point between the GUI thread and one background job (the server
// fingerprint probe, the update check, the installer download).
//
//   auto slot = std::make_shared<JobSlot<ProbeResult>>();
//   std::thread([slot] { slot->store(probe(...)); }).detach();
//   ...
//   if (auto result = slot->take_result()) ...   // once per frame on the GUI thread
//
// The worker and the application state each hold a reference; a worker that
// finishes after the state is gone stores into a slot nobody reads, and the slot
// goes with the worker's reference. The lock is held only while storing or taking.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane::settings {

template <typename T>
class JobSlot {
 public:
  // Stores the job's outcome; the worker calls it once, when it has finished.
  void store(T result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
  }

  // Moves the outcome out, leaving the slot empty; nothing while the job runs.
  std::optional<T> take_result() {
    std::lock_guard lock(mu_);
    std::optional<T> out = std::move(result_);
    result_.reset();
    return out;
  }

  // The download's progress fraction (received / announced length); 0 until known.
  void set_progress(float fraction) { progress_.store(fraction, std::memory_order_relaxed); }
  float progress() const { return progress_.load(std::memory_order_relaxed); }

  // Asks the worker to end early ("Cancel"); the worker's requests watch the flag.
  void cancel() { cancelled_.store(true); }
  const std::atomic<bool>& cancel_flag() const { return cancelled_; }

 private:
  std::mutex mu_;
  std::optional<T> result_;
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> cancelled_{false};
};

template <typename T>
using SharedJobSlot = std::shared_ptr<JobSlot<T>>;

}  // namespace corvane::settings
