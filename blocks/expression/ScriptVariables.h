#pragma once

#include <array>
#include <atomic>

#include <juce_core/juce_core.h>

namespace brivota
{

/** A copy of a script's variables as the editor's view shows them. The audio thread writes
    the script's own cells while it runs, so the view never reads those: the block publishes
    this copy after each processing call and the editor reads the copy. Of raw only the first
    rawShown bytes are kept (the view shows those and the count of the rest), of str the first
    strShown characters. */
struct ScriptVariables
{
    static constexpr int rawShown = 1024;
    static constexpr int strShown = 1024;

    double status = 0, data1 = 0, data2 = 0, time = 0, bpm = 0, bar = 0, beat = 0, rawSize = 0;
    double a = 0, b = 0, c = 0, i = 0, j = 0, k = 0, x = 0, y = 0, z = 0;
    std::array<double, rawShown> raw {};
    std::array<char, strShown> str {};
    int strLength = 0;     // characters kept in str
    size_t fullStrLength = 0;

    /** The view's text: the MIDI Script's view has the status and data lines, the Script's
        does not. */
    juce::String formatView (bool withMessageLines) const;

    /** "0x" and the 32-bit pattern of trunc(v) in upper-case hexadecimal, at least two digits. */
    static juce::String hex (double v);
    /** v as a standard output stream writes it (six significant digits). */
    static juce::String decimal (double v);
    /** v as an unsigned 64-bit integer in decimal. */
    static juce::String unsignedDecimal (double v);
};

/** One published copy of ScriptVariables. The writer (audio thread) never waits: while the
    reader holds the copy, that publication is skipped and the next one comes a processing
    call later. Readers (message thread) wait for the writer's copy to finish. */
class PublishedScriptVariables
{
public:
    /** Audio thread. */
    template <typename Fill>
    void publish (Fill&& fill) noexcept
    {
        if (busy.exchange (true, std::memory_order_acquire))
            return;
        fill (copy);
        busy.store (false, std::memory_order_release);
    }

    /** Message thread. */
    void read (ScriptVariables& into) const noexcept
    {
        while (busy.exchange (true, std::memory_order_acquire))
            juce::Thread::yield();
        into = copy;
        busy.store (false, std::memory_order_release);
    }

private:
    ScriptVariables copy;
    mutable std::atomic<bool> busy { false };
};

} // namespace brivota
