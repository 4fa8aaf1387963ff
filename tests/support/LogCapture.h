#pragma once

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Collects what is written to the log while it lives (from any thread), then gives the log
    back to whoever had it. */
struct LogCapture : juce::Logger
{
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

    /** Everything logged so far, one message per line. */
    juce::String text() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines.joinIntoString ("\n");
    }

    juce::StringArray lines;

private:
    juce::Logger* previous;
    mutable std::mutex mutex;
};

/** What JUCE's debug checks (jassert and the like, in a debug build) print while it lives: they
    write to std::cerr, from any thread. What it catches still reaches the stream it replaced. */
class AssertionCapture : private std::streambuf
{
public:
    AssertionCapture() : previous (std::cerr.rdbuf (this)) {}
    ~AssertionCapture() override { std::cerr.rdbuf (previous); }

    /** The checks that failed, one a line. */
    juce::String failures() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        juce::StringArray lines;
        lines.addLines (juce::String (text));
        lines.removeEmptyStrings();
        juce::StringArray found;
        for (const auto& line : lines)
            if (line.contains ("Assertion failure"))
                found.add (line);
        return found.joinIntoString ("\n");
    }

private:
    int overflow (int c) override
    {
        if (c != traits_type::eof())
        {
            const std::lock_guard<std::mutex> lock (mutex);
            text.push_back ((char) c);
            previous->sputc ((char) c);
        }
        return c;
    }

    std::streamsize xsputn (const char* s, std::streamsize n) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        text.append (s, (size_t) n);
        previous->sputn (s, n);
        return n;
    }

    std::streambuf* previous;
    mutable std::mutex mutex;
    std::string text;
};

} // namespace brivota::test
