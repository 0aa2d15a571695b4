// Collects the lines of named log targets while alive, as "LEVEL message"
// (e.g. "warning input queue full or closed; dropping event").
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>

namespace corvane::testing {

class LogCapture {
 public:
  // Attaches to the loggers of `targets` (creating them when needed) and lets
  // every level through.
  explicit LogCapture(std::vector<std::string> targets = {"corvane::server", "corvane::client"});
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  std::size_t count(const std::string& line) const;
  bool has(const std::string& line) const { return count(line) > 0; }
  // Waits until a line contains `needle`.
  bool wait_for(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Every line, one a line, for failure messages.
  std::string dump() const;

 private:
  class Sink;
  void add(std::string line);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::shared_ptr<Sink> sink_;
  std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

}  // namespace corvane::testing
