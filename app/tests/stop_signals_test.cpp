// A role's requests to stop, through the whole life of the process: one that comes
// while the role starts, before anything listens, is answered once it does, and one
// that comes once it has stopped listening (the process is ending) is left alone.
// Either would otherwise end the process by the signal's default action.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "shell/stop_signals.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(StopSignals, ARequestBeforeTheRoleListensIsAnsweredAndOneAfterItIsLeftAlone) {
  hold_stop_requests();
  ASSERT_EQ(std::raise(SIGTERM), 0);  // while the role starts

  asio::io_context runtime;
  std::vector<std::string> requests;
  {
    StopSignals signals(runtime, [&](std::string what) { requests.push_back(std::move(what)); });
    for (int i = 0; i < 100 && requests.empty(); ++i) runtime.run_one_for(50ms);
    EXPECT_EQ(requests, std::vector<std::string>{"SIGTERM"});
    signals.close();
    runtime.run_for(100ms);
  }
  ASSERT_EQ(std::raise(SIGINT), 0);  // while the process ends
  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_EQ(requests, std::vector<std::string>{"SIGTERM"});
}

}  // namespace
}  // namespace corvane
