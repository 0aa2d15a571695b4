/*
 * Collects what a set of named loggers emit, so that a test can search it or block until some text
 * turns up. One shared sink is attached to each logger and hands its messages to add(), which
 * stores them under a mutex and wakes the waiters. The readers take the same mutex, so logging
 * threads and the test can overlap.
 */
#include "corvane/testing/log_capture.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>

#include "corvane/core/log.hpp"

namespace corvane::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit Sink(LogCapture* owner) : owner_(owner) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Stored as level, space, message, without spdlog's own pattern: "info ready". count()
    // compares whole lines, so its argument needs the level too.
    owner_->add(fmt::format("{} {}", spdlog::level::to_string_view(msg.level),
                            std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}

 private:
  LogCapture* owner_;
};

LogCapture::LogCapture(std::vector<std::string> targets) : sink_(std::make_shared<Sink>(this)) {
  for (const auto& t : targets) {
    auto logger = logger_for(t);
    logger->sinks().push_back(sink_);
    logger->set_level(spdlog::level::trace);
    loggers_.push_back(std::move(logger));
  }
}

LogCapture::~LogCapture() {
  // The sink keeps a raw pointer to this object, so it has to leave the loggers before the object
  // goes.
  for (auto& l : loggers_) std::erase(l->sinks(), std::static_pointer_cast<spdlog::sinks::sink>(sink_));
}

void LogCapture::add(std::string line) {
  std::lock_guard lk(mu_);
  lines_.push_back(std::move(line));
  cv_.notify_all();
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lk(mu_);
  return lines_;
}

std::size_t LogCapture::count(const std::string& line) const {
  std::lock_guard lk(mu_);
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

bool LogCapture::wait_for(const std::string& needle, std::chrono::milliseconds limit) const {
  std::unique_lock lk(mu_);
  // The condition is tested before the first sleep as well, so a line captured earlier matches at
  // once.
  return cv_.wait_for(lk, limit, [&] {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const auto& l) { return l.find(needle) != std::string::npos; });
  });
}

std::string LogCapture::dump() const {
  std::string out;
  for (const auto& l : lines()) out += l + "\n";
  return out;
}

}  // namespace corvane::testing
