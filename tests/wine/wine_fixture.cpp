/*
 * Turns each request to run a Windows program into a `wine program args...` command whose
 * environment is built in one place, options(), which both run() and start() go through. The
 * constructor checks its inputs and opens the display first, because restart() starts the keeper
 * through options(), which reads both the prefix and the display. kill_all() goes to the prefix's
 * wineserver instead, and restart() and the destructor use it to clear the prefix.
 */
#include "wine_fixture.hpp"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace corvane::wine {
namespace fs = std::filesystem;

namespace {

// An empty value counts as not set. A folder passes the check as well as a file, which WINEPREFIX
// needs.
fs::path required_file(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(variable) + " is not set");
  fs::path path(value);
  if (!fs::exists(path)) throw std::runtime_error(std::string(variable) + " names a missing file: " + path.string());
  return path;
}

}  // namespace

Wine::Wine(const fs::path& scratch) : scratch_(scratch) {
  prefix_ = required_file("WINEPREFIX");
  // An empty folder gets past required_file(), so the registry file tells whether Wine has set the
  // prefix up.
  if (!fs::exists(prefix_ / "system.reg"))
    throw std::runtime_error("WINEPREFIX is not a created Wine prefix: " + prefix_.string());
  corvane_ = required_file("CORVANE_WIN_EXE");
  probe_ = required_file("CORVANE_WINE_PROBE");
  display_ = std::make_unique<testing::Xvfb>(1920, 1080, scratch_);
  restart();
}

void Wine::restart() {
  kill_all();
  keeper_.kill();
  keeper_ = start(probe_, {"wait", "900"}, scratch_ / "keeper.out", scratch_ / "keeper.err");
}

// The members are still alive while this body runs, so the Wine processes end before their display
// goes.
Wine::~Wine() {
  kill_all();
  keeper_.kill();
}

testing::ProcessOptions Wine::options(const fs::path& program, const std::vector<std::string>& args,
                                      const Launch& launch) const {
  testing::ProcessOptions o;
  o.argv = {"wine", program.string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"WINEPREFIX", prefix_.string()},
           {"WINEARCH", "win64"},
           {"WINEDEBUG", "-all"},
           {"WINEDLLOVERRIDES", "mscoree,mshtml="},
           {"LC_ALL", "C.UTF-8"},
           {"DISPLAY", display_->name()},
           {"NO_COLOR", "1"},
           {"SPDLOG_LEVEL", std::nullopt},
           {"CORVANE_LOG", std::nullopt}};
  for (const auto& [name, value] : launch.env) o.env.emplace_back(name, value);
  o.cwd = launch.cwd;
  return o;
}

RunResult Wine::run(const fs::path& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                    const Launch& launch) const {
  return testing::run_program(options(program, args, launch), timeout, scratch_);
}

Process Wine::start(const fs::path& program, const std::vector<std::string>& args, const fs::path& out,
                    const fs::path& err, const Launch& launch) const {
  auto o = options(program, args, launch);
  o.stdout_path = out;
  o.stderr_path = err;
  return Process::start(o);
}

void Wine::kill_all() const {
  testing::ProcessOptions o;
  o.argv = {"wineserver", "-k"};
  // The prefix selects which wineserver is addressed: Wine programs of other prefixes keep
  // running.
  o.env = {{"WINEPREFIX", prefix_.string()}};
  (void)testing::run_program(o, 30s, scratch_);
  // Waits until the server of the prefix has gone (-w returns at once when none runs).
  o.argv = {"wineserver", "-w"};
  (void)testing::run_program(o, 30s, scratch_);
}

// A relative path is completed with the current folder first, since Z: stands for the root of this
// side's file system.
std::string windows_path(const fs::path& path) {
  std::string out = "Z:";
  for (const char c : fs::absolute(path).string()) out += c == '/' ? '\\' : c;
  return out;
}

double log_time_seconds(const std::string& time) {
  std::tm tm{};
  int micros = 0;
  // The fraction is read as a whole number of microseconds, so it must have six digits: ".481220"
  // gives 481220, added below as 0.48122 s.
  if (std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &micros) != 7)
    throw std::runtime_error("not a log time: " + time);
  // std::tm counts years from 1900 and months from 0, so January 2026 becomes 126 and 0. timegm()
  // then takes the fields as UTC, whatever the local time zone is.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(timegm(&tm)) + micros / 1e6;
}

std::string describe(const RunResult& r) {
  return "exit " + (r.status ? r.status->describe() : std::string("(timed out)")) + "\nstdout:\n" + r.out +
         "\nstderr:\n" + r.err;
}

}  // namespace corvane::wine
