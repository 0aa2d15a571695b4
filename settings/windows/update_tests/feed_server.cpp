// An update source on 127.0.0.1 for the window check of corvane-settings under Wine
// (scripts/test-steps/30-windows.sh): its releases.json names version 1.2, whose
// installer is the stand-in installer beside this program, with its SHA-256.
//
//   corvane_settings_feed_server.exe READY STOP
//
// Once it listens it writes READY: the update source on the first line and the
// certificate authority's PEM file (the one the tests' build must trust) on the
// second. It serves until the file STOP exists, at most 10 minutes.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/https_server.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvane_settings_feed_server READY STOP\n");
    return 2;
  }
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto installer = corvane::read_whole_file(fs::path(self).parent_path() / "corvane_settings_update_probe.exe");
  if (!installer) {
    std::fprintf(stderr, "the stand-in installer is not beside this program\n");
    return 1;
  }
  const std::string digest = corvane::sha256_hex(*installer);

  corvane::testing::HttpsServer server;
  corvane::testing::HttpsRoute setup;
  setup.body = *installer;
  server.route("/dl/CorvaneSetup-1.2.exe", setup);
  corvane::testing::HttpsRoute feed;
  feed.body =
      fmt::format(R"({{"releases": [{{"version": "1.2", "url": "{}", "sha256": "{}", "released": "2026-03-01", )"
                  R"("notes": "A release for the Windows check."}}]}})",
                  server.url("/dl/CorvaneSetup-1.2.exe"), digest);
  server.route("/updates/releases.json", feed);

  const std::string ready = server.url("/updates/") + "\n" + server.authority_file().string() + "\n";
  if (corvane::write_whole_file(argv[1], ready)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!fs::exists(argv[2]) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
