// A TLS 1.3 connection over TCP, shared by the task that reads and the task that
// writes. Every operation on the stream runs on the connection's strand, which is
// the lock the two halves share: it is held for one step at a time and never while
// waiting, so a pending read never holds up a write. Operations complete on the
// awaiting coroutine's own executor. A coroutine that runs on the strand itself
// (spawned on strand()) has its reads and writes done inline whenever the socket
// allows, and waits only for the socket.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <openssl/ssl3.h>

#include "corvane/core/channel.hpp"

namespace corvane {

namespace detail {
class TlsRecords;
struct FrameBuffers;
}  // namespace detail

// The most plaintext one TLS record carries. Every record costs the sender and the
// receiver a fixed amount of work besides its bytes, so a large message is best cut
// to fill whole records.
inline constexpr std::size_t TLS_RECORD_PLAINTEXT = SSL3_RT_MAX_PLAIN_LENGTH;

// The send and receive buffer size asked of the kernel for every connection's
// socket (Linux doubles it): it bounds how much data a connection holds in flight,
// and so how long an input event can wait behind a file transfer, at the cost of
// file throughput on links with a long round trip (about this much per round trip).
inline constexpr std::size_t SOCKET_BUFFER_BYTES = 128 * 1024;

// Of the send buffer, how much may be queued in the kernel and not yet sent
// before the socket stops counting as writable (TCP_NOTSENT_LOWAT, where the
// system has it). Bytes handed over beyond it would wait in the kernel ahead of
// any input event written after them: at 100 Mbit/s this is about 1.3 ms. Enough
// to keep a fast link busy while the writer comes back with more.
inline constexpr std::size_t UNSENT_LOW_WATER_BYTES = 16 * 1024;

class TlsConnection : public std::enable_shared_from_this<TlsConnection> {
 public:
  using Stream = asio::ssl::stream<asio::ip::tcp::socket>;

  // Wraps a connected socket; `context` is kept alive with the connection.
  static std::shared_ptr<TlsConnection> create(asio::ip::tcp::socket socket,
                                               std::shared_ptr<asio::ssl::context> context);

  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Runs the handshake. A positive `timeout` bounds it; running out of time
  // fails with asio::error::timed_out. May be cancelled (operation_aborted).
  asio::awaitable<asio::error_code> handshake(Stream::handshake_type type,
                                              std::chrono::steady_clock::duration timeout = {});

  // Reads up to buffer-size bytes. May be cancelled (the awaiting coroutine's
  // cancellation slot is honoured); bytes already taken from the socket stay in
  // the TLS layer for the next read.
  asio::awaitable<std::pair<asio::error_code, std::size_t>> read_some(asio::mutable_buffer buffer);

  // Ends the read_some in progress with asio::error::operation_aborted, or the
  // next one when none is waiting (what the socket already holds stays for the
  // read after). Safe from any thread.
  void interrupt_read();

  // Writes every byte (TLS records leave at once). Not cancellable.
  asio::awaitable<asio::error_code> write_all(asio::const_buffer buffer);

  // Whether the socket would take more bytes at once: with TCP_NOTSENT_LOWAT,
  // whether little of what was written is still unsent. Safe from any thread.
  bool writable_now();
  // Notifies `waker` once the socket reports room (or has failed or closed).
  // One watch at a time: a call while one is pending changes nothing. Safe from
  // any thread.
  void notify_when_writable(std::shared_ptr<Waker> waker);

  // Closes the socket; pending operations fail. Safe from any thread.
  void close();

  // How far the peer's TCP has acknowledged what this side wrote: `written`, every
  // byte handed to the socket so far (the handshake's included), and
  // `acknowledged`, how many of them the peer's TCP has acknowledged, so that the
  // peer holds them. Nothing where the system cannot tell. Once closed, the
  // figures of the moment it was closed.
  struct SendProgress {
    std::uint64_t written = 0;
    std::uint64_t acknowledged = 0;
  };
  // Safe from any thread.
  std::optional<SendProgress> send_progress();

  // What the system measures of this connection's sending: the bytes handed to the
  // socket that the peer's TCP has not acknowledged yet (the unsent ones included),
  // the rate at which it recently acknowledged them (bytes per second) and the
  // smallest round trip seen (microseconds); each 0 when not measured. Nothing when
  // the system cannot tell or once closed. Safe from any thread.
  struct SendPath {
    std::uint64_t unacknowledged = 0;
    std::uint64_t delivery_rate = 0;
    std::uint32_t min_rtt_us = 0;
  };
  std::optional<SendPath> send_path();

  // The peer's certificate (DER) after the handshake, if it presented one.
  std::optional<std::vector<std::uint8_t>> peer_certificate_der() const;

  // The peer's socket address as text ("127.0.0.1:5000"), or empty when unknown.
  const std::string& remote_address() const { return remote_address_; }

  asio::any_io_executor get_executor() { return socket_.get_executor(); }
  // The connection's strand: the executor for the tasks that read and write it.
  const asio::strand<asio::any_io_executor>& strand() const { return strand_; }
  SSL* native_handle();

  ~TlsConnection();

 private:
  friend struct detail::FrameBuffers;
  using Done = std::move_only_function<void(asio::error_code)>;

  TlsConnection(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> context);

  template <typename Signature, typename Start>
  auto on_strand(Start start, bool cancellable);

  // The steps of each operation, run on the strand.
  template <typename Handler>
  void handshake_step(Stream::handshake_type type, Handler handler);
  template <typename Handler>
  void read_step(asio::mutable_buffer buffer, Handler handler);
  std::optional<std::pair<asio::error_code, std::size_t>> read_available(asio::mutable_buffer buffer);
  asio::error_code encrypt(asio::const_buffer buffer);
  template <typename Handler>
  void receive(Handler handler);
  template <typename Handler>
  void wait_readable(Handler handler);
  asio::error_code read_now();
  void send_pending();
  bool write_now();
  void flush(Done done);
  asio::error_code ssl_failure(int ssl_error) const;
  std::optional<SendProgress> send_progress_locked();
  asio::error_code map_eof(asio::error_code ec) const;

  static std::string describe_peer(const asio::ip::tcp::socket& socket);

  std::string remote_address_;
  std::shared_ptr<asio::ssl::context> context_;
  asio::strand<asio::any_io_executor> strand_;
  asio::ip::tcp::socket socket_;
  std::unique_ptr<detail::TlsRecords> records_;

  // Touched on the strand only (checked in debug builds).
  bool starting_ = false;                  // an operation's start is running: its results are posted
  std::vector<std::uint8_t> sending_;      // ciphertext being written to the socket
  std::size_t sent_ = 0;                   // of sending_
  bool writing_ = false;                   // waiting for room to write sending_
  asio::error_code write_error_;           // the socket write that failed; later writes fail alike
  std::atomic<std::uint64_t> written_{0};  // bytes the socket has taken so far
  std::uint64_t acknowledged_base_ = 0;    // the system's count before any byte was written
  // Guards the socket's closing against send_progress (no query of a closed handle).
  std::mutex progress_mutex_;
  bool closed_ = false;
  std::optional<SendProgress> closed_progress_;  // send_progress as close() found it
  std::vector<Done> flush_waiters_;              // write_all and handshake steps waiting for the output to leave
  bool socket_drained_ = true;                   // the last socket read took less than it had room for
  asio::error_code read_error_;                  // the read's end: every later read_some returns it
  asio::cancellation_signal read_cancel_;        // cancels the socket wait of read_some only
  bool read_cancelled_ = false;
  bool read_interrupted_ = false;  // interrupt_read: the next wait ends at once
  bool waiting_read_ = false;      // a read_some waits for the socket
  bool watching_write_ = false;    // notify_when_writable's wait is pending
  asio::steady_timer handshake_timer_;
  bool handshake_timed_out_ = false;
  bool handshake_cancelled_ = false;

  // A plaintext frame buffer kept between frames by write_frame.
  std::mutex frame_mutex_;
  std::vector<std::uint8_t> spare_frame_;
};

// The two halves of a connection after the handshake: the read half is used only
// by the task that reads, the write half only by the one that writes.
struct ReadHalf {
  std::shared_ptr<TlsConnection> conn;
};
struct WriteHalf {
  std::shared_ptr<TlsConnection> conn;
};

inline std::pair<ReadHalf, WriteHalf> split(std::shared_ptr<TlsConnection> conn) {
  return {ReadHalf{conn}, WriteHalf{conn}};
}

// Closes the connection when the scope that holds it ends, whichever way it ends;
// whatever still reads or writes the connection then fails.
class CloseOnExit {
 public:
  explicit CloseOnExit(std::shared_ptr<TlsConnection> conn) : conn_(std::move(conn)) {}
  ~CloseOnExit() { conn_->close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  std::shared_ptr<TlsConnection> conn_;
};

}  // namespace corvane
