// The server's view of every machine's screens: the status file screens.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/screens_json.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

// Creates the machine's entry when missing, sets its connected flag and, when a list
// is given, stores it, except that an empty list never replaces a non-empty one.
void set_machine_status(ScreensState& state, const std::string& name, bool connected,
                        std::optional<std::vector<Monitor>> monitors);

// Replaces the whole file at once (a reader sees the old or the new content, never
// a part); a failure is only logged (DEBUG).
void write_status_file(const std::filesystem::path& path, const ScreensState& state);

// The server's status file: written after every change of the state, and only then;
// a content equal to the last one written is not written again.
class StatusFile {
 public:
  StatusFile() = default;
  explicit StatusFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  void write(const ScreensState& state);

 private:
  std::filesystem::path path_;
  std::optional<std::string> written_;  // the content on disk, when this writer wrote it
};

}  // namespace corvane
