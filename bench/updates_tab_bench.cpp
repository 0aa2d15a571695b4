// The Updates tab per frame when the last check brought what a hostile or broken feed
// sends: 45,000 newer releases, the newest with a version and notes of megabytes; and a
// 9 MiB text in place of the list as the check's error. The tab is drawn every frame
// while it is shown, so such a frame must cost about what an ordinary one does (budget
// 2 ms). Baselines measured in the same run: the tab with an ordinary result (two
// releases) and an empty ImGui frame. Drawn in an ImGui frame without a window (layout
// and draw lists, no GPU).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/host.hpp"
#include "gui/theme.hpp"
#include "pages/updates_tab.hpp"

namespace {

using namespace corvane::settings;

std::vector<Release> ordinary_releases() {
  return {{"1.2.0", "https://example.org/dl/1.2.0.exe", std::string(64, '0'), "2026-03-01", "Pairing shows names."},
          {"1.1.0", "https://example.org/dl/1.1.0.exe", std::string(64, '0'), "2026-02-01", "Files keep their dates."}};
}

std::vector<Release> hostile_releases() {
  std::vector<Release> out;
  std::string notes;
  for (int i = 0; notes.size() < 5 * 1024 * 1024; ++i) notes += "Line " + std::to_string(i) + " of the notes.\n";
  out.push_back({"3.0." + std::string(1024 * 1024, '9'), "https://example.org/dl/" + std::string(30000, 'a'),
                 std::string(64, '0'), std::string(100000, 'r'), notes});
  for (int i = 44999; i >= 0; --i)
    out.push_back({"2." + std::to_string(i), "https://example.org/dl/x.exe", std::string(64, '0'), "2026-03-01", ""});
  return out;
}

// An ImGui context with the program's theme and fonts, 1120 x 740 points, drawing the
// Updates tab in the settings column's place.
class HeadlessTab {
 public:
  explicit HeadlessTab(UpdateResult result) : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1120, 740);
    io.DeltaTime = 1.0f / 60;
    apply_theme(ImGui::GetStyle());
    build_fonts(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    app_.update_result = std::move(result);
    app_.app_settings.updates_url = "https://example.org/updates/";
  }
  ~HeadlessTab() { ImGui::DestroyContext(ctx_); }

  std::size_t frame(bool tab) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(446, 60));
    ImGui::SetNextWindowSize(ImVec2(646, 680));
    ImGui::Begin("##tab", nullptr, ImGuiWindowFlags_NoDecoration);
    if (tab) draw_updates_tab(app_, host_);
    ImGui::End();
    ImGui::Render();
    return static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
  }

 private:
  ImGuiContext* ctx_;
  SettingsApp app_;
  Host host_;
};

void BM_TabWithHostileReleases(benchmark::State& state) {
  HeadlessTab tab(hostile_releases());
  for (auto _ : state) benchmark::DoNotOptimize(tab.frame(true));
}
BENCHMARK(BM_TabWithHostileReleases)->Unit(benchmark::kMicrosecond);

void BM_TabWithAHugeError(benchmark::State& state) {
  HeadlessTab tab(std::unexpected("releases.json is not valid: " + std::string(9 * 1024 * 1024, 'A')));
  for (auto _ : state) benchmark::DoNotOptimize(tab.frame(true));
}
BENCHMARK(BM_TabWithAHugeError)->Unit(benchmark::kMicrosecond);

void BM_Baseline_TabWithOrdinaryReleases(benchmark::State& state) {
  HeadlessTab tab(ordinary_releases());
  for (auto _ : state) benchmark::DoNotOptimize(tab.frame(true));
}
BENCHMARK(BM_Baseline_TabWithOrdinaryReleases)->Unit(benchmark::kMicrosecond);

void BM_Baseline_EmptyFrame(benchmark::State& state) {
  HeadlessTab tab(ordinary_releases());
  for (auto _ : state) benchmark::DoNotOptimize(tab.frame(false));
}
BENCHMARK(BM_Baseline_EmptyFrame)->Unit(benchmark::kMicrosecond);

// Milliseconds per frame over a fixed number of frames.
double per_frame(HeadlessTab& tab, int frames, std::size_t& sink) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) sink += tab.frame(true);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  constexpr int FRAMES = 200;
  std::size_t sink = 0;
  HeadlessTab hostile(hostile_releases()),
      huge_error(std::unexpected("releases.json is not valid: " + std::string(9 * 1024 * 1024, 'A'))),
      ordinary(ordinary_releases());
  const double hostile_ms = per_frame(hostile, FRAMES, sink);
  const double error_ms = per_frame(huge_error, FRAMES, sink);
  const double ordinary_ms = per_frame(ordinary, FRAMES, sink);
  std::printf("updates tab frame, 45,000 releases with megabytes of version and notes: %.3f ms (budget 2 ms)\n",
              hostile_ms);
  std::printf("updates tab frame, a 9 MiB error text: %.3f ms (budget 2 ms)\n", error_ms);
  std::printf("updates tab frame, two ordinary releases (baseline): %.3f ms (checksum %zu)\n", ordinary_ms,
              sink % 1000);
  return hostile_ms < 2.0 && error_ms < 2.0 ? 0 : 1;
}
