// corvane.exe's own command line under Wine: its version, `fingerprint` in a data
// folder whose name no ANSI code page holds, and `send` with no instance to ask.
//
// `send` talks to the fixed control port 127.0.0.1:24851, which any Corvane or test
// run on this machine may hold: the check holds the port itself, bound and never
// listening, so that a connection is refused and nothing else answers meanwhile. In a
// network namespace of its own (as scripts/test-steps/30-windows.sh runs these tests
// where the system allows one) the port is always free; outside one, a port another
// program holds fails the check.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>

#include "shared_wine.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;

constexpr int CONTROL_PORT = 24851;

// 127.0.0.1:24851 bound and not listening for the holder's life; `error` says why not.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(CONTROL_PORT);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) error = std::strerror(errno);
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  std::string error;

 private:
  int fd_ = -1;
};

// One Wine for the three, kept up between the runs as a session keeps it.
class CorvaneExe : public SharedWine<CorvaneExe> {
 protected:
  CorvaneExe() : SharedWine("corvane-wine-exe") {}

  void SetUp() override {
    SharedWine::SetUp();
    work = scratch->path() / "work";
    fs::create_directories(work);
  }

  // corvane.exe ARGS... started in `work`.
  RunResult corvane(const std::vector<std::string>& args) const {
    return wine->corvane(args, std::chrono::seconds(60), {.cwd = work, .env = {}});
  }

  fs::path work;
};

TEST_F(CorvaneExe, PrintsItsVersion) {
  const RunResult r = corvane({"--version"});
  EXPECT_EQ(r.exit_code(), 0) << "--version exited with " << r.exit_code() << "\n" << describe(r);
  EXPECT_EQ(r.out, "corvane 1.0.2602\n") << "--version printed '" << r.out << "'";
}

TEST_F(CorvaneExe, FingerprintInANonAsciiDataFolder) {
  // A relative data folder with a name outside every ANSI code page.
  const std::string data = "Daten \u00e4\u20ac\U0001F600";
  const RunResult first = corvane({"--data-dir", data, "fingerprint"});
  ASSERT_EQ(first.exit_code(), 0) << "fingerprint exited with " << first.exit_code() << ": " << first.err;
  ASSERT_TRUE(std::regex_match(first.out, std::regex("[0-9a-f]{64}\n")))
      << "fingerprint printed '" << first.out << "' (want 64 lowercase hex digits and a line feed)";
  const std::string fingerprint = first.out.substr(0, 64);
  const fs::path folder = work / data;
  EXPECT_EQ(testing::read_file(folder / "fingerprint.txt"), fingerprint + "\r\n")
      << "fingerprint.txt does not hold the fingerprint and CR LF";
  std::error_code ec;
  EXPECT_TRUE(fs::file_size(folder / "identity" / "cert.der", ec) > 0 && !ec &&
              fs::file_size(folder / "identity" / "key.der", ec) > 0 && !ec)
      << "identity\\cert.der and identity\\key.der were not written";

  const RunResult second = corvane({"--data-dir", data, "fingerprint"});
  EXPECT_TRUE(second.exit_code() == 0 && second.out == first.out)
      << "a second fingerprint run printed '" << second.out << "' (exit code " << second.exit_code() << ")";
}

TEST_F(CorvaneExe, SendWithNothingListening) {
  const HeldPort held;
  ASSERT_EQ(held.error, "") << "send without an instance cannot be checked: 127.0.0.1:24851 is taken by another "
                               "program ("
                            << held.error << ")";
  const RunResult r = corvane({"send", "x.txt"});
  EXPECT_EQ(r.exit_code(), 1) << "send exited with " << r.exit_code() << "\n" << describe(r);
  std::string err = r.err;
  std::erase(err, '\r');
  EXPECT_TRUE(std::count(r.err.begin(), r.err.end(), '\n') == 1 && err.starts_with("Error: is Corvane running? (") &&
              r.out.empty())
      << "send reported '" << err << "'\n"
      << describe(r);
}

}  // namespace
}  // namespace corvane::wine
