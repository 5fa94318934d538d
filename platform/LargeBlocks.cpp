/*
 * Both calls tune glibc's allocator directly; mallopt returns 1 on success.
 */
#include "platform/LargeBlocks.h"

#include <malloc.h>

namespace platform {

bool ReturnLargeBlocksToSystem()
{
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
}

void ReturnFreedMemoryToSystem()
{
    malloc_trim(0);
}

} // namespace platform
