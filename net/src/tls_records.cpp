/*
 * Backs an SSL object with two byte vectors through a custom OpenSSL BIO. Received ciphertext goes
 * through input_space and commit_input to bio_read, which SSL calls when it needs more; bio_write
 * collects outgoing records until take_output hands them over. Nothing here locks, so calls on one
 * object must not overlap.
 */
#include "tls_records.hpp"

#include <algorithm>
#include <cstring>

#include <asio/error.hpp>
#include <asio/ssl/error.hpp>
#include <asio/system_error.hpp>
#include <openssl/err.h>

namespace corvane::detail {

namespace {

[[noreturn]] void throw_ssl(const char* what) {
  throw asio::system_error(asio::error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()), what);
}

}  // namespace

TlsRecords::TlsRecords(SSL_CTX* ctx) : ssl_(SSL_new(ctx)), input_(INPUT_CAPACITY) {
  if (!ssl_) throw_ssl("SSL_new");
  BIO* bio = BIO_new(bio_method());
  if (!bio) {
    // The destructor does not run when the constructor throws, so the SSL object is freed by hand.
    SSL_free(ssl_);
    throw_ssl("BIO_new");
  }
  // The BIO keeps this raw pointer, so the object must stay at one address. OpenSSL refuses reads
  // and writes until the init flag is set.
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);  // one reference, owned by the SSL object
  SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
}

TlsRecords::~TlsRecords() { SSL_free(ssl_); }

void TlsRecords::take_output(std::vector<std::uint8_t>& into) {
  into.clear();
  std::swap(into, output_);
}

asio::mutable_buffer TlsRecords::input_space() {
  // Unread bytes move to the front so the free room is one piece: with begin 100 and end 300, 200
  // bytes move and 130872 are free.
  if (input_begin_ == input_end_) {
    input_begin_ = input_end_ = 0;
  } else if (input_begin_ > 0) {
    std::memmove(input_.data(), input_.data() + input_begin_, input_end_ - input_begin_);
    input_end_ -= input_begin_;
    input_begin_ = 0;
  }
  return asio::buffer(input_.data() + input_end_, input_.size() - input_end_);
}

// Every record SSL writes is appended to the output: writes never block.
int TlsRecords::bio_write(BIO* bio, const char* data, int len) {
  BIO_clear_retry_flags(bio);
  auto* self = static_cast<TlsRecords*>(BIO_get_data(bio));
  if (len <= 0) return 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(data);
  self->output_.insert(self->output_.end(), p, p + len);
  return len;
}

// Reads from the received input; "try again" when it is used up.
int TlsRecords::bio_read(BIO* bio, char* data, int len) {
  BIO_clear_retry_flags(bio);
  auto* self = static_cast<TlsRecords*>(BIO_get_data(bio));
  if (len <= 0) return 0;
  const std::size_t available = self->input_end_ - self->input_begin_;
  if (available == 0) {
    // The retry flag makes SSL_get_error answer SSL_ERROR_WANT_READ, on which the connection
    // fetches more from the socket; a bare -1 would count as a failure.
    BIO_set_retry_read(bio);
    return -1;
  }
  const std::size_t n = std::min(available, static_cast<std::size_t>(len));
  std::memcpy(data, self->input_.data() + self->input_begin_, n);
  self->input_begin_ += n;
  return static_cast<int>(n);
}

long TlsRecords::bio_ctrl(BIO* bio, int cmd, long, void*) {
  auto* self = static_cast<TlsRecords*>(BIO_get_data(bio));
  switch (cmd) {
    // SSL flushes after handshake messages and takes 0 as a failure; the bytes are already in
    // output_, so success is reported at once.
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_PENDING:
      return static_cast<long>(self->input_end_ - self->input_begin_);
    case BIO_CTRL_WPENDING:
      return static_cast<long>(self->output_.size());
    default:
      return 0;
  }
}

const BIO_METHOD* TlsRecords::bio_method() {
  static const BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "corvane records");
    if (!m || !BIO_meth_set_write(m, &TlsRecords::bio_write) || !BIO_meth_set_read(m, &TlsRecords::bio_read) ||
        !BIO_meth_set_ctrl(m, &TlsRecords::bio_ctrl))
      throw_ssl("BIO_meth_new");
    return m;
  }();
  return method;
}

}  // namespace corvane::detail
