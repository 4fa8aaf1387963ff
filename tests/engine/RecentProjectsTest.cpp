// The recent-projects list is on disk as soon as a project is opened, not seconds later.

#include "engine/DocumentTestFixture.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Two documents take part: the tests save the project files with document, the fixture's own, and
// load them with opened, which works on this fixture's settings file. The list being checked
// therefore comes from loading.
class RecentProjects : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // A delayed save far off: only a save made at once can reach the disk during the test.
        settingsFile = std::make_unique<SettingsFile> (folder.getChildFile ("user"), folder.getChildFile ("system"), 600000);
        settingsFile->onProblem = [this] (const juce::String& title, const juce::String&) { problems.add (title); };
        opened = std::make_unique<GraphHolderDocument> (formats, commands, settingsFile->getApplicationProperties());
    }

    void TearDown() override
    {
        // The document was built on the application properties of settingsFile, so it goes first.
        opened.reset();
        settingsFile.reset();
        DocumentFixture::TearDown();
    }

    juce::Result open (const juce::File& f)
    {
        // An empty optional means the load has not answered yet. Waiting pumps the message loop,
        // and if the wait ends without an answer the caller gets a failed Result with "no answer".
        std::optional<juce::Result> result;
        opened->loadFromAsync (f, false, [&] (juce::Result r) { result = r; });
        pumpUntil ([&] { return result.has_value(); });
        return result.value_or (juce::Result::fail ("no answer"));
    }

    juce::StringArray recentOnDisk()
    {
        // A fresh PropertiesFile reads what the file holds now; asking settingsFile would show its
        // values in memory, saved or not.
        juce::PropertiesFile onDisk (settingsFile->getFile(), {});
        return juce::StringArray::fromLines (onDisk.getValue ("recentFilterGraphFiles"));
    }

    std::unique_ptr<SettingsFile> settingsFile;
    std::unique_ptr<GraphHolderDocument> opened;
    juce::StringArray problems;
};
} // namespace

TEST_F (RecentProjects, AnOpenedProjectIsFirstInTheListOnDiskAtOnce)
{
    ASSERT_TRUE (document->saveDocument (file ("first.tqx")).wasOk());
    ASSERT_TRUE (document->saveDocument (file ("second.tqx")).wasOk());

    ASSERT_TRUE (open (file ("first.tqx")).wasOk());
    EXPECT_EQ (recentOnDisk(), juce::StringArray (file ("first.tqx").getFullPathName()));

    ASSERT_TRUE (open (file ("second.tqx")).wasOk());
    // The newest comes first, and the earlier entry moves down instead of being replaced.
    EXPECT_EQ (recentOnDisk(), juce::StringArray (file ("second.tqx").getFullPathName(), file ("first.tqx").getFullPathName()));
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (RecentProjects, ASaveThatFailsIsReportedOnceAndTheListStaysInMemory)
{
    ASSERT_TRUE (document->saveDocument (file ("first.tqx")).wasOk());
    ASSERT_TRUE (document->saveDocument (file ("second.tqx")).wasOk());

    ReadOnlyFolder readOnly (folder.getChildFile ("user"));
    if (! readOnly.isReallyReadOnly())
        GTEST_SKIP() << "the folder stays writable (run as root)";

    ASSERT_TRUE (open (file ("first.tqx")).wasOk());
    ASSERT_TRUE (open (file ("second.tqx")).wasOk());
    // Both opens change the list while the folder is read-only, yet one title is expected, not
    // two.
    EXPECT_EQ (problems, juce::StringArray ("Settings not saved"));
    EXPECT_EQ (opened->getLastDocumentOpened(), file ("second.tqx"));
}
