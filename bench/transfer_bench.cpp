// File transfer over loopback: a server ("desk") and a client ("laptop") on two
// private Xvfb displays. A 1 GiB file is sent with `corvane send` from the server to
// the client that has the keyboard and mouse, timed from the command's start until
// the file lies under its own name in the client's download folder. Printed beside
// two baselines measured in the same run: `openssl speed -evp aes-128-gcm` (256 KiB
// blocks, the cipher of the connection) and `sha256sum` of the same file (the digest
// both sides compute). Then the input latency (server XTest move -> client motion,
// at 1000 Hz) while a second such transfer runs, beside the same figure idle.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "guarded_main.hpp"
#include "harness/motion_latency.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kFileSize = 1ull << 30;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// `size` bytes of a repeated random MiB.
void write_big_file(const fs::path& path, std::uint64_t size) {
  std::string block(1 << 20, '\0');
  std::minstd_rand rng(7);
  for (auto& c : block) c = static_cast<char>(rng());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (std::uint64_t done = 0; done < size; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

// `openssl speed -evp aes-128-gcm` on 256 KiB blocks, in MB/s; 0 when it cannot be read.
double openssl_aes_gcm_mbps(const fs::path& scratch) {
  ProcessOptions o;
  o.argv = {"openssl", "speed", "-evp", "aes-128-gcm", "-seconds", "2", "-bytes", "262144", "-mr"};
  auto r = run_program(o, std::chrono::seconds(60), scratch);
  const auto at = r.out.find("+F:");
  if (at == std::string::npos) return 0;
  const auto colon = r.out.rfind(':', r.out.find('\n', at));
  return std::strtod(r.out.c_str() + colon + 1, nullptr) / 1e6;
}

// `sha256sum` of `file` (its pages cached), in MB/s; 0 when it fails.
double sha256sum_mbps(const fs::path& file, const fs::path& scratch) {
  ProcessOptions o;
  o.argv = {"sha256sum", file.string()};
  const auto t0 = Clock::now();
  auto r = run_program(o, std::chrono::seconds(120), scratch);
  const double s = seconds_since(t0);
  return r.exit_code() == 0 ? static_cast<double>(fs::file_size(file)) / 1e6 / s : 0;
}

// A transfer of `file` with `corvane send` from the server to the focused client,
// running until its copy `arrived` exists.
class Transfer {
 public:
  Transfer(Rig& rig, const fs::path& file, fs::path arrived) : arrived_(std::move(arrived)) {
    ProcessOptions o;
    o.argv = {corvane_program(), "send", file.string()};
    o.stdout_path = rig.root.path() / "send.out";
    o.stderr_path = rig.root.path() / "send.err";
    start_ = Clock::now();
    process_ = Process::start(o);
  }
  // Whether the file has arrived, noting when it was first seen.
  bool arrived() {
    if (!end_ && fs::exists(arrived_)) end_ = Clock::now();
    return end_.has_value();
  }
  // Waits until it arrived (polling every millisecond) and the command ended; the
  // seconds it took to arrive, or a negative value.
  double finish(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!arrived() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto status = process_.wait(limit);
    if (!end_ || !status || !status->exited || status->code != 0) return -1;
    return std::chrono::duration<double>(*end_ - start_).count();
  }

 private:
  fs::path arrived_;
  Clock::time_point start_;
  std::optional<Clock::time_point> end_;
  Process process_;
};

// 1000 moves right, 1000 left, repeated: enough for the longest transfer.
std::vector<Point> back_and_forth(std::size_t rounds) {
  std::vector<Point> steps;
  for (std::size_t r = 0; r < rounds; ++r) {
    steps.insert(steps.end(), 1000, Point{1, 0});
    steps.insert(steps.end(), 1000, Point{-1, 0});
  }
  return steps;
}

void print_latency(const char* what, const LatencyRun& run) {
  std::printf("input latency %s (%zu moves at 1000 Hz): p50 %.0f us, p99 %.0f us, max %.0f us, lost %zu\n", what,
              run.moves, run.stats.p50_us, run.stats.p99_us, run.stats.max_us, run.lost);
}

int run() {
  if (auto why = program_missing()) {
    std::fprintf(stderr, "transfer_bench: %s\n", why->c_str());
    return 1;
  }
  Rig rig;
  const fs::path file = rig.root.path() / "big.bin";
  write_big_file(file, kFileSize);

  const double aes = openssl_aes_gcm_mbps(rig.root.path());
  (void)sha256sum_mbps(file, rig.root.path());  // once to have every page cached
  const double sha = sha256sum_mbps(file, rig.root.path());
  std::printf("baseline, openssl speed -evp aes-128-gcm (256 KiB blocks): %.0f MB/s\n", aes);
  std::printf("baseline, sha256sum of the 1 GiB file: %.0f MB/s\n", sha);

  rig.start_connected();
  const Point entry = rig.cross_to_client(540);
  const fs::path in = rig.downloads(rig.client_dir);

  Transfer first(rig, file, in / "big.bin");
  const double took = first.finish(std::chrono::seconds(300));
  if (took <= 0) {
    std::fprintf(stderr, "the transfer failed\n%s", rig.report().c_str());
    return 1;
  }
  const double mbps = static_cast<double>(kFileSize) / 1e6 / took;
  const double slower = std::min(aes, sha);
  std::printf("1 GiB sent server -> client over TLS on 127.0.0.1: %.2f s, %.0f MB/s (%.2f of the slower baseline)\n",
              took, mbps, mbps / slower);
  std::printf("goal >= half the slower baseline (%.0f MB/s): %s\n", slower / 2, mbps >= slower / 2 ? "met" : "NOT met");
  fs::remove(in / "big.bin");

  rig.expect_client_pointer(entry);
  const LatencyRun idle = measure_latency(rig, entry, back_and_forth(1), std::chrono::microseconds(1000));
  print_latency("idle", idle);

  rig.expect_client_pointer(entry);
  Transfer second(rig, file, in / "big.bin");
  const LatencyRun busy = measure_latency(rig, entry, back_and_forth(100), std::chrono::microseconds(1000),
                                          [&] { return !second.arrived(); });
  const double took_again = second.finish(std::chrono::seconds(300));
  print_latency("while the 1 GiB file is sent to the client", busy);
  std::printf("(that transfer took %.2f s)\n", took_again);
  const bool latency_met = busy.lost == 0 && busy.stats.p99_us < 2 * idle.stats.p99_us;
  std::printf("goal p99 during the transfer < 2 x idle (%.0f us): %s\n", 2 * idle.stats.p99_us,
              latency_met ? "met" : "NOT met");
  return took_again > 0 ? 0 : 1;
}

}  // namespace
}  // namespace corvane::e2e

int main() { return corvane::bench::guarded_main("transfer_bench", corvane::e2e::run); }
