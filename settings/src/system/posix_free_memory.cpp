#include "system/free_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane::settings {

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);  // every arena, whole free pages
#endif
}

}  // namespace corvane::settings
