/*
 * Turns the program's arguments into a Cli value, or into the text and exit code to end with. The
 * command definition is first mirrored as a tree of CLI11 apps, each with a node that leads back
 * to its definition. CLI11 then parses the words, and the chain of subcommands it selected decides
 * everything that follows: which help page or usage line is shown, and how the options become a
 * command. CLI11's own help pages are not used; the texts come from the definition's formatting
 * functions.
 */
#include "shell/cli.hpp"

#include <map>
#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "corvane/host/paths.hpp"
#include "corvane/proto/utf8.hpp"
#include "shell/cli_definition.hpp"

namespace corvane {
namespace {

// One CLI11 app of the definition, with the options needed for the conversion.
struct Node {
  // Points into the static definition, which outlives the parser.
  const CliCommand* def = nullptr;
  // Borrowed: the root app owns its subcommands, and the Parser owns the root.
  CLI::App* app = nullptr;
  std::map<std::string, CLI::Option*> options;  // own and global options by id
  // Stays null for a help command and for a command that takes no positional argument, so it is
  // tested before use.
  CLI::Option* positional = nullptr;
};

// Holds the CLI11 tree for one parse. The constructor builds it from the definition; parse then
// runs it and either converts the outcome or turns CLI11's exception into a ParseExit.
class Parser {
 public:
  explicit Parser(std::string program) : program_(std::move(program)) {
    const CliCommand& def = cli_definition();
    root_ = std::make_unique<CLI::App>(def.about, def.name);
    root_->set_version_flag("-V,--version", std::string(CLI_VERSION_LINE));
    add_node(def, root_.get());
  }

  std::variant<Cli, ParseExit> parse(std::vector<std::string> args) {
    // CLI11 takes a vector of arguments last one first, since it pops them off the back.
    std::reverse(args.begin(), args.end());
    try {
      root_->parse(args);
    } catch (const CLI::CallForHelp&) {
      // The help and version exceptions derive from ParseError, so their handlers must stand
      // before the general one, or `--help` would end as a usage error with code 2.
      return ParseExit{0, format_help(program_, selected_path()), ""};
    } catch (const CLI::CallForVersion&) {
      return ParseExit{0, fmt::format("{}\n", CLI_VERSION_LINE), ""};
    } catch (const CLI::ParseError& e) {
      const auto path = selected_path();
      const CliCommand& last = *path.back();
      // Three outcomes follow when a command that needs a subcommand got none: `corvane foo` names
      // the unknown word, `corvane service` shows the whole help page of `service` on standard
      // error, and `corvane` with only options gets a short message listing the subcommands. All
      // of them exit with 2.
      const bool missing_subcommand = !last.subcommands.empty() && path_app(path)->get_subcommands().empty();
      if (missing_subcommand && e.get_name() == "RequiredError") {
        // A word that names no subcommand is reported as such.
        const auto rest = root_->remaining(true);
        if (!rest.empty()) return usage_error(path, fmt::format("unrecognized subcommand '{}'", rest.front()));
        if (path.size() > 1) return ParseExit{2, "", format_help(program_, path)};
        return usage_error(path, fmt::format("'{}' requires a subcommand but one was not provided\n"
                                             "  [subcommands: {}]",
                                             program_, subcommand_list(last)));
      }
      return usage_error(path, describe(e, path));
    }
    return convert();
  }

 private:
  // The parser's message, reworded where it would not name the argument plainly.
  static std::string describe(const CLI::ParseError& e, const std::vector<const CliCommand*>& path) {
    const std::string what = e.what();
    const CliCommand& last = *path.back();
    if (e.get_name() == "RequiredError" && last.positional && what == last.positional->id + " is required")
      return fmt::format("the following required arguments were not provided:\n  <{}>", last.positional->value_name);
    if (e.get_name() == "ArgumentMismatch") {
      // The option's name stands before the colon in CLI11's message, as in "--to: ...". With no
      // colon, find gives npos and the whole message is taken, which then matches no option.
      const std::string name = what.substr(0, what.find(':'));
      std::vector<CliOption> options = last.options;
      // The global options are added to every app, so the message may be about one of them as well
      // as about the command's own.
      options.insert(options.end(), cli_global_options().begin(), cli_global_options().end());
      for (const auto& o : options) {
        // Flags have no value name and are passed over, because both rewordings below speak of a
        // value.
        if (o.value_name.empty() ||
            !(name == "--" + o.long_name || (!o.short_name.empty() && name == "-" + o.short_name)))
          continue;
        if (what.ends_with(" missing"))
          return fmt::format("a value is required for '--{} <{}>' but none was supplied", o.long_name, o.value_name);
        if (what.find("At Most") != std::string::npos)
          return fmt::format("the argument '--{} <{}>' cannot be used multiple times", o.long_name, o.value_name);
      }
    }
    return what;
  }

  // Registers one command and then calls itself for each subcommand, so the app tree takes the
  // shape of the definition. `def` is kept by address and must therefore come from the static
  // definition, not from a copy.
  void add_node(const CliCommand& def, CLI::App* app) {
    auto node = std::make_unique<Node>();
    node->def = &def;
    node->app = app;
    app->set_help_flag("-h,--help", "Print help");
    for (const auto& o : def.options) add_option(*node, o);
    for (const auto& o : cli_global_options()) add_option(*node, o);
    if (def.is_help) {
      // Every word after `help` names a subcommand; they are resolved by help_request.
      app->prefix_command();
    } else if (def.positional) {
      const auto& p = *def.positional;
      if (p.many) {
        node->positional = app->add_option(p.id, p.help)->expected(0, -1);
      } else {
        node->positional = app->add_option(p.id, p.help);
        if (p.required) node->positional->required();
      }
    }
    // Exactly one subcommand is demanded. Its absence raises the RequiredError that parse sorts
    // out, and it is why taking the front of the selected subcommands is enough elsewhere.
    if (!def.subcommands.empty()) app->require_subcommand(1);
    // The raw pointer is stored before the next line moves the owner into nodes_; the Node itself
    // stays at the same address.
    by_app_[app] = node.get();
    nodes_[app] = std::move(node);
    for (const auto& sub : def.subcommands) add_node(sub, app->add_subcommand(sub.name, sub.about));
  }

  static void add_option(Node& node, const CliOption& o) {
    // Gives CLI11's name syntax: short "c" and long "config" become "-c,--config", while an option
    // without a short name becomes just "--to".
    std::string names = o.short_name.empty() ? "--" + o.long_name : fmt::format("-{},--{}", o.short_name, o.long_name);
    // An empty value name makes it a flag. No variable is bound to the option, so results are read
    // from the stored Option afterwards.
    CLI::Option* opt = o.value_name.empty() ? node.app->add_flag(names, o.help) : node.app->add_option(names, o.help);
    node.options[o.id] = opt;
  }

  CLI::App* path_app(const std::vector<const CliCommand*>& path) const {
    CLI::App* cur = root_.get();
    // Starts at 1 because path[0] is the root app itself.
    for (std::size_t i = 1; i < path.size(); ++i) cur = cur->get_subcommand(path[i]->name);
    return cur;
  }

  // The chain of commands selected so far, from the top level down.
  std::vector<const CliCommand*> selected_path() const {
    std::vector<const CliCommand*> path;
    const CLI::App* cur = root_.get();
    while (true) {
      path.push_back(by_app_.at(cur)->def);
      // Without arguments get_subcommands returns the subcommands that were met while parsing, not
      // all that are defined. This is what makes the walk usable after a failed parse too: it
      // stops at the last command reached.
      const auto subs = cur->get_subcommands();
      if (subs.empty()) break;
      cur = subs.front();
    }
    return path;
  }

  static std::string subcommand_list(const CliCommand& cmd) {
    std::string out;
    for (const auto& sub : cmd.subcommands) {
      // Hidden commands can still be typed, but are not suggested.
      if (sub.hidden) continue;
      if (!out.empty()) out += ", ";
      out += sub.name;
    }
    return out;
  }

  ParseExit usage_error(const std::vector<const CliCommand*>& path, std::string_view message) const {
    return ParseExit{
        2, "",
        fmt::format("error: {}\n\n{}\n\nFor more information, try '--help'.\n", message, format_usage(program_, path))};
  }

  // Empty both when the command has no option of that id and when the option was not given, so
  // callers need not know which options a command defines.
  static std::optional<std::string> value_of(const Node& node, const std::string& id) {
    const auto it = node.options.find(id);
    if (it == node.options.end() || it->second->count() == 0) return std::nullopt;
    return it->second->as<std::string>();
  }

  std::variant<Cli, ParseExit> convert() const {
    Cli cli;
    const auto path = selected_path();
    std::vector<const Node*> chain;
    for (const CLI::App* cur = root_.get();;) {
      chain.push_back(by_app_.at(cur));
      const auto subs = cur->get_subcommands();
      if (subs.empty()) break;
      cur = subs.front();
    }
    // A global option given at several levels: the deepest (last written) wins.
    for (const Node* node : chain) {
      // The chain runs from the root down and a later value overwrites an earlier one: `corvane -c
      // a send -c b FILE` ends with config b. A level that does not give the option leaves the
      // earlier value alone.
      if (auto v = value_of(*node, "config")) cli.config = path_from_utf8(*v);
      if (auto v = value_of(*node, "data_dir")) cli.data_dir = path_from_utf8(*v);
      if (auto v = value_of(*node, "log_file")) cli.log_file = path_from_utf8(*v);
    }

    const Node& last = *chain.back();
    // Help is handled before the command names are looked at, since `help` matches none of the
    // branches below.
    if (last.def->is_help) return help_request(path, last);

    // Guards the access to chain[1] below.
    if (chain.size() < 2) return usage_error(path, "a subcommand is required");
    const std::string& name = chain[1]->def->name;
    if (name == "run") {
      cli.command = PlainCommand::Run;
    } else if (name == "server") {
      cli.command = PlainCommand::Server;
    } else if (name == "client") {
      cli.command = PlainCommand::Client;
    } else if (name == "fingerprint") {
      cli.command = PlainCommand::Fingerprint;
    } else if (name == "send") {
      SendCommand send;
      // Holds even if the definition does not mark the argument as required, and keeps a null
      // positional from being dereferenced below.
      if (last.positional == nullptr || last.positional->count() == 0)
        return usage_error(path, "the following required arguments were not provided:\n  <FILE>");
      send.file = path_from_utf8(last.positional->as<std::string>());
      send.to = value_of(last, "to");
      // On Linux an argument can be any sequence of bytes, so the name is checked before it is
      // kept as text.
      if (send.to && !utf8::is_valid(*send.to))
        return usage_error(path, "invalid value for '--to <TO>': invalid UTF-8");
      cli.command = std::move(send);
    } else if (name == "service" && chain.size() == 3) {
      // The size test in the condition above makes chain[2] valid here.
      const std::string& sub = chain[2]->def->name;
      ServiceCommand service;
      if (sub == "install") {
        service.action = ServiceAction::Install;
        // `at` throws if the definition has no option with this id, so the two must be renamed
        // together.
        service.no_start = chain[2]->options.at("no_start")->count() > 0;
      } else if (sub == "uninstall") {
        service.action = ServiceAction::Uninstall;
      } else if (sub == "start") {
        service.action = ServiceAction::Start;
      } else if (sub == "stop") {
        service.action = ServiceAction::Stop;
      } else if (sub == "restart") {
        service.action = ServiceAction::Restart;
      } else if (sub == "status") {
        service.action = ServiceAction::Status;
      } else if (sub == "run") {
        service.action = ServiceAction::Run;
      } else {
        // Reached when a subcommand is added to the definition without a branch here.
        return usage_error(path, fmt::format("unknown service subcommand '{}'", sub));
      }
      cli.command = service;
    } else {
      return usage_error(path, fmt::format("unknown subcommand '{}'", name));
    }
    return cli;
  }

  // `help [COMMAND]...`: the help page of the named command below the help's parent.
  ParseExit help_request(std::vector<const CliCommand*> path, const Node& help) const {
    // Drops `help` itself, so the words are looked up from its parent: `corvane service help
    // install` starts at `service` and ends at the same page as `corvane help service install`.
    path.pop_back();
    for (const auto& word : help.app->remaining()) {
      const CliCommand& cur = *path.back();
      // Hidden subcommands are found as well, so their pages can be asked for by name.
      const auto it = std::find_if(cur.subcommands.begin(), cur.subcommands.end(),
                                   [&](const CliCommand& c) { return c.name == word; });
      if (it == cur.subcommands.end()) {
        auto help_path = path;
        // The usage line shown with the error is that of `help` below the last command found: for
        // `corvane help service foo` it reads "corvane service help [COMMAND]...".
        help_path.push_back(help.def);
        return usage_error(help_path, fmt::format("unrecognized subcommand '{}'", word));
      }
      path.push_back(&*it);
    }
    return ParseExit{0, format_help(program_, path), ""};
  }

  std::string program_;
  std::unique_ptr<CLI::App> root_;
  // Owns the nodes; by_app_ holds plain pointers to the same ones.
  std::map<const CLI::App*, std::unique_ptr<Node>> nodes_;
  std::map<const CLI::App*, const Node*> by_app_;
};

// Reduces the first argument to its last path component for usage lines: "/usr/bin/corvane" gives
// "corvane". Both kinds of slash count on every system. A null or empty argument, or one that ends
// in a slash, falls back to "corvane".
std::string program_name(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "corvane";
  std::string_view s(argv0);
  const auto slash = s.find_last_of("/\\");
  if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
  return s.empty() ? "corvane" : std::string(s);
}

}  // namespace

std::variant<Cli, ParseExit> parse_cli(int argc, const char* const* argv) {
  const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
  // A bare call gets the top-level help page too, but on standard error with code 2, unlike
  // `--help`, which prints it on standard output with 0.
  if (argc <= 1) return ParseExit{2, "", format_help(program, {&cli_definition()})};
  try {
    // Built inside the try block, because CLI11 throws while options are being added if their
    // names are malformed or clash.
    Parser parser(program);
    return parser.parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const CLI::Error& e) {
    // The definition itself was rejected by the parser: a program fault, reported like a usage error.
    return ParseExit{2, "", fmt::format("error: {}\n", e.what())};
  }
}

}  // namespace corvane
