/*
 * Runs an HTTPS server on a loopback port for tests, with a certificate authority made afresh for
 * each server and written to a file for clients to trust. The constructor makes the certificates,
 * binds the port and starts one thread that runs every connection as a coroutine. Each connection
 * serves one request: handshake, read the head, look up the path, then answer in full, in drips,
 * or stall partway. Routes and the request log are shared with the test's threads under one mutex.
 * The destructor stops the context and joins the thread before it removes the folder.
 */
#include "corvane/testing/https_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace corvane::testing {

namespace {

using asio::ip::tcp;
using TlsStream = asio::ssl::stream<tcp::socket>;
// Makes each operation return its error code as a value, so a client that hangs up ends its
// coroutine without an exception.
constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test HTTPS server: ") + what);
}

// X509_add_ext stores a copy, so the extension made here is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  require(ext != nullptr, "making a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null `issuer` makes a self-signed authority; otherwise the result is a server certificate
// signed with `issuer_key`.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Cert cert(X509_new());
  require(cert && X509_set_version(cert.get(), X509_VERSION_3), "creating a certificate");
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  // Has to come before the subject key identifier below, whose "hash" is computed from this key.
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer ? issuer : cert.get();
  if (issuer) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host in the URL against these names, and url() uses 127.0.0.1.
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field and extension set above.
  require(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing a certificate");
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // `data` points into the BIO's own memory, so it is copied before BIO_free.
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Chunk sizes in HTTP are hexadecimal. Digits are put in front, lowest first: 255 gives "ff", and
// the do-while makes 0 give "0".
std::string hex(std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[n % 16]);
    n /= 16;
  } while (n != 0);
  return out;
}

}  // namespace

// `io` is declared before `acceptor`, which is constructed from it.
struct HttpsServer::State {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  mutable std::mutex mu;
  std::map<std::string, HttpsRoute> routes;
  std::vector<std::string> requests;

  // The coroutine owns the stream, so returning at any point closes the connection.
  asio::awaitable<void> serve(TlsStream stream) {
    auto [hs] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_tuple);
    if (hs) co_return;
    // A head that does not fit in 64 KiB makes the read fail, which ends the connection without an
    // answer.
    asio::streambuf request(64 * 1024);
    auto [rd, n] = co_await asio::async_read_until(stream, request, "\r\n\r\n", as_tuple);
    if (rd) co_return;
    // `n` counts up to and including the blank line; the buffer may hold more than that.
    std::string head(asio::buffers_begin(request.data()), asio::buffers_begin(request.data()) + static_cast<long>(n));
    const auto sp1 = head.find(' ');
    const auto sp2 = head.find(' ', sp1 + 1);
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters
    // "/a?x=1"; a query is part of the route's key.
    const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    HttpsRoute route;
    route.status = 404;
    route.body = "not found\n";
    {
      // The route is copied out so that the lock is not held across a co_await. The path is logged
      // even when it has no route or the answer stalls.
      std::lock_guard lock(mu);
      requests.push_back(path);
      if (auto it = routes.find(path); it != routes.end()) route = it->second;
    }
    if (route.stall_before_answer) {
      co_await stall();
      co_return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(route.status) + " " + reason_of(route.status) + "\r\n";
    if (route.location) out += "Location: " + *route.location + "\r\n";
    out += route.declare_length ? "Content-Length: " + std::to_string(route.body.size()) + "\r\n"
                                : std::string("Transfer-Encoding: chunked\r\n");
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (route.drip_every) {
      co_await drip(stream, out, route);
      co_return;
    }
    // The declared length stays that of the whole body: with 100 bytes and `stall_after` 30, the
    // client is told 100 and gets 30.
    const std::size_t sent = std::min(route.body.size(), route.stall_after.value_or(route.body.size()));
    if (route.declare_length) {
      out.append(route.body, 0, sent);
    } else {
      // A body of 100000 bytes goes out as chunks of 9c40, 9c40 and 4e20 bytes.
      for (std::size_t at = 0; at < sent; at += 40000) {
        const std::size_t len = std::min<std::size_t>(40000, sent - at);
        out += hex(len) + "\r\n" + route.body.substr(at, len) + "\r\n";
      }
      // The zero chunk marks the end of the body; without it a stalled client goes on waiting for
      // more.
      if (!route.stall_after) out += "0\r\n\r\n";
    }
    auto [wr, written] = co_await asio::async_write(stream, asio::buffer(out), as_tuple);
    (void)written;
    if (wr) co_return;
    if (route.stall_after) {
      co_await stall();
      co_return;
    }
    // Ends the TLS session properly, so the client can tell a complete answer from a cut
    // connection.
    co_await stream.async_shutdown(as_tuple);
  }

  // The head at once, then the body (with its declared length) a few bytes at a time,
  // until it is all sent or the client goes.
  asio::awaitable<void> drip(TlsStream& stream, std::string head, const HttpsRoute& route) {
    // `stream` and `route` are references into serve()'s frame, which stays alive because serve()
    // awaits this coroutine.
    auto [wr, written] = co_await asio::async_write(stream, asio::buffer(head), as_tuple);
    (void)written;
    if (wr) co_return;
    asio::steady_timer pause(io);
    for (std::size_t at = 0; at < route.body.size(); at += route.drip_bytes) {
      pause.expires_after(*route.drip_every);
      co_await pause.async_wait(as_tuple);
      // The last piece may be shorter: 10 bytes in drips of 4 go as 4, 4 and 2.
      const std::size_t n = std::min(route.drip_bytes, route.body.size() - at);
      auto [ec, put] = co_await asio::async_write(stream, asio::buffer(route.body.data() + at, n), as_tuple);
      (void)put;
      if (ec) co_return;
    }
    co_await stream.async_shutdown(as_tuple);
  }

  // Holds the connection open, silent, until the server ends.
  asio::awaitable<void> stall() {
    asio::steady_timer forever(io, std::chrono::hours(1));
    co_await forever.async_wait(as_tuple);
  }

  // Each connection gets a coroutine of its own, so a stalled or dripping one does not hold up the
  // others.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(as_tuple);
      if (ec) co_return;
      asio::co_spawn(io, serve(TlsStream(std::move(socket), tls)), asio::detached);
    }
  }
};

HttpsServer::HttpsServer() : state_(std::make_shared<State>()) {
  PKey ca_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  PKey leaf_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  require(ca_key && leaf_key, "making keys");
  Cert ca = make_cert(ca_key.get(), "Corvane test authority", nullptr, nullptr, 1);
  Cert leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);

  std::random_device random;
  dir_ =
      std::filesystem::temp_directory_path() / ("corvane-https-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(dir_);
  authority_file_ = dir_ / "authority.pem";
  std::ofstream(authority_file_, std::ios::binary) << pem_of(ca.get());

  auto& tls = state_->tls;
  SSL_CTX* ctx = tls.native_handle();
  // The context takes its own references to the certificate and key, so both handles may be
  // released when the constructor returns.
  require(SSL_CTX_use_certificate(ctx, leaf.get()) == 1, "using the certificate");
  require(SSL_CTX_use_PrivateKey(ctx, leaf_key.get()) == 1, "using the key");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);

  auto& acceptor = state_->acceptor;
  // Port 0 lets the system pick a free port, which is read back after binding.
  const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(local.protocol());
  acceptor.bind(local);
  acceptor.listen();
  port_ = acceptor.local_endpoint().port();
  // Spawned before the thread starts, since run() returns at once when the context has no work.
  asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
  // The thread holds its own reference to the state.
  thread_ = std::thread([state = state_] { state->io.run(); });
}

HttpsServer::~HttpsServer() {
  // Makes run() return even with stalled connections pending, so the join does not wait for their
  // timers.
  state_->io.stop();
  if (thread_.joinable()) thread_.join();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Replaces an existing route for the same path; requests already looked up keep their copy.
void HttpsServer::route(std::string path, HttpsRoute route) {
  std::lock_guard lock(state_->mu);
  state_->routes[std::move(path)] = std::move(route);
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> HttpsServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

}  // namespace corvane::testing
