// Gives the memory that the program has freed back to the system. The window calls it
// after it replaced its font atlas: the old atlas and its texture were large, and the
// allocator would otherwise keep their pages for itself.
#pragma once

namespace corvane::settings {

void return_free_memory();

}  // namespace corvane::settings
