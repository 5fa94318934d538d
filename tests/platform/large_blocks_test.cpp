#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

// A frame-sized block is mapped on its own every time, not only until the
// first one is freed: the C library would otherwise raise its threshold
// above the frame size and keep later frames, freed, in its arenas.
TEST(LargeBlocksTest, EveryFrameSizedBlockIsMappedAndGivenBack)
{
    ASSERT_TRUE(platform::ReturnLargeBlocksToSystem());
    const size_t frameBytes = 640 * 480 * 3;
    for (int i = 0; i < 3; ++i) {
        const size_t before = mallinfo2().hblkhd;
        void* block = std::malloc(frameBytes);
        ASSERT_NE(block, nullptr);
        const size_t during = mallinfo2().hblkhd;
        std::free(block);
        EXPECT_GE(during - before, frameBytes) << "block " << i << " came from an arena";
        EXPECT_EQ(mallinfo2().hblkhd, before) << "block " << i << " was not given back";
    }
}
