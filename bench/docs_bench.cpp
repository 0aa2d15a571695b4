// The Documentation page per frame on the built-in guide: parsing it, splitting every
// drawn text into inline runs and wrapping them, and searching every block (full
// Unicode lower-casing of each block's searchable form); and the page itself drawn in
// an ImGui frame without a window (layout and draw lists, no GPU), with a query typed.
// The page is drawn every frame while visible, so a frame of it must stay under 2 ms.
// Baselines measured in the same run: copying the guide's text once, one plain
// substring search in it, and an empty ImGui frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "docs/builtin_docs.hpp"
#include "docs/doc_search.hpp"
#include "docs/inline_runs.hpp"
#include "docs/parse_docs.hpp"
#include "docs/wrap_runs.hpp"
#include "gui/fonts.hpp"
#include "gui/theme.hpp"
#include "pages/documentation_page.hpp"

namespace {

using namespace corvane::settings;

constexpr const char* QUERY = "Fingerprint";

// A stand-in for the fonts: 7.5 points per byte (bold 8).
float measure(const InlineRun& run, std::string_view text) {
  return static_cast<float>(text.size()) * (run.bold ? 8.0f : 7.5f);
}

// Every text the page draws with inline marks, split into runs and wrapped to the
// content panel's width.
std::size_t split_all(const std::vector<DocBlock>& blocks) {
  std::size_t runs = 0;
  const auto split = [&](const std::string& t) {
    const auto r = split_inline_runs(t);
    runs += r.size() + wrap_inline_runs(r, 640.0f, measure).size();
  };
  for (const auto& b : blocks) {
    if (const auto* p = std::get_if<doc::Para>(&b)) split(p->text);
    if (const auto* q = std::get_if<doc::Quote>(&b)) split(q->text);
    if (const auto* l = std::get_if<doc::List>(&b))
      for (const auto& i : l->items) split(i);
    if (const auto* t = std::get_if<doc::Table>(&b))
      for (const auto& row : t->rows)
        for (const auto& c : row) split(c);
  }
  return runs;
}

// One frame of the page with a query typed: everything it does with the text.
std::size_t frame() {
  const auto blocks = parse_docs(BUILTIN_DOCS);
  const auto flags = doc_match_flags(blocks, QUERY);
  return split_all(blocks) + static_cast<std::size_t>(std::count(flags.begin(), flags.end(), true));
}

// An ImGui context with the program's theme and fonts, 1120 x 740 points, and the
// state of a window showing the Documentation page.
class HeadlessPage {
 public:
  HeadlessPage() : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1120, 740);
    io.DeltaTime = 1.0f / 60;
    apply_theme(ImGui::GetStyle());
    build_fonts(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    app_.page = Page::Documentation;
    app_.doc_query = QUERY;
  }
  ~HeadlessPage() { ImGui::DestroyContext(ctx_); }

  // One frame: the guide parsed, the page laid out in the central panel's place.
  std::size_t frame(bool page) {
    ImGui::NewFrame();
    app_.doc_blocks = parse_docs(BUILTIN_DOCS);
    ImGui::SetNextWindowPos(ImVec2(220, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 740));
    ImGui::Begin("##central", nullptr, ImGuiWindowFlags_NoDecoration);
    if (page) draw_documentation_page(app_, host_);
    ImGui::End();
    ImGui::Render();
    return static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
  }

 private:
  ImGuiContext* ctx_;
  SettingsApp app_;
  Host host_;
};

void BM_PageFrame(benchmark::State& state) {
  HeadlessPage page;
  for (auto _ : state) benchmark::DoNotOptimize(page.frame(true));
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMicrosecond);

void BM_Baseline_EmptyFrame(benchmark::State& state) {
  HeadlessPage page;
  for (auto _ : state) benchmark::DoNotOptimize(page.frame(false));
}
BENCHMARK(BM_Baseline_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_ParseDocs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_docs(BUILTIN_DOCS));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUILTIN_DOCS.size()));
}
BENCHMARK(BM_ParseDocs);

void BM_SplitAndWrapRuns(benchmark::State& state) {
  const auto blocks = parse_docs(BUILTIN_DOCS);
  for (auto _ : state) benchmark::DoNotOptimize(split_all(blocks));
}
BENCHMARK(BM_SplitAndWrapRuns);

void BM_SearchAllBlocks(benchmark::State& state) {
  const auto blocks = parse_docs(BUILTIN_DOCS);
  for (auto _ : state) benchmark::DoNotOptimize(doc_match_flags(blocks, QUERY));
  state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_SearchAllBlocks);

void BM_WholeFrame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(frame());
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

void BM_Baseline_CopyText(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy(BUILTIN_DOCS);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BUILTIN_DOCS.size()));
}
BENCHMARK(BM_Baseline_CopyText);

void BM_Baseline_FindInText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BUILTIN_DOCS.find("never overwrites"));
}
BENCHMARK(BM_Baseline_FindInText);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The figures against the budget, measured over a fixed number of frames.
  constexpr int FRAMES = 500;
  std::size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FRAMES; ++i) sink += frame();
  const double text_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / FRAMES;
  HeadlessPage page;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < FRAMES; ++i) sink += page.frame(true);
  const double page_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / FRAMES;
  std::printf("documentation page text work per frame: %.3f ms (budget 2 ms; %zu bytes, checksum %zu)\n", text_ms,
              BUILTIN_DOCS.size(), sink % 1000);
  std::printf("documentation page ImGui frame (parse, layout, draw lists): %.3f ms (budget 2 ms)\n", page_ms);
  return text_ms < 2.0 && page_ms < 2.0 ? 0 : 1;
}
