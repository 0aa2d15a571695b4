// End-to-end input latency: a server ("desk") and a client ("laptop") on two private
// Xvfb displays, connected over TLS on 127.0.0.1. After focus has crossed to the
// client, relative XTest moves are injected on the server's display at 1000 Hz and
// each is timed until the client's display reports the pointer motion. Printed beside
// two baselines measured in the same run: a TLS 1.3 round trip on 127.0.0.1, and an
// XTest move on one display timed until an XInput2 client there sees it. Then a
// burst of 5000 moves sent as fast as possible must arrive complete and in order.
// Last, the same three figures again with every core kept busy by threads of this
// program that spin until the measurement is over (at most two minutes).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "cpu_burner.hpp"
#include "guarded_main.hpp"
#include "harness/motion_latency.hpp"
#include "harness/rig.hpp"
#include "xtest_baseline.hpp"

namespace corvane::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// ---- TLS 1.3 round trip on 127.0.0.1 (OpenSSL, in process) --------------------------------

struct TlsIdentity {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  TlsIdentity() {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
  }
  ~TlsIdentity() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

SSL_CTX* tls13_context(const SSL_METHOD* method) {
  SSL_CTX* ctx = SSL_CTX_new(method);
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  return ctx;
}

bool read_all(SSL* ssl, char* buf, int n) {
  for (int got = 0; got < n;) {
    int r = SSL_read(ssl, buf + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

Percentiles tls_round_trip(int rounds, std::string& error) {
  TlsIdentity id;
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int one = 1;
  constexpr int kSize = 64;

  std::thread server([&] {
    SSL_CTX* ctx = tls13_context(TLS_server_method());
    SSL_CTX_use_certificate(ctx, id.cert);
    SSL_CTX_use_PrivateKey(ctx, id.key);
    int fd = ::accept(listener, nullptr, nullptr);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      char buf[kSize];
      while (read_all(ssl, buf, kSize) && SSL_write(ssl, buf, kSize) == kSize) {
      }
    }
    SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
  });

  std::vector<double> us;
  SSL_CTX* ctx = tls13_context(TLS_client_method());
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL* ssl = nullptr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) {
      char buf[kSize] = {};
      for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (SSL_write(ssl, buf, kSize) != kSize || !read_all(ssl, buf, kSize)) {
          error = "TLS echo failed";
          break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
    } else {
      error = "TLS handshake failed";
    }
  } else {
    error = "connect failed";
  }
  if (ssl != nullptr) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  server.join();
  ::close(listener);
  SSL_CTX_free(ctx);
  return percentiles(us);
}

// ---- burst --------------------------------------------------------------------------------

// 5000 one-pixel steps that each change the position and stay inside a 1920x1080 screen
// entered at (0,540): right 1800, up 500, left 1800, down 900; ends at (0,940).
std::vector<Point> burst_steps() {
  std::vector<Point> steps;
  auto add = [&](int n, Point p) { steps.insert(steps.end(), static_cast<std::size_t>(n), p); };
  add(1800, {1, 0});
  add(500, {0, -1});
  add(1800, {-1, 0});
  add(900, {0, 1});
  return steps;
}

// ---- one round of figures -----------------------------------------------------------------

struct Round {
  Percentiles tls, xtest;
  LatencyRun input;
  std::string tls_error, xtest_error;
};

// The two baselines and 2000 moves at 1000 Hz (right 1000, then left 1000, back
// to the entry column).
Round measure_round(Rig& rig, Point entry) {
  Round r;
  r.tls = tls_round_trip(2000, r.tls_error);
  r.xtest = bench::xtest_baseline(2000, std::chrono::microseconds(1000), r.xtest_error);
  rig.expect_client_pointer(entry);
  std::vector<Point> steps(1000, Point{1, 0});
  steps.insert(steps.end(), 1000, Point{-1, 0});
  r.input = measure_latency(rig, entry, steps, std::chrono::microseconds(1000));
  return r;
}

void print_round(const char* title, const Round& r) {
  std::fflush(stdout);
  std::printf("%s\n", title);
  if (r.tls_error.empty()) {
    std::printf(
        "  baseline, TLS 1.3 round trip of 64 bytes on 127.0.0.1 (2000 round trips): p50 %.0f us, p99 %.0f us, max "
        "%.0f us\n",
        r.tls.p50_us, r.tls.p99_us, r.tls.max_us);
  } else {
    std::printf("  baseline, TLS 1.3 round trip: %s\n", r.tls_error.c_str());
  }
  if (r.xtest_error.empty()) {
    std::printf(
        "  baseline, XTest move -> XInput2 raw motion on one display (2000 moves at 1000 Hz): p50 %.0f us, p99 %.0f "
        "us, max %.0f us\n",
        r.xtest.p50_us, r.xtest.p99_us, r.xtest.max_us);
  } else {
    std::printf("  baseline, XTest move -> XInput2 raw motion: %s\n", r.xtest_error.c_str());
  }
  std::printf(
      "  input latency, server XTest move -> client MotionNotify (2000 moves at 1000 Hz): p50 %.0f us, p99 %.0f us, "
      "max %.0f us, lost %zu\n",
      r.input.stats.p50_us, r.input.stats.p99_us, r.input.stats.max_us, r.input.lost);
}

std::string load_average() {
  std::string text = read_file("/proc/loadavg");
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

int run() {
  if (auto why = program_missing()) {
    std::fprintf(stderr, "e2e_latency: %s\n", why->c_str());
    return 1;
  }
  std::printf("load average before the run (1, 5, 15 min): %s\n", load_average().c_str());
  Rig rig;
  rig.start_connected();
  Point entry = rig.cross_to_client(540);
  std::printf("focus crossed to the client at %s\n", to_string(entry).c_str());

  const Round idle = measure_round(rig, entry);
  print_round("idle (no load of its own):", idle);
  const bool goal = idle.input.stats.p50_us < 300 && idle.input.stats.p99_us < 1500 && idle.input.lost == 0;
  std::printf("  goal p50 < 300 us and p99 < 1500 us, nothing lost: %s\n", goal ? "met" : "NOT met");

  // Burst: as fast as the X server takes them.
  rig.expect_client_pointer(entry);
  auto burst = burst_steps();
  MotionWatcher watch(rig.display_b->name());
  auto t0 = Clock::now();
  for (Point s : burst) rig.drive_a->move_by(s.x, s.y);
  auto sent_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  Point end{0, 940};
  bool arrived = true;
  try {
    rig.expect_client_pointer(end, std::chrono::seconds(15));
  } catch (const RigError&) {
    arrived = false;
  }
  auto done_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  auto seen = watch.finish();
  std::vector<Point> expected;
  Point at = entry;
  for (Point s : burst) {
    at = {at.x + s.x, at.y + s.y};
    expected.push_back(at);
  }
  // Complete: the pointer ends where the path ends. In order: every motion shows a
  // position of the path, never going back along it (coalesced moves skip ahead).
  auto idx = path_indices(seen, expected);
  bool in_order =
      !seen.empty() && idx.back() == expected.size() - 1 && std::find(idx.begin(), idx.end(), SIZE_MAX) == idx.end();
  bool queue_full = rig.server_log.find("input queue full").has_value();
  std::printf(
      "burst of %zu moves: sent in %.0f ms, client pointer at %s after %.0f ms; "
      "%zu motion events (coalesced moves count once), complete and in order: %s; \"input queue full\" in the server "
      "log: %s\n",
      burst.size(), sent_ms, to_string(rig.drive_b->pointer()).c_str(), done_ms, seen.size(), in_order ? "yes" : "NO",
      queue_full ? "YES" : "no");

  // The same figures with every core busy. Back at the entry point first.
  for (auto s = burst.rbegin(); s != burst.rend(); ++s) rig.drive_a->move_by(-s->x, -s->y);
  rig.expect_client_pointer(entry, std::chrono::seconds(15));
  Round busy;
  std::size_t burners = 0;
  {
    bench::CpuBurner burner(0, std::chrono::seconds(120));
    burners = burner.threads();
    busy = measure_round(rig, entry);
  }
  const std::string title = "all cores busy (" + std::to_string(burners) + " spinning threads):";
  print_round(title.c_str(), busy);

  std::fflush(stdout);
  bool ok = arrived && in_order && !queue_full && idle.input.lost == 0 && busy.input.lost == 0;
  if (!ok) std::fprintf(stderr, "%s", rig.report().c_str());
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace corvane::e2e

int main() { return corvane::bench::guarded_main("e2e_latency", corvane::e2e::run); }
