#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace brivota
{

/** Where the operations of one render sequence live, with the lists they keep: chunks handed
    out one piece after another, taken from spare chunks when there are some, else newly
    allocated. The sequence gives its chunks back whole once its operations are gone.

    A graph keeps the chunks of the sequences it retires for the next build, topped up to what
    its live sequence takes, every page touched: a build then meets no memory the process has
    never used, which costs a page fault per page (on some machines tens of microseconds each,
    the most of a rebuild). Message thread only. */
class RenderOpMemory
{
public:
    /** Operations start a cache line each: a render reads them front to back. */
    static constexpr size_t operationAlignment = 64;

    /** A block of memory for operations. */
    struct Chunk
    {
        struct Free
        {
            void operator() (std::byte* p) const noexcept { ::operator delete[] (p, std::align_val_t { operationAlignment }); }
        };

        std::unique_ptr<std::byte[], Free> bytes;
        size_t size = 0;
    };

    /** Chunks that no sequence uses. */
    struct Spares
    {
        std::vector<Chunk> chunks;

        /** Adds chunks, each page of them touched, until there is one as large for every
            size (a build like the one that took chunks of those sizes then needs no others),
            and lets go of the others when asked to. */
        void keepLike (std::vector<size_t> sizes, bool letOthersGo);

        /** Takes out the smallest chunk of at least that many bytes; none when there is none. */
        Chunk take (size_t bytes);
    };

    /** The size of a chunk; a piece larger than this gets a chunk of its own. */
    static constexpr size_t chunkBytes = 256 * 1024;

    RenderOpMemory() = default;

    /** Where the chunks come from first (null: always new ones). */
    void takeChunksFrom (Spares* source) noexcept { spares = source; }

    /** Room for bytes, aligned to alignment (at most operationAlignment). */
    void* allocate (size_t bytes, size_t alignment);

    /** An object made in this memory; whoever made it destroys it, the memory stays. */
    template <typename Type, typename... Args>
    Type* make (Args&&... args)
    {
        static_assert (alignof (Type) <= operationAlignment);
        return new (allocate (sizeof (Type), operationAlignment)) Type (std::forward<Args> (args)...);
    }

    /** An array of count copies of value. */
    template <typename Type>
    Type* makeArray (size_t count, const Type& value)
    {
        auto* items = static_cast<Type*> (allocate (count * sizeof (Type), alignof (Type)));
        for (size_t i = 0; i < count; ++i)
            new (items + i) Type (value);
        return items;
    }

    /** The bytes of the chunks held. */
    size_t getBytesHeld() const noexcept;

    /** The sizes of the chunks held, and one chunk more: room for a build a little larger
        than the one that filled them. */
    std::vector<size_t> getChunkSizesWithRoom() const;

    /** Hands every chunk to the spares (whatever lived in them must be gone), or frees them
        when there are none. */
    void releaseChunks (Spares* target);

    /** A list of plain items that grows within this memory (its outgrown storage stays
        behind until the memory is released). */
    template <typename Type>
    class List
    {
    public:
        explicit List (RenderOpMemory& m) noexcept : memory (m) {}

        void add (Type item)
        {
            if (count == capacity)
            {
                const int grown = capacity < 64 ? 64 : capacity * 2;
                auto* more = static_cast<Type*> (memory.allocate ((size_t) grown * sizeof (Type), alignof (Type)));
                for (int i = 0; i < count; ++i)
                    more[i] = items[i];
                items = more;
                capacity = grown;
            }
            items[count++] = item;
        }

        /** Forgets the items; the storage stays for new ones. */
        void clearQuick() noexcept { count = 0; }

        /** Forgets the items and the storage (the memory's chunks were released). */
        void reset() noexcept
        {
            items = nullptr;
            count = capacity = 0;
        }

        int size() const noexcept { return count; }
        bool isEmpty() const noexcept { return count == 0; }
        Type operator[] (int i) const noexcept { return i >= 0 && i < count ? items[i] : Type {}; }
        Type getUnchecked (int i) const noexcept { return items[i]; }
        Type getLast() const noexcept { return count > 0 ? items[count - 1] : Type {}; }
        Type* begin() const noexcept { return items; }
        Type* end() const noexcept { return items + count; }

    private:
        RenderOpMemory& memory;
        Type* items = nullptr;
        int count = 0, capacity = 0;
    };

    /** While one lives, the Scratch allocators of its thread allocate in this memory (and
        freeing is left to the memory): a build's working tables then reuse the memory of
        the build before. */
    class ScopedScratch
    {
    public:
        explicit ScopedScratch (RenderOpMemory& m) noexcept : previous (current) { current = &m; }
        ~ScopedScratch() { current = previous; }

    private:
        RenderOpMemory* const previous;
        ScopedScratch (const ScopedScratch&) = delete;
        ScopedScratch& operator= (const ScopedScratch&) = delete;
    };

    /** A standard allocator in the memory of the ScopedScratch that lived on the thread when
        it was made, or in the heap without one. */
    template <typename Type>
    struct Scratch
    {
        using value_type = Type;

        Scratch() noexcept : memory (current) {}
        template <typename Other>
        Scratch (const Scratch<Other>& other) noexcept : memory (other.memory) {}

        Type* allocate (size_t n)
        {
            if (memory == nullptr)
                return std::allocator<Type>().allocate (n);
            static_assert (alignof (Type) <= operationAlignment);
            return static_cast<Type*> (memory->allocate (n * sizeof (Type), alignof (Type)));
        }

        void deallocate (Type* p, size_t n) noexcept
        {
            // Scratch memory goes all at once, with its ScopedScratch's memory.
            if (memory == nullptr)
                std::allocator<Type>().deallocate (p, n);
        }

        template <typename Other>
        bool operator== (const Scratch<Other>& o) const noexcept { return memory == o.memory; }
        template <typename Other>
        bool operator!= (const Scratch<Other>& o) const noexcept { return memory != o.memory; }

        RenderOpMemory* memory;
    };

    /** A vector whose storage is scratch memory when made while a ScopedScratch lives. */
    template <typename Type>
    using ScratchVector = std::vector<Type, Scratch<Type>>;

private:
    Spares* spares = nullptr;
    std::vector<Chunk> chunks;
    size_t used = 0; // of the last chunk

    static thread_local RenderOpMemory* current;

    RenderOpMemory (const RenderOpMemory&) = delete;
    RenderOpMemory& operator= (const RenderOpMemory&) = delete;
};

} // namespace brivota
