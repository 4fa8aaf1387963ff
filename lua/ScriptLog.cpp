/*
 * Keeps a script's log text and takes lines for it from other threads through a queue. A posted
 * line travels as one block of bytes, is stamped when it is posted and is formatted only when
 * appendPosted runs; add runs that first, so lines already waiting stay ahead of the new one.
 */
#include "lua/ScriptLog.h"

#include <cstring>

#include "lua/LuaText.h"

namespace brivota
{
namespace
{
// Each posted line: the time (ms since 1970), the console flag, then the UTF-8 text.
constexpr std::size_t headerBytes = sizeof (juce::int64) + 1;
// A full-length line takes 9 + 8192 = 8201 bytes, so at most seven such lines can wait at once.
constexpr int queueBytes = 64 * 1024;
} // namespace

ScriptLog::ScriptLog()
    : queue (queueBytes),
      clock ([] { return juce::Time::getCurrentTime(); })
{
}

juce::String ScriptLog::formatTimeOfDay (juce::Time t)
{
    const int hours = t.getHours();
    const int twelve = hours % 12 == 0 ? 12 : hours % 12;
    return juce::String (twelve) + ":" + juce::String (t.getMinutes()).paddedLeft ('0', 2) + ":"
           + juce::String (t.getSeconds()).paddedLeft ('0', 2) + (hours < 12 ? "am" : "pm");
}

void ScriptLog::append (juce::Time when, const juce::String& message, bool isConsoleInput)
{
    // The cut comes before the append, so the text can stand above 4000 characters until the next
    // line arrives.
    if (text.length() > cutAboveLength)
        text = text.getLastCharacters (keptLength);

    text << "\n" << formatTimeOfDay (when) << (isConsoleInput ? " > " : " - ") << message.replace ("\t", "    ");
}

void ScriptLog::add (const juce::String& message, bool isConsoleInput)
{
    // Lines posted earlier come first.
    appendPosted();
    append (clock(), message, isConsoleInput);
}

bool ScriptLog::post (const char* utf8, std::size_t numBytes, bool isConsoleInput) noexcept
{
    FixedText<headerBytes + maxPostedBytes> line;
    const juce::int64 when = clock().toMilliseconds();
    const char flag = isConsoleInput ? 1 : 0;
    line.append (reinterpret_cast<const char*> (&when), sizeof (when));
    line.append (&flag, 1);
    line.append (utf8, numBytes);

    if (queue.push (reinterpret_cast<const juce::uint8*> (line.data()), (int) line.size()))
        return true;

    dropped.fetch_add (1);
    return false;
}

bool ScriptLog::appendPosted()
{
    bool changed = false;
    juce::HeapBlock<char> line;
    int lineCapacity = 0;

    while (const int size = queue.nextSize())
    {
        if (size > lineCapacity)
            line.realloc ((size_t) (lineCapacity = size));
        // Popping comes before the length check, so an entry too short for its header still leaves
        // the queue and the loop moves on.
        queue.pop (reinterpret_cast<juce::uint8*> (line.get()));
        if ((std::size_t) size < headerBytes)
            continue;

        juce::int64 when;
        std::memcpy (&when, line.get(), sizeof (when));
        const bool console = line[(int) sizeof (when)] != 0;
        append (juce::Time (when), textFromLua (line.get() + headerBytes, (std::size_t) size - headerBytes), console);
        changed = true;
    }

    // The counter is read once: a line dropped after this load is left for the next report. With 5
    // dropped and 3 reported, the log says 2.
    if (const int lost = dropped.load(); lost != droppedReported)
    {
        append (clock(), juce::String (lost - droppedReported) + " log lines lost: they came faster than the log could take them", false);
        droppedReported = lost;
        changed = true;
    }
    return changed;
}

} // namespace brivota
