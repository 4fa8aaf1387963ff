/*
 * Exercises a preset library that is kept as one XML text inside the user settings. The tests
 * plant raw text in temporary settings, call read, store or remove, and compare the returned XML
 * with what the settings hold in memory and on disk. A result carries both an error and a library
 * pointer, and the two are checked separately: a failed write still returns a library, while
 * absent settings return none without an error.
 */
#include <gtest/gtest.h>

#include "framework/PresetLibrary.h"
#include "framework/TemporarySettings.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// The first string is the settings name the XML is stored under, the second the tag its root must
// have.
constexpr settings::XmlKey testLibraryKey { "TESTLIBRARY", "TESTPRESETS" };

// One line without a header lets whole libraries be compared as strings. Attribute order counts:
// content comes before Name because entry() sets content and the store adds Name afterwards.
juce::String text (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> entry (const juce::String& content)
{
    auto e = std::make_unique<juce::XmlElement> ("Entry");
    e->setAttribute ("content", content);
    return e;
}

class PresetLibraryTest : public ::testing::Test
{
protected:
    PresetLibrary library { &settings.properties, { testLibraryKey, "Entry", "Name" } };
    TemporarySettings settings;

    // Bypasses the library, so tests can plant text it would not write itself. Saving at once
    // makes the file match before a test looks at it. A failed ASSERT leaves only this helper, not
    // the calling test.
    void storeText (const juce::String& value)
    {
        settings.user().setValue (testLibraryKey.name, value);
        ASSERT_TRUE (settings.user().saveIfNeeded());
    }
};
} // namespace

TEST_F (PresetLibraryTest, AMissingLibraryIsEmptyAndTheFirstStoreCreatesIt)
{
    auto read = library.read();
    ASSERT_NE (read.library, nullptr);
    EXPECT_TRUE (read.wasOk());
    EXPECT_EQ (text (*read.library), "<TESTPRESETS/>");

    const auto stored = library.store ("one", entry ("1"));
    EXPECT_TRUE (stored.wasOk()) << stored.error;
    ASSERT_NE (stored.library, nullptr);
    EXPECT_EQ (text (*stored.library), "<TESTPRESETS><Entry content=\"1\" Name=\"one\"/></TESTPRESETS>");

    // Written to disk at once, not only in memory.
    auto onDisk = settings.savedXml (testLibraryKey.name);
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (text (*onDisk), text (*stored.library));
}

TEST_F (PresetLibraryTest, AChangeTouchesOnlyItsOwnPreset)
{
    // Children the library's readers do not know, and another writer's entries, stay as found.
    storeText ("<TESTPRESETS><Other Name=\"kept\" x=\"1\"><Deep/></Other><Entry Name=\"two\" content=\"old\"/>"
               "<Entry Name=\"three\"/><Entry Name=\"two\" content=\"duplicate\"/></TESTPRESETS>");

    // The first "two" is replaced where it stands and the later duplicate goes, so one entry of
    // that name remains.
    EXPECT_TRUE (library.store ("two", entry ("new")).wasOk());
    EXPECT_EQ (text (*library.read().library),
               "<TESTPRESETS><Other Name=\"kept\" x=\"1\"><Deep/></Other><Entry content=\"new\" Name=\"two\"/>"
               "<Entry Name=\"three\"/></TESTPRESETS>");

    // Someone else adds an entry meanwhile: the next change keeps it.
    storeText (text (*library.read().library).replace ("</TESTPRESETS>", "<Entry Name=\"four\"/></TESTPRESETS>"));
    // The removal must start from the settings as they are now; working from an older copy would
    // lose "four".
    EXPECT_TRUE (library.remove ("three").wasOk());
    EXPECT_EQ (text (*settings.savedXml (testLibraryKey.name)),
               "<TESTPRESETS><Other Name=\"kept\" x=\"1\"><Deep/></Other><Entry content=\"new\" Name=\"two\"/>"
               "<Entry Name=\"four\"/></TESTPRESETS>");
}

TEST_F (PresetLibraryTest, TextInTheLibraryIsNoPresetAndAStoreLeavesALibraryThatReadsAgain)
{
    storeText ("<TESTPRESETS>some words</TESTPRESETS>");
    auto read = library.read();
    ASSERT_NE (read.library, nullptr);
    // JUCE keeps text inside an element as a child element of its own, so a count of 0 shows that
    // the words were dropped.
    EXPECT_EQ (read.library->getNumChildElements(), 0);

    const auto stored = library.store ("one", entry ("1"));
    EXPECT_TRUE (stored.wasOk()) << stored.error;
    const auto again = library.read();
    EXPECT_TRUE (again.wasOk()) << again.error;
    ASSERT_NE (again.library, nullptr);
    EXPECT_EQ (text (*again.library), "<TESTPRESETS><Entry content=\"1\" Name=\"one\"/></TESTPRESETS>");
}

TEST_F (PresetLibraryTest, RemovingAnAbsentNameWritesNothing)
{
    storeText ("<TESTPRESETS><Entry Name=\"a\"/></TESTPRESETS>");
    settings.preventWriting();   // a write would fail and say so

    const auto removed = library.remove ("b");
    EXPECT_TRUE (removed.wasOk()) << removed.error;
    ASSERT_NE (removed.library, nullptr);
    EXPECT_EQ (removed.library->getNumChildElements(), 1);
}

TEST_F (PresetLibraryTest, AnUnreadableLibraryIsReportedAndNeverWrittenOver)
{
    // reason is a piece of text the error must contain; for the wrong root it is the tag that was
    // found.
    struct Case { const char* name; const char* value; const char* reason; };
    const Case cases[] = {
        { "broken XML", "<TESTPRESETS><Entry Name=\"a\"></TESTPRESETS>", "" },
        { "another root", "<OTHERPRESETS><Entry Name=\"a\"/></OTHERPRESETS>", "<OTHERPRESETS>" },
        { "a document type", "<!DOCTYPE x [<!ENTITY e \"boom\">]><TESTPRESETS/>", "" },
        { "plain text", "just words", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        storeText (c.value);
        // Taken after the bad text was saved, so the comparison below covers both changes tried in
        // between.
        const auto before = settings.getFile().loadFileAsString();

        const auto read = library.read();
        EXPECT_EQ (read.library, nullptr);
        EXPECT_TRUE (read.error.contains ("cannot be read")) << read.error;
        EXPECT_TRUE (read.error.contains (c.reason)) << read.error;

        for (const auto& change : { library.store ("b", entry ("x")), library.remove ("a") })
        {
            EXPECT_FALSE (change.wasOk());
            EXPECT_EQ (change.library, nullptr);
        }

        EXPECT_EQ (settings.user().getValue (testLibraryKey.name), c.value);
        EXPECT_EQ (settings.getFile().loadFileAsString(), before);
    }
}

TEST_F (PresetLibraryTest, AFailedWriteIsReportedNotShownAsSaved)
{
    settings.preventWriting();

    const auto stored = library.store ("one", entry ("1"));
    EXPECT_FALSE (stored.wasOk());
    EXPECT_TRUE (stored.error.contains ("could not be written")) << stored.error;
    EXPECT_TRUE (stored.error.contains (settings.getFile().getFullPathName())) << stored.error;

    // The change holds in memory for the running program.
    ASSERT_NE (stored.library, nullptr);
    EXPECT_EQ (stored.library->getNumChildElements(), 1);
    // A fresh read sees the entry too, so the change went into the settings and not just into the
    // returned copy.
    EXPECT_EQ (library.read().library->getNumChildElements(), 1);
}

TEST (PresetLibraryWithoutSettings, DoesNothingAndReportsNothing)
{
    PresetLibrary library (nullptr, { testLibraryKey, "Entry", "Name" });
    EXPECT_FALSE (library.hasSettings());
    // An ok result can come with a null library here, so wasOk() alone does not allow a caller to
    // dereference it.
    for (const auto& r : { library.read(), library.store ("a", entry ("1")), library.remove ("a") })
    {
        EXPECT_TRUE (r.wasOk());
        EXPECT_EQ (r.library, nullptr);
    }
}
