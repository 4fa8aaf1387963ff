/*
 * Takes write access from a folder on construction and gives it back in release(), which the
 * destructor also calls.
 */
#pragma once

#include <cstdlib>
#include <unistd.h>
#include <juce_core/juce_core.h>

namespace brivota::test
{

// Makes a folder unwritable, for root too (which ignores the permission bits).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        folder.setReadOnly (true, false);
        if (geteuid() == 0)
            std::system (("chattr +i '" + folder.getFullPathName() + "' 2>/dev/null").toRawUTF8());
    }

    ~ReadOnlyFolder() { release(); }

    void release()
    {
        // The immutable attribute goes first: while it is set, even root cannot change the
        // permission bits.
        if (geteuid() == 0)
            std::system (("chattr -i '" + folder.getFullPathName() + "' 2>/dev/null").toRawUTF8());
        folder.setReadOnly (false, false);
    }

    bool isReallyReadOnly() const
    {
        // Creating a file is the test, since a failed chattr goes unnoticed in the constructor.
        const auto probe = folder.getChildFile ("probe");
        const bool created = probe.create().wasOk();
        probe.deleteFile();
        return ! created;
    }

private:
    juce::File folder;
};

} // namespace brivota::test
