// Decodes arbitrary bytes as a frame; whatever decodes must encode and decode back to
// the same message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "corvane/proto/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto first = corvane::decode_frame(std::span(data, size));
  if (!first) {
    // A codec failure names one of the six codes the reader produces.
    const auto& e = first.error();
    if (e.kind == corvane::FrameError::Kind::TooLarge && e.length <= corvane::MAX_FRAME_LEN) std::abort();
    (void)e.display();
    return 0;
  }
  if (!*first) return 0;
  const auto& decoded = **first;
  if (decoded.consumed < 5 || decoded.consumed > size) std::abort();

  const auto encoded = corvane::encode_frame(decoded.message);
  if (!encoded) {
    std::fprintf(stderr, "re-encoding failed: %s\n", encoded.error().display().c_str());
    std::abort();
  }
  // The writer's shortest forms never make a frame longer than the one read.
  if (encoded->size() > decoded.consumed) std::abort();

  const auto second = corvane::decode_frame(*encoded);
  if (!second || !*second) std::abort();
  if ((*second)->consumed != encoded->size()) std::abort();
  if (!((*second)->message == decoded.message)) {
    std::fprintf(stderr, "round trip changed a %s\n", std::string(corvane::message_kind_name(decoded.message)).c_str());
    std::abort();
  }
  return 0;
}
