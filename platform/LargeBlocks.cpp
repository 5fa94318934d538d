#include "platform/LargeBlocks.h"

#include <malloc.h>

namespace platform {

bool ReturnLargeBlocksToSystem()
{
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
}

} // namespace platform
