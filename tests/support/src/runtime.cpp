/*
 * Runs an event loop on its own threads, with a work guard that keeps them from returning while
 * idle.
 */
#include "corvane/testing/runtime.hpp"

namespace corvane::testing {

Runtime::Runtime(int threads) : work_(io_.get_executor()) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  work_.reset();
  halt();
}

Runtime& Runtime::leaked(int threads) {
  // The list is never freed, so these runtimes keep their threads until the process exits.
  static auto* kept = new std::vector<Runtime*>;
  kept->push_back(new Runtime(threads));
  return *kept->back();
}

void Runtime::halt() {
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

}  // namespace corvane::testing
