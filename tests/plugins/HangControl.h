#pragma once

#include "plugins/MisbehavingPlugins.h"
#include "support/TestSupport.h"

namespace brivota::test::plugins
{

/** Holds "Tessel Test Hang" in whatever thread makes it, from construction until release()
    (or the end of the object): sets the release variable to a fresh file of its own. */
class HangControl
{
public:
    HangControl()
        : releaseFile (juce::File::createTempFile ("hang-release"))
    {
        setenv (hangReleaseVariable, releaseFile.getFullPathName().toRawUTF8(), 1);
    }

    ~HangControl()
    {
        // The plug-in must see the release file before it goes.
        release();
        if (enteredFile().exists())
            waitFor (leftFile(), 10000);
        enteredFile().deleteFile();
        leftFile().deleteFile();
        releaseFile.deleteFile();
    }

    /** Whether a thread is held in the plug-in, after waiting up to the timeout for one. */
    bool waitUntilHeld (int timeoutMs = 10000) const { return waitFor (enteredFile(), timeoutMs); }

    void release() const { releaseFile.create(); }

    juce::File enteredFile() const { return juce::File (releaseFile.getFullPathName() + ".entered"); }
    juce::File leftFile() const { return juce::File (releaseFile.getFullPathName() + ".left"); }
    const juce::File releaseFile;

private:
    static bool waitFor (const juce::File& file, int timeoutMs)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! file.exists() && juce::Time::getMillisecondCounter() < giveUpAt)
            pumpMessages (5);
        return file.exists();
    }
};

} // namespace brivota::test::plugins
