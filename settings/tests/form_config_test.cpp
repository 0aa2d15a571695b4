/*
 * Checks the two steps between the form and the file, without any disk. form_to_config turns the
 * typed fields into a Config: it trims, drops blank rows, works out links from the squares and
 * keeps just the section for the chosen role. validate_config looks at the same form and returns
 * errors and warnings as ordered lists. Both take form_of(app), so small builders make a complete
 * app and each test varies a few fields.
 */
#include "document/form_config.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane/core/config_defaults.hpp"
#include "document/validation.hpp"
#include "printers.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {
namespace {

// A well-formed fingerprint: 64 hex digits, so cases that use it raise no complaint about it.
const std::string CONFIG_FP(64, 'a');

// The links are left alone here, because they are worked out from the squares when the form is
// converted.
SettingsApp full_server_form(std::vector<ScreenPos> screens, std::vector<TrustedPeer> trusted) {
  SettingsApp app;
  app.config = default_config_for("desk");
  app.form_name = "desk";
  app.is_server = true;
  app.form_server = server_config_default();
  app.form_server.screens = std::move(screens);
  app.form_server.trusted_clients = std::move(trusted);
  return app;
}

// Both lists are compared whole and in order, so an extra, missing or moved message fails the
// case.
struct ProblemCase {
  const char* what;
  SettingsApp app;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

void expect_problems(const ProblemCase& c) {
  const ConfigProblems p = validate_config(form_of(c.app));
  EXPECT_EQ(p.errors, c.errors) << c.what;
  EXPECT_EQ(p.warnings, c.warnings) << c.what;
}

// Starts from a server form and switches the role, so server fields are still filled in and must
// have no effect. An absent fingerprint and an empty one are different inputs here.
SettingsApp client_form(std::string address, std::optional<std::string> fingerprint) {
  SettingsApp app = full_server_form({{"laptop", 0, 0}}, {});
  app.form_name = "laptop";
  app.is_server = false;
  app.form_server_address = std::move(address);
  app.form_server_fingerprint = std::move(fingerprint);
  return app;
}

TEST(FormToConfig, ServerSectionFromTheForm) {
  // The fingerprints lose spaces, colons and capitals, but the name " laptop " is kept as typed. A
  // row goes only when both fields are blank: the one with just "ff" and the one with just a name
  // stay.
  SettingsApp app = full_server_form({{"desk", 0, 0}, {"laptop", 1, 0}, {"tablet", 0, 1}},
                                     {{" laptop ", " AB:CD:" + std::string(60, 'E') + "\t"},
                                      {"  ", "\xE3\x80\x80"},  // both blank: dropped
                                      {"", "ff"},
                                      {"tablet", ""}});
  app.form_name = "\xE3\x80\x80 desk \n";
  app.form_server.listen = " 0.0.0.0:1 ";
  app.form_server.lock_key = 72;
  // Stale on purpose: these links must be replaced by those of the squares. From desk at (0, 0), x
  // + 1 is its right edge and y + 1 its bottom edge; laptop and tablet meet only at a corner and
  // get no link.
  app.form_server.links = {{"old", Edge::Left, "links"}};
  app.config.clipboard = {false, 5};
  app.config.files.download_dir = "/tmp/in";
  app.config.log.level = "debug";
  // A client section left from the other role must not reach a server's file.
  app.config.client = ClientConfig{"was a client", std::nullopt};

  const Config c = form_to_config(app.config, form_of(app));
  EXPECT_EQ(c.name, "desk");
  ASSERT_TRUE(c.server.has_value());
  EXPECT_FALSE(c.client.has_value());
  // The listen address passes through with its spaces, unlike the client's server address, which
  // is trimmed.
  EXPECT_EQ(c.server->listen, " 0.0.0.0:1 ");
  EXPECT_EQ(c.server->lock_key, 72);
  EXPECT_EQ(c.server->screens, app.form_server.screens);
  EXPECT_EQ(c.server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}, {"desk", Edge::Bottom, "tablet"}}));
  EXPECT_EQ(c.server->trusted_clients,
            (std::vector<TrustedPeer>{{" laptop ", "abcd" + std::string(60, 'e')}, {"", "ff"}, {"tablet", ""}}));
  EXPECT_EQ(c.clipboard, app.config.clipboard);
  EXPECT_EQ(c.files, app.config.files);
  EXPECT_EQ(c.log, app.config.log);
}

TEST(FormToConfig, ClientSectionFromTheForm) {
  // Colons and spaces alone leave no digits, so " : " is saved as no fingerprint at all. "0a1b" is
  // far too short but still converted: the length is for validate_config to judge.
  const struct {
    std::optional<std::string> typed;
    std::optional<std::string> saved;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" : ", std::nullopt},
      {" 0A:1b ", "0a1b"},
  };
  for (const auto& c : cases) {
    const SettingsApp app = client_form("  desk.local:24850 ", c.typed);
    const Config config = form_to_config(app.config, form_of(app));
    EXPECT_FALSE(config.server.has_value());
    ASSERT_TRUE(config.client.has_value());
    EXPECT_EQ(config.client->server, "desk.local:24850");
    EXPECT_EQ(config.client->server_fingerprint, c.saved) << c.typed.value_or("(none)");
  }
}

TEST(IsFingerprint, SixtyFourHexDigitsAfterRemovingColons) {
  std::string pairs;
  // Gives 32 pairs, 0f and aB in turn, with 31 colons: 95 characters that come down to 64 digits
  // in mixed case.
  for (int i = 0; i < 32; ++i) pairs += (i ? ":" : "") + std::string(i % 2 ? "aB" : "0f");
  // Colons are ignored wherever they stand, but spaces are not, even at the ends. validate_config
  // accepts a fingerprint with spaces around it because it trims before this check.
  const struct {
    std::string text;
    bool want;
  } cases[] = {
      {CONFIG_FP, true},
      {std::string(64, 'F'), true},
      {pairs, true},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {" " + std::string(64, 'a'), false},
      {std::string(32, 'a') + " " + std::string(32, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {":::" + CONFIG_FP + ":", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_fingerprint(c.text), c.want) << c.text;
}

TEST(ValidateConfig, ServerChecksInOrder) {
  // Reach is followed from this computer through shared edges: in the row with four, tab at (2, 1)
  // touches pc and tv only at corners, so neither tab nor tv can be reached. When no squares touch
  // at all, one general warning takes the place of one for each computer. Names are matched with
  // case, so a fingerprint for PC does not help pc.
  const ProblemCase cases[] = {
      {"clean", full_server_form({{"desk", 0, 0}, {"pc", 1, 0}}, {{"pc", CONFIG_FP}}), {}, {}},
      {"empty layout", full_server_form({}, {}), {}, {}},
      {"one computer", full_server_form({{"desk", 0, 0}}, {}), {}, {}},
      {"apart and unpaired",
       full_server_form({{"desk", 0, 0}, {"pc", 2, 0}}, {{"pc", ""}, {"PC", CONFIG_FP}}),
       {},
       {"'pc' has no fingerprint on the Pairing page, so it cannot connect yet.",
        "No computers are next to each other, so the cursor cannot move between them."}},
      {"reached through another computer",
       full_server_form({{"desk", 0, 0}, {"pc", 1, 0}, {"tv", 2, 0}}, {{"pc", CONFIG_FP}, {"tv", CONFIG_FP}}),
       {},
       {}},
      {"one touches none",
       full_server_form({{"desk", 0, 0}, {"pc", 1, 0}, {"tv", 3, 0}, {"tab", 2, 1}},
                        {{"pc", CONFIG_FP}, {"tv", CONFIG_FP}, {"tab", CONFIG_FP}}),
       {},
       {"'tv' is not joined to this computer by neighbouring squares, so the cursor cannot reach it.",
        "'tab' is not joined to this computer by neighbouring squares, so the cursor cannot reach it."}},
      {"a pair that touches only each other",
       full_server_form({{"desk", 0, 0}, {"a", 0, 2}, {"b", 1, 2}}, {{"a", CONFIG_FP}, {"b", CONFIG_FP}}),
       {},
       {"'a' is not joined to this computer by neighbouring squares, so the cursor cannot reach it.",
        "'b' is not joined to this computer by neighbouring squares, so the cursor cannot reach it."}},
      {"blank text counts as a fingerprint here",
       full_server_form({{"desk", 0, 0}, {"pc", 0, 1}}, {{"pc", "  "}}),
       {},
       {}},
      {"case differs: not duplicates",
       full_server_form({{"desk", 0, 0}, {"Desk", 1, 0}}, {{"Desk", CONFIG_FP}}),
       {},
       {}},
      {"three of one name: one error",
       full_server_form({{"pc", 0, 0}, {"pc", 1, 0}, {"desk", 0, 1}, {"pc", 2, 0}}, {{"pc", CONFIG_FP}}),
       {"Two computers in the layout have the same name."},
       {}},
      {"bad fingerprints, named as typed",
       full_server_form({{"desk", 0, 0}}, {{" a ", std::string(63, 'a')},
                                           {"b", " " + CONFIG_FP + " "},
                                           {"c", "   "},
                                           {"d", CONFIG_FP.substr(0, 32) + " " + CONFIG_FP.substr(32)}}),
       {"The fingerprint for ' a ' is not 64 hex characters.", "The fingerprint for 'd' is not 64 hex characters."},
       {}},
  };
  for (const ProblemCase& c : cases) expect_problems(c);

  // The fingerprint "x" is wrong, which is an error, but it is not empty, so pc gets no warning
  // about a missing one. With a blank name no square is this computer's own, and desk is treated
  // as one more computer to pair.
  SettingsApp blank = full_server_form({{"desk", 0, 0}, {"pc", 1, 0}}, {{"pc", "x"}});
  blank.form_name = " \t";
  const ConfigProblems p = validate_config(form_of(blank));
  EXPECT_EQ(p.errors, (std::vector<std::string>{"This computer needs a name (Settings \xE2\x80\xBA General).",
                                                "The fingerprint for 'pc' is not 64 hex characters."}));
  // The layout's own computer is recognised by the name exactly as typed.
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{"'desk' has no fingerprint on the Pairing page, so it cannot connect yet."}));
  blank.form_name = "desk";
  EXPECT_EQ(validate_config(form_of(blank)).warnings, (std::vector<std::string>{}));
  // One trailing space is enough for the square desk not to match, although form_to_config would
  // write the name without it.
  blank.form_name = "desk ";
  EXPECT_EQ(validate_config(form_of(blank)).warnings,
            (std::vector<std::string>{"'desk' has no fingerprint on the Pairing page, so it cannot connect yet."}));
}

TEST(ValidateConfig, ClientChecks) {
  // A missing or blank fingerprint only warns, so the address can be saved before pairing, while a
  // malformed one is an error. Both errors of the last case are reported together, the address
  // first.
  const ProblemCase cases[] = {
      {"clean", client_form("desk", CONFIG_FP), {}, {}},
      {"colons and spaces around",
       client_form("desk", "  " + CONFIG_FP.substr(0, 2) + ":" + CONFIG_FP.substr(2) + " "),
       {},
       {}},
      {"blank fingerprint",
       client_form("desk", " "),
       {},
       {"Add the server's fingerprint on the Pairing page before connecting."}},
      {"no fingerprint",
       client_form("desk", std::nullopt),
       {},
       {"Add the server's fingerprint on the Pairing page before connecting."}},
      {"blank address and bad fingerprint",
       client_form(" ", "xyz"),
       {"Enter the server's address (Settings \xE2\x80\xBA General).",
        "The server fingerprint is not 64 hex characters."},
       {}},
  };
  for (const ProblemCase& c : cases) expect_problems(c);
}

}  // namespace
}  // namespace corvane::settings
