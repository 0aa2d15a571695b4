// The one error type of every platform operation.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace corvane {

struct PlatformError {
  enum class Kind { Unsupported = 0, Failed = 1 };
  Kind kind = Kind::Failed;
  std::string text;

  static PlatformError unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
  static PlatformError failed(std::string t) { return {Kind::Failed, std::move(t)}; }

  // "not supported on this session: {}" for Unsupported, the text alone for Failed.
  std::string display() const { return kind == Kind::Unsupported ? "not supported on this session: " + text : text; }
  bool operator==(const PlatformError&) const = default;
};

template <typename T>
using PlatformResult = std::expected<T, PlatformError>;

}  // namespace corvane
