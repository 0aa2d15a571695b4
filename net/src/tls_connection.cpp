#include "corvane/net/tls_connection.hpp"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/write.hpp>

namespace corvane {

namespace {
using Token = asio::experimental::as_tuple_t<asio::use_awaitable_t<>>;
}  // namespace

std::shared_ptr<TlsConnection> TlsConnection::create(asio::ip::tcp::socket socket,
                                                     std::shared_ptr<asio::ssl::context> context) {
  return std::shared_ptr<TlsConnection>(new TlsConnection(std::move(socket), std::move(context)));
}

TlsConnection::TlsConnection(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> context)
    : remote_address_(describe_peer(socket)),
      context_(std::move(context)),
      strand_(asio::make_strand(socket.get_executor())),
      stream_(std::move(socket), *context_),
      handshake_timer_(strand_) {}

// Starts one stream operation on the strand: `start(stream, handler)` initiates it
// with a handler whose intermediate steps and completion run on the strand. The
// result is then handed back to the awaiting coroutine's executor, so the strand is
// free again as soon as the operation's own work is done. When `cancellable`, a
// cancellation of the awaiting coroutine is forwarded to the operation (on the strand).
template <typename Signature, typename Start>
auto TlsConnection::on_strand(Start start, bool cancellable) {
  return asio::async_initiate<const Token&, Signature>(
      [self = shared_from_this(), cancellable](auto handler, Start start) mutable {
        auto signal = std::make_shared<asio::cancellation_signal>();
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (cancellable && slot.is_connected()) {
          slot.assign([strand = self->strand_, signal](asio::cancellation_type type) {
            asio::dispatch(strand, [signal, type] { signal->emit(type); });
          });
        }
        asio::dispatch(self->strand_, [self, signal, start = std::move(start), handler = std::move(handler)]() mutable {
          auto done = [self, signal, handler = std::move(handler)](auto... results) mutable {
            auto ex = asio::get_associated_executor(handler);
            asio::post(ex, [handler = std::move(handler), results...]() mutable { std::move(handler)(results...); });
          };
          start(self->stream_, asio::bind_cancellation_slot(signal->slot(),
                                                            asio::bind_executor(self->strand_, std::move(done))));
        });
      },
      Token{}, std::move(start));
}

asio::awaitable<asio::error_code> TlsConnection::handshake(Stream::handshake_type type,
                                                           std::chrono::steady_clock::duration timeout) {
  auto start = [this, type, timeout, weak = weak_from_this()](Stream& stream, auto handler) {
    handshake_timed_out_ = false;
    if (timeout.count() > 0) {
      handshake_timer_.expires_after(timeout);
      handshake_timer_.async_wait([this, weak](asio::error_code ec) {
        auto self = weak.lock();
        if (ec || !self) return;
        handshake_timed_out_ = true;
        asio::error_code ignored;
        stream_.lowest_layer().cancel(ignored);
      });
    }
    stream.async_handshake(type, asio::bind_executor(strand_, [this, handler = std::move(handler)](
                                                                  asio::error_code ec) mutable {
      handshake_timer_.cancel();
      if (ec && handshake_timed_out_) ec = asio::error::timed_out;
      std::move(handler)(ec);
    }));
  };
  auto [ec] = co_await on_strand<void(asio::error_code)>(std::move(start), false);
  co_return ec;
}

asio::awaitable<std::pair<asio::error_code, std::size_t>> TlsConnection::read_some(asio::mutable_buffer buffer) {
  auto start = [buffer](Stream& stream, auto handler) { stream.async_read_some(buffer, std::move(handler)); };
  auto [ec, n] = co_await on_strand<void(asio::error_code, std::size_t)>(std::move(start), true);
  co_return std::pair{ec, n};
}

asio::awaitable<asio::error_code> TlsConnection::write_all(asio::const_buffer buffer) {
  auto start = [buffer](Stream& stream, auto handler) { asio::async_write(stream, buffer, std::move(handler)); };
  auto [ec, n] = co_await on_strand<void(asio::error_code, std::size_t)>(std::move(start), false);
  (void)n;
  co_return ec;
}

void TlsConnection::close() {
  asio::dispatch(strand_, [self = shared_from_this()] {
    asio::error_code ignored;
    self->stream_.lowest_layer().shutdown(asio::socket_base::shutdown_both, ignored);
    self->stream_.lowest_layer().close(ignored);
  });
}

std::optional<std::vector<std::uint8_t>> TlsConnection::peer_certificate_der() const {
  X509* cert = SSL_get0_peer_certificate(const_cast<Stream&>(stream_).native_handle());
  if (!cert) return std::nullopt;
  int len = i2d_X509(cert, nullptr);
  if (len <= 0) return std::nullopt;
  std::vector<std::uint8_t> der(static_cast<std::size_t>(len));
  unsigned char* p = der.data();
  i2d_X509(cert, &p);
  return der;
}

std::string TlsConnection::describe_peer(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return {};
  if (ep.address().is_v6()) return "[" + ep.address().to_string() + "]:" + std::to_string(ep.port());
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace corvane
