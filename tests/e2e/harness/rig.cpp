/*
 * Sets up a corvane session for an end-to-end test: a server and one or two clients, each with its
 * own data directory, configuration file and X display. The constructor prepares these without
 * starting a server or client; the start methods do that. Tests then drive the pointer and keys
 * and follow the effect in the logs, passing a line count taken before an action as `from` so that
 * only later lines count. A failed expectation throws RigError with the outputs attached.
 * finish(), or else the destructor, ends the processes and collects their problems.
 */
#include "harness/rig.hpp"

#include <cstdlib>
#include <fstream>

#include "corvane/testing/eventually.hpp"
#include "harness/net.hpp"

#ifndef CORVANE_BIN
#define CORVANE_BIN "corvane"
#endif

namespace corvane::e2e {

std::string corvane_program() {
  if (const char* env = std::getenv("CORVANE_BIN"); env != nullptr && *env != '\0') return env;
  return CORVANE_BIN;
}

std::optional<std::string> program_missing() {
  const std::string program = corvane_program();
  // Both exists() and the later execve() take the name as a path; PATH is not searched.
  if (!std::filesystem::exists(program)) return "corvane program not built: " + program;
  return std::nullopt;
}

namespace {

bool is_fingerprint(const std::string& s) {
  static const std::regex hex64("[0-9a-f]{64}");
  return std::regex_match(s, hex64);
}

}  // namespace

Rig::Rig(RigOptions opts)
    : options(opts),
      root("corvane-e2e"),
      server_dir(root.path() / "desk"),
      client_dir(root.path() / "laptop"),
      second_dir(root.path() / "tablet"),
      server_log(root.path() / "server.out"),
      client_log(root.path() / "client.out"),
      second_log(root.path() / "second.out"),
      server_err(root.path() / "server.err"),
      client_err(root.path() / "client.err"),
      second_err(root.path() / "second.err") {
  // Comes before the port is picked and the displays start, so that the port is free in the
  // namespace the processes will run in.
  private_network = enter_private_network();
  std::filesystem::create_directories(server_dir);
  std::filesystem::create_directories(client_dir);
  port = free_tcp_port();
  display_a = std::make_unique<Xvfb>(options.server_width, options.server_height, root.path());
  display_b = std::make_unique<Xvfb>(options.client_width, options.client_height, root.path());
  display_a->make_first_output_primary();
  display_b->make_first_output_primary();
  drive_a = std::make_unique<XDriver>(display_a->name());
  drive_b = std::make_unique<XDriver>(display_b->name());
  drive_a->no_acceleration();
  drive_b->no_acceleration();
  if (options.second_client) {
    std::filesystem::create_directories(second_dir);
    display_c = std::make_unique<Xvfb>(options.client_width, options.client_height, root.path());
    display_c->make_first_output_primary();
    drive_c = std::make_unique<XDriver>(display_c->name());
    second_fp = fingerprint_of(second_dir);
  }

  // Needed before the files are written, because the server's file holds the client's fingerprint
  // and the client's file may hold the server's.
  server_fp = fingerprint_of(server_dir);
  client_fp = fingerprint_of(client_dir);
  auto files = [&](const std::filesystem::path& dir) {
    return "[files]\ndownload_dir = \"" + downloads(dir).string() + "\"\n";
  };
  std::string addr = "127.0.0.1:" + std::to_string(port);
  // A nonzero client_port sends both clients to that port, while the server still listens on its
  // own.
  const std::string client_addr = options.client_port != 0 ? "127.0.0.1:" + std::to_string(options.client_port) : addr;
  // Someone else's fingerprint when the client is not to be trusted.
  std::string trusted = options.trust_client ? client_fp : std::string(64, 'a');
  // server_toml follows the [files] table, so keys it gives before a table header of its own
  // belong to [files]. With trust_client off the laptop is still listed, but with a fingerprint
  // that is not its own.
  write_file(server_dir / "corvane.toml",
             "name = \"desk\"\n"
             "[server]\n"
             "listen = \"" +
                 addr +
                 "\"\n"
                 "[[server.links]]\n"
                 "from = \"desk\"\n"
                 "edge = \"right\"\n"
                 "to = \"laptop\"\n"
                 "[[server.trusted_clients]]\n"
                 "name = \"laptop\"\n"
                 "fingerprint = \"" +
                 trusted + "\"\n" +
                 (options.second_client
                      ? "[[server.trusted_clients]]\nname = \"tablet\"\nfingerprint = \"" + second_fp + "\"\n"
                      : std::string()) +
                 files(server_dir) + options.server_toml);
  std::string client_toml = "name = \"laptop\"\n[client]\nserver = \"" + client_addr + "\"\n";
  // Has to stand before files(), or the key would fall into the [files] table instead of [client].
  if (options.pair_client) client_toml += "server_fingerprint = \"" + server_fp + "\"\n";
  write_file(client_dir / "corvane.toml", client_toml + files(client_dir) + options.client_toml);
  // trust_client and pair_client concern the laptop only: the tablet is listed as trusted and
  // given the server's fingerprint whatever they say.
  if (options.second_client) {
    write_file(second_dir / "corvane.toml", "name = \"tablet\"\n[client]\nserver = \"" + client_addr +
                                                "\"\nserver_fingerprint = \"" + server_fp + "\"\n" + files(second_dir) +
                                                options.second_toml);
  }
}

// Judges only sanitizer reports, which go to the reporter even when the command exits with code 0.
// The exit code and a timeout are left to the caller.
RunResult run_corvane_command(const ProcessOptions& options, std::chrono::milliseconds timeout,
                              const std::filesystem::path& scratch_dir) {
  RunResult r = run_program(options, timeout, scratch_dir);
  for (const std::string* output : {&r.out, &r.err}) {
    if (auto report = testing::sanitizer_report(*output)) {
      std::string command;
      for (const auto& a : options.argv) command += (command.empty() ? "" : " ") + a;
      report_end_problem("`" + command + "`: sanitizer report: " + *report);
    }
  }
  return r;
}

Rig::~Rig() {
  // Handed to the reporter, since a destructor must not throw. The members still exist at this
  // point, so the output files under root can be read.
  for (const auto& problem : finish()) report_end_problem(problem);
}

std::vector<std::string> Rig::finish() {
  // The clients first, so that the server sees them go as it would in use.
  std::vector<std::string> problems;
  for (CorvaneProcess* p : {&second, &client, &server}) {
    auto found = p->finish();
    problems.insert(problems.end(), found.begin(), found.end());
  }
  return problems;
}

// Asks the program itself for the fingerprint that belongs to a data directory. options.env is not
// applied here, only the variables set below.
std::string Rig::fingerprint_of(const std::filesystem::path& data_dir) {
  ProcessOptions o;
  o.argv = {corvane_program(), "--data-dir", data_dir.string(), "fingerprint"};
  o.env = {{"NO_COLOR", "1"},
           {"XDG_CONFIG_HOME", (root.path() / "xdg-config").string()},
           {"XDG_DATA_HOME", (root.path() / "xdg-data").string()}};
  auto r = run_corvane_command(o, kWait, root.path());
  std::string fp = r.out;
  while (!fp.empty() && (fp.back() == '\n' || fp.back() == '\r')) fp.pop_back();
  // Exit code 0 is not enough: output other than exactly 64 lowercase hex digits, for instance
  // with an extra line, fails too.
  if (!r.status || !r.status->exited || r.status->code != 0 || !is_fingerprint(fp)) {
    throw RigError("`corvane --data-dir " + data_dir.string() + " fingerprint` failed (" +
                   (r.status ? r.status->describe() : std::string("timed out")) + ")\nstdout:\n" + r.out +
                   "\nstderr:\n" + r.err);
  }
  return fp;
}

// Runs `launcher... corvane --data-dir DIR extra... run`. With a launcher, its first word is the
// program executed and the pid is the launcher's. Returns right after the fork, so a program that
// cannot be executed shows only later, as exit code 127.
CorvaneProcess Rig::start_corvane(const std::string& name, const std::filesystem::path& data_dir, const Xvfb& display,
                                  const std::filesystem::path& out, const std::filesystem::path& err,
                                  const std::vector<std::string>& extra, const std::vector<std::string>& launcher) {
  ProcessOptions o;
  o.argv = launcher;
  for (const std::string& a : {corvane_program(), std::string("--data-dir"), data_dir.string()}) o.argv.push_back(a);
  o.argv.insert(o.argv.end(), extra.begin(), extra.end());
  o.argv.push_back("run");
  o.env = environment(&display);
  o.stdout_path = out;
  o.stderr_path = err;
  return CorvaneProcess(Process::start(o), name, {out, err});
}

// Without a display DISPLAY is unset. The two log variables are unset as well, so that settings
// from the shell running the tests do not reach the programs.
std::vector<std::pair<std::string, std::optional<std::string>>> Rig::environment(const Xvfb* display) const {
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"DISPLAY", display ? std::optional<std::string>(display->name()) : std::nullopt},
      {"NO_COLOR", "1"},
      {"SPDLOG_LEVEL", std::nullopt},
      {"CORVANE_LOG", std::nullopt},
      {"XDG_CONFIG_HOME", (root.path() / "xdg-config").string()},
      {"XDG_DATA_HOME", (root.path() / "xdg-data").string()}};
  // Added last, because build_env applies changes in order and the later one wins: a test can
  // replace or unset the variables above.
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

void Rig::start_server() {
  // Without a network of its own the rig shares the fixed control port with
  // the whole machine: a program already on it would answer our requests.
  if (!private_network && tcp_listening(CONTROL_PORT)) {
    throw RigError(
        "127.0.0.1:24851 is held by another program (another test run?) and this system allows no "
        "private network namespace: the control port cannot be this test's");
  }
  // Counted before the start: a restart appends to the same log, and the earlier run's line would
  // otherwise satisfy the wait.
  std::size_t from = server_lines();
  // The new process is started before the assignment deals with the old one, so a server that
  // still runs has to be stopped before this call.
  server = start_corvane("server", server_dir, *display_a, server_log.path(), server_err, {}, options.server_launcher);
  expect_server("server 'desk' listening on ", kWait, from);
}

void Rig::start_client(std::vector<std::string> extra_args) {
  client = start_corvane("client", client_dir, *display_b, client_log.path(), client_err, extra_args);
}

void Rig::start_second_client() {
  if (!display_c) throw RigError("the rig has no second client (RigOptions::second_client)");
  second = start_corvane("second client", second_dir, *display_c, second_log.path(), second_err, {});
}

void Rig::expect_control_port_listening(std::chrono::milliseconds timeout) {
  if (!testing::eventually([] { return tcp_listening(CONTROL_PORT); }, timeout))
    throw RigError("nothing listens on 127.0.0.1:24851\n" + report());
}

// A failed send does not throw: its status and output come back for the test to judge.
RunResult Rig::send_file(const std::filesystem::path& file, std::optional<std::string> to,
                         std::chrono::milliseconds timeout) {
  ProcessOptions o;
  o.argv = {corvane_program(), "send", file.string()};
  if (to) {
    o.argv.push_back("--to");
    o.argv.push_back(*to);
  }
  o.env = environment(nullptr);
  return run_corvane_command(o, timeout, root.path());
}

void Rig::start_connected() {
  start_server();
  // Both counts are taken before the client starts, so that a fast connection cannot log its lines
  // ahead of them.
  std::size_t sfrom = server_lines(), cfrom = client_lines();
  start_client();
  expect_client("connected to server 'desk'", kWait, cfrom);
  expect_server("client 'laptop' connected from ", kWait, sfrom);
}

Hit Rig::expect(const LogFile& log, CorvaneProcess& owner, const std::function<bool(const std::string&)>& pred,
                const std::string& what, std::chrono::milliseconds timeout, std::size_t from) {
  if (auto hit = log.wait_until(pred, timeout, from, owner.alive())) return *hit;
  // running() is asked first because it also updates status(), so a process that has just ended is
  // described by its exit.
  std::string why = owner.running()  ? "not seen within " + std::to_string(timeout.count()) + " ms"
                    : owner.status() ? "the process ended (" + owner.status()->describe() + ")"
                                     : "the process was never started";
  throw RigError("expected " + what + " in " + log.path().filename().string() + " (from line " + std::to_string(from) +
                 "): " + why + "\n" + report());
}

namespace {
std::function<bool(const std::string&)> contains(std::string_view needle) {
  return [n = std::string(needle)](const std::string& line) {
    auto parsed = parse_log_line(line);
    return (parsed ? parsed->message : line).find(n) != std::string::npos;
  };
}
// The regex is built once, not for each line. Unlike in contains(), a line without the log layout
// never matches.
std::function<bool(const std::string&)> matches(const std::string& re) {
  return [r = std::regex(re)](const std::string& line) {
    auto parsed = parse_log_line(line);
    return parsed && std::regex_match(parsed->message, r);
  };
}
}  // namespace

Hit Rig::expect_server(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from) {
  return expect(server_log, server, contains(needle), "\"" + std::string(needle) + "\"", timeout, from);
}
Hit Rig::expect_client(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from) {
  return expect(client_log, client, contains(needle), "\"" + std::string(needle) + "\"", timeout, from);
}
Hit Rig::expect_server_re(const std::string& re, std::chrono::milliseconds timeout, std::size_t from) {
  return expect(server_log, server, matches(re), "message matching /" + re + "/", timeout, from);
}
Hit Rig::expect_client_re(const std::string& re, std::chrono::milliseconds timeout, std::size_t from) {
  return expect(client_log, client, matches(re), "message matching /" + re + "/", timeout, from);
}
Hit Rig::expect_second(std::string_view needle, std::chrono::milliseconds timeout, std::size_t from) {
  return expect(second_log, second, contains(needle), "\"" + std::string(needle) + "\"", timeout, from);
}

// Takes the pointer over the server's right edge at height y and returns where it entered the
// client's screen, as logged by the client. The client must be connected and the focus on the
// server, or the awaited lines do not come.
Point Rig::cross_to_client(int y) {
  std::size_t sfrom = server_lines(), cfrom = client_lines();
  // The last column: a width of 1920 gives 1919, and the approach starts at 1899.
  int edge = display_a->width() - 1;
  // Onto the edge from just inside: arriving on an outer edge while moving
  // outward crosses. No push follows: motion made after the server switched
  // goes on to the client, and the entry point would depend on how fast the
  // server took the crossing.
  drive_a->move_to(edge - 20, y);
  drive_a->move_to(edge, y);
  expect_server_re(R"(focus: desk -> laptop at \((-?\d+),(-?\d+)\))", kWait, sfrom);
  auto hit = expect_client_re(R"(keyboard and mouse are here now \(entered at -?\d+,-?\d+\))", kWait, cfrom);
  static const std::regex at(R"(entered at (-?\d+),(-?\d+)\))");
  std::smatch m;
  // Cannot fail, since the wait above matched the same text: "(entered at 0,540)" gives {0, 540}.
  // m points into hit.line, so hit has to outlive it.
  std::regex_search(hit.line, m, at);
  return {std::stoi(m[1]), std::stoi(m[2])};
}

// Presses Scroll Lock on the server's display with Ctrl and Alt held. The keys are released before
// the wait, so that a failed wait, which throws, leaves none of them down.
void Rig::ctrl_alt_lock() {
  std::size_t cfrom = client_lines();
  drive_a->key(x_keycode(evdev::LeftCtrl), true);
  drive_a->key(x_keycode(evdev::LeftAlt), true);
  drive_a->tap(x_keycode(evdev::ScrollLock));
  drive_a->key(x_keycode(evdev::LeftAlt), false);
  drive_a->key(x_keycode(evdev::LeftCtrl), false);
  expect_client("keyboard and mouse went back to the server", kWait, cfrom);
}

void Rig::expect_pointer(XDriver& drive, const char* whose, Point p, std::chrono::milliseconds timeout) {
  if (testing::eventually([&] { return drive.pointer() == p; }, timeout)) return;
  // The pointer is read again for the message and may differ from the last one compared.
  throw RigError(std::string(whose) + " pointer at " + to_string(drive.pointer()) + ", expected " + to_string(p) +
                 "\n" + report());
}

void Rig::expect_client_pointer(Point p, std::chrono::milliseconds timeout) {
  expect_pointer(*drive_b, "client", p, timeout);
}

void Rig::expect_server_pointer(Point p, std::chrono::milliseconds timeout) {
  expect_pointer(*drive_a, "server", p, timeout);
}

// Gathers the outputs for an error message. The child creates its output files itself, so one that
// was never started shows as "(no file)".
std::string Rig::report() const {
  auto section = [](const std::string& title, const std::filesystem::path& path) {
    std::string text = std::filesystem::exists(path) ? read_file(path) : std::string("(no file)\n");
    // Long outputs keep their last 20000 bytes, the part nearest to the failure.
    if (text.size() > 20000) text = "...\n" + text.substr(text.size() - 20000);
    return "----- " + title + " (" + path.string() + ")\n" + text + (text.ends_with('\n') ? "" : "\n");
  };
  std::string out = section("server stdout", server_log.path()) + section("server stderr", server_err) +
                    section("client stdout", client_log.path()) + section("client stderr", client_err);
  if (display_c)
    out += section("second client stdout", second_log.path()) + section("second client stderr", second_err);
  return out;
}

}  // namespace corvane::e2e
