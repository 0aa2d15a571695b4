// TLS transport figures on 127.0.0.1, each beside a baseline from the same run:
//  - round trip of a small frame through TLS 1.3 vs. the same bytes over raw TCP;
//  - one-way throughput of 256 KiB FileChunk frames vs. `openssl speed -evp aes-128-gcm`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "corvane/net/framed.hpp"
#include "corvane/net/tls.hpp"

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ROUND_TRIPS = 5000;
// Trips made before the recorded ones and left out of the figures: each round-trip test makes up
// to 5200 trips and keeps at most 5000 samples.
constexpr int WARMUP = 200;
#ifndef BENCH_THREADS
#define BENCH_THREADS 2
#endif
constexpr std::size_t CHUNK = 262144;
constexpr int CHUNKS = 800;  // 200 MiB

// Runs one io_context on n threads and gives main a blocking way into its coroutines. io is
// declared first so that it is destroyed last, after the work guard that refers to it.
struct Runtime {
  asio::io_context io;
  // Keeps io.run() from returning while nothing is pending, as between two calls of run(). Without
  // it the threads could end early and later coroutines would never execute.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
  explicit Runtime(int n) {
    for (int i = 0; i < n; ++i) threads.emplace_back([this] { io.run(); });
  }
  ~Runtime() {
    work.reset();
    // Resetting the guard is not enough: a coroutine still waiting on a socket, such as an echo
    // loop, would keep io.run() going and block the joins.
    io.stop();
    for (auto& t : threads) t.join();
  }
  // Blocks until the coroutine finishes, then returns its result or rethrows its exception. Call
  // it from outside the pool, since a pool thread waiting here could be the one the coroutine
  // needs.
  template <typename T>
  T run(asio::awaitable<T> a) {
    return asio::co_spawn(io, std::move(a), asio::use_future).get();
  }
};

void percentiles(const char* label, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  // Takes the sample at the truncated index q * (n - 1), without interpolation: of 5000 samples,
  // p50 is index 2499 and p99 is index 4949.
  auto at = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
  std::printf("  %-28s p50 %7.1f us   p99 %7.1f us   (%zu round trips)\n", label, at(0.50), at(0.99), us.size());
}

// Unwraps a connection or ends the process. std::exit does not unwind main, so the Runtime there
// is not destroyed and its threads are not joined.
TlsEstablished must(std::expected<TlsEstablished, NetError> r) {
  if (!r) {
    std::fprintf(stderr, "tls: %s\n", r.error().display().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

asio::awaitable<void> echo_frames(ReadHalf in, WriteHalf out) {
  FramedReader reader(std::move(in));
  for (;;) {
    auto m = co_await reader.read_frame();
    // The outer test catches a failed read, the inner one a read that brought no message; either
    // ends the echo.
    if (!m || !*m) co_return;
    if (!co_await write_frame(out, **m)) co_return;
  }
}

asio::awaitable<std::vector<double>> tls_round_trips(std::shared_ptr<TlsConnection> conn) {
  auto [in, out] = split(conn);
  FramedReader reader(in);
  std::vector<double> us;
  for (int i = 0; i < WARMUP + ROUND_TRIPS; ++i) {
    auto t0 = Clock::now();
    co_await write_frame(out, msg::MouseMove{i, -i});
    auto m = co_await reader.read_frame();
    if (!m || !*m) break;
    // The sample covers building and writing the frame, the echo at the other end and decoding the
    // reply.
    if (i >= WARMUP) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  co_return us;
}

asio::awaitable<std::vector<double>> tcp_round_trips(asio::ip::tcp::socket& client, asio::ip::tcp::socket& server,
                                                     std::size_t frame_len) {
  auto ex = co_await asio::this_coro::executor;
  // co_spawn receives the lambda itself, not its result, and so keeps the captures alive while the
  // coroutine runs. The loop outlasts this function, waiting in a read, so server must outlive it.
  asio::co_spawn(
      ex,
      [&server, frame_len]() -> asio::awaitable<void> {
        // Raw TCP has no message boundaries and async_read waits for a full buffer, so frame_len
        // must equal the encoded frame's size; a larger value would leave both sides waiting.
        std::vector<std::uint8_t> buf(frame_len);
        for (;;) {
          auto [ec, n] =
              co_await asio::async_read(server, asio::buffer(buf), asio::experimental::as_tuple(asio::use_awaitable));
          if (ec) co_return;
          co_await asio::async_write(server, asio::buffer(buf), asio::use_awaitable);
        }
      },
      asio::detached);
  // Encoded once before the clock starts, so this baseline times just the transport of the bytes.
  std::vector<std::uint8_t> frame = *encode_frame(msg::MouseMove{1, -1}), back(frame_len);
  std::vector<double> us;
  for (int i = 0; i < WARMUP + ROUND_TRIPS; ++i) {
    auto t0 = Clock::now();
    co_await asio::async_write(client, asio::buffer(frame), asio::use_awaitable);
    co_await asio::async_read(client, asio::buffer(back), asio::use_awaitable);
    if (i >= WARMUP) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  co_return us;
}

// MB/s (10^6 bytes) of 256 KiB FileChunk frames from `from` to `to`.
double throughput(Runtime& rt, std::shared_ptr<TlsConnection> from, std::shared_ptr<TlsConnection> to) {
  // The receiver starts first so that it drains the connection while the sender writes; with
  // nobody reading, full socket buffers would stall the sender. The connection is a parameter, not
  // a capture, because the temporary lambda is gone before the coroutine ends.
  auto received = asio::co_spawn(
      rt.io,
      [](std::shared_ptr<TlsConnection> c) -> asio::awaitable<std::size_t> {
        FramedReader reader{ReadHalf{c}};
        std::size_t bytes = 0;
        for (int i = 0; i < CHUNKS; ++i) {
          auto m = co_await reader.read_frame();
          if (!m || !*m) break;
          // Counts file data without the framing around it: a full run gives 800 * 262144 =
          // 209715200 bytes.
          bytes += std::get<msg::FileChunk>(**m).data.size();
        }
        co_return bytes;
      }(to),
      asio::use_future);
  auto t0 = Clock::now();
  rt.run([](std::shared_ptr<TlsConnection> c) -> asio::awaitable<void> {
    WriteHalf out{c};
    msg::FileChunk chunk;
    chunk.data.assign(CHUNK, 0x5a);
    for (int i = 0; i < CHUNKS; ++i) {
      chunk.offset = static_cast<std::uint64_t>(i) * CHUNK;
      if (!co_await write_frame(out, chunk)) co_return;
    }
  }(from));
  // Waiting for the receiver before reading the clock makes the time end at delivery, not at the
  // last write.
  std::size_t bytes = received.get();
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  return static_cast<double>(bytes) / secs / 1e6;
}

// MB/s of the same bytes written as 256 KiB blocks over raw TCP.
double tcp_throughput(Runtime& rt, asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
  auto received = asio::co_spawn(
      rt.io,
      [](asio::ip::tcp::socket& s) -> asio::awaitable<std::size_t> {
        std::vector<std::uint8_t> buf(CHUNK + 21);
        std::size_t bytes = 0;
        // Each read fills the buffer or throws, so a full run counts 800 * 262165 = 209732000
        // bytes, with the 21 extra bytes of each block included.
        for (int i = 0; i < CHUNKS; ++i) bytes += co_await asio::async_read(s, asio::buffer(buf), asio::use_awaitable);
        co_return bytes;
      }(to),
      asio::use_future);
  auto t0 = Clock::now();
  rt.run([](asio::ip::tcp::socket& s) -> asio::awaitable<void> {
    std::vector<std::uint8_t> block(CHUNK + 21, 0x5a);
    for (int i = 0; i < CHUNKS; ++i) co_await asio::async_write(s, asio::buffer(block), asio::use_awaitable);
  }(from));
  std::size_t bytes = received.get();
  return static_cast<double>(bytes) / std::chrono::duration<double>(Clock::now() - t0).count() / 1e6;
}

// The 16384-byte column of `openssl speed -evp aes-128-gcm`, in MB/s; 0 when unavailable.
double openssl_speed() {
  FILE* p = ::popen("openssl speed -seconds 2 -evp aes-128-gcm 2>/dev/null", "r");
  if (!p) return 0;
  std::string out;
  // A line longer than this arrives in pieces, so the output is joined first and split into lines
  // afterwards.
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("AES-128-GCM", 0) != 0 && line.rfind("aes-128-gcm", 0) != 0) continue;
    std::istringstream cols(line);
    std::string name, col, last;
    cols >> name;
    while (cols >> col) last = col;  // 16, 64, 256, 1024, 8192, 16384 bytes: the last one
    // The k suffix means thousands of bytes per second: 5000000.00k becomes 5000 MB/s.
    if (!last.empty() && last.back() == 'k') return std::stod(last.substr(0, last.size() - 1)) * 1000.0 / 1e6;
  }
  return 0;
}

}  // namespace

int main() {
  // Declared before the sockets and acceptors so that they are destroyed before their io_context.
  Runtime rt(BENCH_THREADS);
  auto server_id = *generate_identity("bench-server");
  auto client_id = *generate_identity("bench-client");
  auto config = *ServerTlsConfig::create(server_id);

  asio::ip::tcp::acceptor listener(rt.io, {asio::ip::make_address("127.0.0.1"), 0});
  std::string address = "127.0.0.1:" + std::to_string(listener.local_endpoint().port());
  // The accept must already be running, because the connect below blocks main until a handshake
  // that needs both ends is done.
  auto accepted = asio::co_spawn(rt.io, tls_accept(listener, config), asio::use_future);
  auto client = must(rt.run(tls_connect(rt.io.get_executor(), address, client_id, server_id.fingerprint())));
  auto server = must(accepted.get());
  const char* cipher = SSL_get_cipher_name(client.stream->native_handle());
  const char* version = SSL_get_version(client.stream->native_handle());

  std::printf("TLS transport on 127.0.0.1 (%s, %s)\n\n", version, cipher);
  std::printf("Round trip of a MouseMove frame (%zu bytes on the wire):\n", encode_frame(msg::MouseMove{})->size());
  auto [sin, sout] = split(server.stream);
  asio::co_spawn(rt.io, echo_frames(sin, sout), asio::detached);
  auto tls_us = rt.run(tls_round_trips(client.stream));
  percentiles("TLS 1.3 (corvane_net)", tls_us);

  asio::ip::tcp::acceptor raw_listener(rt.io, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket raw_client(rt.io), raw_server(rt.io);
  // Connecting before accepting works on one thread because the kernel completes the connection in
  // the listener's queue.
  raw_client.connect(raw_listener.local_endpoint());
  raw_listener.accept(raw_server);
  // Without this, Nagle's algorithm could hold back small frames and distort the latency.
  raw_client.set_option(asio::ip::tcp::no_delay(true));
  raw_server.set_option(asio::ip::tcp::no_delay(true));
  auto tcp_us = rt.run(tcp_round_trips(raw_client, raw_server, encode_frame(msg::MouseMove{1, -1})->size()));
  percentiles("raw TCP baseline", tcp_us);

  // A second connection for the one-way stream.
  auto accepted2 = asio::co_spawn(rt.io, tls_accept(listener, config), asio::use_future);
  // The first connection cannot carry it: echo_frames still reads its server end and would send
  // the chunks back.
  auto client2 = must(rt.run(tls_connect(rt.io.get_executor(), address, client_id, server_id.fingerprint())));
  auto server2 = must(accepted2.get());
  std::printf("\nOne-way throughput, %d FileChunk frames of 256 KiB:\n", CHUNKS);
  double tls_mbs = throughput(rt, client2.stream, server2.stream);
  // Setting the variable to any value, even an empty one, skips the baseline.
  double aes_mbs = std::getenv("CORVANE_BENCH_SKIP_SPEED") ? 0 : openssl_speed();
  std::printf("  %-28s %8.0f MB/s\n", "TLS 1.3 (corvane_net)", tls_mbs);
  raw_client.close();
  raw_server.close();
  asio::ip::tcp::socket raw_a(rt.io), raw_b(rt.io);
  raw_a.connect(raw_listener.local_endpoint());
  raw_listener.accept(raw_b);
  std::printf("  %-28s %8.0f MB/s  (same bytes, no TLS)\n", "raw TCP", tcp_throughput(rt, raw_a, raw_b));
  // Zero stands for no baseline, which also keeps it out of the division below.
  if (aes_mbs > 0) {
    std::printf("  %-28s %8.0f MB/s  (openssl speed, 16384-byte blocks)\n", "AES-128-GCM baseline", aes_mbs);
    std::printf("  ratio %.2f (goal: at least 0.50) -> %s\n", tls_mbs / aes_mbs,
                tls_mbs >= aes_mbs / 2 ? "met" : "NOT met");
  } else {
    std::printf("  AES-128-GCM baseline unavailable (openssl speed failed)\n");
  }
  return 0;
}
