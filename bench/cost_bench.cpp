// What Corvane costs the computer it runs on, read from /proc:
//   home     the server alone (no client), its pointer moved 2000 times at 1000 Hz
//            with XTest: the server's CPU per move, beside what the X server itself
//            spent per move in the same run;
//   focused  a server and a client, focus on the client, the same moves: the CPU per
//            move of the server and of the client, beside the X server's;
//   idle     a server and a client connected, no input, for --idle-seconds (30): the
//            wake-ups per second of each process and of each of its threads, and the
//            CPU of each, beside the wake-ups that the protocol's own timers make.
// The CPU of a process is the sum of its threads' time on a processor
// (/proc/PID/task/*/schedstat, nanoseconds); a wake-up is a context switch of one of
// its threads (voluntary or not, /proc/PID/task/*/status). Each figure is printed
// beside its goal, met or not. The exit code is 1 only when the bench could not run.
//
// Arguments name the parts (home, focused, idle; all when none); --idle-seconds N.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "guarded_main.hpp"
#include "harness/motion_latency.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kMoves = 2000;
constexpr auto kPeriod = std::chrono::microseconds(1000);

// Goals, microseconds of CPU per move, and the idle figures.
constexpr double kHomeServerUs = 20, kFocusedServerUs = 50, kFocusedClientUs = 30;
constexpr double kIdleExtraWakeups = 3, kIdleCpuPercent = 0.05;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string load_average() {
  std::string text = slurp("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// One thread's counters.
struct ThreadSample {
  std::string name;
  double cpu_ns = 0;
  long long switches = 0;
};

// Every thread of `pid`, by thread id. Threads that ended are not in it.
std::map<int, ThreadSample> sample(pid_t pid) {
  std::map<int, ThreadSample> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ThreadSample s;
    s.name = slurp(e.path() / "comm");
    if (!s.name.empty() && s.name.back() == '\n') s.name.pop_back();
    std::istringstream(slurp(e.path() / "schedstat")) >> s.cpu_ns;
    std::istringstream status(slurp(e.path() / "status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        s.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    out[std::stoi(e.path().filename().string())] = s;
  }
  return out;
}

double cpu_ns(const std::map<int, ThreadSample>& s) {
  double sum = 0;
  for (const auto& [tid, t] : s) sum += t.cpu_ns;
  return sum;
}

// What a process did between two samples, per thread name (threads of one name summed).
struct Usage {
  double cpu_ns = 0;
  long long switches = 0;
  std::map<std::string, long long> switches_by_name;
  std::map<std::string, double> cpu_ns_by_name;
};

Usage between(const std::map<int, ThreadSample>& before, const std::map<int, ThreadSample>& after) {
  Usage u;
  for (const auto& [tid, t] : after) {
    auto it = before.find(tid);
    const double cpu = t.cpu_ns - (it == before.end() ? 0 : it->second.cpu_ns);
    const long long sw = t.switches - (it == before.end() ? 0 : it->second.switches);
    u.cpu_ns += cpu;
    u.switches += sw;
    u.switches_by_name[t.name] += sw;
    u.cpu_ns_by_name[t.name] += cpu;
  }
  return u;
}

// 1000 moves right, then 1000 left, back to the start.
std::vector<Point> moves() {
  std::vector<Point> steps(kMoves / 2, Point{1, 0});
  steps.insert(steps.end(), kMoves / 2, Point{-1, 0});
  return steps;
}

// The moves on A at 1000 Hz, the pointer on A's own screen.
void move_at_home(Rig& rig) {
  auto next = Clock::now();
  for (const Point& step : moves()) {
    next += kPeriod;
    rig.drive_a->move_by(step.x, step.y);
    std::this_thread::sleep_until(next);
  }
  rig.drive_a->sync();
}

// Where a process's CPU per move went, by thread name.
void print_threads(const Usage& u) {
  std::string threads;
  for (const auto& [name, ns] : u.cpu_ns_by_name) {
    if (ns < 1000.0 * kMoves * 0.5) continue;  // under half a microsecond per move
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f", threads.empty() ? "" : ", ", name.c_str(), ns / 1000 / kMoves);
    threads += part;
  }
  std::printf("    per thread name, us per move: %s\n", threads.c_str());
}

void print_per_move(const char* who, double ns, double goal_us) {
  const double us = ns / 1000 / kMoves;
  if (goal_us > 0) {
    std::printf("  %s: %.1f us of CPU per move (%.0f ms in all); goal <= %.0f us: %s\n", who, us, ns / 1e6, goal_us,
                verdict(us <= goal_us));
  } else {
    std::printf("  %s: %.1f us of CPU per move (%.0f ms in all)\n", who, us, ns / 1e6);
  }
}

bool run_home() {
  Rig rig;
  rig.start_server();
  rig.drive_a->move_to(rig.display_a->width() / 2 - kMoves / 4, rig.display_a->height() / 2);
  rig.drive_a->sync();
  // Once the server has seen the start point, its motion has been handled.
  const auto server0 = sample(rig.server.pid());
  const auto x0 = sample(rig.display_a->pid());
  const auto t0 = Clock::now();
  move_at_home(rig);
  const double rate = kMoves / std::chrono::duration<double>(Clock::now() - t0).count();
  // The last motion may still be on its way through the server.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto server1 = sample(rig.server.pid());
  const auto x1 = sample(rig.display_a->pid());
  std::printf("pointer at home, no client (%d moves at %.0f per second), load average %s:\n", kMoves, rate,
              load_average().c_str());
  print_per_move("baseline, the X server (Xvfb)", cpu_ns(x1) - cpu_ns(x0), 0);
  print_per_move("server", cpu_ns(server1) - cpu_ns(server0), kHomeServerUs);
  print_threads(between(server0, server1));
  return true;
}

bool run_focused() {
  Rig rig;
  rig.start_connected();
  const Point entry = rig.cross_to_client(540);
  rig.expect_client_pointer(entry);
  const auto server0 = sample(rig.server.pid());
  const auto client0 = sample(rig.client.pid());
  const auto x0 = sample(rig.display_a->pid());
  const LatencyRun run = measure_latency(rig, entry, moves(), kPeriod);
  const auto server1 = sample(rig.server.pid());
  const auto client1 = sample(rig.client.pid());
  const auto x1 = sample(rig.display_a->pid());
  std::printf("focus on the client (%d moves at 1000 Hz, p50 %.0f us, lost %zu), load average %s:\n", kMoves,
              run.stats.p50_us, run.lost, load_average().c_str());
  print_per_move("baseline, the server's X server (Xvfb)", cpu_ns(x1) - cpu_ns(x0), 0);
  print_per_move("server", cpu_ns(server1) - cpu_ns(server0), kFocusedServerUs);
  print_threads(between(server0, server1));
  print_per_move("client", cpu_ns(client1) - cpu_ns(client0), kFocusedClientUs);
  print_threads(between(client0, client1));
  return true;
}

void print_idle(const char* who, const Usage& u, double seconds, double protocol_per_s) {
  const double per_s = static_cast<double>(u.switches) / seconds;
  const double cpu = 100 * u.cpu_ns / 1e9 / seconds;
  std::printf("  %s: %.1f wake-ups per second, %.3f%% of a core\n", who, per_s, cpu);
  std::string threads;
  for (const auto& [name, n] : u.switches_by_name) {
    if (n == 0) continue;
    char part[96];
    std::snprintf(part, sizeof part, "%s%s %.1f", threads.empty() ? "" : ", ", name.c_str(),
                  static_cast<double>(n) / seconds);
    threads += part;
  }
  std::printf("    per thread name (summed): %s\n", threads.c_str());
  const bool met = per_s <= protocol_per_s + kIdleExtraWakeups && cpu <= kIdleCpuPercent;
  std::printf("    goal <= %.2f wake-ups per second (the protocol's %.2f + %.0f), <= %.2f%% of a core: %s\n",
              protocol_per_s + kIdleExtraWakeups, protocol_per_s, kIdleExtraWakeups, kIdleCpuPercent, verdict(met));
}

bool run_idle(int seconds) {
  Rig rig;
  rig.start_connected();
  // The start's own work (greetings, the first screen lists) left behind.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto s0 = sample(rig.server.pid());
  const auto c0 = sample(rig.client.pid());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto s1 = sample(rig.server.pid());
  const auto c1 = sample(rig.client.pid());
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  // The protocol's own timers in each process: a heartbeat sent every 2 s and one
  // received every 2 s, and this computer's screens listed every 3 s.
  const double protocol = 2.0 / 2.0 + 1.0 / 3.0;
  std::printf("idle, one client connected, no input, %.0f s, load average %s:\n", took, load_average().c_str());
  std::printf("  baseline, the protocol's own timers: %.2f wake-ups per second in each process\n", protocol);
  print_idle("server", between(s0, s1), took, protocol);
  print_idle("client", between(c0, c1), took, protocol);
  return true;
}

int run(const std::vector<std::string>& args) {
  if (auto why = program_missing()) {
    std::fprintf(stderr, "cost_bench: %s\n", why->c_str());
    return 1;
  }
  std::vector<std::string> parts;
  int idle_seconds = 30;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--idle-seconds" && i + 1 < args.size()) {
      idle_seconds = std::max(1, std::atoi(args[++i].c_str()));
    } else if (a == "home" || a == "focused" || a == "idle") {
      parts.push_back(a);
    } else {
      std::fprintf(stderr, "cost_bench: unknown argument '%s' (parts: home focused idle; --idle-seconds N)\n",
                   a.c_str());
      return 2;
    }
  }
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  enter_private_network();
  std::printf("load average before the run (1, 5, 15 min): %s on %u logical processors\n", load_average().c_str(),
              std::thread::hardware_concurrency());
  if (wanted("home") && !run_home()) return 1;
  if (wanted("focused") && !run_focused()) return 1;
  if (wanted("idle") && !run_idle(idle_seconds)) return 1;
  return 0;
}

}  // namespace
}  // namespace corvane::e2e

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::bench::guarded_main("cost_bench", [&] { return corvane::e2e::run(args); });
}
