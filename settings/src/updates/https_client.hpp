// One HTTPS GET through libcurl, with the rules every request of the settings program
// follows: https only (the address and every redirect), certificate and host name
// checked, bounded connection, stall and total times, a way to cancel, a size cap
// enforced while the body arrives, and the proxy named by the environment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings {

struct HttpsPolicy {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};  // TCP, proxy and TLS set-up
  std::chrono::seconds stall_timeout{std::chrono::seconds(60)};         // fails when no byte arrives for this long
  // The longest a job's requests may take together, however slowly the bytes come.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(60)};
  std::uint64_t max_body = 0;  // largest accepted body, in bytes
  // Trusts this PEM file of certificate authorities instead of the system's. Only the
  // tests set it (their own authority), directly or through the tests' build of the
  // program; the program people run never does.
  std::optional<std::filesystem::path> test_authorities;

  static HttpsPolicy for_feed();       // 10 MiB within 60 seconds
  static HttpsPolicy for_installer();  // 1 GiB within 30 minutes
};

// Receives the body in pieces of at most 64 KiB, with the body length the answer
// declared (0 when the body is not delimited by a declared length). Returning false
// stops the transfer.
using BodySink = std::function<bool(std::string_view piece, std::uint64_t announced_length)>;

// When a job's requests end at the latest: `cancel`, a flag another thread may set
// (looked at whenever data arrives and about once a second meanwhile), and `deadline`,
// shared by the requests of one job (absent: the policy's total time from the start of
// the request).
struct RequestLimits {
  const std::atomic<bool>* cancel = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// The failure text of a request that was cancelled.
inline constexpr std::string_view REQUEST_CANCELLED = "the request was cancelled";

// `url` as it goes on the wire: every byte that may not stand in an address (a space,
// a control character, a byte outside ASCII, and " < > \ ^ ` { | }) percent-encoded;
// everything else, an existing %XX included, as it is.
std::string encode_address(std::string_view url);

// GETs `url` (encoded as above) and hands its body to `sink`. Fails, with libcurl's
// own text or a sentence of ours, when the address or a redirect is not https, when no
// answer arrives, when the status is 400 to 599, when the body breaks off or exceeds
// the policy's cap, when the total time runs out ("no complete answer within {}"),
// when it is cancelled (REQUEST_CANCELLED), or when the sink stops.
std::expected<void, std::string> https_get(std::string_view url, const HttpsPolicy& policy, const BodySink& sink,
                                           const RequestLimits& limits = {});

// The whole body of `url`, under the rules above.
std::expected<std::string, std::string> fetch_url(std::string_view url,
                                                  const HttpsPolicy& policy = HttpsPolicy::for_feed(),
                                                  const RequestLimits& limits = {});

// "45 seconds", "30 minutes": a time limit as the failure texts say it.
std::string duration_text(std::chrono::milliseconds d);

// The proxy for an https request: the first non-empty of ALL_PROXY, all_proxy,
// HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy; and the hosts reached directly:
// NO_PROXY, else no_proxy. `getenv` looks a variable up (absent: nullopt).
struct ProxyChoice {
  std::optional<std::string> proxy;
  std::optional<std::string> no_proxy;
};
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
ProxyChoice proxy_from_environment(const EnvLookup& getenv);

}  // namespace corvane::settings
