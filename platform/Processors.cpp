#include "platform/Processors.h"

#include <unistd.h>

namespace platform {

int CountSystemProcessors()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed sysconf (-1), or any count below one, becomes 1.
    return count < 1 ? 1 : static_cast<int>(count);
}

} // namespace platform
