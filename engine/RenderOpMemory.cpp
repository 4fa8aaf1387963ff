#include "engine/RenderOpMemory.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

namespace brivota
{

namespace
{
/** A chunk that starts a cache line (an operation's alignment is then its offset's), every
    page of it touched: a chunk goes from build to build, and a page a build leaves untouched
    would cost a later build its first touch. */
RenderOpMemory::Chunk newChunk (size_t size)
{
    RenderOpMemory::Chunk c;
    c.size = size;
    c.bytes.reset (static_cast<std::byte*> (::operator new[] (size, std::align_val_t { RenderOpMemory::operationAlignment })));
    std::memset (c.bytes.get(), 0, size);
    return c;
}
} // namespace

void RenderOpMemory::Spares::keepLike (std::vector<size_t> wanted, bool letOthersGo)
{
    std::sort (wanted.begin(), wanted.end(), std::greater<>());
    std::sort (chunks.begin(), chunks.end(), [] (const Chunk& a, const Chunk& b) { return a.size > b.size; });

    // The largest wanted against the largest held, and so on down; what no build like it
    // would take (the graph shrank) may go.
    for (size_t i = 0; i < wanted.size(); ++i)
    {
        if (i < chunks.size() && chunks[i].size >= wanted[i])
            continue;
        auto c = newChunk (wanted[i]);
        chunks.insert (chunks.begin() + (std::ptrdiff_t) i, std::move (c));
    }
    if (letOthersGo && chunks.size() > wanted.size())
        chunks.erase (chunks.begin() + (std::ptrdiff_t) wanted.size(), chunks.end());
}

RenderOpMemory::Chunk RenderOpMemory::Spares::take (size_t bytes)
{
    auto best = chunks.end();
    for (auto it = chunks.begin(); it != chunks.end(); ++it)
        if (it->size >= bytes && (best == chunks.end() || it->size < best->size))
            best = it;
    if (best == chunks.end())
        return {};
    auto c = std::move (*best);
    chunks.erase (best);
    return c;
}

void* RenderOpMemory::allocate (size_t bytes, size_t alignment)
{
    assert (alignment > 0 && alignment <= operationAlignment && (alignment & (alignment - 1)) == 0);
    bytes = std::max<size_t> (bytes, 1);

    auto fits = [&] (const Chunk& c, size_t at) { return at + bytes <= c.size; };
    size_t at = (used + alignment - 1) & ~(alignment - 1);
    if (chunks.empty() || ! fits (chunks.back(), at))
    {
        // A spare chunk first, the smallest that fits: the large ones stay for large pieces.
        auto c = spares != nullptr ? spares->take (bytes) : Chunk {};
        chunks.push_back (c.bytes != nullptr ? std::move (c) : newChunk (std::max (bytes, chunkBytes)));
        at = 0;
    }

    used = at + bytes;
    return chunks.back().bytes.get() + at;
}

thread_local RenderOpMemory* RenderOpMemory::current = nullptr;

size_t RenderOpMemory::getBytesHeld() const noexcept
{
    size_t total = 0;
    for (auto& c : chunks)
        total += c.size;
    return total;
}

std::vector<size_t> RenderOpMemory::getChunkSizesWithRoom() const
{
    std::vector<size_t> sizes;
    for (auto& c : chunks)
        sizes.push_back (c.size);
    sizes.push_back (chunkBytes);
    return sizes;
}

void RenderOpMemory::releaseChunks (Spares* target)
{
    if (target != nullptr)
        for (auto& c : chunks)
            target->chunks.push_back (std::move (c));
    chunks.clear();
    used = 0;
}

} // namespace brivota
