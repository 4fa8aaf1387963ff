/*
 * Runs a plug-in scan in a process of its own that a test can wait for or kill. The constructor
 * starts it with two folders and a mode as arguments, and later calls find it by its PID. They
 * learn of its end through one function that collects the exit status and remembers having done
 * so, so how it ended can be asked only after one of them has seen the end.
 */
#pragma once

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "support/TestSupport.h"

extern char** environ;

namespace brivota::test
{

/** The second program that scans plug-ins as the program does (helpers/PluginScanChild.cpp),
    run as a child process known by its PID, which a test can kill. */
class ScanChild
{
public:
    ScanChild (const juce::File& settingsFolder, const juce::File& folderToScan, const char* mode)
    {
        std::string program = BRIVOTA_PLUGIN_SCAN_CHILD;
        std::string settings = settingsFolder.getFullPathName().toStdString();
        std::string folder = folderToScan.getFullPathName().toStdString();
        std::string how = mode;
        // The argument list needs writable characters, hence the local strings, and a null at its
        // end.
        char* const argv[] = { program.data(), settings.data(), folder.data(), how.data(), nullptr };
        if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        {
            ADD_FAILURE() << "could not start " << program;
            pid = 0;
        }
    }

    ~ScanChild()
    {
        if (isRunning())
            kill();
    }

    bool isRunning() { return pid > 0 && ! reap (WNOHANG); }

    /** Waits up to the timeout; returns whether it ended. */
    bool waitForExit (int timeoutMs)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMs);
        while (isRunning())
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

    void kill()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            // Waits without a limit, so the status is in when this returns.
            reap (0);
        }
    }

    bool exitedNormally() const { return ended && WIFEXITED (status); }
    // Means something only when exitedNormally() is true.
    int exitCode() const { return WEXITSTATUS (status); }
    bool diedOfSignal() const { return ended && WIFSIGNALED (status); }

private:
    bool reap (int options)
    {
        if (ended)
            return true;
        // With WNOHANG waitpid gives 0 while the child runs, and ended stays false.
        if (waitpid (pid, &status, options) == pid)
            ended = true;
        return ended;
    }

    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

} // namespace brivota::test
