#pragma once

#include <cstddef>

namespace platform {

// Memory blocks of at least this many bytes (every full video frame) are
// mapped on their own and go back to the system when freed.
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// Fixes the C library's threshold for mapping a block on its own at
// kLargeBlockBytes. Left to itself the threshold rises above the frame size
// once a mapped frame is freed; frames then come from the arenas of the
// threads that make them, and every visitor's new worker threads leave
// freed frame memory behind in arenas that are never given back. Call at
// start-up, before any thread starts; false when the library refuses.
bool ReturnLargeBlocksToSystem();

// Gives the free pages inside the C library's arenas back to the system.
// A visitor's worker threads leave their arenas holding free chunks of their
// decoders and queues that the library keeps for itself; call when those
// workers have gone.
void ReturnFreedMemoryToSystem();

} // namespace platform
