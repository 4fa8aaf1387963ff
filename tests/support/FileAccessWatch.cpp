/*
 * Lets the kernel queue open and read events for one file, then reports whether the queue held
 * something.
 */
#include "support/FileAccessWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace brivota::test
{

FileAccessWatch::FileAccessWatch (const juce::File& file) : fd (inotify_init1 (IN_NONBLOCK))
{
    if (fd >= 0 && inotify_add_watch (fd, file.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS) < 0)
    {
        ::close (fd);
        fd = -1;
    }
}

FileAccessWatch::~FileAccessWatch()
{
    if (fd >= 0)
        ::close (fd);
}

bool FileAccessWatch::wasTouched()
{
    char buffer[4096];
    bool touched = false;
    // Reading empties the queue, so the next call sees only newer events; the non-blocking
    // descriptor ends the loop once nothing is left.
    while (::read (fd, buffer, sizeof (buffer)) > 0)
        touched = true;
    return touched;
}

} // namespace brivota::test
