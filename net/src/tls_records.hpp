// The TLS engine of one connection, without a socket: an SSL object whose records
// are written to and read from plain byte buffers. The connection moves those
// bytes to and from the socket, a whole batch of records per system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <asio/buffer.hpp>
#include <openssl/ssl.h>

namespace corvane::detail {

class TlsRecords {
 public:
  // Bytes taken from the socket in one read at most.
  static constexpr std::size_t INPUT_CAPACITY = 131072;

  // A fresh SSL object of `ctx` (verify mode and callback come with it).
  // Throws asio::system_error when OpenSSL cannot create it.
  explicit TlsRecords(SSL_CTX* ctx);
  ~TlsRecords();
  TlsRecords(const TlsRecords&) = delete;
  TlsRecords& operator=(const TlsRecords&) = delete;

  SSL* ssl() const { return ssl_; }

  // Ciphertext written by SSL and not yet taken for the socket.
  bool has_output() const { return !output_.empty(); }
  // Swaps the pending ciphertext into `into` (its old contents dropped, its
  // capacity reused for the next records).
  void take_output(std::vector<std::uint8_t>& into);
  // Forgets the pending ciphertext (after the socket failed).
  void drop_output() { output_.clear(); }

  // Ciphertext received and not yet consumed by SSL.
  bool has_input() const { return input_begin_ < input_end_; }
  // Free room after the unconsumed input, for the next socket read; it stays
  // valid (SSL never touches it) until commit_input.
  asio::mutable_buffer input_space();
  // Adds the first `n` bytes of input_space() to the input.
  void commit_input(std::size_t n) { input_end_ += n; }

 private:
  static int bio_write(BIO* bio, const char* data, int len);
  static int bio_read(BIO* bio, char* data, int len);
  static long bio_ctrl(BIO* bio, int cmd, long num, void* ptr);
  static const BIO_METHOD* bio_method();

  SSL* ssl_ = nullptr;
  std::vector<std::uint8_t> output_;
  std::vector<std::uint8_t> input_;
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
};

}  // namespace corvane::detail
