#include "hosting/FolderBrowser.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace brivota
{

bool openFolderInFileBrowser (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* const argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // A session of its own, so the browser outlives us and takes none of our signals.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int failed = posix_spawnp (&pid, argv[0], nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy (&attributes);
    if (failed != 0)
        return false;

    // Collected when it ends, so it never lingers as a zombie.
    std::thread ([pid] { waitpid (pid, nullptr, 0); }).detach();
    return true;
}

} // namespace brivota
