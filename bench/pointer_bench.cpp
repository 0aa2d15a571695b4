// The pointer beside a transfer. A server ("desk") and a client ("laptop") on two
// private Xvfb displays; after focus has crossed to the client, 2000 relative XTest
// moves at 1000 Hz on the server's display, each timed until the client's display
// reports the pointer there:
//   1. idle, beside the XTest -> XInput2 baseline of one display;
//   2. with two cores kept busy by this program, beside the same baseline under the
//      same load;
//   3. while `corvane send` streams files from the server to the client, the client
//      reaching the server directly on 127.0.0.1, beside idle; the files' rate beside
//      `openssl speed -evp sha256` on 256 KiB blocks;
//   4. the same through a relay paced like one network link (1 Gbit/s, then
//      100 Mbit/s, each with a small queue), beside idle through that link; the
//      files' rate beside the link's, and beside plain TCP streamed through such a
//      link at that moment (on a loaded machine the relay itself falls short);
//   5. the same with the link's queue holding --queue-ms (20) of the link's time,
//      as Wi-Fi and home routers do (parts 1g-deep, 100m-deep);
//   6. a send over loopback with the server, the client and the sending command
//      restricted to two processors (taskset), beside idle so restricted;
//   7. a parallel build of this project (its compilers) on two processors other
//      than the first two, beside the XTest baseline under the same load.
// Each figure is printed beside its goal, met or not. The exit code is 1 only when
// the bench itself could not run (a transfer failed, a rig did not come up).
//
// Arguments name the parts to run (idle, busy, loopback, 1g, 100m, 1g-deep,
// 100m-deep, two-cores, build; all when none), --queue-ms N sets the deep links'
// queue, and --keep keeps every rig's folder (logs, configurations) and prints where.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "corvane/testing/eventually.hpp"
#include "cpu_burner.hpp"
#include "guarded_main.hpp"
#include "harness/motion_latency.hpp"
#include "harness/net.hpp"
#include "harness/rig.hpp"
#include "paced_link.hpp"
#include "xtest_baseline.hpp"

namespace corvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using bench::CpuBurner;
using bench::PacedLink;

constexpr int kMoves = 2000;
constexpr auto kPeriod = std::chrono::microseconds(1000);
// A link's queue, small as a LAN switch's: a quarter of a millisecond of its time
// (rounded up to 4 KiB), at least 16 KiB.
std::size_t link_queue(double bits_per_second) {
  const auto quarter_ms = static_cast<std::size_t>(bits_per_second / 8 / 4000);
  return std::max<std::size_t>(16 * 1024, (quarter_ms + 4095) / 4096 * 4096);
}

// A deep link's queue: `ms` milliseconds of its time.
std::size_t deep_queue(double bits_per_second, double ms) {
  return static_cast<std::size_t>(bits_per_second / 8 * ms / 1000 + 4095) / 4096 * 4096;
}

// The processors that the two-core part restricts corvane to, and the two that the
// build part's compilers run on.
constexpr const char* kCorvaneCores = "0,1";

std::string last_two_cores() {
  const unsigned n = std::max(4u, std::thread::hardware_concurrency());
  return std::to_string(n - 2) + "," + std::to_string(n - 1);
}

// Every thread of `pid`, and those it starts later, kept to `cores`.
void restrict_to(pid_t pid, const char* cores, const fs::path& scratch) {
  ProcessOptions o;
  o.argv = {"taskset", "-a", "-cp", cores, std::to_string(pid)};
  auto r = run_program(o, std::chrono::seconds(10), scratch);
  if (!r.status || !r.status->exited || r.status->code != 0)
    throw std::runtime_error("taskset failed for process " + std::to_string(pid) + ": " + r.err);
}

// Goals.
constexpr double kIdleP50 = 300, kIdleP99 = 1500;  // microseconds
constexpr double kFastLinkExtraP99 = 2000, kSlowLinkExtraP99 = 5000;
constexpr double kLinkShare = 0.85, kOpensslShare = 0.5;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string load_average() {
  std::string text = read_file("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// `size` bytes of a repeated random MiB.
void write_big_file(const fs::path& path, std::uint64_t size) {
  std::string block(1 << 20, '\0');
  std::minstd_rand rng(7);
  for (auto& c : block) c = static_cast<char>(rng());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  for (std::uint64_t done = 0; done < size; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

// `openssl speed -evp sha256` on 256 KiB blocks, in MB/s; 0 when it cannot be read.
double openssl_sha256_mbps(const fs::path& scratch) {
  ProcessOptions o;
  o.argv = {"openssl", "speed", "-evp", "sha256", "-seconds", "2", "-bytes", "262144", "-mr"};
  auto r = run_program(o, std::chrono::seconds(60), scratch);
  const auto at = r.out.find("+F:");
  if (at == std::string::npos) return 0;
  const auto colon = r.out.rfind(':', r.out.find('\n', at));
  return std::strtod(r.out.c_str() + colon + 1, nullptr) / 1e6;
}

// 1000 moves right, then 1000 left, back to the start.
std::vector<Point> moves() {
  std::vector<Point> steps(kMoves / 2, Point{1, 0});
  steps.insert(steps.end(), kMoves / 2, Point{-1, 0});
  return steps;
}

LatencyRun pointer_run(Rig& rig, Point entry) {
  rig.expect_client_pointer(entry);
  return measure_latency(rig, entry, moves(), kPeriod);
}

void print_latency(const char* what, const LatencyRun& run) {
  std::printf("  pointer %s (%zu moves at 1000 Hz): p50 %.0f us, p99 %.0f us, max %.0f us, lost %zu\n", what, run.moves,
              run.stats.p50_us, run.stats.p99_us, run.stats.max_us, run.lost);
}

void print_baseline(const Percentiles& p, const std::string& error) {
  if (error.empty()) {
    std::printf(
        "  baseline, XTest move -> XInput2 raw motion on one display (%d moves at 1000 Hz): p50 %.0f us, "
        "p99 %.0f us, max %.0f us\n",
        kMoves, p.p50_us, p.p99_us, p.max_us);
  } else {
    std::printf("  baseline, XTest move -> XInput2 raw motion: %s\n", error.c_str());
  }
}

bool idle_goal(const LatencyRun& run) {
  const bool met = run.stats.p50_us < kIdleP50 && run.stats.p99_us < kIdleP99 && run.lost == 0;
  std::printf("  goal p50 < %.0f us, p99 < %.0f us, nothing lost: %s\n", kIdleP50, kIdleP99, verdict(met));
  return met;
}

// Files sent one after another with `corvane send` from the server to the focused
// client, each as soon as the one before has arrived, until stopped. Each is timed
// from the command's start until the file lies under its own name in the client's
// download folder (it is then removed, so that the next arrives under the same name).
class Streaming {
 public:
  Streaming(Rig& rig, fs::path file, std::vector<std::string> launcher = {})
      : rig_(rig), file_(std::move(file)), in_(rig.downloads(rig.client_dir)), launcher_(std::move(launcher)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Streaming() { stop(); }

  // Waits until file bytes are arriving: a partial file of at least 1 MiB.
  bool wait_flowing(std::chrono::seconds limit) {
    return testing::eventually(
        [&] {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(in_, ec)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".") && name.ends_with(".part") && e.file_size(ec) >= (1u << 20)) return true;
          }
          return false;
        },
        limit);
  }

  // Lets the file in flight arrive, then waits for every command's end.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }

  std::size_t sent() const { return seconds_.size(); }
  double mbps() const {
    double s = 0;
    for (double x : seconds_) s += x;
    return s > 0 ? static_cast<double>(fs::file_size(file_)) * static_cast<double>(seconds_.size()) / 1e6 / s : 0;
  }
  const std::string& failure() const { return failure_; }

 private:
  void run() {
    const fs::path arrived = in_ / file_.filename();
    std::vector<Process> commands;
    while (!stop_ && failure_.empty()) {
      ProcessOptions o;
      o.argv = launcher_;
      for (std::string a : {corvane_program(), std::string("send"), file_.string()}) o.argv.push_back(a);
      o.stdout_path = rig_.root.path() / ("send" + std::to_string(commands.size()) + ".out");
      o.stderr_path = rig_.root.path() / ("send" + std::to_string(commands.size()) + ".err");
      const auto t0 = Clock::now();
      commands.push_back(Process::start(o));
      if (!testing::eventually([&] { return fs::exists(arrived); }, std::chrono::minutes(5))) {
        failure_ = "a file did not arrive within 5 minutes";
        break;
      }
      seconds_.push_back(seconds_since(t0));
      std::error_code ec;
      fs::remove(arrived, ec);
    }
    // The commands end once the receiver has confirmed (after a quiet while).
    for (auto& c : commands) {
      auto status = c.wait(std::chrono::seconds(60));
      if (failure_.empty() && (!status || !status->exited || status->code != 0))
        failure_ = "`corvane send` did not report success (" +
                   (status ? status->describe() : std::string("still running")) + ")";
    }
  }

  Rig& rig_;
  fs::path file_, in_;
  std::vector<std::string> launcher_;
  std::atomic<bool> stop_{false};
  std::vector<double> seconds_;
  std::string failure_;
  std::thread thread_;
};

struct SendFigures {
  LatencyRun pointer;
  double mbps = 0;
  std::size_t files = 0;
  std::string failure;
};

// The pointer while files stream to the client.
SendFigures pointer_during_send(Rig& rig, Point entry, const fs::path& file,
                                std::vector<std::string> launcher = {}) {
  SendFigures f;
  rig.expect_client_pointer(entry);
  Streaming streaming(rig, file, std::move(launcher));
  if (!streaming.wait_flowing(std::chrono::seconds(60))) {
    streaming.stop();
    f.failure = streaming.failure().empty() ? "no file data arrived within 60 s" : streaming.failure();
    return f;
  }
  f.pointer = measure_latency(rig, entry, moves(), kPeriod);
  streaming.stop();
  f.mbps = streaming.mbps();
  f.files = streaming.sent();
  f.failure = streaming.failure();
  return f;
}

// The rig's two machines connected and focus on the client; the client reaches the
// server through `link` when given.
struct Machines {
  std::unique_ptr<Rig> rig;
  Point entry;
};

bool keep_rigs = false;

Machines connect(PacedLink* link) {
  RigOptions options;
  if (link) options.client_port = link->port();
  Machines m{std::make_unique<Rig>(options), {}};
  if (keep_rigs) {
    m.rig->keep_files();
    std::printf("(the rig's folder: %s)\n", m.rig->root.path().c_str());
  }
  if (link) link->forward_to(m.rig->port);
  m.rig->start_connected();
  m.entry = m.rig->cross_to_client(540);
  return m;
}

bool send_latency_goal(const SendFigures& during, const LatencyRun& idle, double extra_us) {
  const bool met = during.pointer.lost == 0 && during.pointer.stats.p99_us <= idle.stats.p99_us + extra_us;
  std::printf("  goal p99 during the send <= idle p99 + %.0f ms (%.0f us), nothing lost: %s\n", extra_us / 1000,
              idle.stats.p99_us + extra_us, verdict(met));
  return met;
}

// One paced link: idle through it, then during a send.
bool measure_link(double bits_per_second, const char* label, std::uint64_t file_size, double extra_us,
                  std::size_t queue) {
  PacedLink link(bits_per_second, queue);
  auto m = connect(&link);
  const fs::path file = m.rig->root.path() / "stream.bin";
  write_big_file(file, file_size);
  std::printf("%s link (queue %zu KiB, %.1f ms of the link), load average %s:\n", label, link.queue_bytes() / 1024,
              static_cast<double>(link.queue_bytes()) * 8 / bits_per_second * 1000, load_average().c_str());
  const LatencyRun idle = pointer_run(*m.rig, m.entry);
  print_latency("idle through the link", idle);
  const SendFigures during = pointer_during_send(*m.rig, m.entry, file);
  if (!during.failure.empty()) {
    std::fprintf(stderr, "the send over the %s link failed: %s\n%s", label, during.failure.c_str(),
                 m.rig->report().c_str());
    return false;
  }
  print_latency("during the send", during.pointer);
  send_latency_goal(during, idle, extra_us);
  const double link_mbps = bits_per_second / 8e6;
  // What the relay carries on this machine now: on a loaded one it falls short of the link.
  const double raw = bench::raw_link_mbps(bits_per_second, link.queue_bytes(), std::chrono::seconds(2));
  std::printf("  baseline, plain TCP through such a link for 2 s: %.1f MB/s, %.2f of the link's rate\n", raw,
              raw / link_mbps);
  std::printf("  files: %zu of %.0f MiB at %.1f MB/s, %.2f of the link's %.1f MB/s, %.2f of the baseline\n",
              during.files, static_cast<double>(file_size) / (1 << 20), during.mbps, during.mbps / link_mbps, link_mbps,
              raw > 0 ? during.mbps / raw : 0.0);
  std::printf("  goal >= %.0f%% of the link's rate: %s\n", kLinkShare * 100,
              verdict(during.mbps >= kLinkShare * link_mbps));
  return true;
}

// A parallel build of this project's sources in a folder of its own, its compilers
// kept to two processors, over and over until the object goes away.
class ProjectBuild {
 public:
  explicit ProjectBuild(const fs::path& scratch) : dir_(scratch / "build-load") {
    ProcessOptions o;
    o.argv = {"cmake", "-S", CORVANE_SOURCE_DIR, "-B", dir_.string(), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
              "-DBUILD_TESTING=OFF"};
    o.env = {{"CMAKE_C_COMPILER_LAUNCHER", std::nullopt}, {"CMAKE_CXX_COMPILER_LAUNCHER", std::nullopt}};
    auto r = run_program(o, std::chrono::minutes(5), scratch);
    if (!r.status || !r.status->exited || r.status->code != 0)
      throw std::runtime_error("configuring the build load failed: " + r.err);
    thread_ = std::thread([this] {
      while (!stop_) {
        ProcessOptions b;
        b.argv = {"taskset", "-c", last_two_cores(), "cmake", "--build", dir_.string(), "-j", "2", "--clean-first"};
        Process p = Process::start(b);
        while (!stop_ && !p.wait(std::chrono::milliseconds(200))) {
        }
        if (stop_) p.kill();
      }
    });
  }
  ~ProjectBuild() {
    stop_ = true;
    thread_.join();
  }
  // Waits until compilers run: the build has written an object file.
  bool wait_compiling(std::chrono::seconds limit) {
    return testing::eventually(
        [&] {
          std::error_code ec;
          for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
               it.increment(ec)) {
            if (it->path().extension() == ".o") return true;
          }
          return false;
        },
        limit);
  }

 private:
  fs::path dir_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int run(const std::vector<std::string>& args) {
  if (auto why = program_missing()) {
    std::fprintf(stderr, "pointer_bench: %s\n", why->c_str());
    return 1;
  }
  std::vector<std::string> parts;
  double queue_ms = 20;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--keep") {
      keep_rigs = true;
    } else if (a == "--queue-ms" && i + 1 < args.size()) {
      queue_ms = std::max(0.1, std::atof(args[++i].c_str()));
    } else if (a == "idle" || a == "busy" || a == "loopback" || a == "1g" || a == "100m" || a == "1g-deep" ||
               a == "100m-deep" || a == "two-cores" || a == "build") {
      parts.push_back(a);
    } else {
      std::fprintf(stderr,
                   "pointer_bench: unknown argument '%s' (parts: idle busy loopback 1g 100m 1g-deep 100m-deep "
                   "two-cores build; --queue-ms N; --keep)\n",
                   a.c_str());
      return 2;
    }
  }
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };

  // Every connection of the bench, the relays' included, in a network of its own.
  enter_private_network();
  std::printf("load average before the run (1, 5, 15 min): %s on %u logical processors\n", load_average().c_str(),
              std::thread::hardware_concurrency());

  if (wanted("idle") || wanted("busy") || wanted("loopback")) {
    auto direct = connect(nullptr);
    Rig& rig = *direct.rig;
    std::printf("focus crossed to the client at %s\n", to_string(direct.entry).c_str());

    // 1. Idle (the reference of the loopback send as well).
    std::string error;
    Percentiles base = bench::xtest_baseline(kMoves, kPeriod, error);
    const LatencyRun idle = pointer_run(rig, direct.entry);
    if (wanted("idle")) {
      std::printf("idle (nothing of the bench's own running), load average %s:\n", load_average().c_str());
      print_baseline(base, error);
      print_latency("server XTest move -> client MotionNotify", idle);
      idle_goal(idle);
    }

    // 2. Two cores busy.
    if (wanted("busy")) {
      CpuBurner burner(2, std::chrono::seconds(120));
      error.clear();
      base = bench::xtest_baseline(kMoves, kPeriod, error);
      const LatencyRun busy = pointer_run(rig, direct.entry);
      std::printf("two cores kept busy by the bench, load average %s:\n", load_average().c_str());
      print_baseline(base, error);
      print_latency("server XTest move -> client MotionNotify", busy);
      idle_goal(busy);
    }

    // 3. A send over loopback.
    if (wanted("loopback")) {
      const fs::path file = rig.root.path() / "stream.bin";
      write_big_file(file, 1ull << 30);
      const double sha = openssl_sha256_mbps(rig.root.path());
      const SendFigures during = pointer_during_send(rig, direct.entry, file);
      std::printf("files of 1 GiB sent server -> client on 127.0.0.1, load average %s:\n", load_average().c_str());
      if (!during.failure.empty()) {
        std::fprintf(stderr, "the send over loopback failed: %s\n%s", during.failure.c_str(), rig.report().c_str());
        return 1;
      }
      print_latency("idle (above)", idle);
      print_latency("during the send", during.pointer);
      send_latency_goal(during, idle, kFastLinkExtraP99);
      std::printf("  baseline, openssl speed -evp sha256 (256 KiB blocks): %.0f MB/s\n", sha);
      std::printf("  files: %zu at %.0f MB/s, %.2f of the baseline\n", during.files, during.mbps,
                  sha > 0 ? during.mbps / sha : 0.0);
      std::printf("  goal >= half the baseline (%.0f MB/s): %s\n", sha * kOpensslShare,
                  verdict(sha > 0 && during.mbps >= sha * kOpensslShare));
    }
  }

  // 4. Paced links.
  if (wanted("1g") && !measure_link(1e9, "1 Gbit/s", 256ull << 20, kFastLinkExtraP99, link_queue(1e9))) return 1;
  if (wanted("100m") && !measure_link(100e6, "100 Mbit/s", 32ull << 20, kSlowLinkExtraP99, link_queue(100e6)))
    return 1;
  // 5. Deep queues.
  if (wanted("1g-deep") &&
      !measure_link(1e9, "1 Gbit/s", 256ull << 20, kSlowLinkExtraP99, deep_queue(1e9, queue_ms)))
    return 1;
  if (wanted("100m-deep") &&
      !measure_link(100e6, "100 Mbit/s", 32ull << 20, kSlowLinkExtraP99, deep_queue(100e6, queue_ms)))
    return 1;

  // 6. Two processors.
  if (wanted("two-cores")) {
    auto m = connect(nullptr);
    Rig& rig = *m.rig;
    const double sha = openssl_sha256_mbps(rig.root.path());
    restrict_to(rig.server.pid(), kCorvaneCores, rig.root.path());
    restrict_to(rig.client.pid(), kCorvaneCores, rig.root.path());
    const fs::path file = rig.root.path() / "stream.bin";
    write_big_file(file, 1ull << 30);
    const LatencyRun idle = pointer_run(rig, m.entry);
    const SendFigures during =
        pointer_during_send(rig, m.entry, file, {"taskset", "-c", kCorvaneCores});
    std::printf("files of 1 GiB sent on 127.0.0.1, server, client and sender on processors %s, load average %s:\n",
                kCorvaneCores, load_average().c_str());
    if (!during.failure.empty()) {
      std::fprintf(stderr, "the send on two processors failed: %s\n%s", during.failure.c_str(), rig.report().c_str());
      return 1;
    }
    print_latency("idle on two processors", idle);
    print_latency("during the send", during.pointer);
    send_latency_goal(during, idle, kFastLinkExtraP99);
    std::printf("  baseline, openssl speed -evp sha256 (256 KiB blocks, unrestricted): %.0f MB/s\n", sha);
    std::printf("  files: %zu at %.0f MB/s, %.2f of the baseline\n", during.files, during.mbps,
                sha > 0 ? during.mbps / sha : 0.0);
    std::printf("  goal >= half the baseline (%.0f MB/s): %s\n", sha * kOpensslShare,
                verdict(sha > 0 && during.mbps >= sha * kOpensslShare));
  }

  // 7. A build on two other processors.
  if (wanted("build")) {
    auto m = connect(nullptr);
    Rig& rig = *m.rig;
    ProjectBuild build(rig.root.path());
    if (!build.wait_compiling(std::chrono::seconds(120))) {
      std::fprintf(stderr, "the build load did not start compiling within 120 s\n");
      return 1;
    }
    std::string error;
    const Percentiles base = bench::xtest_baseline(kMoves, kPeriod, error);
    const LatencyRun loaded = pointer_run(rig, m.entry);
    std::printf("a parallel build of this project on processors %s, load average %s:\n", last_two_cores().c_str(),
                load_average().c_str());
    print_baseline(base, error);
    print_latency("server XTest move -> client MotionNotify", loaded);
    idle_goal(loaded);
  }
  std::printf("load average after the run: %s\n", load_average().c_str());
  return 0;
}

}  // namespace
}  // namespace corvane::e2e

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::bench::guarded_main("pointer_bench", [&] { return corvane::e2e::run(args); });
}
