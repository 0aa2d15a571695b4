// The files other programs read while this one rewrites them: screens.json and
// fingerprint.txt are replaced whole, never seen half written.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "corvane/host/identity.hpp"
#include "server/status_file.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A status with many machines, so that one write takes many system calls.
ScreensState big_state(bool connected) {
  ScreensState state;
  for (int i = 0; i < 2000; ++i)
    state.machines["machine-" + std::to_string(i)] = {connected, {Monitor{"DP-1", {i, 0, 1920, 1080}, i == 0}}};
  return state;
}

TEST(WholeFileWrites, ReadersNeverSeeAPartOfTheFile) {
  struct Case {
    const char* file;
    int writes;
    std::function<void(const fs::path& dir, int n)> write;
    std::set<std::string> whole;  // what a reader may find
  };
  const std::string fp_a(64, 'a'), fp_b(64, 'b');
  const ScreensState on = big_state(true), off = big_state(false);
  const Case cases[] = {
      {"fingerprint.txt",
       3000,
       [&](const fs::path& dir, int n) { write_fingerprint_file(dir, n % 2 ? fp_a : fp_b); },
       {fp_a + "\r\n", fp_b + "\r\n"}},
      {"screens.json",
       150,
       [&](const fs::path& dir, int n) { write_status_file(dir / "screens.json", n % 2 ? on : off); },
       {write_screens_json(on), write_screens_json(off)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::TempDir dir;
    c.write(dir.path(), 0);
    std::atomic<bool> done{false};
    std::string torn;
    std::thread reader([&] {
      while (!done.load() && torn.empty()) {
        std::string seen = test::read_file(dir.path() / c.file);
        if (!c.whole.contains(seen)) torn = seen.empty() ? "(empty)" : seen.substr(0, 80) + "...";
      }
    });
    for (int n = 1; n <= c.writes && torn.empty(); ++n) c.write(dir.path(), n);
    done = true;
    reader.join();
    EXPECT_EQ(torn, "") << "a reader saw a partial file";
  }
}

}  // namespace
}  // namespace corvane
