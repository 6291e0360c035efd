// The heap's arena, where an emulated program's blocks come from: blocks lie inside it,
// aligned and apart; freed stretches are joined and reused; a full arena fails the
// allocation; a reset gives all of it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/heap.h"

namespace {

struct HeapArena : ::testing::Test {
    alignas(8) uint8_t arena[256] = {};
    sim::Heap heap;
    void SetUp() override { heap.useArena(arena, sizeof arena); }
    bool inside(const void *p, size_t n) const {
        auto *b = static_cast<const uint8_t *>(p);
        return b >= arena && b + n <= arena + sizeof arena;
    }
};

TEST_F(HeapArena, BlocksLieInsideAlignedAndApart) {
    void *a = heap.alloc(5, false), *b = heap.alloc(16, true), *c = heap.alloc(1, false);
    for (void *p : {a, b, c}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    }
    EXPECT_TRUE(inside(a, 5) && inside(b, 16) && inside(c, 1));
    EXPECT_GE(static_cast<uint8_t *>(b) - static_cast<uint8_t *>(a), 8); // 5 bytes take 8
    EXPECT_EQ(static_cast<uint8_t *>(a)[4], 0xA5);                       // fresh blocks' pattern
    EXPECT_EQ(static_cast<uint8_t *>(b)[15], 0);                         // lcalloc's are zero
}

TEST_F(HeapArena, FreedNeighboursJoinAndAFullArenaFails) {
    std::vector<void *> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(heap.alloc(64, false));
    for (void *p : blocks)
        ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.alloc(1, false), nullptr); // all 256 bytes are taken
    heap.release(blocks[1]);
    heap.release(blocks[2]);
    void *joined = heap.alloc(128, false); // the two freed neighbours make one stretch
    EXPECT_EQ(joined, blocks[1]);
    heap.release(joined);
    heap.release(blocks[0]);
    heap.release(blocks[3]);
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_EQ(heap.alloc(256, false), static_cast<void *>(arena)); // whole again
}

TEST_F(HeapArena, AResetGivesEverythingBack) {
    ASSERT_NE(heap.alloc(200, false), nullptr);
    EXPECT_EQ(heap.alloc(100, false), nullptr);
    heap.releaseAll();
    EXPECT_EQ(heap.alloc(256, false), static_cast<void *>(arena));
}

} // namespace
