// Who may touch a piece of state, checked in debug builds (as Chromium's sequence
// checkers do); release builds (NDEBUG) check nothing and pay nothing. A failed
// check names the state and aborts, so that a test run shows where ownership broke.
//
//   CORVANE_DCHECK(strand_.running_in_this_thread(), "a TLS connection's state off its strand");
//
//   OneAtATime use_;                          // a member of the state
//   OneAtATime::Use in(use_, "the injector");  // at the top of each operation
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvane {

namespace detail {
[[noreturn]] inline void owner_check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: ownership check failed: %s\n", file, line, what);
  std::abort();
}
}  // namespace detail

#ifdef NDEBUG
#define CORVANE_DCHECK(cond, what) ((void)0)
#else
#define CORVANE_DCHECK(cond, what) ((cond) ? (void)0 : ::corvane::detail::owner_check_failed(what, __FILE__, __LINE__))
#endif

// State that any thread may use, but one at a time (a coroutine resumed on one worker
// after another, an object handed from one owner to the next). A use by a second
// thread while one is in progress fails the check; a use nested in another on the
// same thread is fine.
class OneAtATime {
 public:
  class Use {
   public:
#ifdef NDEBUG
    Use(OneAtATime&, const char*) {}
#else
    Use(OneAtATime& state, const char* what) : state_(state) {
      const auto me = std::this_thread::get_id();
      std::thread::id nobody;
      if (!state_.user_.compare_exchange_strong(nobody, me) && nobody != me)
        detail::owner_check_failed(what, __FILE__, __LINE__);
      outer_ = nobody == me;
    }
    ~Use() {
      if (!outer_) state_.user_.store(std::thread::id());
    }

   private:
    OneAtATime& state_;
    bool outer_ = false;  // nested in another use on this thread
#endif
  };

#ifndef NDEBUG
 private:
  std::atomic<std::thread::id> user_{};
#endif
};

}  // namespace corvane
