// Work that can wait (reading and hashing a file ahead of its connection) runs
// below the threads that carry input, so that on a busy computer the pointer goes
// first and that work takes what is left.
#pragma once

namespace corvane {

// Lowers the calling thread's scheduling priority: on Linux its nice value by
// BACKGROUND_NICE_STEP (at most 19), on Windows to below normal. Any process may
// do this to its own threads; a refusal leaves the priority as it was.
void lower_this_thread_priority();

inline constexpr int BACKGROUND_NICE_STEP = 10;

}  // namespace corvane
