#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void mapLargeBuffers() {
#if defined(__GLIBC__)
    // A fixed threshold also turns off the allocator's raising of it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace platform
