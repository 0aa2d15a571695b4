// corvane-settings as the tests run it: the program itself, except that its update
// check and installer download trust the certificate authority in the PEM file named
// by CORVANE_TEST_AUTHORITIES (the tests' HTTPS server on 127.0.0.1) instead of the
// system's. Built only for the tests and never installed; the program people run
// reads no such variable.
#include "corvane/core/path_text.hpp"
#include "corvane/host/environment.hpp"
#include "gui/settings_main.hpp"
#include "system/process_arguments.hpp"

int main() {
  corvane::settings::SettingsOptions options;
  if (auto file = corvane::environment_text("CORVANE_TEST_AUTHORITIES"); file && !file->empty()) {
    options.test_authorities = corvane::path_from_utf8(*file);
  }
  return corvane::settings::settings_main(corvane::settings::process_arguments(), options);
}
