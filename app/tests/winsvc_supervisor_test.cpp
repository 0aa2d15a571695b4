// The worker supervision in scripted time: starts, exits and back-off, configuration
// and session changes, and stopping. Every wait of the loop advances the clock.
#include "winsvc/supervisor.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "corvane/testing/log_capture.hpp"

namespace corvane::winsvc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Seconds since the start of the run (milliseconds kept).
double seconds_since(Clock::time_point start, Clock::time_point t) {
  return std::chrono::duration<double>(t - start).count();
}

// Declared ahead because the worker keeps a reference to its host, while the host creates workers.
// The worker's methods that use the host are defined after both classes.
class ScriptedHost;

// No process stands behind this worker. Whether it has exited is worked out from the host's clock
// at each question, so the host must outlive it.
class ScriptedWorker final : public Worker {
 public:
  ScriptedWorker(ScriptedHost& host, std::uint32_t session, std::optional<Clock::duration> runs_for, std::uint32_t code)
      : host_(host), session_(session), runs_for_(runs_for), code_(code) {}
  std::optional<std::uint32_t> exit_code() override;
  std::optional<std::uint32_t> end() override;
  std::uint32_t session() const override { return session_; }

 private:
  ScriptedHost& host_;
  std::uint32_t session_;
  std::optional<Clock::duration> runs_for_;  // nullopt: runs until terminated
  // Reported only when the worker reaches the end of its own run; a terminated one answers with
  // other codes.
  std::uint32_t code_;
  // Set by the host's launch after construction. Left unset it would lie an hour before the
  // scripted start, and a worker with a time limit would seem to have run that long already.
  Clock::time_point started_;
  bool terminated_ = false;
  friend class ScriptedHost;
};

// The machine as the supervision sees it, each part a function of the scripted time.
class ScriptedHost final : public SupervisorHost {
 public:
  // The console session at a time (nullopt: none). Default: always session 1.
  std::function<std::optional<std::uint32_t>(double)> console = [](double) { return 1u; };
  // The configuration's last-write time at a time (nullopt: missing). Default: never changes.
  std::function<ConfigStamp(double)> config = [](double) { return ConfigStamp(1000); };
  // How long the n-th launched worker (from 0) runs (nullopt: until terminated), or
  // the failure text of the n-th launch.
  std::function<std::expected<std::optional<Clock::duration>, std::string>(int)> worker = [](int) {
    // A successful result that holds an empty duration: the launch works and the worker runs until
    // terminated. A failed launch is the unexpected value instead.
    return std::optional<Clock::duration>();
  };
  std::uint32_t exit_code = 1;
  double stop_at = 1e9;  // when the stop notice arrives

  std::vector<std::string> events;  // "t=2 launch in 1", "t=5 end", ...
  std::vector<double> launches;     // times of successful launches

  double t() const { return seconds_since(start_, now_); }
  // The g format drops trailing zeros and rounds to six significant digits, so events read "t=0"
  // or "t=3.2" even if turning seconds into clock ticks loses a tiny fraction.
  void note(const std::string& what) { events.push_back(fmt::format("t={:g} {}", t(), what)); }

  std::optional<std::uint32_t> console_session() override { return console(t()); }
  ConfigStamp config_stamp() override { return config(t()); }
  std::expected<std::unique_ptr<Worker>, std::string> launch(std::uint32_t session) override {
    // The count is shared with wait_for_stop, so a loop that launches or waits without end fails
    // the test with an exception instead of hanging it.
    if (++calls_ > 10000) throw std::runtime_error("the supervision loops without waiting");
    // Counts attempts, failed ones included: after a failure at index 0, the next attempt asks for
    // index 1. The launches list holds successes only.
    auto how = worker(launch_count_++);
    if (!how) {
      note("launch failed");
      return std::unexpected(how.error());
    }
    note(fmt::format("launch in {}", session));
    launches.push_back(t());
    auto w = std::make_unique<ScriptedWorker>(*this, session, *how, exit_code);
    w->started_ = now_;
    return w;
  }
  bool wait_for_stop(std::chrono::milliseconds limit) override {
    if (++calls_ > 10000) throw std::runtime_error("the supervision loops without stopping");
    const double until = t() + std::chrono::duration<double>(limit).count();
    // A stop that falls exactly on the end of the wait still belongs to this wait, so the caller
    // hears of it before it can do another round.
    if (stop_at <= until) {
      // Time moves to the stop itself and not to the end of the wait: a stop at 40 during a wait
      // from 30 to 60 is noted at 40. The maximum keeps the clock from running backwards when the
      // stop time has already passed.
      now_ =
          start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(stop_at, t())));
      note("stop");
      return true;
    }
    // Launching and ending take no scripted time, which lets the tests compare exact times.
    now_ += limit;
    return false;
  }
  Clock::time_point now() override { return now_; }

 private:
  Clock::time_point start_ = Clock::time_point{} + 1h;
  // Initialised from start_, so it must stay declared after it.
  Clock::time_point now_ = start_;
  int launch_count_ = 0;
  int calls_ = 0;
  friend class ScriptedWorker;
};

std::optional<std::uint32_t> ScriptedWorker::exit_code() {
  // Termination takes precedence over the scripted run and its code.
  if (terminated_) return 1;
  // A run of 0 s is over at the very moment of the launch, so the first question already gets the
  // code.
  if (runs_for_ && host_.now() - started_ >= *runs_for_) return code_;
  return std::nullopt;
}

std::optional<std::uint32_t> ScriptedWorker::end() {
  terminated_ = true;
  // Only a worker that the supervision ends leaves this event; one that exits by itself leaves
  // none.
  host_.note("end");
  return 0;
}

const std::string CONFIG = "C:\\ProgramData\\Corvane\\corvane.toml";

struct Supervision {
  ScriptedHost host;
  testing::LogCapture logs{{"corvane::winsvc"}};
  void go() { supervise(host, CONFIG); }
};

TEST(Supervisor, AWorkerThatExitsAtOnceIsStartedAgainAfterAGrowingBackoff) {
  Supervision run;
  run.host.worker = [](int) { return std::optional<Clock::duration>(0s); };
  run.host.stop_at = 100;
  run.go();
  // Every exit is immediate, so the gaps are the back-offs 2, 4, 8, 16, 30 and 30. The next start
  // would be at 120, after the stop at 100.
  EXPECT_EQ(run.host.launches, (std::vector<double>{0, 2, 6, 14, 30, 60, 90}));
  EXPECT_TRUE(run.logs.has("info started Corvane in session 1")) << run.logs.dump();
  EXPECT_TRUE(run.logs.has("warning Corvane exited with code 1; see corvane.log")) << run.logs.dump();
}

TEST(Supervisor, ARunLongerThanAMinuteResetsTheBackoff) {
  Supervision run;
  run.host.worker = [](int n) { return std::optional<Clock::duration>(n == 0 ? 61s : 0s); };
  run.host.stop_at = 70;
  run.go();
  // The first run ends at 61, over a minute, so the wait is 2 s and the second start comes at 63.
  // That worker exits at once and the wait doubles to 4 s, giving 67.
  EXPECT_EQ(run.host.launches, (std::vector<double>{0, 63, 67}));
}

TEST(Supervisor, AFailedLaunchBacksOffAndDoesNotResetIt) {
  Supervision run;
  run.host.worker = [](int n) -> std::expected<std::optional<Clock::duration>, std::string> {
    if (n == 0) return std::unexpected("CreateProcessAsUserW failed: 5");
    return std::optional<Clock::duration>(0s);
  };
  run.host.stop_at = 7;
  run.go();
  // The attempt at 0 fails and uses up the 2 s wait. The worker started at 2 exits at once and
  // waits 4 s, not 2 s again, so the next start is at 6.
  EXPECT_EQ(run.host.launches, (std::vector<double>{2, 6}));
  EXPECT_TRUE(run.logs.has("error launch failed: CreateProcessAsUserW failed: 5")) << run.logs.dump();
}

TEST(Supervisor, TheExitCodeIsShownUnsigned) {
  Supervision run;
  run.host.worker = [](int) { return std::optional<Clock::duration>(3s); };
  // The same bits read as a signed number would be shown as -1073741819.
  run.host.exit_code = 0xC0000005;
  run.host.stop_at = 4;
  run.go();
  EXPECT_TRUE(run.logs.has("warning Corvane exited with code 3221225477; see corvane.log")) << run.logs.dump();
}

TEST(Supervisor, ATouchedConfigRestartsTheWorkerWithinASecond) {
  Supervision run;
  run.host.config = [](double t) { return ConfigStamp(t < 10.5 ? 1000 : 2000); };
  run.host.stop_at = 20;
  run.go();
  // The change at 10.5 is seen at 11. The old worker ends before the new one starts, and both
  // happen at 11, so this restart has no back-off.
  EXPECT_EQ(run.host.events,
            (std::vector<std::string>{"t=0 launch in 1", "t=11 end", "t=11 launch in 1", "t=20 stop", "t=20 end"}));
  EXPECT_TRUE(run.logs.has("info config changed; restarting Corvane")) << run.logs.dump();
}

TEST(Supervisor, ADeletedConfigRestartsOnceThenWaitsForItEveryFiveSeconds) {
  Supervision run;
  // Deleted at 3.5 s, written again at 18.5 s.
  run.host.config = [](double t) { return t < 3.5 || t >= 18.5 ? ConfigStamp(1000) : std::nullopt; };
  run.host.stop_at = 30;
  run.go();
  // The loss is noticed at 4, and checks every 5 s from there find the file at 19. The worker
  // starts although the stamp equals the one from before the deletion.
  EXPECT_EQ(run.host.launches, (std::vector<double>{0, 19}));
  const std::string waiting = "warning waiting for config at " + CONFIG;
  EXPECT_EQ(run.logs.count(waiting), 3u) << run.logs.dump();  // at 4, 9 and 14 s
  EXPECT_EQ(run.logs.count("info config changed; restarting Corvane"), 1u) << run.logs.dump();
}

TEST(Supervisor, AMissingConfigAtStartStartsNothingUntilItExists) {
  Supervision run;
  run.host.config = [](double t) { return t >= 7 ? ConfigStamp(5) : std::nullopt; };
  run.host.stop_at = 12;
  run.go();
  // Written at 7, the file is found at 10, the third check after those at 0 and 5.
  EXPECT_EQ(run.host.launches, (std::vector<double>{10}));
}

TEST(Supervisor, ANewConsoleSessionRestartsTheWorkerThere) {
  Supervision run;
  run.host.console = [](double t) -> std::optional<std::uint32_t> {
    if (t < 5.5) return 1u;
    if (t < 8.5) return std::nullopt;  // the login screen is on its way
    return 2u;
  };
  run.host.stop_at = 12;
  run.go();
  // No launch happens between 6 and 9, while there is no session to start in. The log therefore
  // names a change from 1 to none, not from 1 to 2.
  EXPECT_EQ(run.host.events,
            (std::vector<std::string>{"t=0 launch in 1", "t=6 end", "t=9 launch in 2", "t=12 stop", "t=12 end"}));
  EXPECT_TRUE(
      run.logs.has("info console session changed from 1 to none (someone signed in, switched user, or "
                   "connected with Remote Desktop); restarting Corvane"))
      << run.logs.dump();
  EXPECT_TRUE(run.logs.has("debug no console session yet; waiting")) << run.logs.dump();
}

TEST(Supervisor, AStopDuringTheLongestBackoffEndsAtOnce) {
  Supervision run;
  run.host.worker = [](int) { return std::optional<Clock::duration>(0s); };
  run.host.stop_at = 40;  // launched at 0, 2, 6, 14, 30; waiting 30 s from 30
  run.go();
  // The wait would have lasted until 60. No end event follows the stop, because the worker had
  // already exited by itself.
  EXPECT_EQ(run.host.events.back(), "t=40 stop");
}

TEST(Supervisor, AStopWhileTheWorkerRunsEndsItAndSaysHowItEnded) {
  Supervision run;
  run.host.stop_at = 3.2;
  run.go();
  EXPECT_EQ(run.host.events, (std::vector<std::string>{"t=0 launch in 1", "t=3.2 stop", "t=3.2 end"}));
  // The 0 is what the worker's end() returns, not the code 1 that exit_code() gives after
  // termination.
  EXPECT_TRUE(run.logs.has("info Corvane stopped with code 0")) << run.logs.dump();
}

}  // namespace
}  // namespace corvane::winsvc
