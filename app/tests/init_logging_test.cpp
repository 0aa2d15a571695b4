// init_logging installs process-wide state once, so this file holds its only test.
#include "corvane/core/log.hpp"
#include "logging/logging.hpp"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include "test_support.hpp"

namespace corvane {
namespace {

// One logger exists before init_logging and the others are fetched or cloned after it. All of them
// must end up in the same file and under the same filter, so each message below is looked up in
// that file.
TEST(InitLogging, EveryLoggerWritesThroughTheFilteredFileSink) {
  testing::TempDir dir;
  test::ScopedEnv facility("SPDLOG_LEVEL", std::nullopt);
  // Under warn, "main info" and "early info" are dropped, while corvane::server passes debug but
  // not trace. The "trace" handed to init_logging does not bring them back, so this variable wins
  // over that argument.
  test::ScopedEnv corvane_log("CORVANE_LOG", "warn,corvane::server=debug");

  // Made before logging is set up, as a library might.
  auto early = spdlog::default_logger()->clone("corvane_net");
  // A clone is not in spdlog's registry until it is registered, and the registry is where later
  // setup can find it.
  spdlog::register_logger(early);

  const auto path = dir.path() / "logs" / "corvane.log";
  ASSERT_TRUE(init_logging(std::string("trace"), path));

  logger_for("corvane::server")->debug("server debug");
  logger_for("corvane::server")->trace("server trace");
  logger_for("corvane")->info("main info");
  logger_for("corvane")->warn("main warn");
  early->info("early info");
  early->warn("early warn");
  // This clone is never registered; it reaches the file through the sinks it copies from the
  // default logger.
  spdlog::default_logger()->clone("corvane::files")->error("clone error");
  spdlog::warn("default warn");

  const std::string text = test::read_file(path);
  for (const char* kept :
       {"Z DEBUG corvane::server: server debug\n", "Z  WARN corvane: main warn\n", "Z  WARN corvane_net: early warn\n",
        "Z ERROR corvane::files: clone error\n", "Z  WARN corvane: default warn\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  for (const char* dropped : {"server trace", "main info", "early info"})
    EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
  EXPECT_EQ(logger_for("corvane::server"), logger_for("corvane::server"));
}

}  // namespace
}  // namespace corvane
