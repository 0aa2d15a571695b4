// Helpers for the role tests: captured log lines, a threaded runtime that may be
// left running, identities and a free port on 127.0.0.1.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "corvane/core/log.hpp"
#include "corvane/net/identity.hpp"

namespace corvane::test {

// Collects "LEVEL message" lines of the loggers it is attached to.
class LogCapture {
 public:
  explicit LogCapture(std::vector<std::string> targets = {"corvane::server", "corvane::client"})
      : sink_(std::make_shared<Sink>(this)) {
    for (const auto& t : targets) {
      auto logger = logger_for(t);
      logger->sinks().push_back(sink_);
      logger->set_level(spdlog::level::trace);
      loggers_.push_back(std::move(logger));
    }
  }
  ~LogCapture() {
    for (auto& l : loggers_) {
      auto& sinks = l->sinks();
      std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(sink_));
    }
  }

  std::vector<std::string> lines() const {
    std::lock_guard lk(mu_);
    return lines_;
  }
  std::size_t count(const std::string& line) const {
    std::lock_guard lk(mu_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  bool has(const std::string& line) const { return count(line) > 0; }
  // Waits until a line contains `needle`.
  bool wait_for(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] {
      for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
      return false;
    });
  }
  std::string dump() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    explicit Sink(LogCapture* owner) : owner_(owner) {}

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::string line = fmt::format("{} {}", spdlog::level::to_string_view(msg.level),
                                     std::string_view(msg.payload.data(), msg.payload.size()));
      std::lock_guard lk(owner_->mu_);
      owner_->lines_.push_back(std::move(line));
      owner_->cv_.notify_all();
    }
    void flush_() override {}

   private:
    LogCapture* owner_;
  };

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::shared_ptr<Sink> sink_;
  std::vector<std::shared_ptr<spdlog::logger>> loggers_;
};

// An io_context run by several threads. The roles never end by themselves, so a
// test stops the threads with halt() and leaves the context (and whatever the
// roles hold) to the end of the process.
class RoleRuntime {
 public:
  static RoleRuntime& make(int threads = 4) {
    auto* rt = new RoleRuntime(threads);
    keep().push_back(rt);
    return *rt;
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

  template <typename T>
  T run(asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto fut = asio::co_spawn(io_, std::move(task), asio::use_future);
    if (fut.wait_for(limit) != std::future_status::ready) throw std::runtime_error("test task timed out");
    return fut.get();
  }
  template <typename T>
  std::future<T> start(asio::awaitable<T> task) {
    return asio::co_spawn(io_, std::move(task), asio::use_future);
  }
  void halt() {
    io_.stop();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  explicit RoleRuntime(int threads) : work_(asio::make_work_guard(io_)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  static std::vector<RoleRuntime*>& keep() {
    static auto* runtimes = new std::vector<RoleRuntime*>;
    return *runtimes;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

inline const Identity& identity_of(const char* which) {
  static const Identity server = *generate_identity("desk");
  static const Identity client = *generate_identity("laptop");
  static const Identity stranger = *generate_identity("stranger");
  std::string w = which;
  return w == "desk" ? server : w == "laptop" ? client : stranger;
}

// A port on 127.0.0.1 that was free a moment ago.
inline int free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

}  // namespace corvane::test
