// The "MIDI SysEx Operator" editor on the test X server, driven with real mouse and key events
// and JUCE's own file dialog; its block in a real graph with a source on "SysEx In" and a
// recorder on each output, its library in a real settings file.

#include <sys/stat.h>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDISysExEditor.h"
#include "blocks/midi_generators/SysExFile.h"
#include "blocks/midi_generators/SysExLibrary.h"
#include "app/gui/MenuBarClicks.h"
#include "framework/TemporarySettings.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"
#include "support/FileDialogs.h"

namespace brivota::test
{
namespace
{

using MIDISysExEditor = MIDISysEx::MIDISysExEditor;

// Feeds a SysEx block by typing, by capture at its input, from a stored library and from files,
// and compares the shown text, the block's message and the rendered bytes. The text and the
// message are separate: the text is parsed into the message, yet clearing the text by an empty
// import leaves the message as it was. Captured messages reach the text on a timer tick, and not
// while a hold-off runs. SetUp turns the editor's problem reports into strings, so a test can
// check them without a warning window. Each test works on its own settings and folder.
class SysExEditorTest : public GeneratorEditorFixture<MIDISysEx, MIDISysExEditor>
{
protected:
    void prepareGraph() override
    {
        // The source is handed over to add, and the fixture keeps a plain pointer to it for
        // arrive. Its MIDI output is wired to the block's input, so what arrive queues gets there
        // with the next render.
        NodeID sourceId;
        source = &add (std::make_unique<SourceBlock> (1, 0), sourceId);
        connect (sourceId, InternalPlugin::midiPort, blockId, InternalPlugin::midiPort);
        // The library is stored through these properties, which is what lets libraryOnDisk read
        // back what the editor saved.
        block->appProperties = &settings.properties;
        prepare (512);
    }

    void SetUp() override
    {
        GeneratorEditorFixture::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
        // here before the editor is used.
        ASSERT_FALSE (HasFatalFailure());
        // JUCE's own dialog is made of components the test can find and answer; a native one is
        // not.
        editor->setUseNativeFileDialogs (false);
        // Without this handler a problem opens a warning window, as the second editor in the
        // unreadable library test does.
        editor->onProblem = [this] (const juce::String& title, const juce::String& message) { problems.add (title + ": " + message); };
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // Open dialogs and warnings are closed before the base fixture is torn down, and the
        // folder goes last, when they no longer show it.
        closeEverythingOpen();
        GeneratorEditorFixture::TearDown();
        folder.deleteRecursively();
    }

    /** SysEx arriving at "SysEx In" in the next rendered block. */
    void arrive (std::initializer_list<Bytes> messages)
    {
        // Positions start at 10 and rise by one, so two messages land on samples 10 and 11 and
        // keep their order.
        MidiBufferTools::OrderedInserter in (source->nextMidi);
        int position = 10;
        for (const auto& m : messages)
            in.add (m.data(), (int) m.size(), position++);
    }

    void typeInField (const juce::String& text)
    {
        // The text goes in at the caret the click leaves, which for the short texts here is the
        // end: "f7" typed on "F0 41 7F " gives "F0 41 7F F7 ". A failed click ends this helper but
        // not the test that called it.
        ASSERT_TRUE (clickToFocus (*mouse, editor->getTextField()));
        typeText (*editor, text);
    }

    // A typed name leaves the box without a selected item, while chooseLibraryItem selects one by
    // its id. Deleting depends on that difference.
    void typeName (const juce::String& name) { typeBoxText (editor->getLibraryBox(), name); }
    bool chooseLibraryItem (int itemId) { return chooseFromBoxArrow (editor->getLibraryBox(), itemId); }

    juce::String libraryOnDisk()
    {
        // Gives an empty string when nothing is stored, and otherwise one line without the XML
        // header, so tests can compare it with a literal.
        auto xml = settings.savedXml ("SysEx");
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
    }

    juce::StringArray boxItems()
    {
        juce::StringArray items;
        for (int i = 0; i < editor->getLibraryBox().getNumItems(); ++i)
            items.add (editor->getLibraryBox().getItemText (i));
        return items;
    }

    /** Runs a dialog of the editor to the given path. */
    void answerDialog (const juce::File& file, bool closes = true)
    {
        // Pass closes as false when the answer leads to the question about an existing file,
        // because the dialog then stays open behind it.
        auto* dialog = waitForFileDialog();
        ASSERT_NE (dialog, nullptr);
        pumpMessages (300);   // the dialog reads its folder first
        juce::String failure;
        ASSERT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure, closes)) << failure;
    }

    TemporarySettings settings;
    SourceBlock* source = nullptr;
    juce::StringArray problems;
    // createTempFile just picks an unused name; the folder itself is made in SetUp.
    juce::File folder { juce::File::createTempFile ("syx-files") };
};

//==============================================================================
TEST_F (SysExEditorTest, LayoutAndTypingInPairs)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 600, 400));
    ASSERT_NE (editor->getConstrainer(), nullptr);
    // The smallest size is the opening size, so the window can grow but not shrink below its
    // layout.
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 600);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 400);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 10000);

    // The text ends at y 350, ten pixels above the button row, and the row ends at 390, ten above
    // the lower edge.
    EXPECT_EQ (editor->getTextField().getBounds(), juce::Rectangle<int> (10, 10, 580, 340));
    EXPECT_TRUE (editor->getTextField().isMultiLine());
    EXPECT_EQ (editor->getTextField().getFont().getTypefaceName(), juce::Font (getSharedWindowsTypeface()).getTypefaceName());
    const std::pair<juce::Component*, juce::Rectangle<int>> row[] = {
        { &editor->getLoadButton(), { 10, 360, 50, 30 } },   { &editor->getSaveButton(), { 65, 360, 50, 30 } },
        { &editor->getDeleteButton(), { 120, 360, 70, 30 } }, { &editor->getLibraryBox(), { 195, 360, 200, 30 } },
        { &editor->getSendButton(), { 405, 360, 50, 30 } },   { &editor->getImportButton(), { 465, 360, 60, 30 } },
        { &editor->getExportButton(), { 530, 360, 60, 30 } } };
    for (const auto& [c, bounds] : row)
        EXPECT_EQ (c->getBounds(), bounds) << c->getName();
    EXPECT_EQ (editor->getLibraryBox().getTextWhenNoChoicesAvailable(), "(no saved SysEx)");

    // Real keys: the digits typed become pairs, the letters beyond F never arrive.
    typeInField ("f07e7fxz0601f7");
    auto& field = editor->getTextField();
    // Without x and z twelve digits remain, which make six pairs with a space after each.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 7E 7F 06 01 F7 "; })) << field.getText();
    EXPECT_EQ (block->getSysExText(), "F0 7E 7F 06 01 F7 ");
    // The message holds the six bytes alone; the spaces belong to the text.
    EXPECT_EQ (block->getCurrentMessage(), (Bytes { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));

    // Return after the space starts a line; Backspace steps over a separator first.
    key (juce::KeyPress::returnKey);
    typeText (*editor, "f0");
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 7E 7F 06 01 F7 \nF0 "; })) << field.getText();
    // The first Backspace passes the space behind F0 and the second deletes the 0. The F left over
    // is then completed to F7 by the next digit.
    key (juce::KeyPress::backspaceKey);
    key (juce::KeyPress::backspaceKey);
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 7E 7F 06 01 F7 \nF"; })) << field.getText();
    typeText (*editor, "7");
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 7E 7F 06 01 F7 \nF7 "; })) << field.getText();
    screenshot ("midi-sysex-typed");

    // "Send" emits the message once, on the next block's first sample; only up to its first F7.
    mouse->click (editor->getSendButton());
    // The text holds a second F7 on its own line by now, which is not sent because the message
    // ends at the first one.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } }));
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SysExEditorTest, CapturesOfOneTickAreLinesOfOneMessageAndWaitOutTheHoldOff)
{
    auto& field = editor->getTextField();
    // Opening the editor may leave a hold-off running. The captures below should appear at once,
    // so the test starts when it is over.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getHoldOff() == 0; }, 3000));

    arrive ({ { 0xF0, 0x43, 0x10, 0xF7 }, { 0xF0, 0x01, 0xF7 } });
    // Both messages enter in a single rendered block, so no tick can fall between them and split
    // them into two texts.
    renderAndCollect();
    EXPECT_EQ (collected (1).size(), 2u);   // and they passed thru
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 43 10 F7 \nF0 01 F7 \n"; })) << field.getText();
    // The message takes in both lines, 4 + 3 = 7 bytes, without the line breaks.
    EXPECT_EQ (block->getCurrentMessage(), (Bytes { 0xF0, 0x43, 0x10, 0xF7, 0xF0, 0x01, 0xF7 }));
    // Showing a capture starts the hold-off just as typing does.
    EXPECT_GT (editor->getHoldOff(), 0);

    // Captured while the hold-off runs: it waits and is shown when it ends.
    arrive ({ { 0xF0, 0x7E, 0x01, 0xF7 } });
    renderAndCollect();
    // Must stay shorter than the hold-off, or the waiting capture would already be shown.
    pumpMessages (200);
    EXPECT_EQ (field.getText(), "F0 43 10 F7 \nF0 01 F7 \n");
    // The late capture replaces the earlier text instead of being added to it.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 7E 01 F7 \n"; }, 3000)) << field.getText();
    EXPECT_EQ (block->getCurrentMessage(), (Bytes { 0xF0, 0x7E, 0x01, 0xF7 }));
    screenshot ("midi-sysex-captured");
}

TEST_F (SysExEditorTest, TheLibraryIsSavedLoadedAndDeletedThroughItsBox)
{
    typeInField ("f0417f");
    // Saving takes the text as it stands, so the typed digits must have reached the block first.
    ASSERT_TRUE (pumpUntil ([&] { return block->getSysExText() == "F0 41 7F "; }));

    // Save with an empty name does nothing.
    mouse->click (editor->getSaveButton());
    pumpMessages (30);
    // An empty result means that no library entry was written at all, not even one with a count of
    // 0.
    EXPECT_EQ (libraryOnDisk(), "");

    typeName ("Roland");
    mouse->click (editor->getSaveButton());
    ASSERT_TRUE (pumpUntil ([&] { return boxItems() == juce::StringArray ({ "Roland" }); }));
    // The entries are numbered from 0, and the text is stored with its trailing space.
    EXPECT_EQ (libraryOnDisk(), "<SavedSysEx SysExCount=\"1\" key_0=\"Roland\" val_0=\"F0 41 7F \"/>");

    // The same name in other letters replaces the text, keeps the stored name, adds no item.
    typeInField ("f7");
    ASSERT_TRUE (pumpUntil ([&] { return block->getSysExText() == "F0 41 7F F7 "; }));
    typeName ("ROLAND");
    mouse->click (editor->getSaveButton());
    // The list keeps its length here, so there is no change to wait for.
    pumpMessages (30);
    EXPECT_EQ (boxItems(), juce::StringArray ({ "Roland" }));
    EXPECT_EQ (libraryOnDisk(), "<SavedSysEx SysExCount=\"1\" key_0=\"Roland\" val_0=\"F0 41 7F F7 \"/>");

    // Another block saved meanwhile: this editor's next change keeps that entry.
    {
        // This save goes past the editor with a list of its own, so the editor's box still shows
        // one item while the settings hold two.
        juce::StringPairArray other (true);
        SysExLibrary::save (&settings.properties, "From elsewhere", "F0 02 F7 ", other);
    }
    typeName ("Yamaha");
    mouse->click (editor->getSaveButton());
    // Three items show that the editor reads the stored library again before it adds its own.
    // Working from its old list of one, it would end with two and drop the other entry.
    ASSERT_TRUE (pumpUntil ([&] { return boxItems().size() == 3; })) << boxItems().joinIntoString (",");
    EXPECT_EQ (boxItems(), juce::StringArray ({ "Roland", "From elsewhere", "Yamaha" }));

    // Load: the text and message of the item chosen.
    ASSERT_TRUE (chooseLibraryItem (2));
    // Item ids count from 1, so id 2 is "From elsewhere". Loading fills the field and also sets
    // the block's message.
    mouse->click (editor->getLoadButton());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getTextField().getText() == "F0 02 F7 "; }));
    EXPECT_EQ (block->getCurrentMessage(), (Bytes { 0xF0, 0x02, 0xF7 }));
    screenshot ("midi-sysex-library");

    // Delete needs a selected item: a typed name deletes nothing.
    typeName ("Roland");
    // The typed name equals an existing item, yet nothing is selected; the check below rests on
    // this.
    ASSERT_EQ (editor->getLibraryBox().getSelectedId(), 0);
    mouse->click (editor->getDeleteButton());
    pumpMessages (30);
    EXPECT_EQ (boxItems().size(), 3);

    ASSERT_TRUE (chooseLibraryItem (1));
    mouse->click (editor->getDeleteButton());
    ASSERT_TRUE (pumpUntil ([&] { return boxItems().size() == 2; }));
    EXPECT_EQ (boxItems(), juce::StringArray ({ "From elsewhere", "Yamaha" }));
    // The box gets time to settle, so that a selection or text coming back late would be seen.
    pumpMessages (30);
    EXPECT_EQ (editor->getLibraryBox().getSelectedId(), 0);
    EXPECT_EQ (editor->getLibraryBox().getText(), "");
    // The remaining entries move up without a gap: "From elsewhere" was number 1 and is now number
    // 0, and the count drops to 2.
    EXPECT_EQ (libraryOnDisk(), "<SavedSysEx SysExCount=\"2\" key_0=\"From elsewhere\" val_0=\"F0 02 F7 \" "
                                "key_1=\"Yamaha\" val_1=\"F0 41 7F F7 \"/>");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (SysExEditorTest, AnUnreadableLibraryIsReportedAndKeptWithTheText)
{
    typeInField ("f001f7");
    ASSERT_TRUE (pumpUntil ([&] { return block->getSysExText() == "F0 01 F7 "; }));

    // Damaged by hand in the settings file after this editor opened.
    settings.user().setValue ("SysEx", "<SavedSysEx SysExCount=\"1\" key_0=\"a\"");
    // The value breaks off inside its tag, so it is not valid XML. It is written out before the
    // file is read, so that the copy kept for comparison contains the damage.
    ASSERT_TRUE (settings.user().saveIfNeeded());
    const auto before = settings.getFile().loadFileAsString();

    typeName ("mine");
    mouse->click (editor->getSaveButton());
    // The save is refused with a report, since writing a new library over one that cannot be read
    // would destroy its entries.
    ASSERT_TRUE (pumpUntil ([&] { return ! problems.isEmpty(); }));
    // SetUp joins title and message with a colon, so the report starts with the title.
    EXPECT_TRUE (problems[0].startsWith ("SysEx library: ")) << problems[0];
    EXPECT_TRUE (problems[0].contains ("cannot be read")) << problems[0];
    EXPECT_EQ (settings.getFile().loadFileAsString(), before);
    EXPECT_EQ (editor->getTextField().getText(), "F0 01 F7 ");

    // An editor opening on it says so in a warning, and leaves it too.
    {
        // This editor has no onProblem handler, so its report appears as a window. The inner scope
        // ends its life before the file is compared again.
        MIDISysExEditor opened (*block);
        auto* warning = waitForAlert ("SysEx library");
        ASSERT_NE (warning, nullptr);
        EXPECT_TRUE (messageOf (*warning).contains ("cannot be read")) << messageOf (*warning);
        saveRootWindow ("midi-sysex-unreadable-library");
        clickAlertButton (*warning, "OK");
    }
    EXPECT_EQ (settings.getFile().loadFileAsString(), before);
}

TEST_F (SysExEditorTest, ImportAndExportThroughTheFileDialog)
{
    // Two messages in a file: one text of both, "Send" emits the first.
    const auto twoMessages = folder.getChildFile ("two.syx");
    const juce::uint8 bytes[] = { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7 };
    ASSERT_TRUE (twoMessages.replaceWithData (bytes, sizeof (bytes)));

    mouse->click (editor->getImportButton());
    ASSERT_NE (editor->getFileChooser(), nullptr);
    answerDialog (twoMessages);
    // The imported bytes form one run of pairs. Unlike captures, the two messages get no line
    // break between them.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getTextField().getText() == "F0 01 F7 F0 02 F7 "; }))
        << editor->getTextField().getText();
    mouse->click (editor->getSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xF0, 0x01, 0xF7 } }));

    // Exported byte for byte; over an existing file only after JUCE's question.
    const auto existing = folder.getChildFile ("existing.syx");
    // These are 7 characters against the 6 bytes exported later, so the size alone tells the two
    // contents apart.
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    mouse->click (editor->getExportButton());
    answerDialog (existing, false);
    auto* question = waitForAlert ("File already exists");
    ASSERT_NE (question, nullptr);
    saveRootWindow ("midi-sysex-overwrite-question");
    clickAlertButton (*question, "Cancel");
    pumpMessages (50);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    // After Cancel the file dialog may still be open. Ending it with 0 means that no file was
    // chosen; if it has already gone, there is nothing to close.
    if (auto* dialog = waitForFileDialog (500))
        dialog->exitModalState (0);
    pumpMessages (100);

    mouse->click (editor->getExportButton());
    answerDialog (existing, false);
    // The earlier question is closed, so the pointer has to be fetched again for this one.
    question = waitForAlert ("File already exists");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Overwrite");
    ASSERT_TRUE (pumpUntil ([&] { return existing.getSize() == (juce::int64) sizeof (bytes); }));
    juce::MemoryBlock written;
    existing.loadFileAsData (written);
    // Export writes all six bytes of the text, although "Send" stopped after the first three.
    EXPECT_EQ (written, juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (SysExEditorTest, AnEmptyFileClearsTheTextAndKeepsTheMessageAndBadFilesAreRefused)
{
    typeInField ("f07ef7");
    ASSERT_TRUE (pumpUntil ([&] { return block->getSysExText() == "F0 7E F7 "; }));

    const auto empty = folder.getChildFile ("empty.syx");
    ASSERT_TRUE (empty.create().wasOk());
    // Called directly, without the dialog, so the result can be checked and no path has to be
    // typed.
    ASSERT_TRUE (editor->importFile (empty).wasOk());
    EXPECT_EQ (editor->getTextField().getText(), "");
    // From here on the text and the message differ: the field is empty while the block can still
    // send what it had.
    EXPECT_EQ (block->getCurrentMessage(), (Bytes { 0xF0, 0x7E, 0xF7 }));

    // A trailing single digit is written as its byte.
    editor->getTextField().setText ("F0 7E F", true);
    const auto out = folder.getChildFile ("out.syx");
    ASSERT_TRUE (editor->exportFile (out).wasOk());
    juce::MemoryBlock written;
    out.loadFileAsData (written);
    // The single F counts as the low half of its byte, so it becomes 0x0F and not 0xF0.
    const juce::uint8 expected[] = { 0xF0, 0x7E, 0x0F };
    EXPECT_EQ (written, juce::MemoryBlock (expected, sizeof (expected)));

    // Too large, a pipe: refused by name, the text stays.
    const auto large = folder.getChildFile ("large.syx");
    // One byte above the limit is the smallest size that must be refused.
    juce::MemoryBlock tooMuch (SysExFile::maxFileBytes + 1, true);
    ASSERT_TRUE (large.replaceWithData (tooMuch.getData(), tooMuch.getSize()));
    const auto fifo = folder.getChildFile ("fifo.syx");
    // Nothing writes to this pipe, so an import that simply opened it for reading would wait for a
    // writer; it has to be refused before that.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& file : { large, fifo })
    {
        // Emptied for each file, so that the count of one belongs to this import alone.
        problems.clear();
        EXPECT_TRUE (editor->importFile (file).failed());
        ASSERT_EQ (problems.size(), 1);
        EXPECT_TRUE (problems[0].contains (file.getFullPathName())) << problems[0];
        EXPECT_EQ (editor->getTextField().getText(), "F0 7E F");
    }
}

TEST_F (SysExEditorTest, ALargeFileIsShownWholeAndParsed)
{
    // 64 KiB: many screens of text. The limit itself is read in SysExFileTest and imported
    // in the bench (seconds here under the sanitizers).
    constexpr int size = 64 * 1024;
    const auto big = folder.getChildFile ("big.syx");
    juce::MemoryBlock data ((size_t) size, true);
    // The mask keeps the filling between 0x00 and 0x7F, so no byte inside can start or end a
    // message. With F0 set first and F7 last, the whole file is a single message.
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) (i & 0x7F);
    data[0] = (char) 0xF0;
    data[data.getSize() - 1] = (char) 0xF7;
    ASSERT_TRUE (big.replaceWithData (data.getData(), data.getSize()));

    ASSERT_TRUE (editor->importFile (big).wasOk());
    // Each byte takes two digits and a space, so 65536 bytes become 196608 characters.
    EXPECT_EQ (editor->getTextField().getText().length(), size * 3);
    EXPECT_TRUE (editor->getTextField().getText().startsWith ("F0 01 02 03 "));
    // The text is there when the import returns, but the message may follow later, and for this
    // size the wait is given ten seconds.
    ASSERT_TRUE (pumpUntil ([&] { return block->getCurrentMessage().size() == (size_t) size; }, 10000));
    EXPECT_EQ (juce::MemoryBlock (block->getCurrentMessage().data(), (size_t) size), data);
}

} // namespace
} // namespace brivota::test
