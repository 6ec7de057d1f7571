#include "core/memory_reuse.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lilan {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    constexpr int kKeep = 32 << 20; // glibc's largest mapping threshold
    mallopt(M_MMAP_THRESHOLD, kKeep);
    mallopt(M_TRIM_THRESHOLD, kKeep);
#endif
}

} // namespace lilan
