// The error value of the program layers: a message with an ordered chain of causes.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::vector<std::string> causes)
      : message_(std::move(message)), causes_(std::move(causes)) {}

  // Wraps this error under a new message: the old message becomes the first cause.
  [[nodiscard]] Error context(std::string message) const& {
    Error e(std::move(message));
    e.causes_.reserve(causes_.size() + 1);
    e.causes_.push_back(message_);
    e.causes_.insert(e.causes_.end(), causes_.begin(), causes_.end());
    return e;
  }

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // The message followed by every cause, each joined by ": " (the "alternate" display).
  std::string chain() const;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace corvane
