/*
 * Hands unused heap memory back to Windows through the C runtime.
 */
#include "system/free_memory.hpp"

#include <malloc.h>

namespace corvane::settings {

void return_free_memory() { _heapmin(); }

}  // namespace corvane::settings
