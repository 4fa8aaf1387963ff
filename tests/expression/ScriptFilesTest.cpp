// The scripts' file functions reach only the scripts' folder: a script from someone's project
// opens no other file, and made-up handles are refused.

#include <cstdlib>

#include "expression/ExpressionGraph.h"
#include "support/FileAccessWatch.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
// Runs scripts that open, read, write and close files in a real graph, then compares the values
// they return with what lies on disk. The fixture points XDG_DATA_HOME into a fresh temporary
// folder before the test body starts, so the scripts' folder resolves beneath it, and puts the
// variable back before deleting that folder. Each test wires a Script block and hands texts to
// run, which compiles one, triggers it once and returns its value. The environment variable
// belongs to the whole process, so these tests must not run beside others in the same process.
class ScriptFilesTest : public ExpressionGraph
{
protected:
    ScriptFilesTest()
    {
        root.createDirectory();
        previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~ScriptFilesTest() override
    {
        // An empty saved value stands for a variable that was not set, so it is removed again
        // rather than set to nothing.
        if (previous.isEmpty())
            unsetenv ("XDG_DATA_HOME");
        else
            setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    // Returns -1 unless the render gave exactly one value, which is how a script stopped by an
    // error shows up in the tests below.
    double run (Script& block, const juce::String& text)
    {
        EXPECT_TRUE (block.setScriptText (text)) << text << ": " << block.getScript().getLastError();
        schedule (0, { { 0.0, 0.0 } });
        renderOnce();
        const auto r = resultValues();
        return r.size() == 1 ? r.front() : -1.0;
    }

    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scriptfiles", "") };
    juce::String previous;
};

TEST_F (ScriptFilesTest, AScriptOpensNoFileOutsideItsFolder)
{
    auto& block = wireScript();
    const auto folder = root.getChildFile ("data/Brivota Tessel/scripts");
    EXPECT_EQ (ScriptFiles::getScriptsFolder(), folder);
    ASSERT_TRUE (folder.createDirectory());

    const auto secret = root.getChildFile ("data/Brivota Tessel/secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("not for scripts"));
    // The watch starts after the test's own write, which would otherwise count as a touch.
    FileAccessWatch watch (secret);
    ASSERT_TRUE (watch.isValid());

    const juce::String names[] = {
        "../secret.txt", "sub/../../secret.txt", "..\\\\secret.txt", "./../secret.txt", secret.getFullPathName(),
        "~/secret.txt", "", "sub/",
    };
    for (const auto& name : names)
    {
        for (auto* access : { "r", "w", "rw" })
            EXPECT_EQ (run (block, "open('" + name + "', '" + access + "')"), 0.0) << name << " " << access;
    }
    // Must come before the next check, whose own read of the file would touch it.
    EXPECT_FALSE (watch.wasTouched());
    EXPECT_EQ (secret.loadFileAsString(), "not for scripts");
}

TEST_F (ScriptFilesTest, FilesInTheFolderAreWrittenAndReadBack)
{
    auto& block = wireScript();
    // The script's value is that of its last statement, so the 1 is what close returned. Nothing
    // here makes the notes folder: opening for writing does.
    const auto written = run (block, "var h := open('notes/day.txt', 'w'); write(h, 'hello\nworld'); close(h)");
    EXPECT_EQ (written, 1.0);
    EXPECT_EQ (ScriptFiles::getScriptsFolder().getChildFile ("notes/day.txt").loadFileAsString(), "hello\nworld");

    EXPECT_EQ (run (block, "var h := open('notes/day.txt'); str := getline(h); var ok := str == 'hello'; "
                           "str := getline(h); ok := ok and str == 'world'; ok := ok and eof(h) == 1; close(h); ok"), 1.0);

}

// What a script reads or writes stays within its strings: a line longer than a string may be
// stops it (read up to that length only), and a range past a string's end writes only the
// string.
TEST_F (ScriptFilesTest, ReadsAndWritesStayWithinTheStrings)
{
    auto& block = wireScript();
    const auto folder = ScriptFiles::getScriptsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto limit = (int) ExpressionEnvironment::maxStringLength;
    // The explicit line ending replaces JUCE's default of carriage return and newline, which would
    // put an extra character after the y's in the other file.
    ASSERT_TRUE (folder.getChildFile ("long.txt").replaceWithText (juce::String::repeatedString ("x", 2 * limit) + "\nend\n", false, false, "\n"));
    ASSERT_TRUE (folder.getChildFile ("fits.txt").replaceWithText (juce::String::repeatedString ("y", limit) + "\nend\n", false, false, "\n"));

    // A line of exactly the limit still fits: n is the limit, and the comparison adds 1 because
    // the next getline starts after the newline.
    EXPECT_EQ (run (block, "var h := open('fits.txt'); str := getline(h); var n := str[]; str := getline(h); close(h); n + (str == 'end')"),
               (double) limit + 1.0);
    EXPECT_FALSE (block.getScript().hasError());

    EXPECT_EQ (run (block, "var h := open('long.txt'); str := getline(h); close(h); str[]"), -1.0) << "stopped: no value";
    EXPECT_EQ (block.getScript().getStop(), EvaluationStop::stringTooLong);
    EXPECT_LE (block.getScript().str.size(), (size_t) limit);

    EXPECT_EQ (run (block, "var h := open('range.txt', 'w'); str := 'ab'; write(h, str[0:1000000]); close(h)"), 1.0);
    EXPECT_EQ (folder.getChildFile ("range.txt").loadFileAsString(), "ab");
    EXPECT_EQ (run (block, "var h := open('empty.txt', 'w'); str := ''; write(h, str); write(h, str[0:1000]); close(h)"), 1.0);
    EXPECT_EQ (folder.getChildFile ("empty.txt").getSize(), 0);
}

TEST_F (ScriptFilesTest, MadeUpHandlesAreRefusedNotFollowed)
{
    auto& block = wireScript();
    EXPECT_EQ (run (block, "close(12345) + write(7, 'x') + read(1, vec1) + close(-1) + close(0/0)"), 0.0);
    // For a handle that is not open eof answers 1, so three bad handles add up to 3.
    EXPECT_EQ (run (block, "eof(3.5) + eof(1e300) + eof(2)"), 3.0);
    EXPECT_EQ (run (block, "open('a.txt', 'x') + open('a.txt', 'rrw') + open('a.txt', '')"), 0.0);

    // Only so many open at once; closing makes room again.
    EXPECT_EQ (run (block, "var n := 0; for (var m := 0; m < 20; m += 1) { if (open('f.txt', 'w') > 0) n += 1; }; n"),
               (double) ScriptFiles::maxOpenFiles);
    // The files from the previous text are still open. Closing 16 gives 1, and the next open gets
    // the freed number 16 again.
    EXPECT_EQ (run (block, "close(16) + open('g.txt', 'w')"), 1.0 + 16.0);
}

} // namespace
} // namespace brivota::test
