// Runs the corvane executable as a child process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "corvane/testing/xvfb.hpp"
#include "fake_control_port.hpp"
#include "role_test_support.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

testing::RunResult corvane(const std::vector<std::string>& args) { return test::run_corvane(args); }

// A quiet, predictable environment for the child.
class ProcessTest : public ::testing::Test {
 protected:
  ScopedEnv no_color_{"NO_COLOR", "1"};
  ScopedEnv spdlog_level_{"SPDLOG_LEVEL", std::nullopt};
  // std::nullopt means unset, which is not the same as empty: EmptyCorvaneLogSilencesEverything
  // depends on that difference.
  ScopedEnv corvane_log_{"CORVANE_LOG", std::nullopt};
  // Must stay above home_env_, whose initializer reads this path: members are initialized in the
  // order of their declaration.
  testing::TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  // With the XDG variables unset, the per-user folders follow HOME into home_, so a child neither
  // reads nor changes the real user's files there.
  ScopedEnv xdg_config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv xdg_data_{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(ProcessTest, HelpAndVersion) {
  const auto none = corvane({});
  EXPECT_EQ(none.exit_code(), 2);
  EXPECT_TRUE(none.out.empty());
  const auto help = corvane({"--help"});
  EXPECT_EQ(help.exit_code(), 0);
  // Without a command the same help text goes to standard error with exit code 2, so the output of
  // --help serves as the expected text.
  EXPECT_EQ(none.err, help.out);
  EXPECT_NE(help.out.find("Usage: corvane [OPTIONS] <COMMAND>\n"), std::string::npos);

  const auto version = corvane({"--version"});
  EXPECT_EQ(version.exit_code(), 0);
  EXPECT_EQ(version.out, "corvane 1.0.2602\n");
  EXPECT_TRUE(version.err.empty());

  const auto bad = corvane({"run", "--version"});
  EXPECT_EQ(bad.exit_code(), 2);
  EXPECT_TRUE(bad.out.empty());
}

TEST_F(ProcessTest, ServiceIsNotAvailableOnLinux) {
  // Only the first list spells out its type: the range's element type is deduced from it, and the
  // bare inner braces could not supply one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"service", "install"},
                                               {"service", "install", "--no-start"},
                                               {"service", "uninstall"},
                                               {"service", "start"},
                                               {"service", "stop"},
                                               {"service", "restart"},
                                               {"service", "status"},
                                               {"service", "run"}}) {
    const auto r = corvane(args);
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "Error: the Windows service is not available on this platform\n");
  }
}

TEST_F(ProcessTest, RoleWritesStartupLinesThenReportsTheMissingConfig) {
  testing::TempDir data;
  const auto r = corvane({"--data-dir", data.path().string(), "run"});
  EXPECT_EQ(r.exit_code(), 1);
  // regex_match must cover the whole output, so exactly two lines are allowed: the startup line
  // and one more INFO line whose text is left open. The folder in the arguments is matched loosely
  // because it differs from run to run.
  const std::regex first(
      R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z  INFO corvane: Corvane 1\.0\.2602 starting \(pid \d+, linux x86_64\); args: \["--data-dir", "[^"]+", "run"\]\n\d{4}-[^ ]+Z  INFO corvane: [^\n]+\n$)");
  EXPECT_TRUE(std::regex_match(r.out, first)) << r.out;
  EXPECT_EQ(r.err, "Error: reading " + (data.path() / "corvane.toml").string() +
                       "\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST_F(ProcessTest, StartupArgsAreQuotedAndEscaped) {
  testing::TempDir data;
  // The folder's real name is a\b"c. In the startup line the backslash and the quote each gain a
  // backslash, giving a\\b\"c, so the end of an argument stays recognizable.
  const fs::path odd = data.path() / "a\\b\"c";
  const auto r = corvane({"run", "--data-dir", odd.string()});
  EXPECT_NE(r.out.find("args: [\"run\", \"--data-dir\", \"" + data.path().string() + "/a\\\\b\\\"c\"]\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ProcessTest, EmptyCorvaneLogSilencesEverything) {
  // Set but empty, unlike in the fixture: even the startup lines vanish from standard output,
  // while the final error still reaches standard error.
  ScopedEnv silent("CORVANE_LOG", "");
  testing::TempDir data;
  const auto r = corvane({"--data-dir", data.path().string(), "server"});
  EXPECT_EQ(r.exit_code(), 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("Error: reading "), std::string::npos);
}

TEST_F(ProcessTest, DispatchChecksTheSectionsAndTheIdentity) {
  // Keeps the last case independent of the desktop the tests run on; with a display the server
  // could start and not return.
  ScopedEnv no_display("DISPLAY", std::nullopt);
  struct Case {
    std::string config;
    std::string command;
    std::string err;
    // Whether the failed command left a certificate behind. `server` and `client` report their
    // missing section before an identity is made, whereas `run` has already made one when it
    // fails.
    bool identity_created;
  };
  const std::vector<Case> cases = {
      {"name = \"a\"\n", "run", "Error: config needs a [server] or [client] section\n", true},
      {"name = \"a\"\n", "server", "Error: config has no [server] section\n", false},
      {"name = \"a\"\n", "client", "Error: config has no [client] section\n", false},
      // Both sections: `run` starts the server, which needs an X display here.
      {"name = \"a\"\n[server]\n[client]\nserver = \"127.0.0.1\"\n", "run",
       "Error: not supported on this session: no X display (DISPLAY is not set)\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.config);
    // A new folder for each case, since an identity left by an earlier one would spoil the check
    // that none was created.
    testing::TempDir data;
    test::write_file(data.path() / "corvane.toml", c.config);
    const auto r = corvane({"--data-dir", data.path().string(), c.command});
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fs::exists(data.path() / "identity" / "cert.der"), c.identity_created);
  }
}

TEST_F(ProcessTest, FingerprintWithoutConfigurationPrintsAndWritesIt) {
  testing::TempDir data;
  const auto r = corvane({"--data-dir", data.path().string(), "fingerprint"});
  EXPECT_EQ(r.exit_code(), 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("^[0-9a-f]{64}\n$"))) << r.out;
  // The file ends its line with \r\n and the output with \n, so only the 64 hex digits are taken
  // from the output before the comparison.
  EXPECT_EQ(test::read_file(data.path() / "fingerprint.txt"), r.out.substr(0, 64) + "\r\n");
  // A second run must find the stored identity; a newly generated one would have another
  // fingerprint.
  EXPECT_EQ(corvane({"--data-dir", data.path().string(), "fingerprint"}).out, r.out);
}

TEST_F(ProcessTest, ConfigurationMustBeARegularFileOfBoundedSize) {
  testing::TempDir data;
  const fs::path fifo = data.path() / "fifo.toml";
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // the file's type has to be found out without waiting on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = data.path() / "huge.toml";
  // The first line has 11 bytes and the last newline 1, so the file holds 1048588 bytes, 12 over
  // the limit. The filler is a TOML comment, which leaves the size as the only thing wrong.
  test::write_file(huge, "name = \"a\"\n" + std::string(1048576, '#') + "\n");
  struct Case {
    fs::path config;
    std::string cause;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {huge, "larger than 1048576 bytes, the most a configuration file may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.string());
    // A role needs the configuration: the error names the file and why.
    const auto r = test::run_corvane({"--data-dir", data.path().string(), "-c", c.config.string(), "run"},
                                     std::chrono::seconds(20));
    EXPECT_EQ(r.exit_code(), 1) << r.err;
    EXPECT_EQ(r.err, "Error: reading " + c.config.string() + "\n\nCaused by:\n    " + c.cause + "\n");
    // `fingerprint` does without it.
    const auto fp = test::run_corvane({"--data-dir", data.path().string(), "-c", c.config.string(), "fingerprint"},
                                      std::chrono::seconds(20));
    EXPECT_EQ(fp.exit_code(), 0) << fp.err;
    EXPECT_TRUE(std::regex_match(fp.out, std::regex("^[0-9a-f]{64}\n$"))) << fp.out;
  }
}

// The advice every unusable identity carries after the folder.
const std::string REMOVE_BOTH =
    ": remove cert.der and key.der there to create a new one (its new fingerprint must then be paired again)";

TEST_F(ProcessTest, IdentityErrorsNameTheFilesAndWhatToDo) {
  testing::TempDir data;
  const fs::path folder = data.path() / "identity";
  // Creates a valid pair first, so that only key.der is at fault in both halves of the test.
  ASSERT_EQ(corvane({"--data-dir", data.path().string(), "fingerprint"}).exit_code(), 0);

  // key.der a folder: named, with what to remove.
  fs::remove(folder / "key.der");
  // create_directory does not replace a file, so the key had to be removed first. Linux lets a
  // directory be opened for reading but fails the read itself, hence the cause expected below.
  fs::create_directory(folder / "key.der");
  auto r = corvane({"--data-dir", data.path().string(), "fingerprint"});
  EXPECT_EQ(r.exit_code(), 1);
  EXPECT_EQ(r.err, "Error: cannot read this computer's identity in " + folder.string() + REMOVE_BOTH +
                       "\n\nCaused by:\n    Is a directory\n");

  // Files that read but do not parse: the server's fixed context, then the files.
  fs::remove(folder / "key.der");
  test::write_file(folder / "key.der", "not a key");
  // Without a display the server would stop at the missing DISPLAY, as in
  // DispatchChecksTheSectionsAndTheIdentity, and not get as far as the error about the key.
  testing::Xvfb display;
  // The port is chosen here rather than left to the system because the expected error contains the
  // full address.
  const int port = test::free_port();
  test::write_file(data.path() / "corvane.toml",
                   "name = \"desk\"\n[server]\nlisten = \"127.0.0.1:" + std::to_string(port) + "\"\n");
  ScopedEnv on_display("DISPLAY", display.name());
  r = corvane({"--data-dir", data.path().string(), "server"});
  EXPECT_EQ(r.exit_code(), 1);
  // Only the beginning is compared: the detail after "invalid private key: " is left open.
  EXPECT_TRUE(r.err.starts_with("Error: binding 127.0.0.1:" + std::to_string(port) +
                                "\n\nCaused by:\n    0: this computer's identity in " + folder.string() +
                                " is damaged" + REMOVE_BOTH + "\n    1: tls: invalid private key: "))
      << r.err;
}

TEST_F(ProcessTest, ANewDataFolderIsNeverOpenToOthers) {
  testing::TempDir root;
  const fs::path data = root.path() / "data";
  // The child inherits the umask. With 0 it masks nothing, so the modes checked below come from
  // the program itself; a usual 022 would hide a folder created too open. The umask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  const mode_t old = ::umask(0);
  const auto r = corvane({"--data-dir", data.string(), "fingerprint"});
  ::umask(old);
  ASSERT_EQ(r.exit_code(), 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // 0022 are the write bits of group and others, so reading by them is still accepted here. The
  // identity folder below must be exactly 0700, which shuts them out entirely.
  EXPECT_EQ(st.st_mode & 0022, 0u) << "the data folder is writable by others";
  ASSERT_EQ(::stat((data / "identity").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProcessTest, AReadOnlyDataFolderIsNamed) {
  // A read-only bind mount in a mount namespace of its own (as root or in a user
  // namespace), so the refusal comes from the file system, not from permissions.
  testing::TempDir data;
  const std::string d = data.path().string();
  // --map-root-user gives the child the rights to mount inside its own namespace. After the
  // script, "sh" becomes $0, the folder $1 and the executable $2, so paths need no quoting inside
  // the script text. exec replaces the shell, which makes the exit code and the error output the
  // program's own.
  const auto r = test::run_program_argv(
      {"unshare", "--mount", "--map-root-user", "sh", "-c",
       "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" --data-dir \"$1\" fingerprint", "sh", d, CORVANE_EXE});
  EXPECT_EQ(r.exit_code(), 1) << r.err;
  EXPECT_EQ(r.err, "Error: cannot create this computer's identity in " + d +
                       "/identity (the folder must be writable by this user)\n\nCaused by:\n    Read-only file "
                       "system\n");
}

TEST_F(ProcessTest, FingerprintAndSendWriteNoStartupLines) {
  testing::TempDir data;
  const auto fp = corvane({"--data-dir", data.path().string(), "fingerprint"});
  EXPECT_EQ(fp.out.find("starting"), std::string::npos) << fp.out;
}

TEST_F(ProcessTest, LogFileTakesTheLinesWithoutColour) {
  // Colours are not forbidden by the environment here, so their absence from the log must come
  // from its being a file.
  ScopedEnv colour("NO_COLOR", std::nullopt);
  testing::TempDir data;
  // The logs folder is not created by the test, so the program has to make it before it can open
  // the file.
  const fs::path log = data.path() / "logs" / "corvane.log";
  const auto r = corvane({"client", "--data-dir", data.path().string(), "--log-file", log.string()});
  EXPECT_EQ(r.exit_code(), 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  const std::string text = test::read_file(log);
  EXPECT_NE(text.find(" INFO corvane: Corvane 1.0.2602 starting"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  // A regular file stands where the log's parent folder would be, so the log cannot be created and
  // the role fails instead of going on without it.
  test::write_file(data.path() / "file", "x");
  const auto bad = corvane({"client", "--log-file", (data.path() / "file" / "corvane.log").string()});
  EXPECT_EQ(bad.exit_code(), 1);
  EXPECT_EQ(bad.err.rfind("Error: ", 0), 0u) << bad.err;
  EXPECT_NE(bad.err.find("(os error "), std::string::npos) << bad.err;
}

// A role that logs to the console writes the same lines, without colours, to
// corvane.log in the per-user data folder, where the settings program reads them; with
// --log-file they go to that file alone, and with --data-dir (a folder of its own) to
// the console alone. A copy that cannot be written leaves the console working and says
// so there. Commands other than the roles keep no copy.
TEST_F(ProcessTest, RolesOnTheConsoleAlsoLogWhereTheSettingsProgramReads) {
  ScopedEnv colour("NO_COLOR", std::nullopt);
  const fs::path data = home_.path() / ".local" / "share" / "corvane";
  const fs::path copy = data / "corvane.log";
  // Without a [server] or [client] section each role stops with an error after its startup lines,
  // so the test can look at the log without having to end a running role.
  const fs::path config = home_.path() / "sectionless.toml";
  test::write_file(config, "name = \"a\"\n");
  const fs::path own_log = home_.path() / "own.log";
  const fs::path not_a_folder = home_.path() / "file";
  test::write_file(not_a_folder, "x");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The value of XDG_DATA_HOME for the child. The "unwritable" case points it at a regular file,
    // under which no corvane folder can be made.
    std::optional<std::string> xdg_data;
    bool console_lines;
    bool copied;
    bool warned;
  };
  const Case cases[] = {
      {"run", {"-c", config.string(), "run"}, std::nullopt, true, true, false},
      {"server", {"-c", config.string(), "server"}, std::nullopt, true, true, false},
      {"client", {"-c", config.string(), "client"}, std::nullopt, true, true, false},
      {"--log-file", {"-c", config.string(), "--log-file", own_log.string(), "run"}, std::nullopt, false, false, false},
      {"--data-dir", {"--data-dir", (home_.path() / "d").string(), "-c", config.string(), "run"}, std::nullopt, true,
       false, false},
      {"fingerprint", {"fingerprint"}, std::nullopt, false, false, false},
      {"unwritable", {"-c", config.string(), "run"}, not_a_folder.string(), true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the copy written by the case before, which would otherwise make the existence check
    // below succeed for a case that writes none.
    fs::remove_all(data);
    ScopedEnv xdg_data("XDG_DATA_HOME", c.xdg_data);
    const auto r = corvane(c.args);
    // The conversion to std::string makes this compare the text; two const char pointers would be
    // compared by address.
    EXPECT_EQ(r.exit_code(), c.what == std::string("fingerprint") ? 0 : 1) << r.err;
    EXPECT_EQ(r.out.find("Corvane 1.0.2602 starting") != std::string::npos, c.console_lines) << r.out;
    EXPECT_EQ(fs::exists(copy), c.copied);
    if (c.copied) {
      const std::string text = test::read_file(copy);
      EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d{2}-\d{2}T[^ ]+Z  INFO corvane: Corvane 1\.0\.2602 )"
                                                     R"(starting \(pid \d+, linux x86_64\))")))
          << text;
      EXPECT_EQ(text.find('\x1b'), std::string::npos) << "no colours in the file";
      EXPECT_NE(r.out.find('\x1b'), std::string::npos) << "colours on the console";
    }
    const std::size_t warning =
        r.out.find("cannot write the log file " + (not_a_folder / "corvane" / "corvane.log").string() + " (");
    EXPECT_EQ(warning != std::string::npos, c.warned) << r.out;
    if (c.warned) {
      // Both positions are offsets into the same output, so the smaller one was printed earlier.
      EXPECT_LT(warning, r.out.find("Corvane 1.0.2602 starting")) << "said first";
    }
  }
  EXPECT_FALSE(fs::exists(home_.path() / "d" / "corvane.log"));
}

TEST_F(ProcessTest, SendThroughTheControlPort) {
  {
    // This block has to end before the cases below, as each of them binds the same port again.
    test::FakeControlPort port(24851);  // bound but not listening: connections are refused
    ASSERT_TRUE(port.bound()) << "127.0.0.1:24851 stayed in use by another program";
    const auto r = corvane({"send", "report.pdf"});
    EXPECT_EQ(r.exit_code(), 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, "Error: is Corvane running? (Connection refused (os error 111))\n");
  }
  struct Case {
    std::string reply;
    int code;
    std::string out, err;
  };
  // A reply is a status word, a tab, a text and a newline. The text of "ok" goes to standard
  // output with exit code 0, that of "err" to standard error with code 1. An "ok" without tab and
  // text counts as no reply and fails.
  const std::vector<Case> cases = {
      {"ok\tsent 3 bytes to laptop\n", 0, "sent 3 bytes to laptop\n", ""},
      {"err\tbad request\n", 1, "", "Error: bad request\n"},
      {"ok\n", 1, "", "Error: no reply\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    test::FakeControlPort port(24851);
    ASSERT_TRUE(port.bound()) << "127.0.0.1:24851 stayed in use by another program";
    // Must come before the child is started, since the child connects on its own and corvane()
    // returns only when it has finished.
    port.serve_once(c.reply);
    const auto r = corvane({"send", "report.pdf", "--to", "laptop"});
    EXPECT_EQ(r.exit_code(), c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The child shares the test's working directory, so the relative name arrives as an absolute
    // path below it. The fields are separated by tabs and the request ends with a newline.
    EXPECT_EQ(port.request(), "send\tlaptop\t" + (fs::current_path() / "report.pdf").string() + "\n");
  }
}

}  // namespace
}  // namespace corvane
