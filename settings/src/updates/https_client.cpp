/*
 * Carries out a single HTTPS GET with libcurl and hands the body on piece by piece. https_get()
 * refuses what can be refused without a connection, sets its options on a fresh handle, and then
 * blocks in curl_easy_perform(), which calls on_body() and on_progress() meanwhile. A Transfer on
 * its stack is the state they share; a callback that ends the request leaves its reason there, and
 * https_get() prefers that text to libcurl's. fetch_url() is the same request with a sink that
 * gathers the body into a string.
 */
#include "updates/https_client.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "paths/open_shell.hpp"
#include "updates/shown_text.hpp"

namespace corvane::settings {
namespace {

constexpr std::uint64_t MIB = 1024 * 1024;
constexpr long PIECE_SIZE = 64 * 1024;
constexpr long MAX_REDIRECTS = 10;
// The longest part of an address that a failure text repeats.
constexpr std::size_t SHOWN_ADDRESS_BYTES = 200;

// A whole number of MiB is given as such: 10485760 reads "10 MiB", 1500 reads "1500 bytes".
std::string too_large(std::uint64_t cap) {
  if (cap % MIB == 0) return fmt::format("the answer is larger than {} MiB", cap / MIB);
  return fmt::format("the answer is larger than {} bytes", cap);
}

// Global set-up must happen once before the first handle; call_once also makes a second thread
// wait until it is finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// Lives on https_get()'s stack for one request; the pointers are borrowed, so what they point to
// must outlast curl_easy_perform().
struct Transfer {
  const BodySink* sink = nullptr;
  CURL* handle = nullptr;
  std::uint64_t max_body = 0;
  std::uint64_t received = 0;
  const std::atomic<bool>* cancel = nullptr;
  std::string stop_reason;  // set when we end the transfer ourselves
};

bool cancelled(const Transfer& t) { return t.cancel != nullptr && t.cancel->load(std::memory_order_relaxed); }

// libcurl's progress call, made about once a second even while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!cancelled(*t)) return 0;
  t->stop_reason = std::string(REQUEST_CANCELLED);
  return 1;
}

// A return value other than n makes libcurl end the transfer, which is how each refusal below
// works.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (cancelled(*t)) {
    t->stop_reason = std::string(REQUEST_CANCELLED);
    return 0;
  }
  // Checked before the piece is counted or passed on, so the sink never sees a byte beyond the
  // cap: with a cap of 100 and 90 received, a piece of 20 is refused whole.
  if (t->received + n > t->max_body) {
    t->stop_reason = too_large(t->max_body);
    return 0;
  }
  t->received += n;
  curl_off_t length = -1;
  // libcurl reports -1 for an unknown length; the sink is told 0 instead.
  if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) length = 0;
  if (!(*t->sink)(std::string_view(data, n), static_cast<std::uint64_t>(length))) {
    t->stop_reason = "the transfer was stopped";
    return 0;
  }
  return n;
}

// An address inside a failure text: the start of it, when it is long.
std::string shown_address(std::string_view url) { return one_line(url, SHOWN_ADDRESS_BYTES); }

std::optional<std::string> from_process_environment(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

HttpsPolicy HttpsPolicy::for_feed() {
  HttpsPolicy p;
  p.max_body = 10 * MIB;
  p.total_timeout = std::chrono::seconds(60);
  return p;
}

HttpsPolicy HttpsPolicy::for_installer() {
  HttpsPolicy p;
  p.max_body = 1024 * MIB;
  p.total_timeout = std::chrono::minutes(30);
  return p;
}

std::string duration_text(std::chrono::milliseconds d) {
  using namespace std::chrono;
  // Minutes are used from two upwards and only when they come out even: 120 s is "2 minutes", 60 s
  // "60 seconds", 90 s "90 seconds", 1500 ms "1500 milliseconds".
  if (d >= minutes(2) && d % minutes(1) == milliseconds(0))
    return fmt::format("{} minutes", duration_cast<minutes>(d).count());
  if (d % seconds(1) == milliseconds(0)) {
    const auto n = duration_cast<seconds>(d).count();
    return fmt::format("{} second{}", n, n == 1 ? "" : "s");
  }
  return fmt::format("{} milliseconds", d.count());
}

std::string encode_address(std::string_view url) {
  static constexpr std::string_view NOT_IN_ADDRESSES = "\"<>\\^`{|}";
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    // '%' is not in the list, so existing escapes are not encoded twice. A space, 0x20, becomes
    // %20 from its high and low four bits; a two-byte UTF-8 character becomes two escapes.
    if (c <= 0x20 || c >= 0x7F || NOT_IN_ADDRESSES.find(ch) != std::string_view::npos) {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

ProxyChoice proxy_from_environment(const EnvLookup& getenv) {
  ProxyChoice out;
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    auto v = getenv(name);
    // An empty variable counts as unset, so an empty ALL_PROXY does not hide a filled HTTPS_PROXY.
    if (v && !v->empty()) {
      out.proxy = std::move(v);
      break;
    }
  }
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    auto v = getenv(name);
    if (v && !v->empty()) {
      out.no_proxy = std::move(v);
      break;
    }
  }
  return out;
}

std::expected<void, std::string> https_get(std::string_view url, const HttpsPolicy& policy, const BodySink& sink,
                                           const RequestLimits& limits) {
  if (!is_https_url(url)) return std::unexpected(fmt::format("{} is not an https address", shown_address(url)));
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = limits.deadline.value_or(start + policy.total_timeout);
  const std::string out_of_time = fmt::format("no complete answer within {}", duration_text(policy.total_timeout));
  if (limits.cancel != nullptr && limits.cancel->load()) return std::unexpected(std::string(REQUEST_CANCELLED));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - start);
  // Less than a millisecond is cut to 0 and refused here; passed on, 0 would mean no time limit at
  // all to CURLOPT_TIMEOUT_MS.
  if (left <= std::chrono::milliseconds(0)) return std::unexpected(out_of_time);
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected("the HTTPS client could not be started");
  CURL* h = easy.get();

  const std::string address = encode_address(url);
  Transfer transfer{&sink, h, policy.max_body, 0, limits.cancel, {}};
  char error_text[CURL_ERROR_SIZE] = {};
  const ProxyChoice proxy = proxy_from_environment(from_process_environment);

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // Keeps libcurl from using signals for its time limits, which would not suit requests made from
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // https only, for the address and for every redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // The peer's certificate chain and host name are checked.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (policy.test_authorities) {
    const std::string file = policy.test_authorities->string();
    curl_easy_setopt(h, CURLOPT_CAINFO, file.c_str());  // copied by libcurl
    // Without this, libcurl's default certificate directory could be trusted beside the given
    // file.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  } else {
#ifdef _WIN32
    // The Windows certificate store, as every other program on the machine uses it.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  }
  // Time limits: setting up the connection, a transfer that stops moving, and the whole
  // request however slowly it moves; and the way to cancel it.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(policy.stall_timeout.count()));
  // long has 32 bits on Windows, so a huge remaining time is capped rather than wrapped.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::min<std::chrono::milliseconds::rep>(left.count(), LONG_MAX)));
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // Progress calls are off by default; without this on_progress() would not run and a silent
  // transfer could not be cancelled.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // A declared length above the cap fails at once; the write callback enforces it
  // for bodies without one.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.max_body));
  // Turns a status of 400 or above into a failure, so an error page is not handed to the sink as
  // the body.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, PIECE_SIZE);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  // The proxy rule is ours, so libcurl's own reading of the environment is replaced.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy ? proxy.proxy->c_str() : "");
  if (proxy.no_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy->c_str());

  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) return {};
  // Looked at first, because libcurl's own code would only say that a callback ended the transfer.
  if (!transfer.stop_reason.empty()) return std::unexpected(transfer.stop_reason);
  // Connection set-up and stalls end with the same code, so only a deadline that has really passed
  // gets our sentence; the others go on to libcurl's text.
  if (rc == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() >= deadline)
    return std::unexpected(out_of_time);
  if (rc == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(too_large(policy.max_body));
  }
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    // After a redirect the effective address is the one that was refused.
    char* target = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &target) == CURLE_OK && target != nullptr && address != target &&
        !is_https_url(target)) {
      return std::unexpected(
          fmt::format("the server redirected to {}, which is not an https address", shown_address(target)));
    }
  }
  if (error_text[0] != '\0') return std::unexpected(one_line(error_text, SHOWN_ERROR_BYTES));
  return std::unexpected(std::string(curl_easy_strerror(rc)));
}

std::expected<std::string, std::string> fetch_url(std::string_view url, const HttpsPolicy& policy,
                                                  const RequestLimits& limits) {
  // Its growth is bounded by policy.max_body, and what arrived before a failure is dropped.
  std::string body;
  auto done = https_get(
      url, policy,
      [&](std::string_view piece, std::uint64_t) {
        body.append(piece);
        return true;
      },
      limits);
  if (!done) return std::unexpected(done.error());
  return body;
}

}  // namespace corvane::settings
