/*
 * Works the MIDI Map editor as a user would: rules are added, changed through menus and the
 * custom-message dialog, moved, deleted and kept as presets. Tests put rules into the block, open
 * the editor, act on a row and then wait for the block's rules to change, because choices reach
 * the model asynchronously. Helpers in the fixture walk menus by key and open the dialog, and both
 * need the editor's window focused. Menus and dialogs are windows of their own, so a menu is found
 * among the desktop's windows and a dialog gets its own mouse and keys.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIMapEditor.h"
#include "blocks/midi_transform/MIDIMapMappingItem.h"
#include "blocks/midi_transform/MIDIMapMessageDialog.h"
#include "framework/CustomLookAndFeel.h"
#include "midi_transform/MidiMapTestRules.h"
#include "midi_transform/gui/PresetEditorTest.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

using MIDIMapEditor = MIDIMap::MIDIMapEditor;
using Row = MIDIMap::MappingListBoxModel::MappingItem;
using Dialog = Row::MIDIEditor;

namespace
{
// An open submenu is a top-level window too, so the result can hold several entries, the newest
// first. An empty result means that every menu has closed.
std::vector<juce::Component*> openMenus()
{
    return windows<juce::Component> ([] (juce::Component& c) { return c.getName() == "menu"; });
}

/** A MIDI Map's editor in a window of its own, with the block's settings in a private file. */
class MidiMapEditorTest : public PresetEditorTest<MIDIMap, MIDIMapEditor>
{
protected:
    Row& row (int index)
    {
        auto* r = editor->getRow (index);
        // The method returns a reference, so it cannot use ASSERT, which needs a void function.
        // The exception fails the test instead of letting it go on with a null row. Indices count
        // from 0.
        if (r == nullptr)
            throw std::runtime_error ("no row " + std::to_string (index));
        return *r;
    }

    void key (int code, juce::Component* window = nullptr)
    {
        // Keys for an open menu go to the editor's window as well. A dialog needs its own window
        // passed in.
        pressKey (window != nullptr ? *window : *editor, juce::KeyPress (code));
    }

    // Builds the keys that reach item n, counted from 1, followed by what to do there. A fresh
    // menu has nothing highlighted, so the first "down" lands on item 1: down (4, { rightKey })
    // opens the fourth submenu.
    static std::vector<int> down (int n, std::initializer_list<int> then)
    {
        // Round brackets make n copies of the key. Braces would make a list holding the two
        // numbers.
        std::vector<int> keys ((size_t) n, juce::KeyPress::downKey);
        keys.insert (keys.end(), then);
        return keys;
    }

    /** Clicks a row's button, waits for its menu and walks it with the keys; unless asked to
        leave it open, waits until the menu is gone and its choice has reached the model. */
    void chooseFromMenu (juce::Button& button, const std::vector<int>& keys, bool leaveOpen = false)
    {
        // A menu closes itself when the window manager moves the focus away meanwhile, which
        // it still may after windows came and went on a loaded machine: then it is opened again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            // Focus is taken again on each attempt, since losing it is what closes the menu.
            ASSERT_TRUE (takeFocus (*editor));
            mouse->click (button);
            opened = pumpUntil ([] { return ! openMenus().empty(); }, 2000);
        }
        ASSERT_TRUE (opened);
        for (int k : keys)
        {
            key (k);
            // Lets the menu handle one key before the next is sent.
            pumpMessages (10);
        }
        if (leaveOpen)
            return;
        ASSERT_TRUE (pumpUntil ([] { return openMenus().empty(); }, 2000));
        // The menu's window goes before its result is delivered, so the choice needs a few more
        // messages to arrive.
        pumpMessages (20);
    }

    /** Opens the custom-message dialog of a row's button through its menu's "Custom". */
    juce::DialogWindow& openDialog (int index, bool source)
    {
        auto& r = row (index);
        auto& button = source ? r.getSourceButton() : r.getDestinationButton();
        // The menu's length depends on the rule: a destination whose source is a custom pattern
        // gets the short menu, which has no type submenus.
        const bool customSourceMenu = ! source && r.getRule().sourceMappingType == MIDIMap::customSource;
        // "Custom" follows the six type submenus and "Pitch Bend"; first in the short menu.
        chooseFromMenu (button, down (customSourceMenu ? 1 : 8, { juce::KeyPress::returnKey }));
        // The dialog is created in answer to the menu's choice, so it may not exist yet when the
        // menu has closed.
        if (! pumpUntil ([&] { return r.getOpenDialog() != nullptr && r.getOpenDialog()->isShowing(); }, 2000))
            throw std::runtime_error ("no dialog");
        return *r.getOpenDialog();
    }

    static Dialog& contentOf (juce::DialogWindow& window)
    {
        return *dynamic_cast<Dialog*> (window.getContentComponent());
    }

    /** Types into the dialog's text field after clicking into it. */
    void typeIntoDialog (juce::DialogWindow& window, const juce::String& text)
    {
        // The dialog is a separate window with its own coordinates, so the editor's mouse cannot
        // be used for it.
        PeerMouse dialogMouse (window);
        ASSERT_TRUE (clickToFocus (dialogMouse, contentOf (window).getTextEditor()));
        typeText (window, text);
    }
};
} // namespace

//==============================================================================
TEST_F (MidiMapEditorTest, LayoutOfButtonsBoxAndList)
{
    openEditor();
    // The window manager may place the window anywhere, so only its size is compared.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 480, 320));
    EXPECT_EQ (editor->getAddButton().getBounds(), juce::Rectangle<int> (5, 5, 100, 20));
    EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (125, 5, 50, 20));
    EXPECT_EQ (editor->getSaveButton().getBounds(), juce::Rectangle<int> (180, 5, 50, 20));
    EXPECT_EQ (editor->getDeleteButton().getBounds(), juce::Rectangle<int> (235, 5, 60, 20));
    // The box ends at 300 + 175 = 475, in line with the list's right edge and 5 pixels from the
    // editor's.
    EXPECT_EQ (editor->getPresetBox().getBounds(), juce::Rectangle<int> (300, 5, 175, 20));   // cut to the line
    EXPECT_TRUE (editor->getPresetBox().isTextEditable());
    EXPECT_EQ (editor->getListBox().getBounds(), juce::Rectangle<int> (5, 35, 470, 280));
    EXPECT_EQ (editor->getListBox().getRowHeight(), 30);

    EXPECT_EQ (editor->getAddButton().getButtonText(), "Add mapping");
    EXPECT_EQ (editor->getDeleteButton().getButtonText(), "Delete");
}

TEST_F (MidiMapEditorTest, AddMappingAppendsANewRuleShownAsNothingToFiltered)
{
    openEditor();
    mouse->click (editor->getAddButton());
    mouse->click (editor->getAddButton());

    ASSERT_EQ (block.getNumMappings(), 2);
    // A button click must add exactly the default rule, so the whole rule is compared with a fresh
    // one.
    EXPECT_EQ (block.getMapping (1), Mapping());
    EXPECT_EQ (block.getMapping (1).destT, 0xf0);
    EXPECT_TRUE (block.getMapping (1).stopIfMapped);

    auto& r = row (1);
    EXPECT_EQ (r.getSourceButton().getName(), "source");
    EXPECT_EQ (r.getDestinationButton().getName(), "destination");
    EXPECT_EQ (r.getSourceButton().getButtonText(), "<Nothing>");
    EXPECT_EQ (r.getDestinationButton().getButtonText(), "Filtered");
    EXPECT_TRUE (r.getStopButton().getToggleState());

    // Row layout: u is 4.8 % of the inner width, in whole pixels.
    const int u = (int) ((r.getWidth() - 6) * 0.048);
    // For a row 470 wide, u is 464 * 0.048 = 22.27, cut to 22. The source button is then 148 wide
    // and the next one starts at 3 + 148 + 11 = 162. Each product is cut to whole pixels on its
    // own, so the checks must cut in the same places.
    EXPECT_EQ (r.getSourceButton().getBounds(), juce::Rectangle<int> (3, 3, (int) (6.75 * u), 24));
    EXPECT_EQ (r.getDestinationButton().getX(), r.getSourceButton().getRight() + u / 2);
    EXPECT_EQ (r.getDeleteButton().getX(), r.getDestinationButton().getRight() + u / 2);
    EXPECT_EQ (r.getDeleteButton().getWidth(), (int) (1.4 * u));
    EXPECT_EQ (r.getUpButton().getX(), r.getDeleteButton().getRight() + u / 8);
    // The last button takes what is left when its own width would run past the 3-pixel margin.
    EXPECT_EQ (r.getStopButton().getWidth(), juce::jmin ((int) (2.25 * u), r.getWidth() - 3 - r.getStopButton().getX()));
    EXPECT_LE (r.getStopButton().getRight(), r.getWidth() - 3);
}

TEST_F (MidiMapEditorTest, MenusSetTheRuleAndItsCaptions)
{
    block.setMappings ({ Mapping() });
    openEditor();

    // Source: "Control Change" (fourth submenu), value 7.
    chooseFromMenu (row (0).getSourceButton(), down (4, { juce::KeyPress::rightKey }), true);
    // The submenu opened with its first item; seven more down.
    for (int i = 0; i < 7; ++i)
        key (juce::KeyPress::downKey);
    // The submenu's items start at number 0, so seven steps down from the first item reach
    // controller 7.
    key (juce::KeyPress::returnKey);
    // The menu was left open by the helper, which therefore did not wait for the choice. The wait
    // has to happen here.
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).sourceT == 0xb0; }, 2000));
    EXPECT_EQ (block.getMapping (0).sourceC, 7);
    EXPECT_EQ (row (0).getSourceButton().getButtonText(), "Control Change | 0x07 (7)");

    // Destination: "Note On" (second submenu), "Map from input" after its 128 values.
    chooseFromMenu (row (0).getDestinationButton(), down (2, { juce::KeyPress::rightKey, juce::KeyPress::upKey,
                                                                juce::KeyPress::returnKey }));
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).destT == 0x90; }, 2000));
    // "Up" from the submenu's first item wraps round to its last, which is "Map from input".
    EXPECT_EQ (block.getMapping (0).destC, MIDIMap::fromInput);
    EXPECT_EQ (block.getMapping (0).destMappingType, MIDIMap::typeDestination);
    EXPECT_EQ (row (0).getDestinationButton().getButtonText(), "Note On | As input");

    // A dismissed menu changes nothing.
    const auto before = block.getMapping (0);
    chooseFromMenu (row (0).getDestinationButton(), { juce::KeyPress::escapeKey });
    EXPECT_EQ (block.getMapping (0), before);
    // The row must not keep an action waiting either, or it could still be carried out later.
    EXPECT_EQ (row (0).getPendingAction(), Row::noAction);

    // "Pitch Bend" as the destination (after the six submenus), then "Filtered".
    chooseFromMenu (row (0).getDestinationButton(), down (7, { juce::KeyPress::returnKey }));
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).destT == 0xe0; }, 2000));
    // A destination's number is stored one higher than the number it stands for, so the 0 of the
    // menu's 0xe000 becomes 1.
    EXPECT_EQ (block.getMapping (0).destC, 1);
    EXPECT_EQ (row (0).getDestinationButton().getButtonText(), "Pitch Bend");

    // Six submenus, "Pitch Bend" and "Custom" come first, so "Filtered" is item 9.
    chooseFromMenu (row (0).getDestinationButton(), down (9, { juce::KeyPress::returnKey }));
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).destMappingType == MIDIMap::filteredDestination; }, 2000));
    // Choosing "Filtered" clears the old type and number, back to the values of a new rule.
    EXPECT_EQ (block.getMapping (0).destT, 0xf0);
    EXPECT_EQ (block.getMapping (0).destC, 0);
    EXPECT_EQ (row (0).getDestinationButton().getButtonText(), "Filtered");
}

TEST_F (MidiMapEditorTest, MenuItemsAndIdentifiers)
{
    block.setMappings ({ Mapping() });
    openEditor();
    auto& r = row (0);

    // Flattens one menu level into pairs of text and identifier, with -1 for an item that opens a
    // submenu.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, int>> items;
        // The iterator starts in front of the first item, so next() has to be called before the
        // first getItem().
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
            items.emplace_back (i.getItem().text, i.getItem().subMenu != nullptr ? -1 : i.getItem().itemID);
        return items;
    };

    using Items = std::vector<std::pair<juce::String, int>>;
    // An identifier holds the status byte above the number: 0xe080 is type 0xe0 with 0x80, one
    // past the highest data value 127, for "any". "Custom" is 0x10000 and so cannot collide with a
    // type and number, which fit in 16 bits.
    EXPECT_EQ (itemsOf (r.getSourceMenu()),
               (Items { { "Note Off", -1 }, { "Note On", -1 }, { "Poly Pressure", -1 }, { "Control Change", -1 },
                        { "Program Change", -1 }, { "Channel Pressure", -1 }, { "Pitch Bend", 0xe080 }, { "Custom", 0x10000 } }));
    EXPECT_EQ (itemsOf (r.getDestinationMenu()).back(), (std::pair<juce::String, int> { "Filtered", 0xf000 }));
    // As a destination, Pitch Bend carries number 0 instead of the source's 0x80.
    EXPECT_EQ (itemsOf (r.getDestinationMenu())[6], (std::pair<juce::String, int> { "Pitch Bend", 0xe000 }));
    EXPECT_EQ (itemsOf (r.getCustomSourceDestinationMenu()), (Items { { "Custom", 0x10000 }, { "Filtered", 0xf000 } }));

    juce::PopupMenu::MenuItemIterator top (r.getSourceMenu());
    for (int i = 0; i < 4; ++i)
        top.next();
    const auto cc = itemsOf (*top.getItem().subMenu);
    // The 128 controller numbers and the "Any" item.
    ASSERT_EQ (cc.size(), 129u);
    EXPECT_EQ (cc[7], (std::pair<juce::String, int> { "7 (0x07) (Volume (coarse))", 0xb007 }));
    // A controller without a name shows just its number.
    EXPECT_EQ (cc[3], (std::pair<juce::String, int> { "3 (0x03)", 0xb003 }));
    EXPECT_EQ (cc[128], (std::pair<juce::String, int> { "Any", 0xb080 }));

    juce::PopupMenu::MenuItemIterator second (r.getDestinationMenu());
    second.next();
    second.next();
    const auto notes = itemsOf (*second.getItem().subMenu);
    EXPECT_EQ (notes[60], (std::pair<juce::String, int> { "C3 (0x3C) (60)", 0x903c }));
    EXPECT_EQ (notes[0], (std::pair<juce::String, int> { "C-2 (0x00) (0)", 0x9000 }));
    // The place after 127 means "Any" in a source menu but "Map from input" in a destination menu,
    // with the same low byte 0x80.
    EXPECT_EQ (notes[128], (std::pair<juce::String, int> { "Map from input", 0x9080 }));
}

TEST_F (MidiMapEditorTest, CaptionsOfEveryKind)
{
    struct Case { Mapping rule; const char* source; const char* destination; };
    // Source numbers are stored as they are, with 128 for "Any". Destination numbers are stored
    // one higher: 6 reads as 5, 1 as 0 and 129 as "As input". The last case is out of range on
    // both sides: 300 is no number, and a stored 0 would be -1, so both captions show a question
    // mark.
    const Case cases[] = {
        { typeRule (0x90, 60, 0xc0, 6), "Note On | C3 (0x3C) (60)", "Program Change | 0x05 (5)" },
        { typeRule (0xd0, 128, 0x80, 1), "Channel Pressure | Any", "Note Off | C-2 (0x00) (0)" },
        { typeRule (0xe0, 128, 0xb0, 129), "Pitch Bend", "Control Change | As input" },
        { patternRule ("B* 07 **", "B0 0B **"), "B* 07 **", "B0 0B **" },
        { typeRule (0xb0, 300, 0x90, 0), "Control Change | ? (300)", "Note On | ? (-1)" },
    };
    for (const auto& c : cases)
    {
        // The captions are made from the rule alone, so no editor has to be opened here.
        EXPECT_EQ (Row::describeSource (c.rule), c.source);
        EXPECT_EQ (Row::describeDestination (c.rule), c.destination);
    }
    // The second argument is the least number of hex digits, filled up with zeros.
    EXPECT_EQ (intToHexString (0x3c, 2), "0x3C");
    EXPECT_EQ (intToHexString (5, 4), "0x0005");
}

TEST_F (MidiMapEditorTest, CustomMessageDialogGroupsPairsAndWarnsAboutIncompleteMessages)
{
    block.setMappings ({ typeRule (0x90, 60, 0xc0, 6) });
    openEditor();

    auto& window = openDialog (0, false);
    EXPECT_EQ (window.getName(), "Custom");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    // On a busy display the window manager's first configure can land after the dialog sized itself.
    pumpUntil ([&] { return window.getContentComponent()->getBounds().getWidth() == 140
                            && window.getContentComponent()->getBounds().getHeight() == 60; }, 2000);
    EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 140);
    EXPECT_EQ (window.getContentComponent()->getBounds().getHeight(), 60);
    auto& content = contentOf (window);
    EXPECT_EQ (content.getTextEditor().getBounds(), juce::Rectangle<int> (5, 5, 130, 20));
    EXPECT_EQ (content.getOkButton().getBounds(), juce::Rectangle<int> (5, 30, 40, 25));
    EXPECT_EQ (content.getCancelButton().getBounds(), juce::Rectangle<int> (65, 30, 70, 25));

    typeIntoDialog (window, "9040");
    // After two digits the field adds a space by itself, also after the last pair.
    EXPECT_EQ (content.getTextEditor().getText(), "90 40 ");

    // Backspace after the separating space steps over it, the next one deletes.
    key (juce::KeyPress::endKey, &window);
    // The caret moves from 6 to 5 and the text stays. Deleting the space would be useless, as it
    // would be put back after the full pair.
    key (juce::KeyPress::backspaceKey, &window);
    EXPECT_EQ (content.getTextEditor().getText(), "90 40 ");
    EXPECT_EQ (content.getTextEditor().getCaretPosition(), 5);
    key (juce::KeyPress::backspaceKey, &window);
    EXPECT_EQ (content.getTextEditor().getText(), "90 4");

    // Typing other characters does nothing.
    typeText (window, "x0");
    // The "x" is dropped, and the 0 completes the second pair, which gets its space back.
    EXPECT_EQ (content.getTextEditor().getText(), "90 40 ");

    // Two bytes of a note: refused, the dialog stays.
    key (juce::KeyPress::returnKey, &window);
    // A note-on needs three bytes, and "90 40" has two.
    ASSERT_TRUE (pumpUntil ([] { return alertTitled (Dialog::warningTitle) != nullptr; }, 2000));
    auto* alert = alertTitled (Dialog::warningTitle);
    EXPECT_EQ (alert->getNumButtons(), 1);
    // The alert must be gone before the dialog can take input again.
    dismiss (*alert);
    EXPECT_EQ (block.getMapping (0).destMappingType, MIDIMap::typeDestination);
    // Compares with the window opened above: it must be the same dialog, not a new one in its
    // place.
    EXPECT_EQ (row (0).getOpenDialog(), &window);

    // A wildcard in a destination reads as 0 in its first place: 9* is no status byte.
    content.getTextEditor().setText ("9* 3C **", true);
    PeerMouse (window).click (content.getOkButton());
    ASSERT_TRUE (pumpUntil ([] { return alertTitled (Dialog::warningTitle) != nullptr; }, 2000));
    dismiss (*alertTitled (Dialog::warningTitle));

    // The field still holds the refused message, which would otherwise be mixed with the new
    // digits.
    content.getTextEditor().setText ("", true);
    typeIntoDialog (window, "90407f");
    key (juce::KeyPress::returnKey, &window);
    ASSERT_TRUE (pumpUntil ([&] { return row (0).getOpenDialog() == nullptr; }, 2000));
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).destMappingType == MIDIMap::customDestination; }, 2000));
    // The digits were typed in lower case and are stored in capitals, without the space that the
    // field adds after the last pair.
    EXPECT_EQ (block.getMapping (0).destData, "90 40 7F");   // trimmed
    EXPECT_EQ (row (0).getDestinationButton().getButtonText(), "90 40 7F");
}

TEST_F (MidiMapEditorTest, TheCustomMessageDialogTakesTheKeysTypedTheMomentItOpens)
{
    block.setMappings ({ typeToMessage (0x90, 60, "90 40 7F") });
    openEditor();

    // Typed on the test X server's keyboard, which the server hands to the window it focused:
    // no click into the field first.
    auto& window = openDialog (0, false);
    ASSERT_TRUE (waitForActiveWindow (window)) << "the window manager did not focus the dialog";
    auto& field = contentOf (window).getTextEditor();
    EXPECT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (false); }, 1000)) << "the text field has no keyboard focus";
    // The old message is selected when the dialog opens, so the first key typed replaces it.
    EXPECT_EQ (field.getHighlightedText(), "90 40 7F");
    saveRootWindow ("midi-map-custom-dialog-opened");
    // xdotool names no window here, so the keys go wherever the server's focus is. They arrive
    // only if the dialog really has it.
    ASSERT_TRUE (runXdotool ("type --delay 20 b0077f")) << "xdotool (scripts/setup.sh installs it)";
    ASSERT_TRUE (runXdotool ("key Return"));

    ASSERT_TRUE (pumpUntil ([&] { return row (0).getOpenDialog() == nullptr; }, 2000));
    EXPECT_EQ (block.getMapping (0).destData, "B0 07 7F");

    // Escape closes it from the field, changing nothing.
    auto& again = openDialog (0, false);
    // The second dialog is a new window and has to become active itself before a key is sent
    // through the server.
    ASSERT_TRUE (waitForActiveWindow (again));
    ASSERT_TRUE (runXdotool ("key Escape"));
    EXPECT_TRUE (pumpUntil ([&] { return row (0).getOpenDialog() == nullptr; }, 2000)) << "Escape left the dialog open";
    EXPECT_EQ (block.getMapping (0).destData, "B0 07 7F");
}

TEST_F (MidiMapEditorTest, CustomSourceMakesATypeDestinationFilteredAndLimitsTheDestinationMenu)
{
    block.setMappings ({ typeRule (0x90, 60, 0xc0, 6) });
    openEditor();

    auto& window = openDialog (0, true);
    typeIntoDialog (window, "9*3c**");
    // An asterisk counts as a digit when pairs are formed.
    EXPECT_EQ (contentOf (window).getTextEditor().getText(), "9* 3C ** ");
    key (juce::KeyPress::returnKey, &window);   // read as 9F 3C FF: a note, accepted
    ASSERT_TRUE (pumpUntil ([&] { return block.getMapping (0).sourceMappingType == MIDIMap::customSource; }, 2000));
    EXPECT_EQ (block.getMapping (0).sourceData, "9* 3C **");
    // A pattern as source cannot be joined with a type as destination, so the old Program Change
    // is given up.
    EXPECT_EQ (block.getMapping (0).destMappingType, MIDIMap::filteredDestination);
    EXPECT_EQ (row (0).getDestinationButton().getButtonText(), "Filtered");

    // The destination menu of a pattern rule has "Custom" and "Filtered" only.
    mouse->click (row (0).getDestinationButton());
    ASSERT_TRUE (pumpUntil ([] { return ! openMenus().empty(); }, 2000));
    // Each item is a child component of the menu's window, so two children mean two items.
    EXPECT_EQ (openMenus().front()->getNumChildComponents(), 2);
    key (juce::KeyPress::escapeKey);
    // The menu has to be closed before the test goes on, since an open one takes the input.
    ASSERT_TRUE (pumpUntil ([] { return openMenus().empty(); }, 2000));

    // And a type chosen for a pattern rule's destination does not take.
    row (0).menuItemChosen (false, 0x9005);
    // The choice, Note On with number 5, would be applied asynchronously, so it gets time to
    // arrive before the rule is checked.
    pumpMessages (20);
    EXPECT_EQ (block.getMapping (0).destMappingType, MIDIMap::filteredDestination);
}

TEST_F (MidiMapEditorTest, RowButtonsDeleteMoveAndStop)
{
    block.setMappings ({ typeToFiltered (0x90, 1), typeToFiltered (0x90, 2), typeToFiltered (0x90, 3) });
    openEditor();
    // Reads the source numbers afresh on each call. The three rules differ in that number alone,
    // so the list shows their order.
    const auto sourceCs = [&]
    {
        std::vector<int> c;
        for (const auto& m : block.getMappings())
            c.push_back (m.sourceC);
        return c;
    };

    // "Up" on the first row and "Dn" on the last change nothing.
    mouse->click (row (0).getUpButton());
    mouse->click (row (2).getDownButton());
    // There is no change to wait for, so the test gives a wrong move 30 ms to show itself.
    pumpMessages (30);
    EXPECT_EQ (sourceCs(), (std::vector<int> { 1, 2, 3 }));

    mouse->click (row (2).getUpButton());
    ASSERT_TRUE (pumpUntil ([&] { return sourceCs() == std::vector<int> { 1, 3, 2 }; }, 2000));
    // The row's caption must follow the move as well: row 1 now shows the rule with note 3.
    EXPECT_EQ (row (1).getSourceButton().getButtonText(), "Note On | D#-2 (0x03) (3)");

    mouse->click (row (0).getDownButton());
    ASSERT_TRUE (pumpUntil ([&] { return sourceCs() == std::vector<int> { 3, 1, 2 }; }, 2000));

    mouse->click (row (0).getStopButton());
    ASSERT_TRUE (pumpUntil ([&] { return ! block.getMapping (0).stopIfMapped; }, 2000));
    EXPECT_TRUE (block.getMapping (1).stopIfMapped);

    // The order is 3, 1, 2 at this point, so deleting row 1 removes the rule with number 1.
    mouse->click (row (1).getDeleteButton());
    ASSERT_TRUE (pumpUntil ([&] { return sourceCs() == std::vector<int> { 3, 2 }; }, 2000));
    EXPECT_EQ (editor->getListBox().getModel()->getNumRows(), 2);
    EXPECT_EQ (editor->getRow (2), nullptr);
}

TEST_F (MidiMapEditorTest, PresetsSavedLoadedAndDeletedThroughTheEditor)
{
    const juce::Array<Mapping> rules { typeRule (0x90, 60, 0xc0, 6), patternToFiltered ("F0 ** F7") };
    block.setMappings (rules);
    openEditor();

    auto& box = editor->getPresetBox();
    // Puts a name into the preset box as a user does. Return commits the typed text.
    const auto typeName = [&] (const juce::String& name)
    {
        mouse->click (box);
        typeText (*editor, name);
        key (juce::KeyPress::returnKey);
        pumpMessages (10);
    };

    typeName ("Live");
    ASSERT_EQ (box.getText(), "Live");
    mouse->click (editor->getSaveButton());
    auto saved = settings.savedXml ("SAVEDMIDIMAPPRESETS");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("PresetName"), "Live");
    // The preset holds one child element for each of the two rules.
    EXPECT_EQ (saved->getChildElement (0)->getNumChildElements(), 2);
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getSelectedId(), 1);

    // Saving again under the same name lists it once.
    mouse->click (editor->getSaveButton());
    EXPECT_EQ (box.getNumItems(), 1);

    block.setMappings ({});
    // The rules were emptied behind the editor's back, so the list is told to drop its old rows
    // before the preset is loaded.
    editor->getListBox().updateContent();
    mouse->click (editor->getLoadButton());
    EXPECT_EQ (block.getMappings(), rules);
    // Loading has to refresh the list by itself: the row for the second rule is there again.
    EXPECT_NE (editor->getRow (1), nullptr);

    mouse->click (editor->getDeleteButton());
    EXPECT_EQ (settings.savedXml ("SAVEDMIDIMAPPRESETS")->getNumChildElements(), 0);
    EXPECT_EQ (box.getNumItems(), 0);
    // Deleting takes the preset out of the list but leaves the name in the box.
    EXPECT_EQ (box.getText(), "Live");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (MidiMapEditorTest, TwoEditorsKeepEachOthersPresets)
{
    MIDIMap other;
    // The two blocks hold different rules, so the block's rule at the end shows whose preset was
    // loaded.
    other.setMappings ({ typeToFiltered (0xb0, 64) });
    block.setMappings ({ typeToFiltered (0x90, 1) });

    saveInTwoEditorsThenLoadTheOthers (other, "SAVEDMIDIMAPPRESETS");
    ASSERT_EQ (block.getNumMappings(), 1);
    EXPECT_EQ (block.getMapping (0).sourceT, 0xb0);
}

TEST_F (MidiMapEditorTest, ABadLibraryIsShownToTheUserAndKeptAsItIs)
{
    // Well-formed XML under a foreign root element, so it can be parsed but is not a preset
    // library.
    const juce::String bad = "<SOMETHINGELSE/>";
    settings.user().setValue ("SAVEDMIDIMAPPRESETS", bad);
    // A preset already in memory, to show that a failed read does not empty the table.
    block.presets.set ("from before", { typeToFiltered (0x90, 1) });

    // Opening reports it in a window (the editor's own hook is set only after opening).
    openEditorExpectingAlert ("MIDI Map presets");

    EXPECT_EQ (editor->getPresetBox().getNumItems(), 1);   // the table as it was

    editor->getPresetBox().setText ("new", juce::dontSendNotification);
    mouse->click (editor->getSaveButton());
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("cannot be read")) << problems[0];
    // Saving must not overwrite a library it could not read, so the stored text has to be the same
    // as before.
    EXPECT_EQ (settings.user().getValue ("SAVEDMIDIMAPPRESETS"), bad);
}

TEST_F (MidiMapEditorTest, AnOpenDialogNeverActsOnARuleThatWentAway)
{
    block.setMappings ({ typeRule (0x90, 60, 0xc0, 6) });
    openEditor();

    // The rules are replaced from outside (an undo): the row shows another rule, its dialog closes.
    auto& window = openDialog (0, false);
    // A SafePointer turns null when its component is deleted, so it can be tested after the dialog
    // is gone, which a plain reference could not.
    juce::Component::SafePointer<juce::DialogWindow> safe (&window);
    juce::MemoryBlock state;
    // A second block serves only to produce a valid state, which is then loaded into the block
    // under test.
    MIDIMap source;
    source.setMappings ({ typeToFiltered (0xb0, 1) });
    source.getStateInformation (state);
    block.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return safe == nullptr; }, 2000));
    EXPECT_EQ (block.getMappings(), source.getMappings());
    EXPECT_EQ (row (0).getSourceButton().getButtonText(), "Control Change | 0x01 (1)");

    // The editor closes while a dialog is open: the dialog goes with it.
    juce::Component::SafePointer<juce::DialogWindow> second (&openDialog (0, true));
    closeEditor();
    // No messages are pumped in between: the dialog must be deleted together with the editor, not
    // some time later.
    EXPECT_EQ (second, nullptr);
    // A callback still waiting from the dialog would run now, and it may not change the rules.
    pumpMessages (30);
    EXPECT_EQ (block.getMappings(), source.getMappings());
}

TEST_F (MidiMapEditorTest, Screenshot)
{
    // As the program draws it: its look-and-feel in the grey theme.
    auto* lf = CustomLookAndFeel::retainShared();
    CustomLookAndFeel::applyColourTheme (*lf, CustomLookAndFeel::themeGrey, settings.properties);
    // The default look is set before the editor is opened, so that the editor is drawn in it from
    // the start.
    juce::LookAndFeel::setDefaultLookAndFeel (lf);

    block.setMappings ({ typeRule (0xb0, 7, 0x90, MIDIMap::fromInput), typeRule (0x90, 60, 0xc0, 6, false),
                         patternRule ("B* 07 **", "B0 0B **"), typeToFiltered (0xe0, MIDIMap::anyNumber),
                         Mapping() });
    openEditor();
    editor->setTopLeftPosition (40, 40);
    editor->getPresetBox().setText ("Live set", juce::dontSendNotification);
    pumpMessages (100);
    saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-midi-map");

    // The source menu of the first row, open on "Control Change".
    chooseFromMenu (row (0).getSourceButton(), down (4, { juce::KeyPress::rightKey }), true);
    pumpMessages (200);
    // A menu is a separate window and does not appear in a snapshot of the editor, so the whole
    // screen is saved.
    saveRootWindow ("editor-midi-map-menu");
    // One Escape for the submenu and one for the menu it belongs to.
    key (juce::KeyPress::escapeKey);
    key (juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpUntil ([] { return openMenus().empty(); }, 2000));

    // The custom message of the third row's destination.
    auto& window = openDialog (2, false);
    pumpMessages (300);
    saveRootWindow ("editor-midi-map-custom-dialog");
    key (juce::KeyPress::escapeKey, &window);

    // The editor uses the shared look, so it is closed first. The default is then reset, and only
    // after that are the shared objects deleted.
    closeEditor();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deleteSharedLookAndFeels();
}
