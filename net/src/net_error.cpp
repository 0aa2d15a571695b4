/*
 * Builds network errors by kind and renders them as text. Each factory fills just the fields its
 * kind needs, and cause and display switch on the kind to read them back.
 */
#include "corvane/net/net_error.hpp"

#include <fmt/format.h>

namespace corvane {

NetError NetError::io(std::string text, std::error_code code) {
  NetError e(Kind::Io, std::move(text));
  e.code_ = code;
  return e;
}

NetError NetError::io(std::error_code code) { return io(code.message(), code); }

NetError NetError::tls(std::string text) { return NetError(Kind::Tls, std::move(text)); }

// The frame error must be set here, since cause and display dereference it for this kind without a
// check.
NetError NetError::frame(FrameError f) {
  NetError e(Kind::Frame, {});
  e.frame_ = f;
  return e;
}

NetError NetError::no_peer_cert() { return NetError(Kind::NoPeerCert, {}); }

std::optional<std::string> NetError::cause() const {
  switch (kind_) {
    case Kind::Io:
    case Kind::Tls:
      return text_;
    case Kind::Frame:
      return frame_->display();
    case Kind::NoPeerCert:
      break;
  }
  return std::nullopt;
}

std::string NetError::display() const {
  switch (kind_) {
    case Kind::Io:
      return fmt::format("io: {}", text_);
    case Kind::Tls:
      return fmt::format("tls: {}", text_);
    case Kind::Frame:
      return fmt::format("frame: {}", frame_->display());
    case Kind::NoPeerCert:
      break;
  }
  return "peer presented no certificate";
}

// The message repeats the cause behind a prefix: "io: tls handshake eof" comes with the cause "tls
// handshake eof".
Error to_error(const NetError& e) {
  auto cause = e.cause();
  if (!cause) return Error(e.display());
  return Error(e.display(), {*cause});
}

}  // namespace corvane
