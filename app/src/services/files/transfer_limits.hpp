// How long file transfers wait on a peer before they give up. A connection is one
// ordered stream, so a peer that stops taking what is sent to it would otherwise
// hold a send, a relay or a receiving slot for as long as it stays connected. The
// constants are the program's; a role takes them as TransferLimits, which tests
// shorten.
#pragma once

#include <chrono>

namespace corvane {

// A send fails once its connection has taken none of the file's messages for this long.
inline constexpr std::chrono::seconds SEND_STALL_LIMIT{30};
// An incoming transfer whose sender sent nothing for this long is cancelled, and
// its partial file and its place are freed.
inline constexpr std::chrono::seconds INCOMING_IDLE_LIMIT{60};
// The longest wait for room in a peer's file queue, for what is relayed to it and
// for the answers it is sent.
inline constexpr std::chrono::seconds FILE_QUEUE_WAIT_LIMIT{10};
// How long after the end message the receiver's answer may take at least; a send
// that took longer than this waits as long as it took, since up to that much may
// still be on its way.
inline constexpr std::chrono::seconds OFFER_ANSWER_LIMIT{30};

struct TransferLimits {
  std::chrono::steady_clock::duration send_stall = SEND_STALL_LIMIT;
  std::chrono::steady_clock::duration incoming_idle = INCOMING_IDLE_LIMIT;
  std::chrono::steady_clock::duration queue_wait = FILE_QUEUE_WAIT_LIMIT;
  std::chrono::steady_clock::duration answer = OFFER_ANSWER_LIMIT;
};

// A limit as texts name it: whole seconds, rounded up ("30").
inline long long limit_seconds(std::chrono::steady_clock::duration limit) {
  return std::chrono::ceil<std::chrono::seconds>(limit).count();
}

}  // namespace corvane
