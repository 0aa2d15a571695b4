#include "corvane/net/tls_connection.hpp"

#include <algorithm>
#include <climits>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detail/socket_ops.hpp>
#include <asio/detail/socket_option.hpp>
#include <asio/dispatch.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>
#include <openssl/err.h>

#include "corvane/core/owner_check.hpp"
#include "socket_acknowledged.hpp"
#include "tls_records.hpp"

namespace corvane {

namespace {
using Token = asio::experimental::as_tuple_t<asio::use_awaitable_t<>>;

// Buffers bigger than this are given back after use instead of kept for the next frame.
constexpr std::size_t KEPT_CAPACITY = 1 << 20;

int clamp_int(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }
}  // namespace

std::shared_ptr<TlsConnection> TlsConnection::create(asio::ip::tcp::socket socket,
                                                     std::shared_ptr<asio::ssl::context> context) {
  // Small socket buffers: what waits in the kernel ahead of an input event (a file
  // transfer's chunks, say) stays small, so input keeps moving while files do. A
  // failure leaves the system's sizes.
  asio::error_code ignored;
  socket.set_option(asio::socket_base::send_buffer_size(static_cast<int>(SOCKET_BUFFER_BYTES)), ignored);
  socket.set_option(asio::socket_base::receive_buffer_size(static_cast<int>(SOCKET_BUFFER_BYTES)), ignored);
#ifdef TCP_NOTSENT_LOWAT
  socket.set_option(
      asio::detail::socket_option::integer<IPPROTO_TCP, TCP_NOTSENT_LOWAT>(static_cast<int>(UNSENT_LOW_WATER_BYTES)),
      ignored);
#endif
  return std::shared_ptr<TlsConnection>(new TlsConnection(std::move(socket), std::move(context)));
}

TlsConnection::TlsConnection(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> context)
    : remote_address_(describe_peer(socket)),
      context_(std::move(context)),
      strand_(asio::make_strand(socket.get_executor())),
      socket_(std::move(socket)),
      records_(std::make_unique<detail::TlsRecords>(context_->native_handle())),
      handshake_timer_(strand_) {
  // Nothing written yet: what the system counts now is the connection's opening.
  acknowledged_base_ = acknowledged_bytes(socket_.native_handle()).value_or(0);
}

TlsConnection::~TlsConnection() = default;

SSL* TlsConnection::native_handle() { return records_->ssl(); }

// Starts one operation on the strand: `start(handler)` runs there and eventually
// calls `handler` on the strand. The result goes to the awaiting coroutine's
// executor: at once when that is the strand and the operation finished later in
// a handler of its own, else by a post, so the strand is free again as soon as the
// operation's own work is done (and a coroutine never resumes inside the call that
// started its operation). When `cancellable`, a cancellation of the awaiting
// coroutine is forwarded to the handler's cancellation slot (on the strand).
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
            signal->slot().clear();
            auto ex = asio::get_associated_executor(handler);
            auto resume = [handler = std::move(handler), results...]() mutable { std::move(handler)(results...); };
            if (!self->starting_ && ex == asio::any_io_executor(self->strand_)) {
              resume();
            } else {
              asio::post(ex, std::move(resume));
            }
          };
          self->starting_ = true;
          start(asio::bind_cancellation_slot(signal->slot(), std::move(done)));
          self->starting_ = false;
        });
      },
      Token{}, std::move(start));
}

// An SSL call's failure as asio reports it: the library's error code, end of
// stream for a close_notify.
asio::error_code TlsConnection::ssl_failure(int ssl_error) const {
  switch (ssl_error) {
    case SSL_ERROR_NONE:
    case SSL_ERROR_WANT_READ:
      return {};
    case SSL_ERROR_ZERO_RETURN:
      return asio::error::eof;
    case SSL_ERROR_SSL:
    case SSL_ERROR_SYSCALL: {
      auto code = ERR_get_error();
      if (code != 0) return {static_cast<int>(code), asio::error::get_ssl_category()};
      // A failure without a queued reason must still read as one.
      if (ssl_error == SSL_ERROR_SYSCALL) return asio::ssl::error::unspecified_system_error;
      return asio::ssl::error::unexpected_result;
    }
    default:
      return asio::ssl::error::unexpected_result;
  }
}

// The socket's end of stream is a clean end only after the peer's close_notify;
// otherwise the stream was truncated.
asio::error_code TlsConnection::map_eof(asio::error_code ec) const {
  if (ec != asio::error::eof) return ec;
  if (records_->has_input() || (SSL_get_shutdown(records_->ssl()) & SSL_RECEIVED_SHUTDOWN) == 0)
    return asio::ssl::error::stream_truncated;
  return ec;
}

// Sends the pending ciphertext: as much as the socket takes at once, the rest
// when it has room again, then whatever was added meanwhile. The flush waiters
// complete once nothing is left (or a write failed).
void TlsConnection::send_pending() {
  CORVANE_DCHECK(strand_.running_in_this_thread(), "a TLS connection's output sent off its strand");
  if (writing_) return;
  while (records_->has_output() && !write_error_) {
    records_->take_output(sending_);
    sent_ = 0;
    if (!write_now()) return;
  }
  if (sending_.capacity() > KEPT_CAPACITY) std::vector<std::uint8_t>().swap(sending_);
  if (write_error_) records_->drop_output();
  auto waiters = std::move(flush_waiters_);
  flush_waiters_.clear();
  for (auto& w : waiters) w(write_error_);
}

// Writes the rest of sending_ without blocking. False when it waits for room
// (send_pending runs again afterwards); true when done or failed.
bool TlsConnection::write_now() {
  while (sent_ < sending_.size()) {
    asio::error_code ec;
    std::size_t n = socket_.write_some(asio::buffer(sending_.data() + sent_, sending_.size() - sent_), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      writing_ = true;
      socket_.async_wait(asio::socket_base::wait_write,
                         asio::bind_executor(strand_, [self = shared_from_this()](asio::error_code wec) {
                           self->writing_ = false;
                           if (wec)
                             self->write_error_ = wec;
                           else if (!self->write_now())
                             return;
                           self->send_pending();
                         }));
      return false;
    }
    if (ec) {
      write_error_ = ec;
      return true;
    }
    sent_ += n;
    written_ += n;
  }
  return true;
}

void TlsConnection::flush(Done done) {
  flush_waiters_.push_back(std::move(done));
  send_pending();
}

// Takes what the socket holds into the TLS input without blocking: no error when
// bytes came, would_block when there are none yet, else the socket's error.
asio::error_code TlsConnection::read_now() {
  CORVANE_DCHECK(strand_.running_in_this_thread(), "a TLS connection's socket read off its strand");
  asio::error_code ec;
  auto space = records_->input_space();
  std::size_t n = socket_.read_some(space, ec);
  records_->commit_input(n);
  socket_drained_ = n < space.size();
  if (ec == asio::error::try_again) ec = asio::error::would_block;
  return ec;
}

// Waits until the socket is readable; cancelled through read_cancel_ (read_some)
// or by cancelling the socket (handshake timeout, close).
template <typename Handler>
void TlsConnection::wait_readable(Handler handler) {
  socket_.async_wait(asio::socket_base::wait_read,
                     asio::bind_cancellation_slot(
                         read_cancel_.slot(),
                         asio::bind_executor(strand_, [self = shared_from_this(), handler = std::move(handler)](
                                                          asio::error_code ec) mutable { std::move(handler)(ec); })));
}

// Adds at least one byte from the socket to the TLS input; `handler(ec)` with the
// socket's error otherwise.
template <typename Handler>
void TlsConnection::receive(Handler handler) {
  auto ec = read_now();
  if (ec != asio::error::would_block) return std::move(handler)(ec);
  wait_readable([this, handler = std::move(handler)](asio::error_code wec) mutable {
    if (wec) return std::move(handler)(wec);
    receive(std::move(handler));
  });
}

template <typename Handler>
void TlsConnection::handshake_step(Stream::handshake_type type, Handler handler) {
  ERR_clear_error();
  SSL* ssl = records_->ssl();
  int r = type == Stream::client ? SSL_connect(ssl) : SSL_accept(ssl);
  int ssl_error = SSL_get_error(ssl, r);
  asio::error_code ec = ssl_failure(ssl_error);
  if (records_->has_output()) {
    // Messages (or an alert) to send before anything else: sent in full first.
    flush([this, self = shared_from_this(), type, r, ec, handler = std::move(handler)](asio::error_code wec) mutable {
      if (ec) return std::move(handler)(map_eof(ec));
      if (wec) return std::move(handler)(map_eof(wec));
      if (r == 1) return std::move(handler)(asio::error_code{});
      handshake_step(type, std::move(handler));
    });
    return;
  }
  if (ec) return std::move(handler)(map_eof(ec));
  if (r == 1) return std::move(handler)(asio::error_code{});
  receive([this, type, handler = std::move(handler)](asio::error_code rec) mutable {
    if (rec) return std::move(handler)(map_eof(rec));
    handshake_step(type, std::move(handler));
  });
}

asio::awaitable<asio::error_code> TlsConnection::handshake(Stream::handshake_type type,
                                                           std::chrono::steady_clock::duration timeout) {
  auto start = [this, type, timeout, weak = weak_from_this()](auto handler) {
    // Reads and writes on the strand never block: they take what the socket has.
    asio::error_code ec;
    socket_.non_blocking(true, ec);
    if (ec) return std::move(handler)(ec);
    handshake_timed_out_ = false;
    handshake_cancelled_ = false;
    // A cancelled handshake ends as one that ran out of time does: its socket's
    // waits end (the slot's handler runs on the strand, and is cleared before the
    // handler below is called).
    if (auto slot = asio::get_associated_cancellation_slot(handler); slot.is_connected()) {
      slot.assign([this](asio::cancellation_type) {
        handshake_cancelled_ = true;
        asio::error_code ignored;
        socket_.cancel(ignored);
      });
    }
    if (timeout.count() > 0) {
      handshake_timer_.expires_after(timeout);
      handshake_timer_.async_wait([this, weak](asio::error_code ec) {
        auto self = weak.lock();
        if (ec || !self) return;
        handshake_timed_out_ = true;
        asio::error_code ignored;
        socket_.cancel(ignored);
      });
    }
    handshake_step(type, [this, handler = std::move(handler)](asio::error_code ec) mutable {
      handshake_timer_.cancel();
      if (ec && handshake_cancelled_) ec = asio::error::operation_aborted;
      if (ec && handshake_timed_out_) ec = asio::error::timed_out;
      std::move(handler)(ec);
    });
  };
  auto [ec] = co_await on_strand<void(asio::error_code)>(std::move(start), true);
  co_return ec;
}

// SSL_read record after record while the buffer has room, taking more from the
// socket as long as it has some, without waiting. Bytes read come first: an error
// met after them is kept for the next read (and every one after it). Nothing when
// nothing could be read yet.
std::optional<std::pair<asio::error_code, std::size_t>> TlsConnection::read_available(asio::mutable_buffer buffer) {
  CORVANE_DCHECK(strand_.running_in_this_thread(), "a TLS connection's input read off its strand");
  SSL* ssl = records_->ssl();
  auto* out = static_cast<std::uint8_t*>(buffer.data());
  std::size_t got = 0;
  while (!read_error_) {
    int ssl_error = SSL_ERROR_NONE;
    while (got < buffer.size()) {
      ERR_clear_error();
      int n = SSL_read(ssl, out + got, clamp_int(buffer.size() - got));
      if (n <= 0) {
        ssl_error = SSL_get_error(ssl, n);
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    // Anything SSL wrote while reading (a key update, an alert) goes out in the background.
    if (records_->has_output()) send_pending();
    if (got == buffer.size()) break;
    if (auto ec = ssl_failure(ssl_error)) {
      read_error_ = map_eof(ec);
      break;
    }
    // The socket had no more at the last look: what was read goes back now.
    if (got > 0 && socket_drained_) break;
    auto rec = read_now();
    if (!rec) continue;
    if (rec != asio::error::would_block) {
      read_error_ = map_eof(rec);
      break;
    }
    if (got > 0) break;
    return std::nullopt;
  }
  if (got == 0) return std::pair{read_error_, std::size_t{0}};
  return std::pair{asio::error_code{}, got};
}

// Reads what is there, else waits until the socket is readable and tries again.
// A cancelled wait leaves what arrived in the TLS input.
template <typename Handler>
void TlsConnection::read_step(asio::mutable_buffer buffer, Handler handler) {
  if (read_cancelled_) return std::move(handler)(asio::error_code(asio::error::operation_aborted), std::size_t{0});
  if (auto got = read_available(buffer)) return std::move(handler)(got->first, got->second);
  if (read_interrupted_) {
    read_interrupted_ = false;
    return std::move(handler)(asio::error_code(asio::error::operation_aborted), std::size_t{0});
  }
  waiting_read_ = true;
  wait_readable([this, buffer, handler = std::move(handler)](asio::error_code wec) mutable {
    waiting_read_ = false;
    if (wec == asio::error::operation_aborted) read_interrupted_ = false;
    if (wec) return std::move(handler)(map_eof(wec), std::size_t{0});
    read_step(buffer, std::move(handler));
  });
}

asio::awaitable<std::pair<asio::error_code, std::size_t>> TlsConnection::read_some(asio::mutable_buffer buffer) {
  // Already on the strand: what is there is taken without a round through it.
  if (buffer.size() > 0 && strand_.running_in_this_thread()) {
    if (auto got = read_available(buffer)) co_return *got;
  }
  auto start = [this, buffer](auto handler) {
    if (buffer.size() == 0) return std::move(handler)(asio::error_code{}, std::size_t{0});
    read_cancelled_ = false;
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([this](asio::cancellation_type type) {
        read_cancelled_ = true;
        read_cancel_.emit(type);
      });
    }
    read_step(buffer, std::move(handler));
  };
  auto [ec, n] = co_await on_strand<void(asio::error_code, std::size_t)>(std::move(start), true);
  co_return std::pair{ec, n};
}

// Turns the whole buffer into records; the SSL failure, if any.
asio::error_code TlsConnection::encrypt(asio::const_buffer buffer) {
  CORVANE_DCHECK(strand_.running_in_this_thread(), "a TLS connection's output encrypted off its strand");
  ERR_clear_error();
  SSL* ssl = records_->ssl();
  const auto* p = static_cast<const std::uint8_t*>(buffer.data());
  std::size_t done = 0;
  while (done < buffer.size()) {
    int n = SSL_write(ssl, p + done, clamp_int(buffer.size() - done));
    if (n <= 0) {
      auto ec = ssl_failure(SSL_get_error(ssl, n));
      return ec ? ec : asio::error_code(asio::ssl::error::unexpected_result);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Encrypts the whole buffer into records, then sends them with one socket write.
asio::awaitable<asio::error_code> TlsConnection::write_all(asio::const_buffer buffer) {
  if (buffer.size() == 0) co_return asio::error_code{};
  // Already on the strand: done inline when the socket takes everything at once.
  bool encrypted = false;
  asio::error_code encrypt_error;
  if (strand_.running_in_this_thread()) {
    if (write_error_) co_return write_error_;
    encrypt_error = encrypt(buffer);
    encrypted = true;
    send_pending();
    if (!writing_ && !records_->has_output()) co_return map_eof(encrypt_error ? encrypt_error : write_error_);
  }
  auto start = [this, buffer, encrypted, encrypt_error](auto handler) {
    asio::error_code ec = encrypt_error;
    if (!encrypted) {
      if (write_error_) return std::move(handler)(write_error_);
      ec = encrypt(buffer);
    }
    flush([this, ec, handler = std::move(handler)](asio::error_code wec) mutable {
      std::move(handler)(map_eof(ec ? ec : wec));
    });
  };
  auto [ec] = co_await on_strand<void(asio::error_code)>(std::move(start), true);
  co_return ec;
}

bool TlsConnection::writable_now() {
  // A poll of the descriptor alone: safe from any thread. A socket that failed
  // counts as writable; the next write then fails.
  asio::error_code ec;
  return asio::detail::socket_ops::poll_write(socket_.native_handle(), 0, 0, ec) != 0;
}

void TlsConnection::notify_when_writable(std::shared_ptr<Waker> waker) {
  asio::dispatch(strand_, [self = shared_from_this(), waker = std::move(waker)]() mutable {
    if (self->watching_write_) return;
    self->watching_write_ = true;
    self->socket_.async_wait(asio::socket_base::wait_write,
                             asio::bind_executor(self->strand_, [self, waker = std::move(waker)](asio::error_code) {
                               self->watching_write_ = false;
                               waker->notify();
                             }));
  });
}

void TlsConnection::interrupt_read() {
  asio::dispatch(strand_, [self = shared_from_this()] {
    self->read_interrupted_ = true;
    if (self->waiting_read_) self->read_cancel_.emit(asio::cancellation_type::terminal);
  });
}

void TlsConnection::close() {
  asio::dispatch(strand_, [self = shared_from_this()] {
    std::lock_guard lk(self->progress_mutex_);
    if (!self->closed_) {
      self->closed_progress_ = self->send_progress_locked();
      self->closed_ = true;
    }
    asio::error_code ignored;
    self->socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    self->socket_.close(ignored);
  });
}

std::optional<TlsConnection::SendProgress> TlsConnection::send_progress_locked() {
  if (closed_) return closed_progress_;
  auto acknowledged = acknowledged_bytes(socket_.native_handle());
  if (!acknowledged) return std::nullopt;
  const std::uint64_t written = written_.load();
  const std::uint64_t counted = *acknowledged > acknowledged_base_ ? *acknowledged - acknowledged_base_ : 0;
  return SendProgress{written, std::min(counted, written)};
}

std::optional<TlsConnection::SendProgress> TlsConnection::send_progress() {
  std::lock_guard lk(progress_mutex_);
  return send_progress_locked();
}

std::optional<TlsConnection::SendPath> TlsConnection::send_path() {
  std::lock_guard lk(progress_mutex_);
  if (closed_) return std::nullopt;
  auto state = socket_send_state(socket_.native_handle());
  if (!state) return std::nullopt;
  const std::uint64_t written = written_.load();
  const std::uint64_t acknowledged =
      state->acknowledged > acknowledged_base_ ? state->acknowledged - acknowledged_base_ : 0;
  return SendPath{written > acknowledged ? written - acknowledged : 0, state->delivery_rate, state->min_rtt_us};
}

std::optional<std::vector<std::uint8_t>> TlsConnection::peer_certificate_der() const {
  X509* cert = SSL_get0_peer_certificate(records_->ssl());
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
  // fmt rather than string additions: GCC 12 at -O3 takes an inlined "[" + address
  // for a copy out of bounds (a false -Warray-bounds in the Windows build).
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

}  // namespace corvane
