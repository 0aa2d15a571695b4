/*
 * Checks how a log line is laid out and which lines get through. The first tests call
 * format_log_line directly with fixed times, so whole strings can be compared. The later ones send
 * messages through real spdlog loggers into a sink whose output is a vector. There a message has
 * to pass the logger's own level first and the sink's filter by logger name second.
 */
#include "corvane/host/log_line.hpp"
#include "logging/logging.hpp"

#include <gtest/gtest.h>

#include <regex>

#include <spdlog/logger.h>

namespace corvane {
namespace {

using namespace std::chrono;

TEST(LogLine, Layout) {
  // The fraction is cut, not rounded: 481220999 ns prints as .481220, where rounding would give
  // .481221.
  const auto t = sys_days{year{2026} / January / 5} + hours{9} + minutes{12} + seconds{3} + nanoseconds{481220999};
  EXPECT_EQ(format_log_line(time_point_cast<system_clock::duration>(t), LogLevel::Info, "corvane::server",
                            "server 'desk' listening on 0.0.0.0:24850", false),
            "2026-01-05T09:12:03.481220Z  INFO corvane::server: server 'desk' listening on 0.0.0.0:24850\n");
  // A time on the whole second still prints six zeros, and four-letter levels get a leading space
  // so that the names line up.
  const auto t0 = time_point_cast<system_clock::duration>(sys_days{year{1999} / December / 31} + hours{23});
  EXPECT_EQ(format_log_line(t0, LogLevel::Warn, "x", "m", false), "1999-12-31T23:00:00.000000Z  WARN x: m\n");
  EXPECT_EQ(format_log_line(t0, LogLevel::Error, "x", "m", false), "1999-12-31T23:00:00.000000Z ERROR x: m\n");
  EXPECT_EQ(format_log_line(t0, LogLevel::Trace, "x", "m", false), "1999-12-31T23:00:00.000000Z TRACE x: m\n");
  EXPECT_EQ(format_log_line(t0, LogLevel::Debug, "x", "m", false), "1999-12-31T23:00:00.000000Z DEBUG x: m\n");
}

TEST(LogLine, Colours) {
  const auto t0 = time_point_cast<system_clock::duration>(sys_days{year{2026} / January / 5});
  // The level's padding space lies inside its colour and the colon inside the dimmed name; each
  // coloured part is reset before the next begins.
  EXPECT_EQ(format_log_line(t0, LogLevel::Info, "corvane", "hi", true),
            "\x1b[2m2026-01-05T00:00:00.000000Z\x1b[0m \x1b[32m INFO\x1b[0m \x1b[2mcorvane:\x1b[0m hi\n");
  EXPECT_NE(format_log_line(t0, LogLevel::Error, "c", "m", true).find("\x1b[31mERROR"), std::string::npos);
  EXPECT_NE(format_log_line(t0, LogLevel::Warn, "c", "m", true).find("\x1b[33m WARN"), std::string::npos);
  EXPECT_NE(format_log_line(t0, LogLevel::Debug, "c", "m", true).find("\x1b[34mDEBUG"), std::string::npos);
  EXPECT_NE(format_log_line(t0, LogLevel::Trace, "c", "m", true).find("\x1b[35mTRACE"), std::string::npos);
}

// The sink owns its output, so the lines go to a vector the test holds. That vector must outlive
// the sink, which is why the tests declare it first.
class CaptureOutput : public LineOutput {
 public:
  explicit CaptureOutput(std::vector<std::string>* lines) : lines_(lines) {}
  void write_line(std::string_view line) override { lines_->emplace_back(line); }

 private:
  std::vector<std::string>* lines_;
};

TEST(LogSink, FiltersByLoggerNameAndFormatsWholeLines) {
  std::vector<std::string> lines;
  // The corvane rule also covers corvane::server, while asio matches no rule of its own and falls
  // back to warn.
  auto filter = LogFilter::parse("warn,corvane=debug").value();
  auto sink = make_line_sink(filter, std::make_unique<CaptureOutput>(&lines), false);
  spdlog::logger server("corvane::server", sink);
  spdlog::logger library("asio", sink);
  // A new spdlog logger starts at info and would drop the debug message before the sink saw it.
  // Both loggers get the same level, so the info line from asio passes its logger and is refused
  // by the sink.
  server.set_level(spdlog_level_for(filter));
  library.set_level(spdlog_level_for(filter));

  server.debug("client '{}' connected", "laptop");
  server.trace("dropped");
  library.info("dropped");
  library.warn("kept");
  library.critical("critical shows as error");

  ASSERT_EQ(lines.size(), 3u);
  // The dot does not match a newline, so a match also proves that each entry is one line with a
  // single newline at its end.
  const std::regex layout(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR) [^ ]+: .*\n$)");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, layout)) << l;
  EXPECT_NE(lines[0].find("Z DEBUG corvane::server: client 'laptop' connected\n"), std::string::npos);
  EXPECT_NE(lines[1].find("Z  WARN asio: kept\n"), std::string::npos);
  EXPECT_NE(lines[2].find("Z ERROR asio: critical shows as error\n"), std::string::npos);
}

TEST(LogSink, EmptyFilterLetsNothingPass) {
  std::vector<std::string> lines;
  auto filter = LogFilter::parse("").value();
  EXPECT_EQ(spdlog_level_for(filter), spdlog::level::off);
  auto sink = make_line_sink(filter, std::make_unique<CaptureOutput>(&lines), false);
  spdlog::logger l("corvane", sink);
  // Opens the logger fully, so that only the sink's filter can stop the error.
  l.set_level(spdlog::level::trace);
  l.error("nothing");
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace corvane
