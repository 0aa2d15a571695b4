/*
 * Prepares and launches a paired server and client. start_machines() has to come first: the
 * fingerprints, configurations and launchers read the Wine object, the display and the port that
 * it sets. Each side's fingerprint then goes into the other side's configuration, which the caller
 * writes into the data folders before starting the programs. Their output lands in files under
 * `root`, where expect() waits for lines and report() collects the text after a failure.
 */
#include "wine_machines.hpp"

#include <csignal>

#include <fmt/format.h>

#include <regex>
#include <stdexcept>

#include "harness/net.hpp"
#include "harness/rig.hpp"

namespace corvane::wine {
namespace fs = std::filesystem;

namespace {

// Strips the line end, "\n" from Linux or "\r\n" from Windows, and accepts nothing but 64
// lowercase hex digits. The callers do not look at the exit status, so a run that failed without
// printing a fingerprint is noticed here.
std::string fingerprint_line(std::string out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (!std::regex_match(out, std::regex("[0-9a-f]{64}"))) throw std::runtime_error("not a fingerprint: " + out);
  return out;
}

}  // namespace

void Machines::start_machines() {
  // Wine's constructor throws when a variable or file is missing, before any display is started.
  // `on_wine` below also needs the display it opens.
  wine = std::make_unique<Wine>(root.path());
  linux_display = std::make_unique<testing::Xvfb>(1920, 1080, root.path());
  linux_display->make_first_output_primary();
  on_linux = std::make_unique<testing::XDriver>(linux_display->name());
  on_linux->no_acceleration();
  on_wine = std::make_unique<testing::XDriver>(wine->display().name());
  // Picked once for both configurations, so that the client's address matches the server's
  // `listen`.
  port = e2e::free_tcp_port();
  fs::create_directories(linux_dir);
  fs::create_directories(wine_dir);
}

std::string Machines::report() const {
  std::string out;
  // These are the names that start_linux() with "linux" and start_wine_corvane() write to; output
  // under another name is not included. A file that does not exist yet shows as "(none)", so a
  // report can be made at any stage.
  for (const auto& f : {"linux.out", "linux.err", "wine.out", "wine.err", "watch.txt"}) {
    const fs::path p = root.path() / f;
    out += fmt::format("----- {}\n{}\n", f, fs::exists(p) ? testing::read_file(p) : "(none)");
  }
  return out;
}

std::string Machines::linux_fingerprint(const fs::path& dir) {
  testing::ProcessOptions o;
  o.argv = {e2e_program(), "--data-dir", dir.string(), "fingerprint"};
  o.env = linux_env();
  auto r = testing::run_program(o, WAIT, root.path());
  return fingerprint_line(r.out);
}

std::string Machines::wine_fingerprint() {
  return fingerprint_line(wine->corvane({"--data-dir", windows_path(wine_dir), "fingerprint"}).out);
}

std::string Machines::e2e_program() {
  if (auto missing = e2e::program_missing()) throw std::runtime_error(*missing);
  return e2e::corvane_program();
}

// The XDG folders lie inside `root`, which keeps settings and data looked up through them apart
// from those of the user who runs the tests.
std::vector<std::pair<std::string, std::optional<std::string>>> Machines::linux_env() const {
  return {{"DISPLAY", linux_display->name()},
          {"NO_COLOR", "1"},
          {"SPDLOG_LEVEL", std::nullopt},
          {"CORVANE_LOG", std::nullopt},
          {"XDG_CONFIG_HOME", (root.path() / "xdg-config").string()},
          {"XDG_DATA_HOME", (root.path() / "xdg-data").string()}};
}

// `linux_log` reads linux.out, so expect() on it sees this program only when `name` is "linux".
e2e::CorvaneProcess Machines::start_linux(const fs::path& dir, const std::string& name) {
  testing::ProcessOptions o;
  o.argv = {e2e_program(), "--data-dir", dir.string(), "run"};
  o.env = linux_env();
  o.stdout_path = root.path() / (name + ".out");
  o.stderr_path = root.path() / (name + ".err");
  return e2e::CorvaneProcess(testing::Process::start(o), "Linux corvane (" + name + ")",
                             {o.stdout_path, o.stderr_path});
}

e2e::CorvaneProcess Machines::start_wine_corvane() {
  const fs::path out = root.path() / "wine.out", err = root.path() / "wine.err";
  return e2e::CorvaneProcess(wine->start(wine->corvane_exe(), {"--data-dir", windows_path(wine_dir), "run"}, out, err),
                             "corvane.exe", {out, err}, SIGINT);
}

// `from` is the index of the first line to look at. A caller that restarts a program passes the
// line count taken before the start, so a match from the earlier run does not count. Throws when
// WAIT passes without a match.
e2e::Hit Machines::expect(const e2e::LogFile& log, const std::string& needle, std::size_t from) {
  auto hit = log.wait_for(needle, WAIT, from);
  if (!hit) throw std::runtime_error("no \"" + needle + "\" in " + log.path().filename().string());
  return *hit;
}

// `self` and `peer` are each used twice, because the link must name the same machines as `name`
// and the trusted client. Values go between double quotes unescaped, so they must hold no quote or
// backslash. The text ends inside a table: whatever is appended needs a table header of its own.
std::string Machines::server_toml(const std::string& self, const std::string& peer, const std::string& peer_fp) const {
  return fmt::format(
      "name = \"{0}\"\n[server]\nlisten = \"127.0.0.1:{1}\"\n[[server.links]]\nfrom = \"{0}\"\nedge = "
      "\"right\"\nto = \"{2}\"\n[[server.trusted_clients]]\nname = \"{2}\"\nfingerprint = \"{3}\"\n",
      self, port, peer, peer_fp);
}

std::string Machines::client_toml(const std::string& self, const std::string& server_fp) const {
  return fmt::format("name = \"{}\"\n[client]\nserver = \"127.0.0.1:{}\"\nserver_fingerprint = \"{}\"\n", self, port,
                     server_fp);
}

}  // namespace corvane::wine
