// The memory of a render sequence's operations: pieces handed out of chunks that go from one
// sequence to the next.

#include <gtest/gtest.h>
#include <cstdint>
#include <set>

#include "engine/RenderOpMemory.h"

namespace brivota::test
{
namespace
{

std::set<const void*> chunkStarts (const RenderOpMemory::Spares& spares)
{
    std::set<const void*> starts;
    for (auto& c : spares.chunks)
        starts.insert (c.bytes.get());
    return starts;
}

bool liesIn (const void* p, const std::set<const void*>& starts, size_t size)
{
    for (auto* s : starts)
        if (p >= s && static_cast<const std::byte*> (p) < static_cast<const std::byte*> (s) + size)
            return true;
    return false;
}

TEST (RenderOpMemory, APieceIsAlignedAndAPieceLargerThanAChunkGetsOneOfItsOwn)
{
    RenderOpMemory memory;
    for (size_t alignment : { 1, 4, 8, 64 })
    {
        auto* p = memory.allocate (3, alignment);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u) << alignment;
    }
    const size_t large = 3 * RenderOpMemory::chunkBytes;
    auto* big = static_cast<std::byte*> (memory.allocate (large, 8));
    big[0] = std::byte { 1 };
    big[large - 1] = std::byte { 2 };
    EXPECT_GE (memory.getBytesHeld(), RenderOpMemory::chunkBytes + large);
}

TEST (RenderOpMemory, ABuildLikeTheLastTakesOnlySpareChunksAndGivesThemBack)
{
    RenderOpMemory::Spares spares;

    // A first sequence: new chunks, some small pieces, a list that grows, and a large piece.
    const auto fill = [] (RenderOpMemory& m)
    {
        RenderOpMemory::List<int> list (m);
        for (int i = 0; i < 100000; ++i)
            list.add (i);
        for (int i = 0; i < 5000; ++i)
            m.allocate (500, 64);
        m.allocate (RenderOpMemory::chunkBytes + 12345, 8);
        return list.getLast();
    };
    RenderOpMemory first;
    first.takeChunksFrom (&spares);
    EXPECT_EQ (fill (first), 99999);
    EXPECT_TRUE (spares.chunks.empty());

    // The spares made like it: a second sequence like it takes nothing but them.
    spares.keepLike (first.getChunkSizesWithRoom(), true);
    const auto spareStarts = chunkStarts (spares);
    ASSERT_EQ (spareStarts.size(), first.getChunkSizesWithRoom().size());

    RenderOpMemory second;
    second.takeChunksFrom (&spares);
    RenderOpMemory::List<int> list (second);
    list.add (7);
    EXPECT_TRUE (liesIn (list.begin(), spareStarts, 2 * RenderOpMemory::chunkBytes));
    EXPECT_EQ (fill (second), 99999);
    EXPECT_EQ (second.getBytesHeld(), first.getBytesHeld()) << "the second took a chunk it did not need, or a new one";
    EXPECT_EQ (spares.chunks.size(), 1u) << "the chunk of room stays spare";

    // The first goes: its chunks join the spares, which keep as many as the second needs.
    first.releaseChunks (&spares);
    EXPECT_EQ (first.getBytesHeld(), 0u);
    EXPECT_EQ (spares.chunks.size(), second.getChunkSizesWithRoom().size());
    spares.keepLike (second.getChunkSizesWithRoom(), true);
    EXPECT_EQ (spares.chunks.size(), second.getChunkSizesWithRoom().size());

    // A graph that shrank: a small sequence needs a chunk and the room; the rest may go, or
    // stay when asked.
    RenderOpMemory small;
    small.allocate (100, 8);
    auto keptAll = spares.chunks.size();
    spares.keepLike (small.getChunkSizesWithRoom(), false);
    EXPECT_EQ (spares.chunks.size(), keptAll);
    spares.keepLike (small.getChunkSizesWithRoom(), true);
    EXPECT_EQ (spares.chunks.size(), 2u);
}

TEST (RenderOpMemory, ScratchVectorsLiveInTheScopedMemoryAndInTheHeapWithout)
{
    RenderOpMemory memory;
    {
        const RenderOpMemory::ScopedScratch scope (memory);
        RenderOpMemory::ScratchVector<int> v;
        for (int i = 0; i < 1000; ++i)
            v.push_back (i);
        EXPECT_EQ (v[999], 999);
        EXPECT_GT (memory.getBytesHeld(), 0u);
    }

    const auto held = memory.getBytesHeld();
    RenderOpMemory::ScratchVector<int> outside (1000, 3);
    EXPECT_EQ (outside[999], 3);
    EXPECT_EQ (memory.getBytesHeld(), held);
}

} // namespace
} // namespace brivota::test
