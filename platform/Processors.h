#pragma once

namespace platform {

// Number of processors the system has online, whatever this process is
// restricted to; 1 when it cannot be read.
int CountSystemProcessors();

} // namespace platform
