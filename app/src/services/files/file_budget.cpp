/*
 * Counts the credits that are out in a state the budget and its credits share, so a credit can
 * still be given back after its budget is gone.
 */
#include "services/files/file_budget.hpp"

#include <utility>

namespace corvane {

FileCredit& FileCredit::operator=(FileCredit&& o) noexcept {
  if (this != &o) {
    give_back();
    state_ = std::move(o.state_);
  }
  return *this;
}

void FileCredit::give_back() {
  if (!state_) return;
  {
    std::lock_guard lk(state_->mu);
    --state_->out;
  }
  state_->waker.notify();
  state_.reset();
}

FileBudget::FileBudget(asio::any_io_executor ex, std::size_t limit)
    : state_(std::make_shared<FileCredit::State>(std::move(ex), limit)) {}

asio::awaitable<FileCredit> FileBudget::take() {
  // Waking up proves nothing by itself, so the count is checked again under the lock; with limit
  // 16, the 17th call waits until a credit returns.
  for (;;) {
    {
      std::lock_guard lk(state_->mu);
      if (state_->out < state_->limit) {
        ++state_->out;
        co_return FileCredit(state_);
      }
    }
    co_await state_->waker.wait();
  }
}

}  // namespace corvane
