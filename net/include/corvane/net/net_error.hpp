// The error of the transport: I/O (socket, handshake, stream), TLS configuration,
// framing, or a peer without a certificate.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "corvane/core/error.hpp"
#include "corvane/proto/codec.hpp"

namespace corvane {

class NetError {
 public:
  enum class Kind { Io, Tls, Frame, NoPeerCert };

  // An I/O error with its text; `code` is the system or Asio code when there is one.
  static NetError io(std::string text, std::error_code code = {});
  static NetError io(std::error_code code);  // text: code.message()
  static NetError tls(std::string text);
  static NetError frame(FrameError e);
  static NetError no_peer_cert();

  Kind kind() const { return kind_; }
  const std::error_code& code() const { return code_; }                    // Io only
  const std::optional<FrameError>& frame_error() const { return frame_; }  // Frame only

  // "io: {}", "tls: {}", "frame: {}" or "peer presented no certificate".
  std::string display() const;
  // The wrapped error's own text; none for NoPeerCert.
  std::optional<std::string> cause() const;

 private:
  NetError(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;  // Io and Tls: the wrapped error's text
  std::error_code code_;
  std::optional<FrameError> frame_;
};

// The program error: message = display(), causes = the wrapped error's text.
Error to_error(const NetError& e);

}  // namespace corvane
