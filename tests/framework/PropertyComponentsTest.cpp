/*
 * Drives property rows through their real JUCE widgets and checks both directions of the link to
 * their holder. A user action must store the property in the right form and reach propertyChanged,
 * and a change made by the holder must show in the row without being sent back. Many steps pass
 * through the message queue, so the tests pump messages before they look at the result. Rows that
 * should follow later changes are first given to the holder with setPropertyComponents.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "framework/CCInputFilter.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/ProcessorWithProperties.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"
#include "framework/RowInput.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::typeAndCommit;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
// Records the calls of propertyChanged in order, so a test can count them and spot a row that
// echoes a change back.
class Holder : public ProcessorWithProperties
{
public:
    void propertyChanged (const juce::String& name, const juce::var& value) override
    {
        changes.push_back ({ name, value });
    }

    int countChanges (const juce::String& name) const
    {
        int n = 0;
        for (auto& c : changes)
            n += c.first == name ? 1 : 0;
        return n;
    }

    std::vector<std::pair<juce::String, juce::var>> changes;
};

// Calls the filter directly with an empty editor, so the result depends on the new text alone.
juce::String filterThrough (juce::TextEditor::InputFilter& filter, const juce::String& text)
{
    juce::TextEditor editor;
    return filter.filterNewText (editor, text);
}
} // namespace

//==============================================================================
TEST (NumericalPropertyComponent, CommittedTextIsFilteredReadAsNumberAndStored)
{
    // "1.2.3" shows the two stages: the filter lets digits and points through, then the reading
    // stops at the second point and 1.2 is stored.
    struct Case { const char* typed; const char* stored; };
    const Case cases[] = {
        { "12a.5", "12.5" },   // the filter drops the letter
        { "1.2.3", "1.2" },    // only the leading number counts
        { "-7", "-7" },
        { "abc", "0" },        // nothing numerical: 0
        { "3.50", "3.5" },
        { "0.25", "0.25" },
    };

    for (auto& c : cases)
    {
        Holder holder;
        // Starts from a value that none of the cases store, so an ignored commit cannot pass.
        holder.setProperty ("X", "5", false);
        NumericalPropertyComponent row (&holder, "X", "X", true);
        typeAndCommit (row, c.typed);
        pumpMessages (5);

        EXPECT_EQ (row.getText(), juce::String (c.stored)) << c.typed;
        EXPECT_EQ (holder.getProperty ("X", {}).toString(), juce::String (c.stored)) << c.typed;
        // The number is stored as text, not as a double; comparing toString() alone would not tell
        // the two apart.
        EXPECT_TRUE (holder.getProperty ("X", {}).isString()) << c.typed;
    }
}

TEST (NumericalPropertyComponent, EditorTakesAtMost32Characters)
{
    Holder holder;
    NumericalPropertyComponent row (&holder, "Width", "Width", true);
    auto* label = row.getLabel();
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Forty pairs are 80 characters. The filter first drops the letters, leaving 40 ones, and the
    // limit then cuts to 32. With the limit first, only 16 ones would remain.
    editor->insertTextAtCaret (juce::String::repeatedString ("1x", 40));
    EXPECT_EQ (editor->getText(), juce::String::repeatedString ("1", 32));
    label->hideEditor (true);
}

// The two filters differ in kind: the number filter drops single characters, while the controller
// filter takes or refuses the whole text by its first character. So "7x" passes the latter
// unchanged and "x7" becomes empty.
TEST (InputFilters, NumberAndControllerFilters)
{
    NumericalPropertyComponent::NumberInputFilter numbers;
    CCInputFilter cc;

    struct Case { const char* input; const char* numbers; const char* cc; };
    const Case cases[] = {
        { "12a.5", "12.5", "12a.5" },
        { "x7", "7", "" },
        { "7x", "7", "7x" },
        { "-3", "-3", "" },
        { "", "", "" },
        { "0 1", "01", "0 1" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (filterThrough (numbers, c.input), juce::String (c.numbers)) << c.input;
        EXPECT_EQ (filterThrough (cc, c.input), juce::String (c.cc)) << c.input;
    }
}

TEST (CCInputFilter, PastingIntoAnEditorInsertsWholeOrNothing)
{
    juce::TextEditor editor;
    CCInputFilter filter;
    // false leaves ownership with the test; the filter lives on the stack and the editor must not
    // delete it.
    editor.setInputFilter (&filter, false);

    editor.insertTextAtCaret ("x7");
    EXPECT_EQ (editor.getText(), "");
    editor.insertTextAtCaret ("7x");
    EXPECT_EQ (editor.getText(), "7x");
}

//==============================================================================
TEST (TextPropertyComponent, CommitWritesTheTextAndChangesElsewhereRefreshOnce)
{
    Holder holder;
    holder.setProperty ("displayName", "Old", false);
    TextPropertyComponent row (&holder, "displayName", "Label", 64, false, true);
    holder.setPropertyComponents ({ &row });

    EXPECT_EQ (row.getText(), "Old");
    EXPECT_EQ (row.findColour (juce::TextPropertyComponent::backgroundColourId), juce::Colours::black);

    typeAndCommit (row, "Mapper 1");
    pumpMessages (5);
    EXPECT_EQ (holder.getProperty ("displayName", {}).toString(), "Mapper 1");
    EXPECT_EQ (holder.countChanges ("displayName"), 1);

    // The block changes it: the row follows and sends nothing back.
    holder.setProperty ("displayName", "From block", true);
    pumpMessages (20);
    EXPECT_EQ (row.getText(), "From block");
    // One change from the commit and one from the block; a row that wrote its refreshed text back
    // would add a third.
    EXPECT_EQ (holder.countChanges ("displayName"), 2);
    EXPECT_FALSE (row.hasChanged());
}

TEST (TextPropertyComponent, RefreshFromAnotherThreadArrivesOnTheMessageThread)
{
    Holder holder;
    TextPropertyComponent row (&holder, "Note", "Note", 64000, true, true);
    holder.setPropertyComponents ({ &row });

    holder.setProperty ("Note", "first", true);
    std::thread worker ([&] { holder.setProperty ("Note", "line 1\nline 2", true); });
    // After the join the property is surely set, so what remains to wait for is the refresh, which
    // has to reach the editor on the message thread.
    worker.join();
    EXPECT_TRUE (pumpUntil ([&] { return row.getText() == "line 1\nline 2"; }));
}

TEST (PropertyRows, PreferredHeights)
{
    // The holder has no properties, so the rows must also be constructible when there is nothing
    // to show yet.
    Holder holder;
    juce::Value flag (false), choice (1);

    BooleanPropertyComponent boolean (flag, &holder, "on", "On");
    ChoicePropertyComponent chooser (choice, &holder, "mode", "Mode", { "a", "b" }, { 1, 2 });
    SliderPropertyComponent slider (&holder, "level", "Level", 0.0, 10.0, 1.0, false);
    TextPropertyComponent text (&holder, "name", "Name", 64, false, true);
    TextPropertyComponent multi (&holder, "note", "Note", 64000, true, true);
    NumericalPropertyComponent number (&holder, "X", "X", true);
    ColourButtonPropertyComponent colour (&holder, "colour", "Colour", true);
    ButtonPropertyComponent button (&holder, "reset", "Reset");

    EXPECT_EQ (boolean.getPreferredHeight(), 14);
    EXPECT_EQ (chooser.getPreferredHeight(), 14);
    EXPECT_EQ (slider.getPreferredHeight(), 14);
    EXPECT_EQ (text.getPreferredHeight(), 25);
    EXPECT_EQ (multi.getPreferredHeight(), 100);
    EXPECT_EQ (number.getPreferredHeight(), 25);
    EXPECT_EQ (colour.getPreferredHeight(), 14);
    EXPECT_EQ (button.getPreferredHeight(), 14);
}

//==============================================================================
TEST (BooleanPropertyComponent, ToggleWritesThePropertyThroughTheValue)
{
    Holder holder;
    juce::Value flag (false);
    BooleanPropertyComponent row (flag, &holder, "compactView", "Compact");

    auto* toggle = dynamic_cast<juce::Button*> (row.getChildComponent (0));
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "");

    // triggerClick only posts the click, so the property changes once messages have been pumped.
    toggle->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return holder.getProperty ("compactView", {}).isBool(); }));
    EXPECT_TRUE ((bool) holder.getProperty ("compactView", {}));
    EXPECT_TRUE ((bool) flag.getValue());
    EXPECT_FALSE (row.hasChanged());

    // Stored without telling the row, so the toggle still shows true and hasChanged must report
    // the difference.
    holder.setProperty ("compactView", false, false);
    EXPECT_TRUE (row.hasChanged());
}

TEST (ChoicePropertyComponent, ChoiceStoresTheCorrespondingValue)
{
    Holder holder;
    juce::Value mode (10);
    ChoicePropertyComponent row (mode, &holder, "Mode", "Mode", { "Ten", "Twenty", "Thirty" }, { 10, 20, 30 });

    auto* box = dynamic_cast<juce::ComboBox*> (row.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Ten");

    // Index 2 is the third entry, and its paired value 30 is stored, not the index or the text.
    box->setSelectedItemIndex (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return (int) holder.getProperty ("Mode", 0) == 30; }));
    EXPECT_FALSE (row.hasChanged());
}

//==============================================================================
TEST (SliderPropertyComponent, OffGridPropertyIsReplacedByTheSlidersValue)
{
    struct Case { double stored; double expected; };
    // The slider runs from 0 to 10 in steps of 1: 5.3 snaps to 5, while 20 and -4 are clamped to
    // the ends.
    const Case cases[] = { { 5.3, 5.0 }, { 20.0, 10.0 }, { -4.0, 0.0 } };

    for (auto& c : cases)
    {
        Holder holder;
        holder.setProperty ("level", c.stored, false);
        SliderPropertyComponent row (&holder, "level", "Level", 0.0, 10.0, 1.0, false);
        // Polled, as the corrected value need not be stored by the time the constructor returns.
        EXPECT_TRUE (pumpUntil ([&] { return (double) holder.getProperty ("level", {}) == c.expected; }, 500))
            << c.stored << " became " << holder.getProperty ("level", {}).toString().toStdString();
    }
}

TEST (SliderPropertyComponent, OnGridValueIsNotWrittenBack)
{
    Holder holder;
    holder.setProperty ("level", 4, false);
    SliderPropertyComponent row (&holder, "level", "Level", 0.0, 10.0, 1.0, true);
    pumpMessages (20);

    // A slider works in doubles, so a property that is still an int shows that it was not
    // rewritten, even with an equal value.
    EXPECT_TRUE (holder.getProperty ("level", {}).isInt());
    EXPECT_EQ (row.getSlider().getValue(), 4.0);
    EXPECT_EQ (holder.countChanges ("level"), 0);
    EXPECT_EQ (row.getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (row.getSlider().getSliderSnapsToMousePosition());
}

TEST (SliderPropertyComponent, DragSensitivityCoversEveryStep)
{
    Holder holder;
    SliderPropertyComponent fine (&holder, "a", "A", 0.0, 5000.0, 1.0, false);
    SliderPropertyComponent coarse (&holder, "b", "B", 0.0, 1.0, 0.5, false);
    SliderPropertyComponent continuous (&holder, "c", "C", 0.0, 1.0, 0.0, false);
    juce::Slider plain;

    // Sensitivity is the drag distance in pixels for the full range. 5000 steps need 5000 pixels
    // to reach each one, while the 2 steps of the coarse slider fit into JUCE's default. An
    // interval of 0 has no step count and keeps the default as well.
    EXPECT_EQ (fine.getSlider().getMouseDragSensitivity(), 5000);
    EXPECT_EQ (coarse.getSlider().getMouseDragSensitivity(), plain.getMouseDragSensitivity());
    EXPECT_EQ (continuous.getSlider().getMouseDragSensitivity(), plain.getMouseDragSensitivity());
}

TEST (SliderPropertyComponent, UserMoveWritesThePropertyAndBlockChangesMoveTheSlider)
{
    Holder holder;
    holder.setProperty ("level", 2.0, false);
    SliderPropertyComponent row (&holder, "level", "Level", 0.0, 10.0, 0.5, false);
    holder.setPropertyComponents ({ &row });

    // The synchronous notification writes the property before setValue returns, so no pumping is
    // needed here.
    row.getSlider().setValue (7.5, juce::sendNotificationSync);
    EXPECT_EQ ((double) holder.getProperty ("level", {}), 7.5);

    holder.setProperty ("level", 3.0, true);
    EXPECT_TRUE (pumpUntil ([&] { return row.getSlider().getValue() == 3.0; }));
    // Gives a late echo from the slider time to arrive before the property is checked again.
    pumpMessages (20);
    EXPECT_EQ ((double) holder.getProperty ("level", {}), 3.0);
}

//==============================================================================
TEST (ButtonPropertyComponent, PressReachesPropertyChangedWithAVoidValueAndStoresNothing)
{
    Holder holder;
    ButtonPropertyComponent row (&holder, "Reset", "Reset all");

    auto* button = dynamic_cast<juce::TextButton*> (row.getChildComponent (0));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Reset all");
    EXPECT_EQ (row.getName(), "Reset all");
    EXPECT_TRUE (button->getTriggeredOnMouseDown());

    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! holder.changes.empty(); }));
    EXPECT_EQ (holder.changes.front().first, "Reset");
    // The void value marks a press and not a new setting, which is why the property set below must
    // stay empty.
    EXPECT_TRUE (holder.changes.front().second.isVoid());
    EXPECT_TRUE (holder.getPropertyValues().isEmpty());
}

//==============================================================================
TEST (ColourButtonPropertyComponent, ShowsTheParsedColourAndALighterOnColour)
{
    Holder holder;
    holder.setProperty ("colour", "ff204060", false);
    ColourButtonPropertyComponent row (&holder, "colour", "Colour", true);

    EXPECT_EQ (row.getColourOnShow(), juce::Colour (0xff204060));
    EXPECT_EQ (row.getButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff204060));
    // Halfway to white, truncated: 0x20 -> 143, 0x40 -> 159, 0x60 -> 175.
    EXPECT_EQ (row.getButton().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff8f9faf));
    EXPECT_TRUE (row.getButton().getTriggeredOnMouseDown());
    EXPECT_FALSE (row.hasChanged());

    // Without a stored colour the row shows transparent black.
    Holder empty;
    ColourButtonPropertyComponent none (&empty, "colour", "Colour", true);
    EXPECT_EQ (none.getColourOnShow(), juce::Colour (0x00000000));
}

TEST (ColourButtonPropertyComponent, SelectorChangesAreStoredAsHexWithAlphaOnlyWhenAllowed)
{
    struct Case { bool allowAlpha; juce::uint32 picked; const char* stored; };
    // Without alpha the picked one is replaced by ff, so even the fully transparent 00abcdef is
    // stored as opaque ffabcdef.
    const Case cases[] = {
        { true,  0x80112233, "80112233" },
        { false, 0x80112233, "ff112233" },
        { false, 0x00abcdef, "ffabcdef" },
    };

    for (auto& c : cases)
    {
        Holder holder;
        ColourButtonPropertyComponent row (&holder, "colour", "Colour", c.allowAlpha);
        holder.setPropertyComponents ({ &row });

        juce::ColourSelector selector (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showSliders);
        selector.setCurrentColour (juce::Colour (c.picked), juce::dontSendNotification);
        // Calls the listener by hand, as the row was never registered with this selector. The
        // colour was set without a notification, so this is the only report and exactly one change
        // is expected.
        row.changeListenerCallback (&selector);

        EXPECT_EQ (holder.getProperty ("colour", {}).toString(), juce::String (c.stored));
        EXPECT_EQ (row.getColourOnShow().toString(), juce::String (c.stored));
        EXPECT_EQ (holder.countChanges ("colour"), 1);
    }
}
