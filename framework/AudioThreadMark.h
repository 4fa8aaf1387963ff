#pragma once

namespace brivota
{

/** Marks a thread as rendering audio for as long as the mark lives (marks nest). Code that may
    be called from any thread asks isCurrent() to choose between waiting for a lock and
    handing its work to a later block. */
class AudioThreadMark
{
public:
    AudioThreadMark() noexcept : previous (marked) { marked = true; }
    ~AudioThreadMark() { marked = previous; }

    static bool isCurrent() noexcept { return marked; }

private:
    const bool previous;
    static thread_local bool marked;

    AudioThreadMark (const AudioThreadMark&) = delete;
    AudioThreadMark& operator= (const AudioThreadMark&) = delete;
};

} // namespace brivota
