/*
 * Feeds argument lists to the command-line parser and checks the two results it can give: a filled
 * Cli for a command that is to run, or a ParseExit with an exit code and the text for standard
 * output or standard error. One helper builds the argument vector, and two more unwrap one result
 * each and report the other as a test failure. The tests share no state. Help pages are compared
 * with one another or searched for fragments, so a test does not pin a whole page.
 */
#include "shell/cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The pointers refer to the by-value parameters, which live until the parser has returned. Unlike
// the vector main gets, this one has no null pointer at its end, so the parser has to go by the
// count.
std::variant<Cli, ParseExit> parse(std::vector<std::string> args, std::string argv0 = "corvane") {
  std::vector<const char*> argv{argv0.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  return parse_cli(static_cast<int>(argv.size()), argv.data());
}

// ADD_FAILURE only records the error text. The std::get after it then throws for the wrong
// alternative, which ends the calling test.
Cli parse_ok(std::vector<std::string> args) {
  auto r = parse(args);
  if (auto* e = std::get_if<ParseExit>(&r)) ADD_FAILURE() << "parse failed: " << e->err_text;
  return std::get<Cli>(std::move(r));
}

// On the wrong result this records a failure and returns an empty ParseExit, so a caller that
// loops over cases is not stopped by an exception.
ParseExit parse_exit(std::vector<std::string> args) {
  auto r = parse(args);
  EXPECT_TRUE(std::holds_alternative<ParseExit>(r));
  if (!std::holds_alternative<ParseExit>(r)) return {};
  return std::get<ParseExit>(std::move(r));
}

std::string top_help() { return parse_exit({"--help"}).out_text; }

// One command line that must end the process, with the exit code, the stream and the fragments
// expected.
struct ExitCase {
  std::vector<std::string> args;
  int code;
  bool on_stdout;                     // the text goes to stdout (else stderr)
  std::vector<std::string> contains;  // texts the output must contain
};

TEST(Cli, OutcomesThatEndTheProcess) {
  // Help and version that were asked for give code 0 on standard output; mistakes give code 2 on
  // standard error. The version flag belongs to the top command alone, so "run --version" is an
  // unknown argument. "--config x" with no command is an error that lists the commands, unlike an
  // empty command line, which shows the help page. The byte 0xff cannot occur in UTF-8, so that
  // value for --to is refused.
  const std::vector<ExitCase> cases = {
      {{"--help"}, 0, true, {"Usage: corvane [OPTIONS] <COMMAND>"}},
      {{"-h"}, 0, true, {"Usage: corvane [OPTIONS] <COMMAND>"}},
      {{"help"}, 0, true, {"Usage: corvane [OPTIONS] <COMMAND>"}},
      {{"--version"}, 0, true, {"corvane 1.0.2602\n"}},
      {{"-V"}, 0, true, {"corvane 1.0.2602\n"}},
      {{"run", "--help"}, 0, true, {"Usage: corvane run [OPTIONS]"}},
      {{"service", "install", "-h"}, 0, true, {"Usage: corvane service install [OPTIONS]", "--no-start"}},
      {{"help", "send"}, 0, true, {"Usage: corvane send [OPTIONS] <FILE>", "--to <TO>"}},
      {{"service", "help", "status"}, 0, true, {"Usage: corvane service status [OPTIONS]"}},
      {{"run", "--version"},
       2,
       false,
       {"--version", "Usage: corvane run [OPTIONS]", "For more information, try '--help'."}},
      {{"service", "--version"}, 2, false, {"--version"}},
      {{"--config", "x"}, 2, false, {"requires a subcommand", "run, server, client, service, fingerprint, send, help"}},
      {{"bogus"}, 2, false, {"'bogus'", "For more information, try '--help'."}},
      {{"service", "bogus"}, 2, false, {"'bogus'", "Usage: corvane service [OPTIONS] <COMMAND>"}},
      {{"help", "bogus"}, 2, false, {"'bogus'"}},
      {{"--bogus", "run"}, 2, false, {"--bogus"}},
      {{"run", "extra"}, 2, false, {"extra"}},
      {{"send"}, 2, false, {"<FILE>", "Usage: corvane send [OPTIONS] <FILE>"}},
      {{"send", "a.txt", "--to"}, 2, false, {"--to <TO>"}},
      {{"-c"}, 2, false, {"--config <CONFIG>", "For more information, try '--help'."}},
      {{"run", "--data-dir"}, 2, false, {"a value is required for '--data-dir <DATA_DIR>'"}},
      {{"--config", "a", "--config", "b", "run"}, 2, false, {"'--config <CONFIG>' cannot be used multiple times"}},
      {{"run", "--to", "x"}, 2, false, {"--to"}},
      {{"send", "a.txt", "--to", "bad\xff"}, 2, false, {"--to <TO>"}},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    // Names the failing command line in the output, since all cases share the checks below.
    SCOPED_TRACE(joined);
    const ParseExit e = parse_exit(c.args);
    EXPECT_EQ(e.code, c.code);
    const std::string& text = c.on_stdout ? e.out_text : e.err_text;
    const std::string& other = c.on_stdout ? e.err_text : e.out_text;
    // The text goes to one stream only; the other must stay empty.
    EXPECT_TRUE(other.empty()) << other;
    for (const auto& part : c.contains) EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST(Cli, NoArgumentsShowsTopHelpOnStderr) {
  const ParseExit e = parse_exit({});
  EXPECT_EQ(e.code, 2);
  EXPECT_TRUE(e.out_text.empty());
  // The same page as for --help, but with code 2 and on the other stream, because no command was
  // given.
  EXPECT_EQ(e.err_text, top_help());
}

TEST(Cli, ServiceAloneShowsServiceHelpWithoutHiddenRun) {
  const ParseExit e = parse_exit({"service"});
  EXPECT_EQ(e.code, 2);
  EXPECT_TRUE(e.out_text.empty());
  // Four ways to ask for this page must give the same text, so a change to one of them alone shows
  // up here.
  EXPECT_EQ(e.err_text, parse_exit({"service", "--help"}).out_text);
  EXPECT_EQ(e.err_text, parse_exit({"help", "service"}).out_text);
  EXPECT_EQ(e.err_text, parse_exit({"service", "help"}).out_text);
  // The space after the name means that a help text follows on the same line; "start" has none, so
  // its line ends right after the name.
  EXPECT_NE(e.err_text.find("\n  install "), std::string::npos);
  EXPECT_NE(e.err_text.find("\n  start\n"), std::string::npos);  // no help text: name alone
  // "service run" still parses and has a page of its own, but this list must show neither its name
  // nor its description.
  EXPECT_EQ(e.err_text.find("\n  run"), std::string::npos);
  EXPECT_EQ(e.err_text.find("Service Control Manager"), std::string::npos);
}

TEST(Cli, HelpPagesCarryEveryHelpText) {
  const std::string top = top_help();
  for (const char* text : {
           "Share one keyboard and mouse across Windows and Linux machines",
           "-c, --config <CONFIG>",
           "--data-dir <DATA_DIR>",
           "--log-file <LOG_FILE>",
           "Config file (default: <config dir>/corvane.toml, or <data dir>/corvane.toml when --data-dir is given)",
           "Folder for the machine identity (certificate). Service mode uses C:\\ProgramData\\Corvane",
           "Write logs to this file instead of the console",
           "Run as server or client, depending on which section the config has",
           "Run on the machine whose keyboard and mouse are shared",
           "Run on a machine that receives the shared keyboard and mouse",
           "Install and manage the Windows service (starts at boot; works on admin windows, UAC prompts, the lock "
           "screen and the login screen)",
           "Print this machine's certificate fingerprint for pairing",
           "Send a file through the running Corvane instance on this machine",
           "-V, --version",
           "-h, --help",
       })
    EXPECT_NE(top.find(text), std::string::npos) << text;
  // Subcommands in declaration order, help last.
  const auto pos = [&](const char* name) { return top.find(std::string("\n  ") + name + " "); };
  // The search wants a line that starts with two spaces and the name, so the word "Run" in a
  // description does not match. A missing name gives npos, the largest value, and fails the
  // comparison where it stands on the left; each name but "help" does so once.
  EXPECT_LT(pos("run"), pos("server"));
  EXPECT_LT(pos("server"), pos("client"));
  EXPECT_LT(pos("client"), pos("service"));
  EXPECT_LT(pos("service"), pos("fingerprint"));
  EXPECT_LT(pos("fingerprint"), pos("send"));
  EXPECT_LT(pos("send"), pos("help"));

  const std::string service = parse_exit({"service", "--help"}).out_text;
  for (const char* text :
       {"Register the service (auto-start at boot) and start it. Needs admin",
        "Stop and remove the service. Needs admin", "Show service state and where config, logs and fingerprint live"})
    EXPECT_NE(service.find(text), std::string::npos) << text;

  const std::string install = parse_exit({"service", "install", "--help"}).out_text;
  EXPECT_NE(install.find("--no-start"), std::string::npos);
  EXPECT_NE(install.find("Register only; do not start now"), std::string::npos);

  const std::string send = parse_exit({"send", "--help"}).out_text;
  EXPECT_NE(send.find("--to <TO>"), std::string::npos);
  EXPECT_NE(send.find("Destination machine name (default: the server, or the active machine when run on the server)"),
            std::string::npos);
  // The version flag is not offered on the page of a subcommand, in line with its refusal there.
  EXPECT_EQ(send.find("--version"), std::string::npos);

  // A hidden command can still be looked up by name.
  EXPECT_NE(parse_exit({"help", "service", "run"})
                .out_text.find("Entry point used by the Service Control Manager. Not for direct use"),
            std::string::npos);
}

TEST(Cli, UsageNamesTheProgramAsInvoked) {
  // The usage line takes the last part of the path and keeps the extension: "/opt/bin/corvane.exe"
  // becomes "corvane.exe".
  auto r = parse({"--config", "x"}, "/opt/bin/corvane.exe");
  ASSERT_TRUE(std::holds_alternative<ParseExit>(r));
  EXPECT_NE(std::get<ParseExit>(r).err_text.find("Usage: corvane.exe [OPTIONS] <COMMAND>"), std::string::npos);
}

TEST(Cli, GlobalOptionsAnywhereGiveTheSameCli) {
  // The whole Cli is compared, so an option given after the command must neither get lost nor
  // change another field.
  EXPECT_EQ(parse_ok({"run", "--config", "C:\\x.toml"}), parse_ok({"--config", "C:\\x.toml", "run"}));
  EXPECT_EQ(parse_ok({"service", "install", "--data-dir", "D"}), parse_ok({"--data-dir", "D", "service", "install"}));
  // Here the option stands between the two words of a nested command, a third place where it must
  // be accepted.
  EXPECT_EQ(parse_ok({"service", "--data-dir", "D", "install"}), parse_ok({"--data-dir", "D", "service", "install"}));
  // Mixes both spellings: -c after the command equals --config before it.
  EXPECT_EQ(parse_ok({"send", "a.txt", "--log-file", "l.log", "-c", "c.toml"}),
            parse_ok({"--log-file", "l.log", "--config", "c.toml", "send", "a.txt"}));

  // The comparisons above would also hold if both sides dropped the option, so this one checks the
  // stored values themselves.
  const Cli cli = parse_ok({"service", "status", "--config", "a", "--data-dir", "b", "--log-file", "c"});
  EXPECT_EQ(cli.config, std::filesystem::path("a"));
  EXPECT_EQ(cli.data_dir, std::filesystem::path("b"));
  EXPECT_EQ(cli.log_file, std::filesystem::path("c"));
  EXPECT_EQ(cli.command, (Command{ServiceCommand{ServiceAction::Status}}));
}

// Each command line must give exactly the command listed, with defaults for what was not named.
TEST(Cli, CommandsAndTheirFields) {
  struct Case {
    std::vector<std::string> args;
    Command command;
  };
  // "--to" may stand before or after the file. An empty value after it is kept as an empty string
  // and is not the same as leaving the option out, which gives nullopt.
  const std::vector<Case> cases = {
      {{"run"}, {PlainCommand::Run}},
      {{"server"}, {PlainCommand::Server}},
      {{"client"}, {PlainCommand::Client}},
      {{"fingerprint"}, {PlainCommand::Fingerprint}},
      {{"service", "install"}, {ServiceCommand{.action = ServiceAction::Install, .no_start = false}}},
      {{"service", "install", "--no-start"}, {ServiceCommand{.action = ServiceAction::Install, .no_start = true}}},
      {{"service", "uninstall"}, {ServiceCommand{ServiceAction::Uninstall}}},
      {{"service", "start"}, {ServiceCommand{ServiceAction::Start}}},
      {{"service", "stop"}, {ServiceCommand{ServiceAction::Stop}}},
      {{"service", "restart"}, {ServiceCommand{ServiceAction::Restart}}},
      {{"service", "run"}, {ServiceCommand{ServiceAction::Run}}},
      {{"send", "a.txt"}, {SendCommand{.file = "a.txt", .to = std::nullopt}}},
      {{"send", "a.txt", "--to", "laptop"}, {SendCommand{.file = "a.txt", .to = "laptop"}}},
      {{"send", "--to", "laptop", "a.txt"}, {SendCommand{.file = "a.txt", .to = "laptop"}}},
      {{"send", "a.txt", "--to", ""}, {SendCommand{.file = "a.txt", .to = ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Cli cli = parse_ok(c.args);
    EXPECT_EQ(cli.command, c.command);
    // None of these lines names a global option, so all three must stay unset and not be filled
    // with defaults by the parser.
    EXPECT_FALSE(cli.config || cli.data_dir || cli.log_file);
  }
}

}  // namespace
}  // namespace corvane
