// What a new user meets in the first hour, through the main window with real clicks and keys:
// the first save into a fresh home, a save that fails, the report of a project whose blocks
// cannot all be made, the alerts' icons and the example projects the build installs.
#include "app/gui/MainWindowFixture.h"
#include "engine/IOPluginFormat.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/LineSummary.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedTestEnvironment.h"

namespace brivota::test
{
namespace
{

// Drives the main window as a user would and then checks three places against each other: the
// files on disk, the document's own state and the recent projects setting. The tests share the
// fixture's window, settings and temporary folder, and each puts the setting or home it depends on
// in place before its first click or key. Keys and clicks take effect only as messages are pumped,
// so results are waited for rather than read at once. Alerts and file dialogs have to be answered
// before a test moves on.
class FirstHourTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Alerts drawn as the program draws them.
        juce::LookAndFeel::setDefaultLookAndFeel (programLook.get());
        // The example projects play through the device nodes, as in the program.
        formats.addFormat (new IOPluginFormat (&appProperties));
    }

    void TearDown() override
    {
        // The default look is held by raw pointer, so it is taken back here, while programLook
        // still exists. Later components would otherwise draw with a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        MainWindowFixture::TearDown();
    }

    // Must outlive its use as the default look: it exists before SetUp installs it and goes only
    // with the fixture, after TearDown has removed it.
    SharedLookAndFeelReference<CustomLookAndFeel> programLook;

    // The setting as raw text, one full path per line. The tests compare the whole string, so an
    // extra, missing or reordered entry shows up.
    juce::String recentProjects() { return settings().getValue ("recentFilterGraphFiles"); }

    /** The file dialog of Save (Ctrl+S) or Save As (Ctrl+Shift+S), opened with the keys. */
    juce::FileChooserDialogBox* openSaveDialog (bool saveAs)
    {
        // The shortcut goes to the window's own key handling, so the window needs the focus first.
        // A failure here is recorded, but the dialog is still tried.
        EXPECT_TRUE (takeFocus (*window));
        const int modifiers = juce::ModifierKeys::commandModifier | (saveAs ? juce::ModifierKeys::shiftModifier : 0);
        pressKey (*window, juce::KeyPress ('s', modifiers, 0));
        return waitForFileDialog();
    }

    static bool isWarningRed (juce::Colour c)
    {
        // Red has to lead both other channels by more than 40. (200, 60, 50) passes, as 200 > 100
        // and 200 > 90; yellow (255, 220, 0) fails, as 255 is not above 260. The sums are ints, so
        // a bright channel cannot wrap round.
        return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40;
    }
};

} // namespace

//==============================================================================
TEST_F (FirstHourTest, TheFirstSaveInAFreshHomeMakesTheDocumentsFolderAndNamesTheProjectAmongTheRecent)
{
    const auto home = folder.getChildFile ("fresh home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.isAChildOf (home));
    // Precondition for the folder check below: only a folder that is missing now can prove that
    // opening the dialog made it.
    ASSERT_FALSE (documents.exists());
    // Emptied so that the list can later be compared with the saved path alone.
    settings().setValue ("recentFilterGraphFiles", "");

    addBlock ("MIDI Delay");
    // Marks the document as changed, which gives the later wait for "no changes since saved"
    // something to wait for.
    document().changed();

    auto* dialog = openSaveDialog (false);
    ASSERT_NE (dialog, nullptr);
    // Checked before a name is given: the folder has to be there as soon as the dialog opens, not
    // only after the save.
    EXPECT_TRUE (documents.isDirectory());
    auto* browser = findInside<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), documents);
    pumpMessages (300);
    saveRootWindow ("first-save-dialog-in-a-fresh-home");

    // The name alone: the dialog's folder is the documents folder.
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, "First project.tqx", failure)) << failure;
    const auto saved = documents.getChildFile ("First project.tqx");
    // Both conditions are needed: the file can appear on disk before the document counts as saved.
    ASSERT_TRUE (pumpUntil ([&] { return saved.existsAsFile() && ! document().hasChangedSinceSaved(); }));
    EXPECT_EQ (document().getFile(), saved);
    EXPECT_EQ (recentProjects(), saved.getFullPathName());
    EXPECT_EQ (alertTitled ("Error writing to file..."), nullptr);
}

TEST_F (FirstHourTest, SaveAndSaveAsTakeTheNameTypedTheMomentTheirDialogOpens)
{
    const auto home = folder.getChildFile ("typing home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());
    addBlock ("MIDI Delay");
    document().changed();

    struct Case
    {
        const char* what;
        bool saveAs;
        const char* typed;
    };
    // The order matters: the first case needs a project without a file, or Save would write
    // without a dialog. It leaves the project named, and Save As then has to move it to a second
    // name.
    const Case cases[] = {
        { "Save of an unnamed project", false, "typed-at-once" },
        { "Save As", true, "typed-again" },
    };

    for (auto& c : cases)
    {
        auto* dialog = openSaveDialog (c.saveAs);
        ASSERT_NE (dialog, nullptr) << c.what;
        auto* browser = findInside<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr) << c.what;
        // Takes only a text editor that is a direct child of the browser; one nested inside
        // another of its controls is passed over.
        auto* nameBox = findInside<juce::TextEditor> (*browser, [&] (juce::TextEditor& e) { return e.getParentComponent() == browser; });
        ASSERT_NE (nameBox, nullptr) << c.what;
        // xdotool's keys go to whichever window the X server has focused, so without this the name
        // could be typed elsewhere.
        ASSERT_TRUE (waitForActiveWindow (*dialog)) << c.what << ": the window manager did not focus the dialog";
        EXPECT_TRUE (pumpUntilDelivered (*dialog, [&] { return nameBox->hasKeyboardFocus (false); }, 1000))
            << c.what << ": the name box has no keyboard focus";
        // The suggested name has to be selected whole, so that the first key typed replaces it
        // instead of adding to it.
        EXPECT_EQ (nameBox->getHighlightedText(), nameBox->getText()) << c.what;
        // The case's index, 0 or 1, from its address in the array. This works only because the
        // loop takes c by reference.
        saveRootWindow (juce::String ("save-dialog-opened-") + juce::String (&c - cases));

        // The X server's keys, as a user types them; without the extension, which the file gets.
        ASSERT_TRUE (runXdotool ("type --delay 20 " + juce::String (c.typed))) << "xdotool (scripts/setup.sh installs it)";
        ASSERT_TRUE (runXdotool ("key Return"));
        const auto saved = browser->getRoot().getChildFile (juce::String (c.typed) + ".tqx");
        EXPECT_TRUE (pumpUntil ([&] { return saved.existsAsFile() && document().getFile() == saved; }))
            << c.what << ": the project is in " << document().getFile().getFullPathName();
        // When the expectation above fails, the dialog may still be open. Closing it without
        // waiting keeps it from being taken for the next case's dialog.
        if (auto* left = waitForFileDialog (0))
            left->exitModalState (0);
        EXPECT_FALSE (document().hasChangedSinceSaved()) << c.what;
    }
}

TEST_F (FirstHourTest, ASaveIntoAReadOnlyFolderSaysWhyAndWhereAndLeavesTheRecentProjectsAsTheyWere)
{
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory().wasOk());
    ReadOnlyFolder readOnly (locked);
    // Permission bits do not bind every user, root for one. The save would then succeed and there
    // would be no failure to look at.
    if (! readOnly.isReallyReadOnly())
        GTEST_SKIP() << "this file system lets anyone write into a read-only folder";

    const auto earlier = writeProject ("earlier.tqx", "MIDI Delay");
    // older.tqx is never written: the list is only text here, and two entries let the final
    // comparison notice a change of order as well.
    const juce::String before = earlier.getFullPathName() + "\n" + folder.getChildFile ("older.tqx").getFullPathName();
    settings().setValue ("recentFilterGraphFiles", before);
    addBlock ("MIDI Ch Splitter");
    document().changed();

    const auto target = locked.getChildFile ("mine.tqx");
    auto* dialog = openSaveDialog (true);
    ASSERT_NE (dialog, nullptr);
    pumpMessages (300);
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, target.getFullPathName(), failure)) << failure;

    auto* alert = waitForAlert ("Error writing to file...");
    ASSERT_NE (alert, nullptr);
    const auto message = messageOf (*alert);
    EXPECT_TRUE (message.contains (target.getFullPathName())) << message;
    // The system's texts for EACCES and EPERM; which one comes depends on how the folder refuses
    // the write.
    EXPECT_TRUE (message.contains ("Couldn't write to the file: Permission denied")
                 || message.contains ("Couldn't write to the file: Operation not permitted")) << message;
    pumpMessages (200);
    saveRootWindow ("save-into-a-read-only-folder-fails-with-its-reason");
    clickAlertButton (*alert, "OK");

    EXPECT_FALSE (target.exists());
    EXPECT_EQ (recentProjects(), before);
    EXPECT_TRUE (document().hasChangedSinceSaved());
    // The project had no file before, and a failed save must not leave it named after a file that
    // was never written.
    EXPECT_EQ (document().getFile(), juce::File());
}

TEST_F (FirstHourTest, TheReportOfSixtyUnknownBlocksFitsTheScreenWithTheWholeListInTheLogAndItsIconWhole)
{
    juce::String blocks;
    for (int i = 0; i < 60; ++i)
        blocks << "<FILTER uid=\"" << (i + 10) << "\"><PLUGIN name=\"Unknown block number " << i
               << "\" format=\"Internal\" category=\"Nowhere\" uniqueId=\"" << (i + 1000) << "\"/></FILTER>";
    const auto project = folder.getChildFile ("sixty unknown blocks.tqx");
    ASSERT_TRUE (project.replaceWithText ("<FILTERGRAPH>" + blocks + "</FILTERGRAPH>"));
    // Puts the project into the "Open recent file" submenu, where its full path is the text of the
    // item clicked next.
    settings().setValue ("recentFilterGraphFiles", project.getFullPathName());

    LogCapture log;
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open recent file", project.getFullPathName() }));
    auto* alert = waitForAlert ("Some blocks could not be loaded");
    ASSERT_NE (alert, nullptr);
    pumpMessages (300);
    saveRootWindow ("load-report-of-sixty-unknown-blocks");

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (alert->getScreenBounds());
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->userArea.contains (alert->getScreenBounds())) << alert->getScreenBounds().toString();
    const auto message = messageOf (*alert);
    EXPECT_TRUE (message.contains ("Unknown block number 0: ")) << message;
    // Numbering starts at 0, so this is the first block left out. With a limit of 20, blocks 0 to
    // 19 would be listed, followed by "and 40 more". The colon ends the number, so 2 cannot match
    // 20.
    EXPECT_FALSE (message.contains ("Unknown block number " + juce::String (maxLinesInAMessageBox) + ":")) << message;
    EXPECT_TRUE (message.contains ("and " + juce::String (60 - maxLinesInAMessageBox) + " more")) << message;
    EXPECT_TRUE (message.contains ("The whole list is in the program's log."));
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE (log.text().contains ("Unknown block number " + juce::String (i) + ": ")) << i;

    // The warning sign lies whole inside the alert: background around every side of it.
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    // Starting values that any hit replaces. With no red pixel top stays -1, which the assertion
    // after the scan catches before the edges are compared.
    int top = -1, bottom = -1, left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < 80; ++x)
            if (isWarningRed (image.getPixelAt (x, y)))
            {
                top = top < 0 ? y : top;
                bottom = y;
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    ASSERT_GE (top, 0) << "no warning sign drawn";
    EXPECT_GT (top, 4);
    EXPECT_GT (left, 4);
    // The scan stops at column 79, so a sign running on past the strip would give 79 here and
    // fail.
    EXPECT_LT (right, 78);
    EXPECT_LT (bottom, image.getHeight() - 4);
    clickAlertButton (*alert, "OK");
}

TEST_F (FirstHourTest, SampleProjectsListsTheInstalledExamplesAndEachOpensWithoutAReport)
{
    window->menus.examplesFolder = juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("Examples");
    ASSERT_TRUE (window->menus.examplesFolder.isDirectory()) << "the build writes them";

    struct Example
    {
        const char* name;
        const char* block;
        int wires;
    };
    const Example examples[] = {
        { "MIDI Map - wheel to expression", "MIDI Map", 3 },
        { "Split keyboard", "MIDI Zones", 2 },
        { "Transpose an octave up", "MIDI Transposer Up", 2 },
    };

    // Listed by name, in that order.
    juce::StringArray listed;
    const auto fileMenu = window->getMenuForIndex (0, {});
    for (juce::PopupMenu::MenuItemIterator it (fileMenu); it.next();)
        if (it.getItem().text == "Sample projects")
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                listed.add (sub.getItem().text);
    // Compares the order and the exact set: an additional installed example fails this too.
    EXPECT_EQ (listed, juce::StringArray ({ examples[0].name, examples[1].name, examples[2].name }));

    for (auto& example : examples)
    {
        SCOPED_TRACE (example.name);
        root->clear();
        document().newDocument();
        const auto screenshot = juce::String (example.block) == "MIDI Zones" ? "sample-projects-menu" : "";
        ASSERT_TRUE (test::chooseFromMenuBar (*window, 0, { "Sample projects", example.name }, screenshot));
        // Each example has a different main block, so its name can't be left over from the
        // previous round.
        ASSERT_TRUE (pumpUntil ([&] { return blockNames().contains (example.block); }));
        juce::StringArray expected { example.block, "MIDI Input (aggregated)", "MIDI Output (aggregated)" };
        expected.sort (false);
        // Equality, not containment: the example's block and the two MIDI devices have to be the
        // only blocks. The expected names are sorted because blockNames() is compared in order.
        EXPECT_EQ (blockNames(), expected);
        EXPECT_EQ ((int) document().getGraph().getConnections().size(), example.wires);
        EXPECT_TRUE (document().getSkippedNodes().empty());
        EXPECT_TRUE (document().getValueProblems().isEmpty()) << document().getValueProblems().joinIntoString ("\n");
        EXPECT_EQ (waitForAlert ("Some blocks could not be loaded", 300), nullptr);
        // The wait for the first alert has already given this one time to appear, so a minimal
        // wait is enough.
        EXPECT_EQ (waitForAlert ("Some values could not be loaded", 1), nullptr);
        // An example opens as an unnamed project, so a plain Save asks for a name instead of
        // writing over the installed file.
        EXPECT_EQ (document().getFile(), juce::File());
    }
    pumpMessages (300);
    saveRootWindow ("sample-project-transpose-opened");
}

} // namespace brivota::test
