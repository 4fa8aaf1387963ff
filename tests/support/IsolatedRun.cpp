/*
 * Starts this same executable again with a gtest filter for one test and a changed environment,
 * and reports how it went. The child's output goes through a temporary file, which the parent
 * reads and deletes after the child has ended. The parent polls against a deadline, then derives
 * the ending and the verdict from the wait status and the text.
 */
#include "support/IsolatedRun.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace brivota::test
{

// An unset variable and one set to nothing give the same result.
juce::String environmentValue (const char* variable)
{
    const char* value = std::getenv (variable);
    return value != nullptr ? juce::String (value) : juce::String();
}

IsolatedRun runTestInChildProcess (const juce::String& testName, const juce::String& variable, const juce::String& value,
                                   int timeoutMilliseconds)
{
    IsolatedRun run;
    const auto outputFile = juce::File::createTempFile ("isolated-run.txt");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto filter = ("--gtest_filter=" + testName).toStdString();

    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> environment;
    const auto prefix = (variable + "=").toStdString();
    // An inherited entry for the same variable is dropped, so the child finds just the new value.
    // Matching includes the equals sign: replacing "A" leaves "AB=1" alone.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind (prefix, 0) != 0)
            environment.emplace_back (*e);
    environment.push_back (prefix + value.toStdString());
    std::vector<char*> envp;
    // These pointers refer into the strings of environment, which must not change from here until
    // execve.
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::string selfCopy = self, filterCopy = filter;
#ifdef BRIVOTA_SANITIZER_RUNNER
    std::string runner = BRIVOTA_SANITIZER_RUNNER;
    char* argv[] = { runner.data(), selfCopy.data(), filterCopy.data(), nullptr };
#else
    char* argv[] = { selfCopy.data(), filterCopy.data(), nullptr };
#endif
    const auto path = outputFile.getFullPathName().toStdString();

    const pid_t child = fork();
    if (child < 0)
    {
        run.ending = "fork failed";
        return run;
    }
    if (child == 0)
    {
        const int out = open (path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0600);
        if (out >= 0)
        {
            dup2 (out, 1);
            dup2 (out, 2);
        }
        execve (argv[0], argv, envp.data());
        // Reached only when execve fails. Unlike exit, _exit runs no exit handlers and flushes no
        // stdio buffers copied from the parent.
        _exit (127);
    }

    // Polled: the child's end is the condition waited for, within the bound.
    int status = 0;
    const auto limit = juce::Time::getMillisecondCounterHiRes() + waitLimit (timeoutMilliseconds);
    for (;;)
    {
        // WNOHANG makes this return 0 while the child still runs, so the deadline below gets its
        // turn.
        const pid_t done = waitpid (child, &status, WNOHANG);
        if (done == child)
        {
            run.finished = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounterHiRes() > limit)
        {
            kill (child, SIGKILL);
            // The killed child must still be waited for, or it would remain as a zombie.
            waitpid (child, &status, 0);
            break;
        }
        juce::Thread::sleep (10);
    }

    run.output = outputFile.loadFileAsString();
    outputFile.deleteFile();
    if (! run.finished)
        run.ending = "killed after " + juce::String (waitLimit (timeoutMilliseconds)) + " ms";
    else if (WIFSIGNALED (status))
        run.ending = "ended by signal " + juce::String (WTERMSIG (status));
    else
        run.ending = "exit code " + juce::String (WEXITSTATUS (status));
    // Exit code 0 is not enough: a filter that matches no test also exits with 0, but then gtest
    // reports 0 tests passed.
    run.passed = run.finished && WIFEXITED (status) && WEXITSTATUS (status) == 0 && run.output.contains ("[  PASSED  ] 1 test");
    return run;
}

} // namespace brivota::test
