#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace brivota
{

/** Hands an immutable object from the threads that build it to the audio thread.

    Builders publish a whole new object; the audio thread reads the latest one through a Reader
    without taking a lock or allocating, and never sees an object being built. A replaced
    object is kept until no reader holds it and is deleted by a later publish or by the
    snapshot's destructor, so nothing is ever freed on the audio thread.

    One reader at a time (the thread that processes the block). Publishing may happen on any
    other thread; publishers are serialised here. */
template <typename Object>
class RealtimeSnapshot
{
public:
    RealtimeSnapshot() = default;

    ~RealtimeSnapshot()
    {
        delete current.load();
    }

    /** Makes the object the one readers get from now on. */
    void publish (std::unique_ptr<Object> next)
    {
        const std::lock_guard<std::mutex> lock (publishing);
        retired.emplace_back (current.exchange (next.release()));
        freeRetired();
    }

    /** Deletes replaced objects that no reader holds any more. */
    void collectGarbage()
    {
        const std::lock_guard<std::mutex> lock (publishing);
        freeRetired();
    }

    /** Replaced objects not yet deleted (one at most while a reader holds it). */
    size_t getNumRetired()
    {
        const std::lock_guard<std::mutex> lock (publishing);
        return retired.size();
    }

    /** The audio thread's hold on the latest object for the time of one block. */
    class Reader
    {
    public:
        explicit Reader (RealtimeSnapshot& s) noexcept : owner (s)
        {
            auto* p = owner.current.load();
            for (;;)
            {
                // Announce the object, then check that it is still the latest: a publisher
                // that replaced it meanwhile may not have seen the announcement.
                owner.inUse.store (p);
                auto* again = owner.current.load();
                if (again == p)
                    break;
                p = again;
            }
            object = p;
        }

        ~Reader() { owner.inUse.store (nullptr); }

        const Object* get() const noexcept { return object; }
        const Object* operator->() const noexcept { return object; }

        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;

    private:
        RealtimeSnapshot& owner;
        const Object* object = nullptr;
    };

private:
    void freeRetired()
    {
        const auto* held = inUse.load();
        std::vector<std::unique_ptr<Object>> kept;
        for (auto& r : retired)
            if (r != nullptr && r.get() == held)
                kept.push_back (std::move (r));
        retired.swap (kept);
    }

    // Sequentially consistent throughout: the reader's announce-then-check relies on it.
    std::atomic<Object*> current { nullptr };
    std::atomic<const Object*> inUse { nullptr };
    std::mutex publishing;
    std::vector<std::unique_ptr<Object>> retired;

    RealtimeSnapshot (const RealtimeSnapshot&) = delete;
    RealtimeSnapshot& operator= (const RealtimeSnapshot&) = delete;
};

} // namespace brivota
