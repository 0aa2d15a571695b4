/*
 * Takes the settings form from loading to disk and back. The tests load a SettingsApp from paths
 * in a temporary folder, edit its form fields, call save_form or revert_form, and then compare the
 * status message, saved_text and the file. saved_text is what the unsaved-changes check measures
 * the form against, so it may move only when a save succeeds. Real file system failures and
 * symbolic links are set up on disk rather than simulated, and the expected error texts carry
 * Linux error numbers.
 */
#include "state/form_actions.hpp"

#include <gtest/gtest.h>

#include "corvane/core/config_writer.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "document/validation.hpp"
#include "file_size_limit.hpp"
#include "paths/resolve_paths.hpp"
#include "state/load_app_state.hpp"
#include "updates/app_settings_file.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

// 64 hex digits in lower case, the form in which a fingerprint is written to the file.
const std::string FP(64, 'e');

// A new fixture is built for each test, so a test may change env or paths without touching the
// next one. The computer's name, the clock and the monitor list are supplied here, which keeps the
// results independent of the machine that runs the tests, apart from the time.
class FormActions : public ::testing::Test {
 protected:
  FormActions() {
    paths = per_user_paths(dir.path() / "config" / "corvane.toml", dir.path() / "unused", dir.path() / "data");
    // With no file to load, this becomes the form's name and the name of the first square, at (0,
    // 0). The expected names and links below rest on it.
    env.computer_name = [] { return std::string("desk"); };
    env.now = [] { return std::chrono::system_clock::now(); };
    env.monitors = [] { return std::vector<Monitor>{}; };
    env.windows_service = true;  // the texts of the Windows service, unless a test says otherwise
  }

  std::string config_text() const { return read_whole_file(paths.config_file).value_or("(none)"); }

  TempDir dir;
  Paths paths;
  LoadEnvironment env;
};

TEST_F(FormActions, SaveWritesWhatTheMainProgramReads) {
  SettingsApp app = load_app_state(paths, env);
  app.form_server.screens.push_back({"laptop", 1, 0});
  // Typed with capitals and a colon on purpose: "EE:" and 62 more digits must come back from the
  // file as the plain FP.
  app.form_server.trusted_clients.push_back({"laptop", "EE:" + FP.substr(2)});
  app.config.clipboard.max_bytes = 1024;
  ASSERT_TRUE(has_unsaved_changes(app));

  save_form(app);
  ASSERT_TRUE(app.status_message.has_value());
  EXPECT_TRUE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Saved. Click Restart Corvane on the Overview page to apply it.");
  EXPECT_FALSE(has_unsaved_changes(app));
  const auto written = read_whole_file(paths.config_file);
  ASSERT_TRUE(written.has_value()) << "the folder is made when missing";
  EXPECT_EQ(*written, app.saved_text);
  EXPECT_TRUE(written->starts_with(CONFIG_HEADER));
  auto read = parse_config(*written);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(*read, app.config);
  // No link was entered. The laptop at (1, 0) touches the right side of desk at (0, 0), and the
  // save works the link out from that, on this computer's side only.
  EXPECT_EQ(read->server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}}));
  EXPECT_EQ(read->server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", FP}}));
  EXPECT_EQ(read->clipboard.max_bytes, 1024u);

  // Loaded again, the saved file counts as saved.
  EXPECT_FALSE(has_unsaved_changes(load_app_state(paths, env)));
  std::size_t entries = 0;
  // A count of one also shows that saving the form makes no settings-app.toml beside the
  // configuration.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(paths.config_file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

// Only what reaches the file counts: edits that form_to_config removes again leave the
// form clean, and a form the writer cannot write differs from a non-empty saved text.
TEST_F(FormActions, UnsavedChangesAreWhatTheFileWouldGain) {
  SettingsApp first = load_app_state(paths, env);
  // The byte 0xff never occurs in UTF-8, so the writer refuses this form. With no file, saved_text
  // is empty too, and the two count as equal.
  first.config.files.download_dir = "bad \xff";
  EXPECT_EQ(first.saved_text, "");
  EXPECT_FALSE(has_unsaved_changes(first)) << "no file yet, and nothing can be written";

  SettingsApp saved = load_app_state(paths, env);
  saved.form_server.screens.push_back({"laptop", 1, 0});
  save_form(saved);
  ASSERT_TRUE(saved.status_message && saved.status_message->ok);

  // Each edit starts from the saved file with desk at (0, 0) and laptop at (1, 0). Moving laptop
  // to x = -1 turns its link from the right edge to the left one, a real change, while the row of
  // blanks is dropped on the way to the file.
  const struct {
    const char* what;
    void (*edit)(SettingsApp&);
    bool dirty;
  } cases[] = {
      {"spaces after the name", [](SettingsApp& a) { a.form_name += "  "; }, false},
      {"a blank trusted row",
       [](SettingsApp& a) {
         a.form_server.trusted_clients.push_back({" ", "\t"});
       },
       false},
      {"a computer moved to another cell", [](SettingsApp& a) { a.form_server.screens.back().x = -1; }, true},
      {"the clipboard switched off", [](SettingsApp& a) { a.config.clipboard.enabled = false; }, true},
      {"a form that cannot be written", [](SettingsApp& a) { a.config.files.download_dir = "bad \xff"; }, true},
  };
  for (const auto& c : cases) {
    SettingsApp app = load_app_state(paths, env);
    ASSERT_FALSE(has_unsaved_changes(app)) << c.what;
    c.edit(app);
    EXPECT_EQ(has_unsaved_changes(app), c.dirty) << c.what;
  }
}

// The check compares the form with the saved values instead of writing the text each
// frame: it must still see every kind of change as the texts would, and none once the
// change is saved or reverted.
TEST_F(FormActions, EveryKindOfChangeIsSeenUntilSavedOrReverted) {
  // The edits that use back() rely on save_base adding the laptop last, to both the squares and
  // the trusted rows. Some edits cannot be saved: FP with a 0 added has 65 digits, and the name
  // with 0xff cannot be written. They stay in the list to show that a refused save leaves the form
  // unsaved.
  const struct {
    const char* what;
    void (*edit)(SettingsApp&);
  } cases[] = {
      {"the name", [](SettingsApp& a) { a.form_name = "desk2"; }},
      {"the role",
       [](SettingsApp& a) {
         a.is_server = false;
         a.form_server_address = "other:24850";
       }},
      {"the listen address", [](SettingsApp& a) { a.form_server.listen = "0.0.0.0:1"; }},
      {"the lock key", [](SettingsApp& a) { a.form_server.lock_key = 72; }},
      {"a computer added",
       [](SettingsApp& a) {
         a.form_server.screens.push_back({"laptop", 0, 1});
       }},
      {"a computer renamed", [](SettingsApp& a) { a.form_server.screens.back().name = "tablet"; }},
      {"a trusted row",
       [](SettingsApp& a) {
         a.form_server.trusted_clients.push_back({"laptop", FP});
       }},
      {"a trusted fingerprint", [](SettingsApp& a) { a.form_server.trusted_clients.back().fingerprint = FP + "0"; }},
      {"the clipboard limit", [](SettingsApp& a) { a.config.clipboard.max_bytes = 1; }},
      {"files switched off", [](SettingsApp& a) { a.config.files.enabled = false; }},
      {"the download folder", [](SettingsApp& a) { a.config.files.download_dir = "/tmp/in"; }},
      {"the log level", [](SettingsApp& a) { a.config.log.level = "debug"; }},
      {"a text that cannot be written", [](SettingsApp& a) { a.form_name = "bad \xff"; }},
  };
  // The file every case starts from: a server with a second computer, trusted.
  const auto save_base = [&] {
    // The old file has to go first. Loading it would bring back a laptop, the next push_back would
    // add a second one, and the duplicate name would block the save. Removing a file that is not
    // there is no error, so the first call works as well.
    fs::remove(paths.config_file);
    SettingsApp base = load_app_state(paths, env);
    base.form_server.screens.push_back({"laptop", 1, 0});
    base.form_server.trusted_clients.push_back({"laptop", FP});
    save_form(base);
    // Returned rather than asserted here, because the ASSERT macros leave with a plain return and
    // do not compile in a lambda that returns bool. The callers assert it.
    return base.status_message && base.status_message->ok;
  };
  ASSERT_TRUE(save_base());
  for (const auto& c : cases) {
    SettingsApp app = load_app_state(paths, env);
    ASSERT_FALSE(has_unsaved_changes(app)) << c.what;
    c.edit(app);
    EXPECT_TRUE(has_unsaved_changes(app)) << c.what;
    // Ties the quick comparison to the slow one: has_unsaved_changes must give the answer that
    // writing the text and comparing it would give.
    EXPECT_NE(form_config_text(app), app.saved_text) << c.what << ": the texts differ too";
    revert_form(app, env);
    EXPECT_FALSE(has_unsaved_changes(app)) << c.what << " reverted";

    // The same app is used again after the revert, which also shows that a reverted form can be
    // edited and saved like a newly loaded one.
    c.edit(app);
    save_form(app);
    const bool saved = app.status_message && app.status_message->ok;
    // A save that went through leaves nothing unsaved; a refused one leaves the edit pending. The
    // expected value therefore follows the outcome instead of being listed for each case.
    EXPECT_EQ(has_unsaved_changes(app), !saved) << c.what << " saved";
    EXPECT_EQ(has_unsaved_changes(app), form_config_text(app) != app.saved_text) << c.what;
    if (saved) {
      EXPECT_FALSE(has_unsaved_changes(load_app_state(paths, env))) << c.what << " saved and loaded";
    }
    // The case may have changed the file, so the common starting point is written again before the
    // next one.
    ASSERT_TRUE(save_base());
  }
}

TEST_F(FormActions, ErrorsBlockTheSaveAndLeaveEverything) {
  SettingsApp app = load_app_state(paths, env);
  app.is_server = false;
  app.form_server_address = "  ";
  // Two faults at once: the message must join both errors with a space, not stop at the first.
  app.form_server_fingerprint = "not hex";
  save_form(app);
  ASSERT_TRUE(app.status_message.has_value());
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(
      app.status_message->text,
      "Enter the server's address (Settings \xE2\x80\xBA General). The server fingerprint is not 64 hex characters.");
  EXPECT_EQ(app.saved_text, "");
  EXPECT_FALSE(fs::exists(paths.config_file));

  app.form_server_address = "desk";
  // A missing fingerprint is only a warning, so this form passes validation and gets as far as the
  // writer. That is the second way a save can stop before the disk is touched, and its message
  // starts differently.
  app.form_server_fingerprint = std::nullopt;
  app.config.files.download_dir = "bad \xff";
  save_form(app);
  EXPECT_EQ(app.status_message->text, "Could not write the configuration: path contains invalid UTF-8 characters");
  EXPECT_FALSE(fs::exists(paths.config_file));
}

TEST_F(FormActions, FailedWriteChangesOnlyTheMessage) {
  fs::create_directories(paths.config_file.parent_path());
  // The section header lacks its closing bracket, so loading reports load_error. The broken text
  // also serves as a marker that shows whether the failed save touched the file.
  ASSERT_FALSE(write_whole_file(paths.config_file, "name = \"desk\"\n[server\n"));
  SettingsApp app = load_app_state(paths, env);
  ASSERT_TRUE(app.load_error.has_value());
  const std::string saved_before = app.saved_text;
  const Config config_before = app.config;
  app.form_name = "renamed with a long name so the text is larger";

  {
    // The limit holds for the whole process, so the block ends it before the checks and the later
    // writes. 64 bytes are too few for the text with its long name, and the write fails with
    // EFBIG, error 27.
    testing::FileSizeLimit limit(64);
    save_form(app);
  }

  ASSERT_TRUE(app.status_message.has_value());
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text,
            "Could not save " + paths.config_file.string() + ": File too large (os error 27)");
  EXPECT_EQ(read_whole_file(paths.config_file).value(), "name = \"desk\"\n[server\n") << "the old file is whole";
  EXPECT_EQ(app.saved_text, saved_before);
  EXPECT_EQ(app.config, config_before);
  EXPECT_TRUE(app.load_error.has_value());

  Paths blocked = paths;
  ASSERT_FALSE(write_whole_file(dir.path() / "a-file", "x"));
  // The parent of this path is an ordinary file, so no folder can be made there and the system
  // answers ENOTDIR, error 20.
  blocked.config_file = dir.path() / "a-file" / "corvane.toml";
  app.paths = blocked;
  save_form(app);
  EXPECT_EQ(app.status_message->text,
            "Could not save " + blocked.config_file.string() + ": Not a directory (os error 20)");

  // The same app after two failed saves: with a usable path again the save succeeds, so the
  // failures left nothing behind that blocks it.
  app.paths = paths;
  save_form(app);
  EXPECT_TRUE(app.status_message->ok);
  EXPECT_FALSE(app.load_error.has_value()) << "a successful save clears the note";
}

TEST_F(FormActions, RevertReloadsButKeepsTheStateFileValues) {
  Paths wide = machine_wide_paths(dir.path() / "ProgramData" / "Corvane");
  SettingsApp app = load_app_state(wide, env);
  save_form(app);
  ASSERT_TRUE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "Saved. The Corvane service applies the change within a few seconds.");

  app.form_name = "edited";
  app.page = Page::Pairing;
  // These two values belong to settings-app.toml, not to the form. A revert reloads the
  // configuration but must carry them over, even when they have not been written yet.
  app.app_settings.check_automatically = false;
  app.app_settings.skipped_version = "9.9";
  ASSERT_TRUE(has_unsaved_changes(app));
  revert_form(app, env);
  EXPECT_EQ(app.form_name, "desk");
  EXPECT_EQ(app.page, Page::Overview);
  EXPECT_FALSE(app.status_message.has_value());
  EXPECT_FALSE(has_unsaved_changes(app));
  EXPECT_FALSE(app.app_settings.check_automatically);
  EXPECT_EQ(app.app_settings.skipped_version, "9.9");
  // Reading the state file afresh still gives the default true, so the false seen above lives in
  // memory only.
  EXPECT_TRUE(load_app_settings(wide.config_file).check_automatically) << "nothing was written to the state file";

  app.form_name = "edited again";
  save_form(app);
  EXPECT_EQ(app.status_message->text, "Saved. The Corvane service applies the change within a few seconds.");
  dismiss_message(app);
  EXPECT_FALSE(app.status_message.has_value());
}

// This computer's name with spaces around it, as the General tab renames its square
// with every keystroke: the file, the squares and the links all get the trimmed name,
// and the form counts as clean.
TEST_F(FormActions, SpacesAroundTheNameReachNeitherTheSquaresNorTheLinks) {
  SettingsApp first = load_app_state(paths, env);
  first.form_server.screens.push_back({"laptop", 1, 0});
  first.form_server.trusted_clients.push_back({"laptop", FP});
  save_form(first);
  ASSERT_TRUE(first.status_message->ok);
  const std::string saved = config_text();

  // The last name ends in U+3000, the ideographic space, which must be trimmed like a blank or a
  // tab.
  for (const std::string typed : {"desk  ", " desk", "\t desk \xE3\x80\x80"}) {
    SCOPED_TRACE(typed);
    SettingsApp app = load_app_state(paths, env);
    for (ScreenPos& p : app.form_server.screens) {
      // The square is found by the old form_name, so the squares have to be renamed before
      // form_name is set. The other way round, no square would match.
      if (p.name == app.form_name) p.name = typed;
    }
    app.form_name = typed;
    EXPECT_FALSE(has_unsaved_changes(app));
    EXPECT_TRUE(validate_config(form_of(app)).errors.empty());

    // A change elsewhere: the save writes the trimmed name everywhere.
    app.config.clipboard.max_bytes = 4096;
    ASSERT_TRUE(has_unsaved_changes(app));
    save_form(app);
    ASSERT_TRUE(app.status_message->ok) << app.status_message->text;
    auto read = parse_config(config_text());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->name, "desk");
    EXPECT_EQ(read->server->screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
    EXPECT_EQ(read->server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}}));

    // Loaded again: one square for this computer, nothing unsaved.
    SettingsApp again = load_app_state(paths, env);
    EXPECT_EQ(again.form_server.screens.size(), 2u);
    EXPECT_FALSE(has_unsaved_changes(again));
    // Puts the first file back, so the next spelling starts from the same clean state and not from
    // the changed clipboard limit.
    ASSERT_FALSE(write_whole_file(paths.config_file, saved));
  }

  // The trimmed name beside another square of that name is a duplicate.
  SettingsApp app = load_app_state(paths, env);
  // The first square is this computer's own. Renamed to "laptop " it differs from "laptop" as
  // typed, but both would be written as the same name.
  app.form_server.screens.front().name = "laptop ";
  app.form_name = "laptop ";
  EXPECT_EQ(validate_config(form_of(app)).errors,
            (std::vector<std::string>{"Two computers in the layout have the same name."}));
}

// A configuration that is a symbolic link (into a dotfiles folder, say): the save
// replaces the file the link leads to, atomically beside it, with its mode, and the
// link stays a link.
TEST_F(FormActions, SaveThroughASymbolicLinkWritesItsTargetAndKeepsItsMode) {
  const fs::path real_dir = dir.path() / "dotfiles" / "corvane";
  fs::create_directories(real_dir);
  fs::create_directories(paths.config_file.parent_path());
  // The existing targets have different modes, so a save that gave each file one fixed mode would
  // fail. A relative link text counts from the folder that holds the link, hence the leading "..".
  const struct {
    const char* what;
    fs::path target;     // where the file really is
    fs::path link_text;  // what the link says (relative or absolute)
    bool chain;          // through a second link
    bool target_exists;
    fs::perms mode;
  } cases[] = {
      {"absolute link", real_dir / "a.toml", real_dir / "a.toml", false, true, fs::perms(0600)},
      {"relative link", real_dir / "b.toml", fs::path("..") / "dotfiles" / "corvane" / "b.toml", false, true,
       fs::perms(0640)},
      {"a link to a link", real_dir / "c.toml", real_dir / "c-link", true, true, fs::perms(0604)},
      {"a link to a file not made yet", real_dir / "d.toml", real_dir / "d.toml", false, false, fs::perms(0644)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the link of the previous case, not the file it leads to.
    fs::remove(paths.config_file);
    if (c.target_exists) {
      ASSERT_FALSE(write_whole_file(c.target, "name = \"desk\"\n[server]\n"));
      fs::permissions(c.target, c.mode);
    }
    // For the chain, the configuration leads to c-link and that leads to c.toml. read_symlink
    // below follows one step only, so it must still give c-link.
    if (c.chain) fs::create_symlink(c.target, c.link_text);
    fs::create_symlink(c.link_text, paths.config_file);

    SettingsApp app = load_app_state(paths, env);
    app.config.clipboard.max_bytes = 2048;
    save_form(app);
    ASSERT_TRUE(app.status_message->ok) << app.status_message->text;
    EXPECT_TRUE(fs::is_symlink(paths.config_file));
    EXPECT_EQ(fs::read_symlink(paths.config_file), c.link_text);
    EXPECT_EQ(read_whole_file(c.target).value_or(""), app.saved_text);
    EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::mask, c.mode);
    // Nothing is left beside the target.
    std::size_t beside = 0;
    // Counts names that begin with a dot. A count of all entries would not do here, since the
    // targets of earlier cases and c-link stay in the folder.
    for (const auto& e : fs::directory_iterator(real_dir)) beside += e.path().filename().string().starts_with(".");
    EXPECT_EQ(beside, 0u);
  }

  // settings-app.toml beside a linked configuration is saved the same way.
  const fs::path state = dir.path() / "dotfiles" / "settings-app.toml";
  ASSERT_FALSE(write_whole_file(state, "check_automatically = true\n"));
  fs::permissions(state, fs::perms(0600));
  fs::create_symlink(state, app_settings_path(paths.config_file));
  AppSettings settings;
  settings.check_automatically = false;
  ASSERT_TRUE(save_app_settings(settings, paths.config_file));
  EXPECT_TRUE(fs::is_symlink(app_settings_path(paths.config_file)));
  EXPECT_EQ(read_whole_file(state).value_or(""), "check_automatically = false\n");
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::mask, fs::perms(0600));

  // A loop of links is an error and changes nothing.
  fs::remove(paths.config_file);
  // loop-a and loop-b lead to each other, so following the configuration never arrives at a file
  // and the system gives ELOOP, error 40. Loading must still return an app, or there would be
  // nothing to save.
  fs::create_symlink(dir.path() / "loop-b", dir.path() / "loop-a");
  fs::create_symlink(dir.path() / "loop-a", dir.path() / "loop-b");
  fs::create_symlink(dir.path() / "loop-a", paths.config_file);
  SettingsApp app = load_app_state(paths, env);
  app.config.clipboard.max_bytes = 1;
  save_form(app);
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text,
            "Could not save " + paths.config_file.string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(fs::is_symlink(paths.config_file));
}

// What the saved message tells the user to do, by layout and system.
TEST_F(FormActions, TheSavedMessageSaysHowTheChangeTakesEffect) {
  // The layout matters only with the Windows service; without it both layouts get the same text.
  // Rows three and four meet a file that already holds the limit 3, so a save with nothing changed
  // must report success too.
  const struct {
    bool machine_wide;
    bool windows_service;
    const char* text;
  } cases[] = {
      {true, true, "Saved. The Corvane service applies the change within a few seconds."},
      {false, true, "Saved. Click Restart Corvane on the Overview page to apply it."},
      {false, false, "Saved. Stop corvane run and start it again to apply the change."},
      {true, false, "Saved. Stop corvane run and start it again to apply the change."},
  };
  for (const auto& c : cases) {
    // save_form is not given the environment, so the flag has to be set before the app is loaded.
    env.windows_service = c.windows_service;
    SettingsApp app = load_app_state(c.machine_wide ? machine_wide_paths(dir.path() / "wide") : paths, env);
    app.config.clipboard.max_bytes = 3;
    save_form(app);
    ASSERT_TRUE(app.status_message->ok);
    EXPECT_EQ(app.status_message->text, c.text);
  }
}

TEST_F(FormActions, RevertReturnsToTheDocumentationWhenStartedWithDocs) {
  env.arguments = {"/opt/corvane/corvane-settings", "--docs"};
  SettingsApp app = load_app_state(paths, env);
  ASSERT_EQ(app.page, Page::Documentation);
  app.page = Page::Settings;
  app.form_name = "edited";
  // The page is chosen again from the arguments in env, not from the page that was open, so revert
  // needs the same env as the load.
  revert_form(app, env);
  EXPECT_EQ(app.page, Page::Documentation);
  EXPECT_EQ(app.form_name, "desk");
}

}  // namespace
}  // namespace corvane::settings
