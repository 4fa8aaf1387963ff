#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <juce_core/juce_core.h>

#include "engine/MidiMessageQueue.h"

namespace brivota
{

/** The log of a script: the text the IDE shows.

    The text belongs to the message thread. Other threads (a script printing from
    plugin_processBlock, a call failing on the audio thread) post their lines into a bounded
    queue without locking or allocating; the message thread appends them, in order, with the
    time they were posted. A line that finds the queue full is dropped and counted, and the
    log says how many were lost.

    A line is "\n", the time of day on the 12-hour clock ("3:07:07pm"), " > " for console input
    or " - " otherwise, and the message with every tab as four spaces. Before a line is added to
    a log of more than 4000 characters, the log is cut to its last 3000. */
class ScriptLog
{
public:
    static constexpr int cutAboveLength = 4000;
    static constexpr int keptLength = 3000;
    /** Bytes of one posted line; what is longer is cut. */
    static constexpr std::size_t maxPostedBytes = 8192;

    using Clock = std::function<juce::Time()>;

    ScriptLog();

    /** Message thread. */
    void add (const juce::String& message, bool isConsoleInput = false);

    /** Any thread; never locks a lock the message thread holds, never allocates. False when
        the queue was full (the line is lost and counted). */
    bool post (const char* utf8, std::size_t numBytes, bool isConsoleInput = false) noexcept;

    /** Message thread: appends the posted lines; returns whether the text changed. */
    bool appendPosted();

    /** Message thread. */
    const juce::String& getText() const noexcept { return text; }
    void clear() { text.clear(); }

    /** Lines lost to a full queue since the log was made. */
    int getNumDropped() const noexcept { return dropped.load(); }

    /** The clock that stamps the lines (the time of day by default); set it before use. */
    void setClock (Clock c) { clock = std::move (c); }

    /** "3:07:07pm": hours without a leading zero (0 shows as 12), two-digit minutes and seconds. */
    static juce::String formatTimeOfDay (juce::Time);

private:
    void append (juce::Time when, const juce::String& message, bool isConsoleInput);

    juce::String text;
    MidiMessageQueue queue;
    std::atomic<int> dropped { 0 };
    int droppedReported = 0;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE (ScriptLog)
};

} // namespace brivota
