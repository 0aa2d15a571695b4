// A settings program on a private folder for headless frames: the per-user paths in a
// temporary folder, this computer named "desk", the Windows service's behaviour, and a
// fake `corvane` beside the program that records its arguments and answers `service
// status` with the state in the file service-state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../script_file.hpp"
#include "corvane/core/config.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "gui_harness.hpp"
#include "paths/resolve_paths.hpp"
#include "state/load_app_state.hpp"

namespace corvane::settings::testing {

class GuiFixture : public ::testing::Test {
 protected:
  GuiFixture() {
    paths = per_user_paths(dir.path() / "config" / "corvane.toml", dir.path() / "unused", dir.path() / "data");
    env.computer_name = [] { return std::string("desk"); };
    env.now = [] { return std::chrono::system_clock::now(); };
    env.arguments = {"/opt/corvane/corvane-settings"};
    env.monitors = [] { return std::vector<Monitor>{}; };
    // The Windows service's pages and texts (its state from the fake corvane), unless a
    // test sets this false as on Linux.
    env.windows_service = true;
    set_service_state("Stopped");
    write_script(dir.path() / "bin" / "corvane", "echo \"$@\" >> '" + (dir.path() / "calls").string() +
                                                     "'\n"
                                                     "if [ \"$2\" = status ]; then printf 'Service: %s\\n' \"$(cat '" +
                                                     (dir.path() / "service-state").string() + "')\"; fi\nexit 0");
    host.main_program.own_folder = dir.path() / "bin";
    host.main_program.path_variable = "";
    host.load_environment = env;
  }

  void set_service_state(const std::string& state) {
    ASSERT_FALSE(write_whole_file(dir.path() / "service-state", state));
  }
  std::string corvane_calls() const { return read_whole_file(dir.path() / "calls").value_or(""); }

  void write_config(const std::string& text) {
    std::filesystem::create_directories(paths.config_file.parent_path());
    ASSERT_FALSE(write_whole_file(paths.config_file, text));
  }

  // Writes `text` into the data folder: the main log, screens.json and the identity
  // live there.
  void write_data_file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(paths.identity_dir.parent_path());
    ASSERT_FALSE(write_whole_file(paths.identity_dir.parent_path() / name, text));
  }

  // The configuration file as the settings program saved it.
  Config saved_config() const {
    auto text = read_whole_file(paths.config_file);
    EXPECT_TRUE(text) << "no configuration file at " << paths.config_file;
    auto config = parse_config(text.value_or(""));
    EXPECT_TRUE(config) << (config ? "" : config.error().display());
    return config.value_or(Config{});
  }

  // A window on the state loaded from the files, one frame drawn.
  std::unique_ptr<GuiHarness> open(ImVec2 size = ImVec2(1120, 740)) {
    auto gui = std::make_unique<GuiHarness>(load_app_state(paths, env), host, size);
    gui->frame(2);
    return gui;
  }

  corvane::testing::TempDir dir{"corvane-gui"};
  Paths paths;
  LoadEnvironment env;
  Host host;
};

}  // namespace corvane::settings::testing
