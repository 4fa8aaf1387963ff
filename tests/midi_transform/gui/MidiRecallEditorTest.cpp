/*
 * Drives the editor of a MIDI block that learns messages, lists them and sends them again, and
 * checks both what the user sees and what the block puts out. A test fills the block directly,
 * through its learn input or from stored XML, then acts through simulated mouse and keys, and
 * reads back rows, settings or output events. Audio processing runs when a test calls it, while
 * timers and change messages run when the message loop is pumped, so many checks wait with a time
 * limit instead of reading at once. The row index is one more than the index of the message,
 * because row 0 is the header.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIRecallEditor.h"
#include "blocks/midi_transform/MIDIRecallRows.h"
#include "framework/CustomLookAndFeel.h"
#include "midi_transform/MidiPorts.h"
#include "midi_transform/MidiRecallTestRecords.h"
#include "midi_transform/ParameterChangeLog.h"
#include "midi_transform/gui/BlockEditorTest.h"
#include "midi_transform/gui/PresetEditorTest.h"

using namespace brivota;
using namespace brivota::test;

using MIDIRecallEditor = MIDIRecall::MIDIRecallEditor;
using Header = MIDIRecall::RecallsListBoxModel::Header;
using Item = MIDIRecall::RecallsListBoxModel::Item;

namespace
{
// The settings entry that holds the whole preset library as one XML text. Tests write it before
// opening the editor and read it back after Save or Delete.
constexpr const char* libraryKey = "SAVEDMIDIRECALLPRESETS";
// The doubled backslash is an escape, so the window title holds a single one.
constexpr const char* problemTitle = "MIDI Store\\Recall presets";

/** A MIDI Store\Recall block with its editor in a window of its own and its settings in a
    private file; the block is processed by hand, as the graph would. */
class MidiRecallEditorTest : public PresetEditorTest<MIDIRecall, MIDIRecallEditor>
{
protected:
    // A failed ASSERT in here ends this helper and not the test that called it.
    void openEditor()
    {
        PresetEditorTest::openEditor();
        // Focus changes still on their way would reach the editor in the middle of a click.
        ASSERT_TRUE (takeFocus (*editor));
    }

    // Gives null both for the header, which is another type, and for a row that has no component.
    // Tests rely on this to check that a message's row is gone, so assert before using the result
    // where the row may be missing.
    Item* item (int row) const { return dynamic_cast<Item*> (editor->getRow (row)); }

    /** One processed block of 512 samples with these messages on the learn and trigger
        inputs; what left the output. */
    Events process (const Events& learn = {}, const Events& triggers = {})
    {
        // Port 0 serves twice: it carries the learn messages in and is read after processing as
        // the output.
        PortBuffers ports (2);
        for (const auto& e : learn)
            ports.add (0, e);
        for (const auto& e : triggers)
            ports.add (1, e);
        brivota::test::process (block, ports, 512);
        return ports.get (0);
    }

    // A single timing clock byte at sample 0 of the trigger input makes the block send its list.
    // This shows what would be sent without touching the Send button.
    Events triggered() { return process ({}, { { { 0xf8 }, 0 } }); }

    /** Types a name into the preset box as a user does. */
    void typePresetName (const juce::String& name)
    {
        // Select-all comes before the typing so that the new name replaces the old text instead of
        // being added to it. Return then commits the text, and the short pump lets any change
        // message of the box arrive before the caller looks at it.
        auto& box = editor->getPresetBox();
        mouse->click (box);
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        typeText (*editor, name);
        pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (10);
    }
};
} // namespace

//==============================================================================
TEST_F (MidiRecallEditorTest, LayoutOfTheLineAndTheList)
{
    openEditor();
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 480, 320));
    EXPECT_EQ (editor->getSendButton().getBounds(), juce::Rectangle<int> (5, 5, 40, 20));
    EXPECT_EQ (editor->getClearButton().getBounds(), juce::Rectangle<int> (50, 5, 40, 20));
    EXPECT_EQ (editor->getLearnToggle().getBounds(), juce::Rectangle<int> (95, 5, 60, 20));
    EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (170, 5, 40, 20));
    EXPECT_EQ (editor->getSaveButton().getBounds(), juce::Rectangle<int> (215, 5, 40, 20));
    EXPECT_EQ (editor->getDeleteButton().getBounds(), juce::Rectangle<int> (260, 5, 40, 20));
    EXPECT_EQ (editor->getPresetBox().getBounds(), juce::Rectangle<int> (305, 5, 160, 20));
    EXPECT_TRUE (editor->getPresetBox().isTextEditable());
    EXPECT_EQ (editor->getListBox().getBounds(), juce::Rectangle<int> (5, 35, 470, 280));
    EXPECT_EQ (editor->getListBox().getRowHeight(), 16);

    EXPECT_EQ (editor->getSendButton().getButtonText(), "Send");
    EXPECT_EQ (editor->getClearButton().getButtonText(), "Clear");
    EXPECT_EQ (editor->getLearnToggle().getButtonText(), "Learn");
    EXPECT_TRUE (editor->getLearnToggle().getToggleState());

    // A narrow editor cuts the line from its end.
    editor->setSize (200, 100);
    // The line may use the width up to a margin of 5: 200 - 5 = 195, which leaves the button at
    // 170 just 25 of its 40 pixels. The preset box would start at 305, past that limit, and gets
    // no width.
    EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (170, 5, 25, 20));
    EXPECT_EQ (editor->getPresetBox().getWidth(), 0);
}

TEST_F (MidiRecallEditorTest, TheListStartsWithTheHeaderAndShowsEachKindOfMessage)
{
    openEditor();

    // Nothing stored: the header alone.
    EXPECT_EQ (editor->getListBox().getModel()->getNumRows(), 1);
    auto* header = dynamic_cast<Header*> (editor->getRow (0));
    ASSERT_NE (header, nullptr);
    juce::StringArray titles;
    for (int i = 0; i < 5; ++i)
        titles.add (header->getLabel (i).getText());
    EXPECT_EQ (titles, juce::StringArray ({ "Type", "Channel", "Number", "Value", "On" }));
    EXPECT_EQ (header->createComponentSnapshot ({ 1, 1, 1, 1 }, false).getPixelAt (0, 0), juce::Colour (0xff555555));

    // A type that is none of the three known kinds. Its row must fall back to the bare type number
    // and hide channel and value, while the number, 4, stays visible.
    auto odd = controlChange (1, 4, 5);
    odd.type = 7;
    block.setRecalls ({ controlChange (3, 7, 100), programChange (16, 9, false), sysExRecord ("f0 7e 7f f7"), odd });
    // Refreshes the rows at once, so the checks below need not wait for the block's change to
    // reach the list.
    editor->getListBox().updateContent();

    // What one row must show. A null text means that the label is hidden, which differs from the
    // empty number text of the SysEx row, whose label is not tested for visibility.
    struct Shown
    {
        const char* type;
        const char* channel;   // null: hidden
        const char* number;
        const char* value;     // null: hidden
        bool on;
    };
    const Shown expected[] = {
        { "CC", "3", "7", "100", true },
        { "PC", "16", "9", nullptr, false },
        { "SysEx", nullptr, "", "F0 7E 7F F7", true },
        { "7", nullptr, "4", nullptr, true },
    };

    // Starts at 1 to skip the header, so row 1 is compared with expected[0].
    for (int row = 1; row <= 4; ++row)
    {
        SCOPED_TRACE (row);
        const auto& e = expected[row - 1];
        auto* r = item (row);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getTypeLabel().getText(), e.type);
        EXPECT_EQ (r->getChannelLabel().isVisible(), e.channel != nullptr);
        if (e.channel != nullptr)
        {
            EXPECT_EQ (r->getChannelLabel().getText(), e.channel);
        }
        EXPECT_EQ (r->getNumberLabel().getText(), e.number);
        EXPECT_EQ (r->getValueLabel().isVisible(), e.value != nullptr);
        if (e.value != nullptr)
        {
            EXPECT_EQ (r->getValueLabel().getText(), e.value);
        }
        EXPECT_EQ (r->getActiveToggle().getToggleState(), e.on);
        EXPECT_EQ (r->getActiveToggle().getButtonText(), "");
        EXPECT_EQ (r->getRemoveButton().getButtonText(), "Remove");

        // The row's fill, in the gap after the type column, says the message's kind.
        const int u = (r->getWidth() - 10) * 2 / 100;
        // The unit u is 2% of the inner width in whole pixels. For a row 470 wide, 460 * 2 / 100
        // gives 9: the type column covers 5 to 49, the value starts at 167, the toggle at 374 and
        // the button at 401. The button ends at the row's width less 5 and so takes up what the
        // rounding leaves over.
        EXPECT_EQ (r->getTypeLabel().getBounds(), juce::Rectangle<int> (5, 1, 5 * u, 14));
        EXPECT_EQ (r->getValueLabel().getBounds(), juce::Rectangle<int> (5 + 18 * u, 1, 22 * u, 14));
        EXPECT_EQ (r->getActiveToggle().getBounds(), juce::Rectangle<int> (5 + 41 * u, 1, 2 * u, 14));
        EXPECT_EQ (r->getRemoveButton().getX(), 5 + 44 * u);
        EXPECT_EQ (r->getRemoveButton().getRight(), r->getWidth() - 5);
        // One pixel just right of the type label, where no child component covers the row's own
        // fill.
        const auto pixel = r->createComponentSnapshot ({ 5 + 5 * u, 7, 1, 1 }, false).getPixelAt (0, 0);
        // The first three records are in the order of their type values 0, 1 and 2, so row - 1 is
        // also the type. Row 4 holds the made-up type 7. Reordering the records breaks this
        // shortcut.
        const auto fill = Item::fillFor (row == 4 ? 7 : row - 1);
        // The colours are compared with a tolerance because the image stores them multiplied by
        // alpha. With alpha 63, a green of 139 is kept as about 34 and comes back near 138.
        EXPECT_NEAR (pixel.getAlpha(), fill.getAlpha(), 2);
        // A fully transparent pixel has no colour left to compare.
        if (fill.getAlpha() > 0)
        {
            EXPECT_NEAR (pixel.getRed(), fill.getRed(), 3);
            EXPECT_NEAR (pixel.getGreen(), fill.getGreen(), 3);
            EXPECT_NEAR (pixel.getBlue(), fill.getBlue(), 3);
        }
    }
    // The values are alpha, red, green, blue, so each kind has a thin tint and not a solid colour.
    EXPECT_EQ (Item::fillFor (MIDIRecall::controlChange), juce::Colour (0x3f008b8b));
    EXPECT_EQ (Item::fillFor (MIDIRecall::programChange), juce::Colour (0x26ffff00));
    EXPECT_EQ (Item::fillFor (MIDIRecall::systemExclusive), juce::Colour (0x4c8b0000));
}

TEST_F (MidiRecallEditorTest, ALearnedMessageShowsWithinOneTimerPeriod)
{
    openEditor();
    // 0xb2 is a control change on channel 3. Learning needs no switching on here, since the toggle
    // starts out on.
    process ({ { { 0xb2, 7, 100 }, 10 } });
    const auto start = juce::Time::getMillisecondCounter();

    // The block's timer moves it into the list, the list shows it.
    ASSERT_TRUE (pumpUntil ([&] { return item (1) != nullptr; }, timerWait));
    // Both counters are unsigned 32-bit values, so the difference stays right even if the counter
    // wraps in between.
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_LE (elapsed, (juce::uint32) timerWait);
    EXPECT_EQ (item (1)->getTypeLabel().getText(), "CC");
    EXPECT_EQ (item (1)->getValueLabel().getText(), "100");

    // A later value of the same controller updates the row instead of adding one.
    process ({ { { 0xb2, 7, 32 }, 10 } });
    ASSERT_TRUE (pumpUntil ([&] { return item (1)->getValueLabel().getText() == "32"; }, timerWait));
    // The header and the one controller: the second value took the place of the first.
    EXPECT_EQ (editor->getListBox().getModel()->getNumRows(), 2);
}

TEST_F (MidiRecallEditorTest, TheSwitchKeepsAMessageOutOfWhatIsSentAndRemoveTakesItAway)
{
    // Three messages, so that the one in the middle can be switched off and its neighbours checked
    // on both sides.
    block.setRecalls ({ controlChange (1, 1, 10), controlChange (2, 2, 20), programChange (3, 3) });
    openEditor();

    // Row 2 shows the message with index 1, as the header takes row 0.
    mouse->click (item (2)->getActiveToggle());
    ASSERT_TRUE (pumpUntil ([&] { return ! block.getRecall (1).active; }, 2000));
    EXPECT_EQ (block.getNumRecalls(), 3);
    // The message on channel 2 is left out, and the program change lands at sample 90, the same
    // place it has as the second of two messages in the Send test. A message that is switched off
    // therefore takes up no time in the output.
    EXPECT_EQ (triggered(), Events ({ { { 0xb0, 1, 10 }, 0 }, { { 0xc2, 3 }, 90 } }));

    mouse->click (item (2)->getActiveToggle());
    ASSERT_TRUE (pumpUntil ([&] { return block.getRecall (1).active; }, 2000));
    EXPECT_EQ (triggered().size(), 3u);

    // Two switches before the model hears of either (its change messages arrive as one):
    // the message ends as the switch shows it.
    auto& toggle = item (3)->getActiveToggle();
    ASSERT_TRUE (toggle.getToggleState());
    toggle.setToggleState (false, juce::sendNotificationSync);
    toggle.setToggleState (true, juce::sendNotificationSync);
    pumpMessages (50);
    EXPECT_TRUE (block.getRecall (2).active);
    // A single switch between the two pairs, so that the next pair starts from off. A model that
    // merely flipped its state once per merged message would get both pairs wrong.
    toggle.setToggleState (false, juce::sendNotificationSync);
    pumpMessages (50);
    EXPECT_FALSE (block.getRecall (2).active);
    toggle.setToggleState (true, juce::sendNotificationSync);
    toggle.setToggleState (false, juce::sendNotificationSync);
    pumpMessages (50);
    EXPECT_FALSE (block.getRecall (2).active);

    mouse->click (item (1)->getRemoveButton());
    ASSERT_TRUE (pumpUntil ([&] { return block.getNumRecalls() == 2; }, 2000));
    // The remaining messages move up by one, and the program change keeps its switched-off state.
    EXPECT_EQ (block.getRecalls(), juce::Array<Recall> ({ controlChange (2, 2, 20), programChange (3, 3, false) }));
    EXPECT_EQ (editor->getListBox().getModel()->getNumRows(), 3);
    EXPECT_EQ (item (1)->getTypeLabel().getText(), "CC");
    EXPECT_EQ (item (1)->getChannelLabel().getText(), "2");
    EXPECT_EQ (item (3), nullptr);
    ASSERT_NE (dynamic_cast<Header*> (editor->getRow (0)), nullptr);
}

TEST_F (MidiRecallEditorTest, ARowsRequestNeverReachesAMessageThatReplacedItsOwn)
{
    block.setRecalls ({ controlChange (1, 1, 10), controlChange (2, 2, 20) });
    openEditor();

    // "Remove" is pressed just as an undo puts another list back.
    MIDIRecall source;
    // The replacement has as many messages as the list it replaces. Index 0 therefore stays valid,
    // and a request that went by index alone would remove the wrong message without any sign of
    // it.
    source.setRecalls ({ programChange (5, 5), programChange (6, 6) });
    juce::MemoryBlock state;
    source.getStateInformation (state);
    // triggerClick posts the click instead of running it, so the state below is replaced first and
    // the click arrives during the pump. A direct mouse click here would not produce this order.
    item (1)->getRemoveButton().triggerClick();
    block.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (100);

    EXPECT_EQ (block.getRecalls(), source.getRecalls());
    EXPECT_EQ (item (1)->getTypeLabel().getText(), "PC");
    EXPECT_EQ (item (1)->getChannelLabel().getText(), "5");

    // Now it acts on what it shows.
    mouse->click (item (1)->getRemoveButton());
    ASSERT_TRUE (pumpUntil ([&] { return block.getNumRecalls() == 1; }, 2000));
    EXPECT_EQ (block.getRecall (0), programChange (6, 6));
}

TEST_F (MidiRecallEditorTest, SendSendsInTheNextBlockAndClearThenSendSendsNothing)
{
    block.setRecalls ({ controlChange (1, 1, 10), programChange (3, 3) });
    openEditor();

    mouse->click (editor->getSendButton());
    // The button just leaves a request. The next processed block carries it out and clears it,
    // which is why the second call to process gives nothing.
    EXPECT_TRUE (block.isSendRequested());
    EXPECT_EQ (process(), Events ({ { { 0xb0, 1, 10 }, 0 }, { { 0xc2, 3 }, 90 } }));
    EXPECT_TRUE (process().empty());

    mouse->click (editor->getClearButton());
    EXPECT_EQ (block.getNumRecalls(), 0);
    EXPECT_EQ (editor->getListBox().getModel()->getNumRows(), 1);
    EXPECT_EQ (item (1), nullptr);

    // With an empty list neither the button nor a trigger may produce output.
    mouse->click (editor->getSendButton());
    EXPECT_TRUE (process().empty());
    EXPECT_TRUE (triggered().empty());
}

TEST_F (MidiRecallEditorTest, TheLearnToggleAndTheParameterFollowEachOther)
{
    openEditor();
    // Attached after the editor is open, so the log starts with the changes made by this test.
    ParameterChangeLog log (block);

    mouse->click (editor->getLearnToggle());
    EXPECT_FALSE (block.learn->get());
    EXPECT_EQ (log.getChanges(), juce::StringArray ({ "Learn=0" }));
    process ({ { { 0xb0, 1, 1 }, 0 } });
    // Waits for more than two timer periods. A message learned by mistake would have reached the
    // list by then, whereas an earlier check could pass merely because the timer had not run.
    pumpMessages (2 * MIDIRecall::timerIntervalMs + 50);
    EXPECT_EQ (block.getNumRecalls(), 0);

    // Set from outside (a host, a state) without telling anyone: the toggle follows.
    setSilently (*block.learn, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getLearnToggle().getToggleState(); }, timerWait));
    setSilently (*block.learn, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getLearnToggle().getToggleState(); }, timerWait));
    EXPECT_EQ (log.getChanges().size(), 1);   // following it notifies nobody
}

TEST_F (MidiRecallEditorTest, PresetsSavedLoadedAndDeletedThroughTheEditor)
{
    // One record is switched off, so saving and loading is not tried with default values alone.
    const juce::Array<Recall> records { controlChange (3, 7, 100), sysExRecord ("f0 7e 7f f7", false) };
    block.setRecalls (records);
    openEditor();
    auto& box = editor->getPresetBox();

    typePresetName ("Desk");
    ASSERT_EQ (box.getText(), "Desk");
    mouse->click (editor->getSaveButton());
    auto saved = settings.savedXml (libraryKey);
    // The saved XML is null if nothing could be read back, so this has to stop the test before the
    // pointer is used.
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getNumChildElements(), 1);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("PresetName"), "Desk");
    EXPECT_EQ (saved->getChildElement (0)->getNumChildElements(), 2);
    EXPECT_EQ (box.getNumItems(), 1);
    // Item ids in a combo box start at 1, since 0 stands for no selection.
    EXPECT_EQ (box.getSelectedId(), 1);

    mouse->click (editor->getSaveButton());   // again: listed once
    EXPECT_EQ (box.getNumItems(), 1);

    // Emptying the list first makes sure that the messages found afterwards came from the preset.
    mouse->click (editor->getClearButton());
    mouse->click (editor->getLoadButton());
    EXPECT_EQ (block.getRecalls(), records);
    ASSERT_NE (item (2), nullptr);
    EXPECT_EQ (item (2)->getTypeLabel().getText(), "SysEx");

    // A name that is not there loads nothing.
    typePresetName ("Nothing");
    mouse->click (editor->getLoadButton());
    EXPECT_EQ (block.getRecalls(), records);

    typePresetName ("Desk");
    mouse->click (editor->getDeleteButton());
    // Deleting the last preset keeps the library's outer element, now without children, so there
    // is still XML to read.
    EXPECT_EQ (settings.savedXml (libraryKey)->getNumChildElements(), 0);
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getText(), "Desk");
    // Covers the whole test, including the attempt to load a missing name, which must pass without
    // a report.
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (MidiRecallEditorTest, TwoEditorsKeepEachOthersPresets)
{
    MIDIRecall other;
    // Each block holds a different message, so the final list tells whose preset was loaded.
    other.setRecalls ({ programChange (5, 5) });
    block.setRecalls ({ controlChange (1, 1, 1) });

    saveInTwoEditorsThenLoadTheOthers (other, libraryKey);
    EXPECT_EQ (block.getRecalls(), juce::Array<Recall> ({ programChange (5, 5) }));
}

TEST_F (MidiRecallEditorTest, ABadLibraryIsShownToTheUserAndKeptAsItIs)
{
    // Neither element is closed, so the text is not well-formed XML and cannot be parsed.
    const juce::String bad = "<MIDIRECALLPRESETS><Preset PresetName=\"x\">";
    settings.user().setValue (libraryKey, bad);
    // Puts one preset in the table before opening. The failed read must leave it there, which is
    // the single item expected in the box.
    block.presets.set ("from before", { controlChange (1, 1, 1) });

    // Opening reports it in a window.
    openEditorExpectingAlert (problemTitle);

    EXPECT_EQ (editor->getPresetBox().getNumItems(), 1);   // the table as it was

    editor->getPresetBox().setText ("new", juce::dontSendNotification);
    mouse->click (editor->getSaveButton());
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("cannot be read")) << problems[0];
    // Saving must not write over the unreadable text, or whatever the user could still rescue from
    // it would be lost.
    EXPECT_EQ (settings.user().getValue (libraryKey), bad);
}

TEST_F (MidiRecallEditorTest, LoadingAPresetWithMessagesThatCannotBeSentSaysSo)
{
    // Written before the editor opens, because opening is when the library is read. The first
    // record is valid and the second has channel 33, outside the 16 that MIDI has.
    settings.user().setValue (libraryKey, "<MIDIRECALLPRESETS><Preset PresetName=\"odd\">"
                                          "<Recall type=\"0\" channel=\"1\" number=\"1\" value=\"1\"/>"
                                          "<Recall type=\"0\" channel=\"33\" number=\"1\" value=\"1\"/>"
                                          "</Preset></MIDIRECALLPRESETS>");
    openEditor();
    editor->getPresetBox().setText ("odd", juce::dontSendNotification);
    mouse->click (editor->getLoadButton());

    // The bad record is loaded and listed like the other one. It is reported, counting from 1, and
    // left out when the block sends, so the last check finds a single message.
    EXPECT_EQ (block.getNumRecalls(), 2);
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("\"odd\"")) << problems[0];
    EXPECT_TRUE (problems[0].contains ("record 2: channel 33 is outside 1 to 16")) << problems[0];
    EXPECT_EQ (triggered(), Events ({ { { 0xb0, 1, 1 }, 0 } }));
}

TEST_F (MidiRecallEditorTest, Screenshot)
{
    // As the program draws it: its look-and-feel in the grey theme.
    auto* lf = CustomLookAndFeel::retainShared();
    CustomLookAndFeel::applyColourTheme (*lf, CustomLookAndFeel::themeGrey, settings.properties);
    // Set before the editor is created, so that its components are built and drawn with this look
    // from the start.
    juce::LookAndFeel::setDefaultLookAndFeel (lf);

    // A mix of all three kinds, one of them switched off, to show the different fills and toggle
    // states in one picture.
    block.setRecalls ({ controlChange (1, 7, 100), controlChange (1, 10, 64, false), programChange (2, 12),
                        sysExRecord ("f0 43 10 4c 00 00 7e 00 f7"), controlChange (16, 74, 127) });
    settings.user().setValue (libraryKey, "<MIDIRECALLPRESETS><Preset PresetName=\"Live set\"/></MIDIRECALLPRESETS>");
    openEditor();
    editor->setTopLeftPosition (40, 40);
    editor->getPresetBox().setText ("Live set", juce::dontSendNotification);
    pumpMessages (100);
    // The editor draws itself into an image, which is saved for a person to look at; nothing here
    // compares it.
    saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-midi-store-recall");

    // The order matters: the editor goes first, then the default is reset to JUCE's own, and the
    // shared objects are deleted last. Otherwise a component or the default setting could still
    // point to a deleted look-and-feel.
    closeEditor();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deleteSharedLookAndFeels();
}
