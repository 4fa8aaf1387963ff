// ".syx" files: read whole and bounded as outside input, written through a temporary file.

#include <sys/stat.h>
#include <gtest/gtest.h>

#include "blocks/midi_generators/SysExFile.h"

namespace brivota::test
{
namespace
{

// Each test gets a temporary folder of its own and moves bytes through SysExFile there, in both
// directions. Reading turns every byte into two upper-case hex digits and a space; writing parses
// such text back into bytes. The checks look at the result, at what is on disk and at the caller's
// text, which changes only when a read succeeds.
class SysExFileTest : public ::testing::Test
{
protected:
    // Supplies an unused name only. It stands before the folder because members are initialised in
    // the order they are declared, and the folder takes its path from it.
    juce::TemporaryFile folderName;
    juce::File folder { folderName.getFile() };

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) { return folder.getChildFile (name); }

    static juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock b;
        // Appends the first byte in memory of each int, which on a little-endian machine is its
        // low byte: 0xF0 gives F0.
        for (auto v : values)
            b.append (&v, 1);
        return b;
    }
};

TEST_F (SysExFileTest, ARoundTripKeepsEveryByteAndLineBreaksAreNotWritten)
{
    juce::MemoryBlock all;
    for (int b = 0; b < 256; ++b)
        all.append (&b, 1);
    ASSERT_TRUE (file ("all.syx").replaceWithData (all.getData(), all.getSize()));

    juce::String text;
    ASSERT_TRUE (SysExFile::read (file ("all.syx"), text).wasOk());
    EXPECT_TRUE (text.startsWith ("00 01 02 "));
    EXPECT_TRUE (text.endsWith ("FE FF "));

    // Puts a line break after the one piece "0F ", so the bytes match again only if the writer
    // skips it.
    ASSERT_TRUE (SysExFile::write (file ("again.syx"), text.replace ("0F ", "0F \n")).wasOk());
    juce::MemoryBlock again;
    ASSERT_TRUE (file ("again.syx").loadFileAsData (again));
    EXPECT_EQ (again, all);
}

TEST_F (SysExFileTest, WritingReadsEachPieceAsAByte)
{
    struct Case { const char* text; juce::MemoryBlock expected; };
    // In the third text the extra spaces and the line break add no byte, and 1F7 keeps its low
    // eight bits, F7.
    const Case cases[] = {
        { "F0 01 F7 F0 02 F7 ", bytes ({ 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7 }) },
        { "F0 7E F", bytes ({ 0xF0, 0x7E, 0x0F }) },       // a single last digit
        { "F0  \n 1F7 ", bytes ({ 0xF0, 0xF7 }) },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (SysExFile::write (file ("out.syx"), c.text).wasOk());
        juce::MemoryBlock written;
        file ("out.syx").loadFileAsData (written);
        EXPECT_EQ (written, c.expected);
    }
}

TEST_F (SysExFileTest, AnEmptyFileIsAnEmptyText)
{
    ASSERT_TRUE (file ("empty.syx").create().wasOk());
    juce::String text = "kept";
    ASSERT_TRUE (SysExFile::read (file ("empty.syx"), text).wasOk());
    EXPECT_EQ (text, "");
}

TEST_F (SysExFileTest, OversizeFoldersFifosAndMissingFilesAreRefusedByName)
{
    // The limit itself is still accepted; the single byte appended further down takes the file
    // past it.
    juce::MemoryBlock atLimit (SysExFile::maxFileBytes, true);
    ASSERT_TRUE (file ("limit.syx").replaceWithData (atLimit.getData(), atLimit.getSize()));
    juce::String text;
    ASSERT_TRUE (SysExFile::read (file ("limit.syx"), text).wasOk());
    EXPECT_EQ (text.length(), (int) SysExFile::maxFileBytes * 3);

    ASSERT_TRUE (file ("limit.syx").appendData ("x", 1));
    // Opening a FIFO for reading normally waits for a writer, so a read that did not look at the
    // kind of file first would hang here.
    ASSERT_EQ (::mkfifo (file ("fifo.syx").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (file ("folder.syx").createDirectory());

    const std::pair<const char*, const char*> refused[] = {
        { "limit.syx", "larger than" }, { "fifo.syx", "not a regular file" },
        { "folder.syx", "not a regular file" }, { "missing.syx", "cannot be found" } };
    for (const auto& [name, reason] : refused)
    {
        SCOPED_TRACE (name);
        text = "kept";
        const auto read = SysExFile::read (file (name), text);
        EXPECT_TRUE (read.failed());
        EXPECT_TRUE (read.getErrorMessage().contains (file (name).getFullPathName())) << read.getErrorMessage();
        EXPECT_TRUE (read.getErrorMessage().contains (reason)) << read.getErrorMessage();
        EXPECT_EQ (text, "kept");
    }
}

TEST_F (SysExFileTest, AFailedWriteLeavesTheFileThereAsItWas)
{
    ASSERT_TRUE (file ("old.syx").replaceWithText ("old"));
    ASSERT_TRUE (file ("folder.syx").createDirectory());

    const auto intoFolder = SysExFile::write (file ("folder.syx"), "F0 F7");
    EXPECT_TRUE (intoFolder.failed());
    EXPECT_TRUE (intoFolder.getErrorMessage().contains (file ("folder.syx").getFullPathName()));
    EXPECT_TRUE (file ("folder.syx").isDirectory());

    // A folder that cannot be written: the old file stays whole.
    ASSERT_TRUE (folder.setReadOnly (true));
    // A user such as root can create files in spite of the read-only flag; the probe then succeeds
    // and the check is skipped.
    if (! folder.getChildFile ("probe").create().wasOk())
    {
        EXPECT_TRUE (SysExFile::write (file ("old.syx"), "F0 F7").failed());
        EXPECT_EQ (file ("old.syx").loadFileAsString(), "old");
    }
    // TearDown can't delete the folder's contents while it is read-only.
    folder.setReadOnly (false);
}

} // namespace
} // namespace brivota::test
