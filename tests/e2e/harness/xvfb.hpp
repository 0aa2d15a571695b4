// A private Xvfb display for one test: a free display number chosen by Xvfb itself
// (-displayfd), -noreset -nolisten tcp, stopped and reaped on destruction.
#pragma once

#include <filesystem>
#include <string>

#include "harness/process.hpp"

namespace corvane::e2e {

class Xvfb {
 public:
  // Starts Xvfb with one screen of width x height x 24 and waits (at most 15 s) until
  // its socket exists and a client can connect. Throws std::runtime_error on failure.
  Xvfb(int width, int height, const std::filesystem::path& log_dir);
  ~Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  int number() const { return number_; }
  std::string name() const;  // the DISPLAY value, ":N"
  int width() const { return width_; }
  int height() const { return height_; }
  bool running() { return process_.running(); }
  void stop() { process_.kill(); }

 private:
  Process process_;
  int number_ = -1;
  int width_, height_;
};

}  // namespace corvane::e2e
