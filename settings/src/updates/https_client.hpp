// One HTTPS GET through libcurl, with the rules every request of the settings program
// follows: https only (the address and every redirect), certificate and host name
// checked, bounded connection and stall times, a size cap enforced while the body
// arrives, and the proxy named by the environment.
#pragma once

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
  std::chrono::seconds stall_timeout{std::chrono::seconds(60)};  // fails when no byte arrives for this long
  std::uint64_t max_body = 0;                                   // largest accepted body, in bytes
  // Trusts this PEM file of certificate authorities instead of the system's. Only the
  // tests set it (their own authority), directly or through the tests' build of the
  // program; the program people run never does.
  std::optional<std::filesystem::path> test_authorities;

  static HttpsPolicy for_feed();       // 10 MiB
  static HttpsPolicy for_installer();  // 1 GiB
};

// Receives the body in pieces of at most 64 KiB, with the body length the answer
// declared (0 when the body is not delimited by a declared length). Returning false
// stops the transfer.
using BodySink = std::function<bool(std::string_view piece, std::uint64_t announced_length)>;

// GETs `url` and hands its body to `sink`. Fails, with libcurl's own text or a
// sentence of ours, when the address or a redirect is not https, when no answer
// arrives, when the status is 400 to 599, when the body breaks off or exceeds the
// policy's cap, or when the sink stops.
std::expected<void, std::string> https_get(std::string_view url, const HttpsPolicy& policy, const BodySink& sink);

// The whole body of `url`, under the rules above.
std::expected<std::string, std::string> fetch_url(std::string_view url, const HttpsPolicy& policy = HttpsPolicy::for_feed());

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
