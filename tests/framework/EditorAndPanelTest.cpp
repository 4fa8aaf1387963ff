#include <gtest/gtest.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/IconRegistry.h"
#include "framework/InternalPluginEditor.h"
#include "framework/PropertiesComp.h"
#include "framework/PropertyComponents.h"
#include "framework/PropertyGroupComponent.h"
#include "framework/ShapeButton.h"
#include "framework/TextPropertyComponent.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
class EditedBlock;

class RecordingEditor : public InternalPluginEditor
{
public:
    // The size has to be set here because JUCE expects an editor to have a non-zero size by the
    // time createEditor() returns. It also puts pixel (60, 40), which the background test reads,
    // at the centre.
    explicit RecordingEditor (InternalPlugin& b) : InternalPluginEditor (b) { setSize (120, 80); }

    // Stores a change as "name=value", so that a test can look for an entry such as "Text=typed".
    void propertyChanged (const juce::String& name, const juce::var& value) override
    {
        changes.add (name + "=" + value.toString());
    }

    juce::StringArray changes;
};

/** A block with one text row; it records the target its rows were bound to. */
class EditedBlock : public InternalPlugin
{
public:
    EditedBlock() : InternalPlugin ("Edited Block", 0, 0, {}, {}, {}, {}) {}

    // Must agree with createEditor(): JUCE asserts that a processor reporting an editor really
    // creates one.
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new RecordingEditor (*this); }

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override
    {
        // Stored before the fallback below is applied, so a null target is recorded as null and
        // not as this block.
        lastTarget = target;
        // The row edits the given target, or the block itself when there is none. The caller ends
        // up with the raw pointer and has to delete it or hand it on.
        components.add (new TextPropertyComponent (target != nullptr ? target : this, "Text", "Text", 64, false, true));
        setPropertyComponents (components);
    }

    WithProperties* lastTarget = nullptr;
};

// Counts change messages. JUCE delivers those from the message loop after sendChangeMessage(), so
// the count moves only once messages are pumped.
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

juce::Image snapshot (juce::Component& c)
{
    return brivota::test::paintToImage (c);
}
} // namespace

//==============================================================================
TEST (InternalPluginEditor, TitleLookAndFeelAndFixedSize)
{
    EditedBlock block;
    // createEditorIfNeeded() makes the new editor the block's active one. The block is declared
    // first because the editor refers to it and has to be destroyed before it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditorIfNeeded());
    auto& e = dynamic_cast<RecordingEditor&> (*editor);

    EXPECT_EQ (e.title, "Edited Block Editor");
    EXPECT_EQ (e.subtitle, "");
    EXPECT_EQ (&e.getLookAndFeel(), SharedLookAndFeel<CustomLookAndFeel>::get());
    EXPECT_FALSE (e.isResizable());
    EXPECT_EQ (e.resizableCorner, nullptr);

    editor.reset();
    // Deleting the editor must also clear the block's pointer to it, otherwise the block would
    // keep a dangling active editor.
    EXPECT_EQ (block.getActiveEditor(), nullptr);
}

TEST (InternalPluginEditor, EditorsGiveTheirLookAndFeelBackSoShutDownDeletesIt)
{
    using Shared = SharedLookAndFeel<CustomLookAndFeel>;
    auto* own = CustomLookAndFeel::retainShared();   // the application's reference
    // Counts are compared with this starting value and not with fixed numbers, since other code
    // may already hold references. If it is 1 here, two open editors make it 3, and closing them
    // brings it back to 1.
    const int before = Shared::getCount();
    {
        EditedBlock a, b;
        std::unique_ptr<juce::AudioProcessorEditor> first (a.createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> second (b.createEditorIfNeeded());
        EXPECT_EQ (Shared::getCount(), before + 2);
        // The editors use the very instance retained above, not copies of their own.
        EXPECT_EQ (&first->getLookAndFeel(), own);
    }
    EXPECT_EQ (Shared::getCount(), before);

    // With only its own reference left, the application's shut-down deletes the instance.
    while (Shared::getCount() > 1)
        Shared::release();
    // Deletion works only from a count of exactly one, which is why the loop above first drops the
    // surplus references. Afterwards get() returns null.
    EXPECT_TRUE (Shared::deleteIfSoleUser());
    EXPECT_EQ (Shared::get(), nullptr);
}

TEST (InternalPluginEditor, PaintsTheWindowBackgroundDarker)
{
    EditedBlock block;
    RecordingEditor editor (block);
    editor.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff70a0e0));

    const auto pixel = snapshot (editor).getPixelAt (60, 40);
    // darker (0.4f) divides the channels by 1.4, so red 0x70, which is 112, becomes about 80. The
    // last check pins that number down independently of the JUCE call.
    const auto expected = juce::Colour (0xff70a0e0).darker (0.4f);
    EXPECT_EQ (pixel.getRed(), expected.getRed());
    EXPECT_EQ (pixel.getGreen(), expected.getGreen());
    EXPECT_EQ (pixel.getBlue(), expected.getBlue());
    EXPECT_EQ (expected.getRed(), (int) (0x70 / 1.4f));
}

TEST (InternalPluginEditor, MouseDownAsksTheSidePanelToShowTheEditor)
{
    EditedBlock block;
    RecordingEditor editor (block);
    CountingListener panel;
    editor.addChangeListener (&panel);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A hand-made press with a single click and no drag, passed straight to mouseDown() so that no
    // window or real mouse is needed.
    const juce::MouseEvent press (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    editor.mouseDown (press);
    // Still zero, because the change message is only queued at this point. The pumping below
    // delivers it, and the listener is removed before it goes out of scope.
    EXPECT_EQ (panel.count, 0);
    EXPECT_TRUE (pumpUntil ([&] { return panel.count == 1; }));
    editor.removeChangeListener (&panel);
}

TEST (InternalPluginEditor, RowsEditTheBlockThroughTheEditor)
{
    EditedBlock block;
    RecordingEditor editor (block);
    // Called before the row is edited, since the test later expects the block's change to arrive
    // in propertyChanged().
    editor.listenToProcessor();

    juce::Array<juce::PropertyComponent*> rows;
    editor.getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    // A null target is replaced by the editor itself. The cast goes through EditorWithProperties
    // to name the exact WithProperties base whose address the block received.
    EXPECT_EQ (block.lastTarget, static_cast<WithProperties*> (static_cast<EditorWithProperties*> (&editor)));

    auto* row = dynamic_cast<TextPropertyComponent*> (rows.getFirst());
    ASSERT_NE (row, nullptr);
    row->getLabel()->showEditor();
    row->getLabel()->getCurrentTextEditor()->setText ("typed");
    // Passing false keeps the typed text; true would discard it. The pumping that follows lets
    // pending messages arrive before the results are read.
    row->getLabel()->hideEditor (false);
    pumpMessages (10);

    // The row was bound to the editor, yet the value ends up in the block, which shows that the
    // editor forwards the write.
    EXPECT_EQ (block.getProperty ("Text", {}).toString(), "typed");
    EXPECT_TRUE (editor.changes.contains ("Text=typed"));

    // A target given by the caller is passed on as it is.
    EditedBlock other;
    juce::Array<juce::PropertyComponent*> moreRows;
    editor.getPropertyComponents (moreRows, &other);
    EXPECT_EQ (block.lastTarget, &other);

    // These rows were never given to a group, so the test deletes them itself, while the editor
    // and the blocks they are bound to still exist.
    for (auto* r : rows) delete r;
    for (auto* r : moreRows) delete r;
}

//==============================================================================
namespace
{
// Supplies a short text row, a slider row and a multi-line row, whatever target it is given. The
// second text decides whether the panel reserves space for a title.
class RowsExposer : public PropertyComponentsExposer
{
public:
    RowsExposer (juce::String t, juce::String second)
    {
        title = std::move (t);
        subtitle = std::move (second);
    }

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& rows, WithProperties*) override
    {
        rows.add (new TextPropertyComponent (&holder, "name", "Name", 64, false, true));
        rows.add (new SliderPropertyComponent (&holder, "level", "Level", 0, 10, 1, false));
        rows.add (new TextPropertyComponent (&holder, "note", "Note", 64000, true, true));
    }

    // The rows are bound to this object, so an exposer has to outlive the panel showing its rows.
    // The tests ensure this by declaring the exposer first.
    ProcessorWithProperties holder;
};
} // namespace

TEST (PropertyGroupComponent, EmptyTitlePutsTheFirstRowAt4AndRowsFollowWith2PixelGaps)
{
    ProcessorWithProperties holder;
    juce::Component parent;
    parent.setSize (300, 100);
    PropertyGroupComponent group ("g", "");
    parent.addAndMakeVisible (group);

    juce::Array<juce::PropertyComponent*> rows;
    rows.add (new TextPropertyComponent (&holder, "a", "A", 64, false, true));
    rows.add (new SliderPropertyComponent (&holder, "b", "B", 0, 10, 1, false));
    rows.add (new TextPropertyComponent (&holder, "c", "C", 64000, true, true));
    group.setProperties (rows);
    ASSERT_EQ (group.getNumProperties(), 3);

    // Rows are inset by 4 on both sides, so a width of 300 leaves 292. A row is one unit taller
    // than its control and is followed by a gap of 2: the first starts at 4, the second at 4 + 26
    // + 2 = 32, the third at 32 + 15 + 2 = 49.
    const int needed = group.layoutProperties (0, 0, 300);
    EXPECT_EQ (group.getProperty (0)->getBounds(), juce::Rectangle<int> (4, 4, 292, 26));
    EXPECT_EQ (group.getProperty (1)->getBounds(), juce::Rectangle<int> (4, 32, 292, 15));
    EXPECT_EQ (group.getProperty (2)->getBounds(), juce::Rectangle<int> (4, 49, 292, 101));
    // The last row's end and gap plus 16 at the bottom give 168, which exceeds the parent's height
    // of 100, so the content decides the group's height.
    EXPECT_EQ (needed, 49 + 101 + 2 + 16);
    EXPECT_EQ (group.getBounds(), juce::Rectangle<int> (0, 0, 300, needed));

    // The group fills a taller parent.
    parent.setSize (300, 400);
    group.layoutProperties (0, 0, 300);
    EXPECT_EQ (group.getHeight(), 400);
}

TEST (PropertyGroupComponent, TitleReservesItsHeightPlus29)
{
    ProcessorWithProperties holder;
    juce::Component parent;
    parent.setSize (300, 10);
    PropertyGroupComponent group ("g", "Some block");
    parent.addAndMakeVisible (group);
    juce::Array<juce::PropertyComponent*> rows { new TextPropertyComponent (&holder, "a", "A", 64, false, true) };
    group.setProperties (rows);
    group.layoutProperties (0, 0, 300);

    // A range is used because the height of the title font can differ between systems; the
    // accepted positions run from 43 to 59.
    const int y = group.getProperty (0)->getY();
    EXPECT_GE (y, 29 + 14);  // at least one line of a 14-unit font
    EXPECT_LE (y, 29 + 30);  // and no more than one line
}

TEST (PropertyGroupComponent, LongNameTakesExtraLinesAndSingleLineControlsStayCentred)
{
    ProcessorWithProperties holder;
    const juce::String name ("A rather long property name for this row");
    const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), "Bold", 12.0f);
    const float nameWidth = bold.getStringWidthFloat (name);

    // The label area is half the row: make the name 2.5 times as wide as that.
    const int labelWidth = (int) (nameWidth / 2.5f);
    // The 8 makes up for the insets of 4 on both sides. With a name 250 wide, labelWidth is 100,
    // the group is 208 wide, the row 200, and its label half 100.
    const int width = labelWidth * 2 + 8;

    juce::Component parent;
    parent.setSize (width, 10);
    PropertyGroupComponent group ("g", "");
    parent.addAndMakeVisible (group);
    auto* text = new TextPropertyComponent (&holder, "a", name, 64, false, true);
    juce::Value flag (false);
    auto* toggle = new BooleanPropertyComponent (flag, &holder, "b", name);
    juce::Array<juce::PropertyComponent*> rows { text, toggle };
    group.setProperties (rows);

    group.layoutProperties (0, 0, width);   // first layout: rows had no width yet
    EXPECT_EQ (text->getHeight(), 26);
    group.layoutProperties (0, 0, width);

    // A name 2.5 times the label width needs three lines, and the row's one-line height is
    // multiplied by that: 25 * 3 + 1 = 76 for the text row and 14 * 3 + 1 = 43 for the toggle.
    EXPECT_EQ (text->getHeight(), 25 * 3 + 1);
    EXPECT_EQ (toggle->getHeight(), 14 * 3 + 1);

    // Only the row grows with the name. The control inside keeps its one-line preferred height and
    // sits in the middle of the content area; the tolerance of 1 absorbs integer rounding.
    for (auto* row : { static_cast<juce::PropertyComponent*> (text), static_cast<juce::PropertyComponent*> (toggle) })
    {
        const auto content = row->getLookAndFeel().getPropertyComponentContentPosition (*row);
        auto* control = row->getChildComponent (0);
        EXPECT_EQ (control->getHeight(), row->getPreferredHeight());
        EXPECT_NEAR (control->getBounds().getCentreY(), content.getCentreY(), 1);
        EXPECT_EQ (control->getX(), content.getX());
        EXPECT_EQ (control->getWidth(), content.getWidth());
    }
}

TEST (PropertyGroupComponent, PaintsTranslucentBlack)
{
    PropertyGroupComponent group ("g", "");
    group.setSize (20, 20);
    const auto pixel = snapshot (group).getPixelAt (10, 10);
    // 0x54 is 84 of 255, about a third opaque, so whatever lies behind the group shows through.
    EXPECT_EQ (pixel.getAlpha(), 0x54);
    EXPECT_EQ (pixel.getRed(), 0);
}

TEST (PropertiesComp, TakesTheExposersRowsAndFollowsItsParentsWidth)
{
    RowsExposer exposer ("Mapper", "Selection");
    juce::Component viewportContent;
    viewportContent.setSize (250, 600);

    PropertiesComp panel (exposer);
    ASSERT_EQ (panel.group.getNumProperties(), 3);
    viewportContent.addAndMakeVisible (panel);
    // Called by hand because adding a child does not trigger it in JUCE; only a later resize of
    // the parent does, as in the last part of this test.
    panel.parentSizeChanged();

    EXPECT_EQ (panel.getWidth(), 250);
    EXPECT_EQ (panel.getHeight(), 600);
    EXPECT_EQ (panel.group.getBounds(), panel.getLocalBounds());
    // The parent's width of 250 less the two insets of 4.
    EXPECT_EQ (panel.group.getProperty (0)->getWidth(), 242);
    EXPECT_GT (panel.group.getProperty (0)->getY(), 29);

    // A block's exposer has no second text: no title space.
    RowsExposer block ("Mapper", "");
    PropertiesComp blockPanel (block);
    viewportContent.addAndMakeVisible (blockPanel);
    blockPanel.parentSizeChanged();
    EXPECT_EQ (blockPanel.group.getProperty (0)->getY(), 4);
    // Removed so that the resize below lays out only the first panel.
    viewportContent.removeChildComponent (&blockPanel);

    // Rows taller than the parent make the panel taller than it.
    viewportContent.setSize (180, 50);
    EXPECT_EQ (panel.getWidth(), 180);
    EXPECT_GT (panel.getHeight(), 50);
    EXPECT_EQ (panel.group.getHeight(), panel.getHeight());
}

TEST (PropertyGroupComponent, AMultiChoiceRowThatGrowsLaysTheGroupOutAgain)
{
    ProcessorWithProperties holder;
    juce::Component viewportContent;
    viewportContent.setSize (300, 50);

    RowsExposer exposer ("Block", "");
    PropertiesComp panel (exposer);
    // An empty array means that no choice is ticked. The choice names and their values below are
    // paired by position, so both lists need the same length.
    juce::Value choices (juce::Array<juce::var> {});
    auto* multi = new juce::MultiChoicePropertyComponent (choices, "Channels",
                                                          { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" },
                                                          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    juce::Array<juce::PropertyComponent*> rows { new TextPropertyComponent (&holder, "a", "A", 64, false, true), multi };
    panel.group.setProperties (rows);
    viewportContent.addAndMakeVisible (panel);
    panel.parentSizeChanged();

    const int before = panel.getHeight();
    const int multiHeightBefore = multi->getHeight();
    // Nothing is laid out by hand or pumped after this call, so the checks pass only if expanding
    // the row resizes the group and the panel synchronously.
    multi->setExpanded (true);

    EXPECT_GT (multi->getHeight(), multiHeightBefore);
    EXPECT_EQ (multi->getHeight(), multi->getPreferredHeight() + 1);
    EXPECT_GT (panel.getHeight(), before);
    EXPECT_EQ (panel.group.getHeight(), panel.getHeight());
}

//==============================================================================
namespace
{
juce::Colour centreColour (juce::Component& c)
{
    return snapshot (c).getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
}
} // namespace

TEST (ShapeButton, ThemeColoursComeFromTheWidgetBackground)
{
    CustomLookAndFeel lookAndFeel;
    lookAndFeel.setColourScheme (juce::LookAndFeel_V4::getMidnightColourScheme());
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);

    // The button works out its theme colours while it is constructed and has no parent then, so it
    // can only find the scheme through the default look-and-feel. The default is reset right
    // afterwards so that it does not keep pointing at a local object.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    brivota::ShapeButton button ("Stop", "Play");
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto b = lookAndFeel.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    EXPECT_EQ (button.themeNormalColour, b.contrasting (juce::Colours::grey, 0.3f));
    EXPECT_EQ (button.themeOverColour, b.contrasting (juce::Colours::lightgrey, 0.2f));
    EXPECT_EQ (button.themeDownColour, b.contrasting (juce::Colours::white, 0.1f));
    EXPECT_EQ (button.getTooltip(), "Play");
    EXPECT_EQ (button.getName(), "Stop");
    parent.setLookAndFeel (nullptr);
}

TEST (ShapeButton, ToggledIsGreenAndDisabledIsTwoThirdsOfTheTheme)
{
    brivota::ShapeButton button ("Stop", {});
    button.setSize (20, 20);
    button.themeNormalColour = juce::Colour (0xff9060f0);

    // The colour was assigned after construction and still shows, so painting reads the member and
    // not the scheme.
    EXPECT_EQ (centreColour (button), juce::Colour (0xff9060f0));

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreColour (button), juce::Colour (0xff008000));

    juce::Component parent;
    parent.addAndMakeVisible (button);
    // The button is disabled through its parent, because JUCE treats a component as enabled only
    // if its parents are too.
    parent.setEnabled (false);
    button.setToggleState (false, juce::dontSendNotification);
    // Two thirds per channel: 0x90 (144) becomes 0x60 (96), 0x60 (96) becomes 0x40 (64), and 0xf0
    // (240) becomes 0xa0 (160). Alpha stays full.
    EXPECT_EQ (centreColour (button), juce::Colour (0xff6040a0));
    parent.removeChildComponent (&button);
}

TEST (ShapeButton, UnknownIconDrawsNothingAndToggledPathKeepsFixedBounds)
{
    brivota::ShapeButton none ("no such icon", {});
    // An unknown name gives an empty path and no error, and the button then paints fully
    // transparent.
    EXPECT_TRUE (none.normalPath.isEmpty());
    none.setSize (20, 20);
    EXPECT_EQ (centreColour (none).getAlpha(), 0);

    brivota::ShapeButton button ("Stop", {});
    button.toggledPath = getIconPath ("Minus");
    button.useToggledPath = true;
    button.fixedBounds = { 5, 6, 30, 30 };
    button.setClickingTogglesState (true);

    // The button had no size until now; switching it on applies fixedBounds at once, without any
    // message pumping.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (5, 6, 30, 30));
    // The minus sign now fills the width but not the height of the button.
    const auto shot = snapshot (button);
    // Pixel positions count from the button's own corner, not the parent's, so (15, 15) is the
    // centre of the 30 by 30 button and (15, 2) lies just below its top edge.
    EXPECT_GT (shot.getPixelAt (15, 15).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (15, 2).getAlpha(), 0);
}
