// Frame codec throughput: encode + decode of one message, each beside a plain memcpy
// of the same frame size (and a memcpy into a fresh buffer) measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/proto/codec.hpp"

namespace {

using corvane::Message;

Message mouse_move() { return corvane::msg::MouseMove{1920, -5}; }

Message file_chunk() {
  corvane::msg::FileChunk c{7, 3 * corvane::FILE_CHUNK_SIZE, std::vector<std::uint8_t>(corvane::FILE_CHUNK_SIZE)};
  for (std::size_t i = 0; i < c.data.size(); ++i) c.data[i] = static_cast<std::uint8_t>(i * 31);
  return c;
}

std::size_t frame_size(const Message& m) { return corvane::encode_frame(m).value().size(); }

void encode_decode(benchmark::State& state, const Message& m) {
  const std::size_t bytes = frame_size(m);
  for (auto _ : state) {
    auto frame = corvane::encode_frame(m);
    auto decoded = corvane::decode_frame(*frame);
    if (!decoded || !*decoded) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}

// Baseline: copying the frame's bytes once, into a buffer that already exists.
void memcpy_baseline(benchmark::State& state, std::size_t bytes) {
  std::vector<std::uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}

// Second baseline: what a fresh buffer of that size costs on top of the copy; the
// codec allocates one for the frame and one for the decoded message.
void alloc_memcpy_baseline(benchmark::State& state, std::size_t bytes) {
  std::vector<std::uint8_t> src(bytes, 0x5A);
  for (auto _ : state) {
    std::vector<std::uint8_t> dst;
    dst.reserve(bytes);
    dst.insert(dst.end(), src.begin(), src.end());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}

void register_pair(const std::string& name, Message (*make)()) {
  const Message m = make();
  const std::size_t bytes = frame_size(m);
  benchmark::RegisterBenchmark(("codec/" + name + "/encode+decode").c_str(),
                               [m](benchmark::State& s) { encode_decode(s, m); });
  benchmark::RegisterBenchmark(("baseline/" + name + "/memcpy").c_str(),
                               [bytes](benchmark::State& s) { memcpy_baseline(s, bytes); });
  benchmark::RegisterBenchmark(("baseline/" + name + "/alloc+memcpy").c_str(),
                               [bytes](benchmark::State& s) { alloc_memcpy_baseline(s, bytes); });
}

}  // namespace

int main(int argc, char** argv) {
  register_pair("MouseMove", mouse_move);
  register_pair("FileChunk256KiB", file_chunk);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
