// How many file messages of one connection may be taken off it and not yet handled.
// The connection's reading task takes a credit before it passes a file message on
// and waits while none is left; the credit comes back once the message has been
// written, relayed or dropped. So a slow receiver slows the sender down (its data
// waits in the network) instead of piling up in memory here, and the task that
// routes the messages never has to wait.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"

namespace corvane {

// File messages of one connection in flight at most.
inline constexpr std::size_t FILE_MESSAGES_IN_FLIGHT = 16;

class FileBudget;

// One message's share of its connection's budget, given back when dropped.
class FileCredit {
 public:
  FileCredit() = default;
  FileCredit(FileCredit&& o) noexcept = default;
  FileCredit& operator=(FileCredit&& o) noexcept;
  FileCredit(const FileCredit&) = delete;
  FileCredit& operator=(const FileCredit&) = delete;
  ~FileCredit() { give_back(); }

  void give_back();

 private:
  friend class FileBudget;
  struct State;
  explicit FileCredit(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class FileBudget {
 public:
  FileBudget(asio::any_io_executor ex, std::size_t limit = FILE_MESSAGES_IN_FLIGHT);

  // A credit, waiting while every one is out. One task takes credits.
  asio::awaitable<FileCredit> take();

 private:
  std::shared_ptr<FileCredit::State> state_;
};

struct FileCredit::State {
  explicit State(asio::any_io_executor ex, std::size_t n) : limit(n), waker(std::move(ex)) {}
  std::mutex mu;
  std::size_t limit;
  std::size_t out = 0;
  Waker waker;
};

}  // namespace corvane
