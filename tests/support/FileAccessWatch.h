#pragma once

#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Watches one file, through the kernel (inotify), for being opened or read by anyone. */
class FileAccessWatch
{
public:
    explicit FileAccessWatch (const juce::File& file);
    ~FileAccessWatch();

    bool isValid() const noexcept { return fd >= 0; }

    /** Whether the file was opened or read since the watch began or this was last asked. */
    bool wasTouched();

private:
    int fd;

    JUCE_DECLARE_NON_COPYABLE (FileAccessWatch)
};

} // namespace brivota::test
