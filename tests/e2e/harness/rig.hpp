// Two corvane machines on two private Xvfb displays: "desk" (the server, display A)
// and "laptop" (the client, display B), each with its own data folder and
// configuration, paired through `corvane fingerprint`, talking over 127.0.0.1.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "harness/corvane_process.hpp"
#include "harness/log_watch.hpp"
#include "harness/support.hpp"

namespace corvane::e2e {

using namespace std::chrono_literals;

// The corvane program under test (set at build time; CORVANE_BIN in the environment overrides).
std::string corvane_program();

// Why the program under test cannot run ("corvane program not built: {path}"), or nullopt.
std::optional<std::string> program_missing();

// Runs a one-shot `corvane` command (fingerprint, send) to its end, like
// run_program; a sanitizer report in its output is reported (report_end_problem).
RunResult run_corvane_command(const ProcessOptions& options, std::chrono::milliseconds timeout,
                              const std::filesystem::path& scratch_dir);

// Thrown by the rig's waits; its text carries both machines' logs.
struct RigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RigOptions {
  int server_width = 1920, server_height = 1080;
  int client_width = 1920, client_height = 1080;
  bool trust_client = true;  // the client's fingerprint is in the server's trusted_clients
  bool pair_client = true;   // the client's configuration has server_fingerprint
  // A second client "tablet" on a display of its own (C), trusted by the server and
  // linked to no edge.
  bool second_client = false;
  // Appended to the server's, the client's and the second client's configuration,
  // right after its [files] table (download_dir = "<its data folder>/downloads").
  std::string server_toml{}, client_toml{}, second_toml{};
  // Extra environment of every corvane process the rig starts (CORVANE_LOG, say).
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  // Put before the server's command line (a program that then runs it, such as
  // {"prlimit", "--nofile=64:64", "--"}).
  std::vector<std::string> server_launcher = {};
  // The port on 127.0.0.1 that the clients connect to, when not the server's own
  // (a relay in between, say); 0: the server's.
  int client_port = 0;
};

class Rig {
 public:
  static constexpr const char* kServerName = "desk";
  static constexpr const char* kClientName = "laptop";
  static constexpr const char* kSecondName = "tablet";
  static constexpr std::chrono::milliseconds kWait = 15s;
  static constexpr int CONTROL_PORT = 24851;

  explicit Rig(RigOptions options = {});
  // Finishes the processes still unfinished (finish()), reporting their problems.
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Runs `corvane --data-dir D fingerprint`; returns the 64 hex characters (throws otherwise).
  std::string fingerprint_of(const std::filesystem::path& data_dir);

  // Starts `corvane --data-dir DS run` on display A; waits for the listening line.
  void start_server();
  // Starts `corvane --data-dir DC run` on display B (no wait).
  void start_client(std::vector<std::string> extra_args = {});
  // Starts the second client on display C (no wait); needs RigOptions::second_client.
  void start_second_client();
  // Both started and the connection reported on both sides.
  void start_connected();

  // Waits for a line in the server's (client's) output whose message contains `needle`
  // (at or after line `from`); throws RigError with both logs when it does not come in time.
  Hit expect_server(std::string_view needle, std::chrono::milliseconds timeout = kWait, std::size_t from = 0);
  Hit expect_client(std::string_view needle, std::chrono::milliseconds timeout = kWait, std::size_t from = 0);
  Hit expect_server_re(const std::string& re, std::chrono::milliseconds timeout = kWait, std::size_t from = 0);
  Hit expect_client_re(const std::string& re, std::chrono::milliseconds timeout = kWait, std::size_t from = 0);
  Hit expect_second(std::string_view needle, std::chrono::milliseconds timeout = kWait, std::size_t from = 0);
  std::size_t server_lines() const { return server_log.lines().size(); }
  std::size_t client_lines() const { return client_log.lines().size(); }

  // Moves A's pointer onto its right edge at row y, which sends focus to the client;
  // returns the entry point that the client reports.
  Point cross_to_client(int y);
  // Ctrl+Alt+Scroll Lock on A; waits until the client reports that focus went back.
  void ctrl_alt_lock();
  // Waits until B's (A's) pointer is at `p`; throws with both logs otherwise.
  void expect_client_pointer(Point p, std::chrono::milliseconds timeout = 5s);
  void expect_server_pointer(Point p, std::chrono::milliseconds timeout = 5s);

  // Waits until something listens on the control port 127.0.0.1:24851 (after one
  // instance was started, that one).
  void expect_control_port_listening(std::chrono::milliseconds timeout = kWait);

  // Runs `corvane send FILE [--to NAME]` to its end (the instance that holds the
  // control port answers).
  RunResult send_file(const std::filesystem::path& file, std::optional<std::string> to = std::nullopt,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Stops every process of the rig that still runs and checks how each ended
  // (CorvaneProcess): the problems found, empty when every end was as expected.
  std::vector<std::string> finish();

  // Every log and error output, for failure messages.
  std::string report() const;
  // Keeps the temporary folder (logs, configurations) after the rig ends.
  void keep_files() { root.keep(); }

  RigOptions options;
  TempDir root;
  std::filesystem::path server_dir, client_dir, second_dir;  // the data folders (--data-dir)
  LogFile server_log, client_log, second_log;                // standard output of each process
  std::filesystem::path server_err, client_err, second_err;  // standard error of each process
  int port = 0;
  // The rig's processes run in a network namespace of their own (see
  // enter_private_network); without one, starting the server fails while
  // another program holds the control port.
  bool private_network = false;
  std::unique_ptr<Xvfb> display_a, display_b, display_c;  // A: the server's, B: the client's, C: the second's
  std::unique_ptr<XDriver> drive_a, drive_b, drive_c;
  std::string server_fp, client_fp, second_fp;
  // How each ends is checked (corvane_process.hpp): a test that stops or kills one
  // does it through these.
  CorvaneProcess server, client, second;

  // Where each machine's received files go.
  std::filesystem::path downloads(const std::filesystem::path& data_dir) const { return data_dir / "downloads"; }

 private:
  CorvaneProcess start_corvane(const std::string& name, const std::filesystem::path& data_dir, const Xvfb& display,
                               const std::filesystem::path& out, const std::filesystem::path& err,
                               const std::vector<std::string>& extra, const std::vector<std::string>& launcher = {});
  // The environment of every corvane process.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment(const Xvfb* display) const;
  void expect_pointer(XDriver& drive, const char* whose, Point p, std::chrono::milliseconds timeout);
  Hit expect(const LogFile& log, CorvaneProcess& owner, const std::function<bool(const std::string&)>& pred,
             const std::string& what, std::chrono::milliseconds timeout, std::size_t from);
};

}  // namespace corvane::e2e
