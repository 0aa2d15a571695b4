// A real HTTPS server on 127.0.0.1 for tests of HTTPS clients: a fresh certificate
// authority of its own (handed to the client under test as a PEM file), a leaf
// certificate for 127.0.0.1 and localhost signed by it, and a few scripted routes.
//
//   HttpsServer server;                                  // listening on its own thread
//   server.route("/feed.json", {.body = R"({"releases": []})"});
//   server.route("/old", {.status = 302, .location = "http://127.0.0.1:9/"});
//   server.route("/slow", {.body = big, .drip_every = 500ms, .drip_bytes = 1});  // 2 bytes a second
//   fetch(server.url("/feed.json"), server.authority_file());
//
// Unknown paths answer 404. Every connection gets one answer and is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::testing {

struct HttpsRoute {
  int status = 200;
  std::string body;
  bool declare_length = true;              // false: chunked, so the length is not known up front
  std::optional<std::string> location;     // a Location header (for redirects)
  bool stall_before_answer = false;        // read the request, then send nothing until the server ends
  std::optional<std::size_t> stall_after;  // send the head and this many body bytes, then nothing
  // A slow server: after the head, `drip_bytes` of the body every `drip_every`.
  std::optional<std::chrono::milliseconds> drip_every;
  std::size_t drip_bytes = 1;
};

class HttpsServer {
 public:
  // Throws std::runtime_error when the authority or the listener cannot be made.
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void route(std::string path, HttpsRoute route);
  // https://127.0.0.1:PORT followed by `path`.
  std::string url(std::string_view path) const;
  std::uint16_t port() const { return port_; }
  // The authority's certificate (PEM), the one file a client must trust.
  const std::filesystem::path& authority_file() const { return authority_file_; }
  // The paths requested so far, in order of arrival.
  std::vector<std::string> requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::filesystem::path dir_;
  std::filesystem::path authority_file_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace corvane::testing
