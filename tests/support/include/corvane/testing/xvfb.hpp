// A private Xvfb display for one test: Xvfb picks a free display number itself
// (-displayfd), runs with -noreset -nolisten tcp, and is stopped and reaped on
// destruction. It also ends when the thread that started it ends, so a test
// process that dies without unwinding leaves no server behind.
//
//   Xvfb x(7680, 2160);                        // throws std::runtime_error when it cannot start
//   x.name();                                  // ":93"
//   x.run({"xrandr", "--listmonitors"});       // a helper program on this display
//
// Declare it before everything that connects to it, so it is destroyed last.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/testing/process.hpp"

namespace corvane::testing {

class Xvfb {
 public:
  // Starts Xvfb with one screen of width x height x 24 and waits (at most 15 s)
  // until a client can connect. Its output goes to a file in `log_dir`, or is
  // discarded when `log_dir` is empty.
  explicit Xvfb(int width = 1920, int height = 1080, const std::filesystem::path& log_dir = {});
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  int number() const { return number_; }
  const std::string& name() const { return name_; }  // the DISPLAY value, ":N"
  pid_t pid() const { return proc_.pid(); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool running();
  // Ends the server (SIGTERM, SIGKILL after 5 s) and reaps it.
  void stop();

  // Names the first RandR output primary, as a desktop session does (Xvfb
  // names none).
  void make_first_output_primary() const;

  // Runs `argv` (looked up in PATH) with DISPLAY set to this server and its
  // output discarded; its exit code, or -1 when it could not start or did not
  // end within `timeout` (it is killed then).
  int run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  // Starts the server and reads the display it reports into `text`; false when it
  // ended before reporting one.
  bool start(const std::filesystem::path& log_dir, std::string& text);
  std::string log_text() const;

  Process proc_;
  int number_ = -1;
  std::string name_;
  int width_, height_;
  std::filesystem::path log_;
};

}  // namespace corvane::testing
