// The baseline of every pointer-latency figure: relative XTest moves on a private
// Xvfb display, each timed from the call until a second client of that display
// sees it as an XInput2 raw motion. It is what the X server alone takes, with no
// network and no Corvane in between.
#pragma once

#include <chrono>
#include <string>

#include "harness/motion_latency.hpp"

namespace corvane::bench {

// `moves` moves, one every `period`; `error` says why there are no figures.
e2e::Percentiles xtest_baseline(int moves, std::chrono::microseconds period, std::string& error);

}  // namespace corvane::bench
