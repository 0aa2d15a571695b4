// xclip as the independent clipboard program of a display.
//
//   XclipCopy copy(x.name(), "UTF8_STRING", "hello", dir.path());  // xclip owns CLIPBOARD
//   auto text = xclip_paste(x.name(), "UTF8_STRING");               // what the owner gives
//
// xclip lists one target (and TARGETS) and answers every other target with
// the same data; large data goes out through INCR.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

// xclip running in the foreground and owning the CLIPBOARD selection with
// `data` offered as `target`, until destroyed (killed and reaped) or until
// another program takes the selection.
class XclipCopy {
 public:
  // Returns once xclip owns the selection; throws std::runtime_error when it
  // cannot start or does not own it within 10 s. `scratch` holds the data file.
  XclipCopy(const std::string& display, const std::string& target, std::string_view data,
            const std::filesystem::path& scratch);
  ~XclipCopy();
  XclipCopy(const XclipCopy&) = delete;
  XclipCopy& operator=(const XclipCopy&) = delete;

  bool running();

 private:
  pid_t pid_ = -1;
};

// The output of `xclip -selection clipboard -o -t TARGET`; nothing when xclip
// fails (no owner, target refused) or does not end within `timeout` (it is
// killed then). Throws std::runtime_error when xclip cannot be started.
std::optional<std::string> xclip_paste(const std::string& display, const std::string& target,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace corvane::testing
