// The "MIDI Controller" editor on the test X server, driven with real mouse and key events: its
// block in a real graph with a source on "In" and a recorder on each output, its saved layouts
// in a real settings file. What counts is what the block queued, its items and its saved state.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIControllerEditor.h"
#include "app/gui/MenuBarClicks.h"
#include "framework/TemporarySettings.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"

namespace brivota::test
{
namespace
{

using MIDIControllerEditor = MIDIController::MIDIControllerEditor;
using Controller = ControllersArea::Controller;

// Fields not set here keep the defaults of LayoutItem; the tests count on these being kind 11 on
// channel 0, with limits 0 and 127. The colour is the known base that the colour tests compare
// with, and the label comes from the number: 7 gives "L7".
LayoutItem makeItem (int type, int x, int y, int w, int h, juce::uint8 number = 7, juce::uint8 value = 64)
{
    LayoutItem item;
    item.type = type;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.number = number;
    item.value = value;
    item.colour = 0xff3060c0;
    item.label = "L" + juce::String (number);
    return item;
}

// Connects a source to the block and gives it a settings file, then offers helpers for the mouse,
// the fields and the saved state. A change passes from the control to the block's item by a change
// message, so tests read items through itemOf, which lets messages run first, unless the timing
// itself is being tested.
class ControllerEditorTest : public GeneratorEditorFixture<MIDIController, MIDIControllerEditor>
{
protected:
    /** Items the block holds before its editor opens. */
    virtual juce::Array<LayoutItem> initialItems() { return {}; }

    // The settings and items have to be in place before the editor opens, since it builds its
    // controls from the items. initialItems is virtual, so a derived fixture can supply its own;
    // googletest calls SetUp on the complete object, so the override is the one reached.
    void prepareGraph() override
    {
        NodeID sourceId;
        source = &add (std::make_unique<SourceBlock> (1, 0), sourceId);
        connect (sourceId, InternalPlugin::midiPort, blockId, InternalPlugin::midiPort);
        block->appProperties = &settings.properties;
        block->layouts.currentItems = initialItems();
        prepare (512);
    }

    void SetUp() override
    {
        GeneratorEditorFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the next line would go on to use an editor that may not have been made.
        ASSERT_FALSE (HasFatalFailure());
        // Problems are collected as text, so a test can assert that there were none and print them
        // if there were.
        editor->onProblem = [this] (const juce::String& title, const juce::String& message) { problems.add (title + ": " + message); };
    }

    void TearDown() override
    {
        // Menus and boxes left open by a test that stopped early are closed while the editor they
        // came from still exists.
        closeEverythingOpen();
        GeneratorEditorFixture::TearDown();
    }

    // The index follows the order of the block's items, and shifts down when an earlier control is
    // deleted. It has to be in range, because the pointer is dereferenced unchecked.
    Controller& control (int i) { return *editor->getControllers()[i]; }

    /** The item of a control once its change messages have arrived. */
    const LayoutItem* itemOf (const Controller& c)
    {
        // The result is null when the block has no item with the control's id, so tests assert on
        // it before reading a field.
        pumpMessages (30);
        return block->layouts.findItem (c.id);
    }

    void switchToEditMode()
    {
        // The button toggles, so this has to be called in play mode; from edit mode the click
        // would leave it and the assertion would fail.
        mouse->click (editor->getEditButton());
        ASSERT_TRUE (editor->isEditMode());
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        // The point is in window coordinates and is worked out at the time of the call, so it has
        // to be taken again once the component has moved.
        return mouse->inWindow (c, c.getLocalBounds().getCentre().toFloat());
    }

    /** A drag of the mouse from a point of a component by an offset, in steps. */
    void dragBy (juce::Component& c, juce::Point<float> local, juce::Point<float> offset)
    {
        // The start is converted once, before the press. The component may move under the mouse
        // during the drag, and converting again at each step would add that movement to the path.
        const auto from = mouse->inWindow (c, local);
        mouse->press (from);
        // An offset of 13 is reached through 3.25, 6.5, 9.75 and 13, so the control sees a
        // movement under way and not one jump.
        for (int step = 1; step <= 4; ++step)
            mouse->drag (from + offset * ((float) step / 4.0f));
        mouse->release (from + offset);
    }

    void dragControlBy (Controller& c, int dx, int dy = 0)
    {
        // The grip is 10 pixels in from the top left corner, which needs a control larger than
        // that and keeps clear of the resizer on the sizes used here.
        dragBy (c, { 10.0f, 10.0f }, { (float) dx, (float) dy });
    }

    void dragResizerBy (Controller& c, int dx, int dy)
    {
        auto& resizer = c.getResizer();
        // The resizer has to be on screen to be dragged, so tests switch to edit mode first.
        ASSERT_TRUE (resizer.isShowing());
        dragBy (resizer, resizer.getLocalBounds().getCentre().toFloat(), { (float) dx, (float) dy });
    }

    /** Clicks a field, selects its text with Ctrl+A and types. */
    void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        // The text goes in key by key, and the fields act on each change: typing "100" makes the
        // editor see "1", "10" and then "100".
        ASSERT_TRUE (clickToFocus (*mouse, field));
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (*editor, text);
        pumpMessages (20);
    }

    void typeLayoutName (const juce::String& name) { typeBoxText (editor->getLayoutBox(), name); }
    bool chooseLayout (int itemId) { return chooseFromBoxArrow (editor->getLayoutBox(), itemId); }

    /** The block's saved state as XML. */
    std::unique_ptr<juce::XmlElement> savedState()
    {
        // The state is read back from the same binary form a host would store. The result is null
        // if the data holds no XML.
        juce::MemoryBlock data;
        block->getStateInformation (data);
        return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    }

    void arrive (std::initializer_list<Bytes> messages)
    {
        // The messages wait in the source until the next block is rendered, at samples 10, 11, 12
        // and so on, which keeps their order. A test therefore has to call renderAndCollect before
        // the block sees them.
        MidiBufferTools::OrderedInserter in (source->nextMidi);
        int position = 10;
        for (const auto& m : messages)
            in.add (m.data(), (int) m.size(), position++);
    }

    TemporarySettings settings;
    // Not owned: the block was handed over in prepareGraph, and this points to it.
    SourceBlock* source = nullptr;
    juce::StringArray problems;
};

//==============================================================================
TEST_F (ControllerEditorTest, ANewBlockOpensAt640By200WithTheRowsLaidOut)
{
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 200);
    auto state = savedState();
    ASSERT_NE (state, nullptr);
    // Opening the editor is enough to put its size into the state; nothing has been dragged or
    // edited yet.
    EXPECT_EQ (state->getChildByName ("CurrentLayout")->getIntAttribute ("width"), 640);
    EXPECT_EQ (state->getChildByName ("CurrentLayout")->getIntAttribute ("height"), 200);
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 640);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 160);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 10000);

    // Play mode: the library's row; everything of edit mode hidden.
    EXPECT_TRUE (editor->getLoadButton().isVisible());
    EXPECT_TRUE (editor->getLayoutBox().isVisible());
    EXPECT_FALSE (editor->getAddButton().isVisible());
    EXPECT_FALSE (editor->getGridButton().isVisible());
    EXPECT_FALSE (editor->getKindBox().isVisible());
    EXPECT_EQ (editor->getLayoutBox().getText(), "");
    EXPECT_EQ (editor->getLayoutBox().getTextWhenNoChoicesAvailable(), "(no saved layouts)");

    // Hidden controls are laid out too. The rows of the two modes overlap, "Add" and "Load" both
    // starting at x 85, so only one set may be visible at a time. The area keeps a margin of 5:
    // 640 - 10 = 630 wide and 200 - 60 - 5 = 135 high.
    const std::pair<juce::Component*, juce::Rectangle<int>> bounds[] = {
        { &editor->getEditButton(), { 5, 5, 70, 20 } },       { &editor->getAddButton(), { 85, 5, 30, 20 } },
        { &editor->getDeleteButton(), { 120, 5, 40, 20 } },   { &editor->getClearButton(), { 165, 5, 35, 20 } },
        { &editor->getKindBox(), { 210, 5, 110, 20 } },       { &editor->getChannelField(), { 365, 5, 32, 20 } },
        { &editor->getMinimumField(), { 477, 5, 32, 20 } },   { &editor->getShowLabelButton(), { 519, 5, 85, 20 } },
        { &editor->getLoadButton(), { 85, 5, 50, 20 } },      { &editor->getSaveButton(), { 140, 5, 50, 20 } },
        { &editor->getRemoveButton(), { 195, 5, 60, 20 } },   { &editor->getLayoutBox(), { 260, 5, 200, 20 } },
        { &editor->getGridButton(), { 5, 30, 70, 20 } },      { &editor->getColourButton(), { 85, 30, 65, 20 } },
        { &editor->getLabelField(), { 210, 30, 110, 20 } },   { &editor->getNumberField(), { 365, 30, 32, 20 } },
        { &editor->getMaximumField(), { 477, 30, 32, 20 } },  { &editor->getShowValueButton(), { 519, 30, 85, 20 } },
        { &editor->getArea(), { 5, 60, 630, 135 } } };
    for (const auto& [c, expected] : bounds)
        EXPECT_EQ (c->getBounds(), expected) << c->getName() << " " << c->getComponentID();

    // Switching modes with the mouse shows the other set.
    switchToEditMode();
    EXPECT_TRUE (editor->getAddButton().isVisible());
    EXPECT_TRUE (editor->getGridButton().isVisible());
    EXPECT_FALSE (editor->getLoadButton().isVisible());
    EXPECT_FALSE (editor->getLayoutBox().isVisible());
    EXPECT_FALSE (editor->getKindBox().isVisible());   // nothing selected
}

TEST_F (ControllerEditorTest, ThreeAddChoicesGiveNumbersZeroToTwoAtTheCornerTheLastSelected)
{
    switchToEditMode();
    const char* const choices[] = { "Fader", "Knob", "Toggle button" };
    for (const auto* choice : choices)
    {
        // The menu acts asynchronously, so the count from before the click is what the wait below
        // is measured against.
        const int before = editor->getControllers().size();
        ASSERT_TRUE (chooseMenuItem (*editor, [&] { mouse->click (editor->getAddButton()); }, choice));
        ASSERT_TRUE (pumpUntil ([&] { return editor->getControllers().size() == before + 1; }));
    }
    // Lets the change messages through, so that the items read below match their controls.
    pumpMessages (50);

    const std::tuple<int, int, int> sizes[] = { { LayoutItem::fader, 36, 60 }, { LayoutItem::knob, 60, 84 }, { LayoutItem::toggleButton, 48, 48 } };
    ASSERT_EQ (block->layouts.currentItems.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto& c = control (i);
        const auto& [type, w, h] = sizes[i];
        EXPECT_EQ (c.type, type);
        // New controls are not spread out: each one lands at (2, 2), on top of the ones before.
        EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (2, 2, w, h));
        EXPECT_EQ (c.number, i);
        EXPECT_EQ (c.label, "CC" + juce::String (i));
        // Adding a control moves the selection to it, so only the last of the three stays
        // selected.
        EXPECT_EQ (c.selected, i == 2);

        const auto& item = block->layouts.currentItems.getReference (i);
        EXPECT_EQ (item.id, c.id);
        EXPECT_EQ ((int) item.number, i);
        EXPECT_EQ (item.label, "CC" + juce::String (i));
        EXPECT_EQ (item.type, type);
        // A toggle starts off at 0, the others at 64, about the middle of the range 0 to 127.
        EXPECT_EQ ((int) item.value, type == LayoutItem::toggleButton ? 0 : 64);
        EXPECT_EQ ((int) item.kind, 11);
        EXPECT_EQ ((int) item.maximum, 127);
        // No fixed colour is expected, so the test holds it to limits: fully opaque, with each
        // component between 55 and 254.
        const auto colour = juce::Colour (item.colour);
        EXPECT_EQ (colour.getAlpha(), 0xff);
        for (auto component : { colour.getRed(), colour.getGreen(), colour.getBlue() })
            EXPECT_TRUE (component >= 55 && component <= 254) << (int) component;
    }

    // The property editors show the last one.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getKindBox().isVisible(); }));
    EXPECT_EQ (editor->getLabelField().getText(), "CC2");
    EXPECT_EQ (editor->getNumberField().getText(), "2");
    // The field counts channels from 1 while the item stores them from 0, so "1" here stands for a
    // stored 0.
    EXPECT_EQ (editor->getChannelField().getText(), "1");
    EXPECT_EQ (editor->getKindBox().getSelectedId(), 11);
    screenshot ("midi-controller-added");
}

//==============================================================================
class ControllerSurfaceTest : public ControllerEditorTest
{
protected:
    // Index 0 is a fader sending number 7 and index 1 a momentary button sending number 20, both
    // at value 0. The tests of this fixture rely on these indices, numbers and places.
    juce::Array<LayoutItem> initialItems() override
    {
        return { makeItem (LayoutItem::fader, 2, 2, 36, 60, 7, 0), makeItem (LayoutItem::momentaryButton, 300, 10, 48, 48, 20, 0) };
    }
};

TEST_F (ControllerSurfaceTest, GridDragsLandOnTheGridAndTheItemFollows)
{
    switchToEditMode();
    mouse->click (editor->getGridButton());
    ASSERT_TRUE (editor->getArea().useGrid);

    auto& fader = control (0);
    // From x 2 to 13, then to 1, then to 16 (each from where it landed).
    const std::pair<int, int> drags[] = { { 13, 10 }, { 1, 2 }, { 16, 18 } };
    // The grid has lines at 2, 10 and 18, and a move goes to the nearest one: 13 is 3 away from 10
    // but 5 from 18, 1 goes back to 2, and 16 goes on to 18.
    for (const auto& [to, landed] : drags)
    {
        dragControlBy (fader, to - fader.getX());
        EXPECT_EQ (fader.getX(), landed) << "dragged to " << to;
        EXPECT_EQ (fader.getY(), 2);
        ASSERT_NE (itemOf (fader), nullptr);
        EXPECT_EQ (itemOf (fader)->x, landed);
    }
    // Dragging a control also selects it; no separate click was made.
    EXPECT_TRUE (fader.selected);
    auto state = savedState();
    EXPECT_EQ (state->getChildByName ("CurrentLayout")->getChildElement (0)->getIntAttribute ("x"), 18);

    // A drag never leaves the surface.
    dragControlBy (fader, -500, -500);
    // The exact landing place is left open here; what must hold is that the whole control stays
    // inside the area.
    EXPECT_TRUE (editor->getArea().getLocalBounds().contains (fader.getBounds())) << fader.getBounds().toString();

    // Without the grid, a move lands where it was dropped.
    mouse->click (editor->getGridButton());
    // Read after the limited drag, so that the next check measures only the new movement.
    const int x = fader.getX();
    dragControlBy (fader, 13);
    EXPECT_EQ (fader.getX(), x + 13);
}

TEST_F (ControllerSurfaceTest, ResizesStepByTheGridAndNeverGoBelowEightByEight)
{
    switchToEditMode();
    mouse->click (editor->getGridButton());
    auto& fader = control (0);

    dragResizerBy (fader, 13, 13);
    // A resize counts only whole steps of 8, so 13 adds 8: 36 becomes 44 and 60 becomes 68. A move
    // would have gone to the nearest line instead.
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 44, 68));
    dragResizerBy (fader, -13, -13);
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 36, 60));
    dragResizerBy (fader, -100, -100);
    // 100 pixels less would make both sides negative, so each stops at the floor of 8.
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 8, 8));
    ASSERT_NE (itemOf (fader), nullptr);
    EXPECT_EQ (itemOf (fader)->w, 8);
    EXPECT_EQ (itemOf (fader)->h, 8);

    // The floor holds without the grid too.
    mouse->click (editor->getGridButton());
    dragResizerBy (fader, 5, -3);
    // From 8 by 8, the width grows to 13 in free pixels, while the height would be 5 and is held
    // at 8.
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 13, 8));
}

TEST_F (ControllerSurfaceTest, AFaderWiderThanTallTurnsHorizontalAndBack)
{
    switchToEditMode();
    auto& fader = control (0);
    ASSERT_EQ (fader.getSlider()->getSliderStyle(), juce::Slider::LinearBarVertical);

    // The grid is off, so the sizes are exact: 36 + 64 = 100 wide and 60 - 20 = 40 high. Being
    // wider than tall is what turns the slider.
    dragResizerBy (fader, 64, -20);
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 100, 40));
    EXPECT_EQ (fader.getSlider()->getSliderStyle(), juce::Slider::LinearBar);
    screenshot ("midi-controller-horizontal-fader");

    // 100 - 60 = 40 wide and 40 + 40 = 80 high, so the fader is taller than wide again.
    dragResizerBy (fader, -60, 40);
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (2, 2, 40, 80));
    EXPECT_EQ (fader.getSlider()->getSliderStyle(), juce::Slider::LinearBarVertical);
}

TEST_F (ControllerSurfaceTest, AFaderAtItsMinimumShowsSeventyPercentSaturationAndHalfTheBrightness)
{
    auto& fader = control (0);
    // Has to stay equal to the colour set in makeItem.
    const auto base = juce::Colour (0xff3060c0);
    const auto track = fader.getSlider()->findColour (juce::Slider::trackColourId);
    // The tolerance leaves room for the rounding to 8 bits per colour component.
    EXPECT_NEAR (track.getSaturation(), 0.7f * base.getSaturation(), 0.01f);
    EXPECT_NEAR (track.getBrightness(), 0.5f * base.getBrightness(), 0.01f);
    EXPECT_NEAR (track.getHue(), base.getHue(), 0.01f);
    EXPECT_EQ (fader.getSlider()->getValue(), 0.0);

    // At its maximum: the base colour; a range of no width keeps it too.
    fader.setValue (127);
    const auto full = fader.getSlider()->findColour (juce::Slider::trackColourId);
    EXPECT_NEAR (full.getSaturation(), base.getSaturation(), 0.01f);
    EXPECT_NEAR (full.getBrightness(), base.getBrightness(), 0.01f);
    EXPECT_EQ (ControllersArea::valueColour (base, 0.0f, 0.0f), ControllersArea::valueColour (base, 5.0f, 5.0f));
}

TEST_F (ControllerSurfaceTest, ARightClickInEditModeOpensTheColourChooserWithoutSelecting)
{
    switchToEditMode();
    auto& fader = control (0);
    const auto before = fader.getBounds();
    // The box closes itself when its timer finds the process inactive in the instant the focus
    // passes to it (seen on a loaded machine): a user clicks again.
    bool shown = false;
    // Three attempts at most, each taking the focus back first; a box that never stays open fails
    // the assertion after the loop.
    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        ASSERT_TRUE (takeFocus (*editor));
        mouse->rightClick (centreOf (fader));
        bool opened = false;
        // The wait ends either when the box is showing or when it has opened and gone again.
        // Remembering `opened` tells the second case from a box that has not appeared yet, so the
        // next attempt can start at once.
        pumpUntilDelivered (*editor, [&]
        {
            auto* open = fader.getColourChooser();
            opened = opened || open != nullptr;
            shown = open != nullptr && open->isShowing();
            return shown || (opened && open == nullptr);
        });
    }
    ASSERT_TRUE (shown);
    EXPECT_FALSE (fader.selected);
    EXPECT_EQ (fader.getBounds(), before);
    // Fetched anew after the loop, because the box of an earlier attempt may be gone.
    auto* chooser = fader.getColourChooser();
    EXPECT_EQ (chooser->getName(), "Colour");
    EXPECT_EQ (chooser->getWidth(), 300);
    EXPECT_EQ (chooser->getHeight(), 400);
    EXPECT_EQ (chooser->getCurrentColour(), juce::Colour (0xff3060c0));
    saveRootWindow ("midi-controller-colour-chooser");

    // A colour chosen becomes the control's and its item's.
    chooser->setCurrentColour (juce::Colour (0xff20c040));
    // The colour reaches the item by a change message. Each call of itemOf lets messages run, and
    // the null check comes before the colour is read.
    ASSERT_TRUE (pumpUntil ([&] { return itemOf (fader) != nullptr && itemOf (fader)->colour == 0xff20c040; }));
    EXPECT_EQ (fader.getBaseColour(), juce::Colour (0xff20c040));
    closeEverythingOpen();
}

TEST_F (ControllerSurfaceTest, PlayModeClicksReachTheWidgetsAndEditModeClicksSelect)
{
    auto& fader = control (0);
    auto& button = control (1);
    // A drag plays a fader (a click on a bar opens its value box) and focuses it. The window
    // manager's focus changes for the new window come first; on a loaded machine its activation
    // can still come after the drag and give the keyboard focus back to the editor: the drag is
    // then made again, as a user would.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ASSERT_TRUE (takeFocus (*editor));
        // The drag starts in the middle of the 36 by 60 fader and goes up 15 pixels, which raises
        // the value from 0.
        dragBy (fader, { 18.0f, 30.0f }, { 0.0f, -15.0f });
        pumpMessages (20);
        if (pumpUntil ([&] { return fader.getSlider()->hasKeyboardFocus (true); }, 500))
            break;
    }
    // The value is read back rather than predicted, since the drag may have been made more than
    // once.
    const auto played = fader.getSlider()->getValue();
    EXPECT_GT (played, 0.0);
    EXPECT_FALSE (fader.selected);
    // A drag may send several messages, so only the last is compared with the final value.
    // Collecting them here also leaves nothing behind for the checks that follow.
    const auto sent = renderAndCollect();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), (Bytes { 0xB0, 7, (juce::uint8) played }));
    ASSERT_NE (itemOf (fader), nullptr);
    EXPECT_EQ ((int) itemOf (fader)->value, (int) played);

    // Focused by the drag, it steps with the arrow keys, each step sent.
    ASSERT_TRUE (fader.getSlider()->hasKeyboardFocus (true))
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "none");
    key (juce::KeyPress::upKey);
    ASSERT_TRUE (pumpUntil ([&] { return fader.getSlider()->getValue() == played + 1; }));
    pumpMessages (20);
    // Exactly one message is expected: the drag's own were taken out above, and one key press is
    // one step.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 7, (juce::uint8) (played + 1) } }));

    mouse->click (centreOf (button));
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 20, 127 } }));

    // In edit mode the same click selects and sends nothing.
    switchToEditMode();
    // Taken before the click, to show that in edit mode the click does not reach the slider.
    const auto value = fader.getSlider()->getValue();
    mouse->click (centreOf (fader));
    EXPECT_TRUE (fader.selected);
    EXPECT_EQ (fader.getSlider()->getValue(), value);
    EXPECT_TRUE (renderAndCollect().empty());
    screenshot ("midi-controller-edit-mode");

    // Clicking the empty surface deselects.
    mouse->click (mouse->inWindow (editor->getArea(), { 500.0f, 100.0f }));
    EXPECT_FALSE (fader.selected);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getKindBox().isVisible(); }));
}

TEST_F (ControllerSurfaceTest, SlidersSendTheBytesOfTheirKind)
{
    auto& fader = control (0);
    auto& slider = *fader.getSlider();
    // The kind is chosen in edit mode from the list, then the fader is played with the keys.
    const std::pair<int, Bytes> kinds[] = { { 11, { 0xB0, 7, 100 } }, { 14, { 0xE0, 100, 100 } }, { 13, { 0xD0, 100 } },
                                            { 12, { 0xC0, 100 } },    { 10, { 0xA0, 7, 100 } } };
    // Each kind is the upper half of its status byte: 11 is 0xB0, 14 is 0xE0, both on the first
    // channel. Program change and channel pressure carry one data byte. For pitch bend a slider
    // puts the value into both data bytes, unlike a button, which sends its number first.
    for (const auto& [kind, expected] : kinds)
    {
        SCOPED_TRACE (kind);
        switchToEditMode();
        mouse->click (centreOf (fader));
        ASSERT_TRUE (pumpUntil ([&] { return editor->getKindBox().isShowing(); }));
        ASSERT_TRUE (chooseFromMenu (*mouse, editor->getKindBox(), kind));
        EXPECT_EQ ((int) fader.kind, kind);
        // Goes back to play mode so that the fader can be played, and so that the toggle in
        // switchToEditMode works on the next pass.
        mouse->click (editor->getEditButton());
        ASSERT_FALSE (editor->isEditMode());

        // A click on the bar opens its value box; the value typed is sent.
        renderAndCollect();
        // The last pass left the slider at 100, and typing 100 again would be no change and send
        // nothing. The kind serves as a value other than 100, set without notification so that
        // nothing is queued for it.
        slider.setValue (kind, juce::dontSendNotification);
        mouse->click (centreOf (fader));
        // Searched for only after the click, which is what creates the value box.
        auto* valueBox = findInside<juce::TextEditor> (slider);
        ASSERT_NE (valueBox, nullptr);
        // Keys go to whatever has the focus, so typing has to wait until the box has it.
        ASSERT_TRUE (pumpUntil ([&] { return valueBox->hasKeyboardFocus (false); }));
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (*editor, "100");
        key (juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return slider.getValue() == 100.0; }));
        pumpMessages (20);
        EXPECT_EQ (renderAndCollect(), (Messages { expected }));
        ASSERT_NE (itemOf (fader), nullptr);
        EXPECT_EQ ((int) itemOf (fader)->value, 100);
        EXPECT_EQ ((int) itemOf (fader)->kind, kind);
    }
}

TEST_F (ControllerSurfaceTest, ButtonsSendAtEachPressNothingAtReleaseAndTogglesAlternate)
{
    auto& momentary = control (1);
    // The button does not move in play mode, so one point serves for both presses.
    const auto at = centreOf (momentary);

    for (int press = 0; press < 2; ++press)
    {
        // Press and release are rendered apart, so a message sent at the release could not hide
        // among those of the press.
        mouse->press (at);
        EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 20, 127 } }));
        mouse->release (at);
        EXPECT_TRUE (renderAndCollect().empty());
    }
    // The value stays at the maximum after the release, as nothing was sent to take it back.
    EXPECT_EQ (momentary.getValue(), 127);

    // A toggle with minimum 0 alternates maximum and minimum; its item follows.
    block->layouts.currentItems.add (makeItem (LayoutItem::toggleButton, 400, 10, 48, 48, 30, 0));
    // An item added straight to the block has no control until the editor opens again. The
    // controls are then new, so the reference to the first button is not used after this.
    reopen();
    auto& toggle = control (2);
    const juce::uint8 expected[] = { 127, 0, 127 };
    for (auto v : expected)
    {
        mouse->click (centreOf (toggle));
        EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 30, v } }));
        ASSERT_NE (itemOf (toggle), nullptr);
        EXPECT_EQ (itemOf (toggle)->value, v);
    }

    // Program and channel pressure: two bytes; pitch bend: three, with the number.
    const std::pair<int, Bytes> kinds[] = { { 12, { 0xC0, 127 } }, { 13, { 0xD0, 127 } }, { 14, { 0xE0, 20, 127 } } };
    for (const auto& [kind, bytes] : kinds)
    {
        // Set on the control directly, as the choice from the list is tested with the sliders. The
        // button's number 20 appears only in the pitch bend, since the other two kinds have a
        // single data byte, taken by the value.
        control (1).kind = (juce::uint8) kind;
        mouse->click (centreOf (control (1)));
        EXPECT_EQ (renderAndCollect(), (Messages { bytes })) << kind;
    }
}

TEST_F (ControllerSurfaceTest, IncomingMessagesMoveMatchingControlsWithoutSending)
{
    // A second fader of the same kind, channel and number, and a program-change knob.
    block->layouts.currentItems.add (makeItem (LayoutItem::fader, 100, 2, 36, 60, 7, 0));
    // From here the indices are: 2 the second fader, 3 this knob, 4 the fader on the second
    // channel, 5 the pitch bend fader.
    auto knob = makeItem (LayoutItem::knob, 200, 2, 60, 84, 0, 0);
    knob.kind = 12;
    block->layouts.currentItems.add (knob);
    auto other = makeItem (LayoutItem::fader, 400, 2, 36, 60, 7, 0);
    other.channel = 1;
    block->layouts.currentItems.add (other);
    auto bend = makeItem (LayoutItem::fader, 450, 2, 36, 60, 0, 0);
    bend.kind = 14;
    bend.channel = 2;
    block->layouts.currentItems.add (bend);
    reopen();

    // The four messages try one case each: 33 for both faders on number 7, a program change,
    // number 8 that no control has, and a bend on the third channel. The knob has number 0 and
    // still takes program 5, so a program change is matched without its number.
    arrive ({ { 0xB0, 7, 33 }, { 0xC0, 5 }, { 0xB0, 8, 99 }, { 0xE2, 10, 99 } });
    EXPECT_TRUE (renderAndCollect().empty());
    EXPECT_EQ (collected (1).size(), 4u);   // thru

    // The block only takes the messages in while rendering; the editor's timer moves the controls
    // later, hence the wait.
    ASSERT_TRUE (pumpUntil ([&] { return control (0).getSlider()->getValue() == 33.0; }));
    EXPECT_EQ (control (2).getSlider()->getValue(), 33.0);
    ASSERT_TRUE (pumpUntil ([&] { return control (3).getSlider()->getValue() == 5.0; }));
    EXPECT_EQ (control (4).getSlider()->getValue(), 0.0);   // channel 2
    EXPECT_EQ (control (5).getSlider()->getValue(), 10.0);   // a bend takes its first data byte
    EXPECT_EQ ((int) control (0).value, 33);
    ASSERT_NE (itemOf (control (2)), nullptr);
    EXPECT_EQ ((int) itemOf (control (2))->value, 33);
    EXPECT_EQ ((int) itemOf (control (3))->value, 5);
    // Moving a control from outside must not send its value again, or a device connected both ways
    // would get its own messages back.
    EXPECT_TRUE (renderAndCollect().empty());

    // The index follows an edit of the channel.
    switchToEditMode();
    mouse->click (centreOf (control (4)));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelField().isShowing(); }));
    // Typing "1" stores channel 0, which makes this fader match 0xB0 like the first one.
    typeInto (editor->getChannelField(), "1");
    EXPECT_EQ ((int) control (4).channel, 0);
    arrive ({ { 0xB0, 7, 50 } });
    renderAndCollect();
    ASSERT_TRUE (pumpUntil ([&] { return control (4).getSlider()->getValue() == 50.0; }));
    EXPECT_EQ (control (0).getSlider()->getValue(), 50.0);
    EXPECT_TRUE (renderAndCollect().empty());

    // Values taken in a tick just before the editor closes still reach the saved state.
    arrive ({ { 0xB0, 7, 70 }, { 0xB0, 7, 71 } });
    renderAndCollect();
    // With the timer stopped and its callback called by hand, exactly one tick happens at a known
    // moment. No messages are pumped between it and the close, so the values reach the state
    // without help from a change message. Of 70 and 71 the later one stands.
    editor->stopTimer();
    editor->timerCallback();
    EXPECT_EQ (control (0).getSlider()->getValue(), 71.0);
    close();
    auto state = savedState();
    EXPECT_EQ (state->getChildByName ("CurrentLayout")->getChildElement (0)->getIntAttribute ("v"), 71);
    // Child 4 is the fader whose channel was changed above, so it took the same value as the
    // first.
    EXPECT_EQ (state->getChildByName ("CurrentLayout")->getChildElement (4)->getIntAttribute ("v"), 71);
}

TEST_F (ControllerSurfaceTest, FieldsClampAndAMinimumNotBelowTheMaximumIsIgnored)
{
    switchToEditMode();
    auto& fader = control (0);
    mouse->click (centreOf (fader));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelField().isShowing(); }));

    typeInto (editor->getChannelField(), "17");
    // Too large a channel is corrected in the field as well as in the control: 17 becomes 16,
    // stored as 15.
    EXPECT_EQ (editor->getChannelField().getText(), "16");
    EXPECT_EQ ((int) fader.channel, 15);
    typeInto (editor->getChannelField(), "0");
    EXPECT_EQ (editor->getChannelField().getText(), "1");
    EXPECT_EQ ((int) fader.channel, 0);
    typeInto (editor->getChannelField(), "5");
    ASSERT_NE (itemOf (fader), nullptr);
    EXPECT_EQ ((int) itemOf (fader)->channel, 4);

    typeInto (editor->getNumberField(), "200");
    EXPECT_EQ (editor->getNumberField().getText(), "127");
    EXPECT_EQ ((int) fader.number, 127);
    // Moves the caret to the end, so that a letter let through would show after "127".
    key (juce::KeyPress::endKey);
    typeText (*editor, "x");   // the filter takes only digits
    pumpMessages (20);
    EXPECT_EQ (editor->getNumberField().getText(), "127");
    EXPECT_EQ ((int) fader.number, 127);

    // The key by key entry passes through 9, which is also above the minimum of 0 and so is taken
    // on the way.
    typeInto (editor->getMaximumField(), "90");
    EXPECT_EQ ((int) fader.maximum, 90);
    EXPECT_EQ (fader.getSlider()->getMaximum(), 90.0);
    typeInto (editor->getMinimumField(), "100");
    EXPECT_EQ (editor->getMinimumField().getText(), "100");   // the field keeps what was typed
    // 100 is not below the maximum of 90, so the control keeps the last minimum that was, and its
    // range never turns over.
    EXPECT_LT (fader.minimum, fader.maximum);
    EXPECT_EQ ((int) fader.minimum, 10);   // "1" and "10" were taken on the way
    EXPECT_EQ (fader.getSlider()->getMinimum(), 10.0);
    typeInto (editor->getMaximumField(), "5");
    EXPECT_EQ ((int) fader.maximum, 90);   // not above the minimum: ignored

    typeInto (editor->getLabelField(), "Volume");
    ASSERT_NE (itemOf (fader), nullptr);
    EXPECT_EQ (itemOf (fader)->label, "Volume");
    // The item has the limits the control accepted, not the rejected 100 and 5 that were typed.
    EXPECT_EQ ((int) itemOf (fader)->maximum, 90);
    EXPECT_EQ ((int) itemOf (fader)->minimum, 10);
    EXPECT_EQ ((int) itemOf (fader)->number, 127);

    // "Show value" off takes the slider's value box away; "Show label" off keeps it on the item.
    mouse->click (editor->getShowValueButton());
    EXPECT_EQ (fader.getSlider()->getTextBoxPosition(), juce::Slider::NoTextBox);
    mouse->click (editor->getShowValueButton());
    EXPECT_EQ (fader.getSlider()->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    mouse->click (editor->getShowLabelButton());
    EXPECT_FALSE (fader.showLabel);
}

TEST_F (ControllerSurfaceTest, DeleteByKeyRemovesTheControlAndItsItemAtOnce)
{
    switchToEditMode();
    auto& fader = control (0);
    // Copied now, because the control and its id are gone after the deletion.
    const auto faderId = fader.id;

    // With a modifier, or with nothing selected, the key is not taken.
    mouse->click (centreOf (fader));
    pressKey (*editor, juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (editor->getControllers().size(), 2);

    pressKey (*editor, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (editor->getControllers().size(), 1);
    // Asked of the block directly: itemOf would pump messages first and so hide a removal that
    // came late.
    EXPECT_EQ (block->layouts.findItem (faderId), nullptr);   // at once, before any message
    EXPECT_EQ (block->layouts.currentItems.size(), 1);

    // The button has moved up to index 0 now that the fader is gone. The deletion left nothing
    // selected to rely on, so it is clicked first.
    mouse->click (centreOf (control (0)));
    pressKey (*editor, juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_TRUE (editor->getControllers().isEmpty());
    EXPECT_TRUE (block->layouts.currentItems.isEmpty());
    pressKey (*editor, juce::KeyPress (juce::KeyPress::deleteKey));   // nothing left: not taken

    // Closed at once: nothing comes back.
    reopen();
    // The controls are built from the block's items on opening, so an empty editor shows that
    // closing wrote none of the deleted ones back.
    EXPECT_TRUE (editor->getControllers().isEmpty());
    EXPECT_EQ (savedState()->getChildByName ("CurrentLayout")->getNumChildElements(), 0);
}

TEST_F (ControllerSurfaceTest, ADeletedControlNeverComesBackAndAChangedChannelStays)
{
    switchToEditMode();
    mouse->click (centreOf (control (1)));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelField().isShowing(); }));
    typeInto (editor->getChannelField(), "9");
    // Selecting the other control makes "Delete" act on the fader, while the button keeps its new
    // channel.
    mouse->click (centreOf (control (0)));
    mouse->click (editor->getDeleteButton());

    // Closed before any change message could arrive.
    close();
    auto state = savedState();
    auto* current = state->getChildByName ("CurrentLayout");
    ASSERT_EQ (current->getNumChildElements(), 1);
    EXPECT_EQ (current->getChildElement (0)->getIntAttribute ("t"), LayoutItem::momentaryButton);
    // The "9" typed in the field is stored as 8, counted from 0.
    EXPECT_EQ (current->getChildElement (0)->getIntAttribute ("ch"), 8);

    reopen();
    ASSERT_EQ (editor->getControllers().size(), 1);
    EXPECT_EQ ((int) control (0).channel, 8);

    // "Clear" takes every control and item.
    switchToEditMode();
    // The button is in the edit row, so edit mode has to be on again after the reopening.
    mouse->click (editor->getClearButton());
    EXPECT_TRUE (editor->getControllers().isEmpty());
    EXPECT_TRUE (block->layouts.currentItems.isEmpty());
}

TEST_F (ControllerSurfaceTest, SaveLoadAndRemoveOnARealSettingsFile)
{
    typeLayoutName ("Two");
    mouse->click (editor->getSaveButton());
    ASSERT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    auto onDisk = settings.savedXml ("SavedLayouts");
    ASSERT_NE (onDisk, nullptr);
    ASSERT_EQ (onDisk->getNumChildElements(), 1);
    auto* saved = onDisk->getChildElement (0);
    EXPECT_EQ (saved->getStringAttribute ("LayoutName"), "Two");
    EXPECT_EQ (saved->getIntAttribute ("Width"), 640);
    EXPECT_EQ (saved->getIntAttribute ("Height"), 200);
    ASSERT_EQ (saved->getNumChildElements(), 2);
    // These two checks fix the order of the attributes in the file, counted from 0: "ch" is the
    // sixth and "s" the twelfth.
    EXPECT_EQ (saved->getChildElement (0)->getAttributeName (5), "ch");
    EXPECT_EQ (saved->getChildElement (0)->getAttributeName (11), "s");
    EXPECT_EQ (editor->getLayoutBox().getSelectedId(), 1);
    EXPECT_EQ (editor->getLayoutBox().getText(), "Two");

    // Changed after saving, then loaded back.
    switchToEditMode();
    // Emptying the surface and changing the size give the load something to restore; otherwise it
    // could do nothing and still pass.
    mouse->click (editor->getClearButton());
    // Back to play mode, as "Load" and the layout box are hidden in edit mode.
    mouse->click (editor->getEditButton());
    ASSERT_TRUE (editor->getControllers().isEmpty());
    editor->setSize (700, 300);
    ASSERT_TRUE (chooseLayout (1));
    mouse->click (editor->getLoadButton());
    ASSERT_EQ (editor->getControllers().size(), 2);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 200);
    // The block's own record of the size has to follow the editor, or the next saved state would
    // hold the old 700.
    EXPECT_EQ (block->editorWidth, 640);
    ASSERT_EQ (block->layouts.currentItems.size(), 2);
    // Control and item share one id, which is how later changes find their item.
    EXPECT_EQ (block->layouts.currentItems[0].id, control (0).id);
    EXPECT_EQ ((int) block->layouts.currentItems[1].number, 20);
    EXPECT_EQ (control (1).getBounds(), juce::Rectangle<int> (300, 10, 48, 48));
    // Loaded in play mode, the controls come locked, so a click plays them.
    EXPECT_TRUE (control (0).isLocked());

    // The loaded controls are copies: playing one leaves the library as it was.
    mouse->click (centreOf (control (1)));
    renderAndCollect();
    pumpMessages (30);
    EXPECT_EQ ((int) block->layouts.currentItems[1].value, 127);
    // The file is read again: the button's value is still the 0 it was saved with, although the
    // block's item now holds 127.
    EXPECT_EQ (settings.savedXml ("SavedLayouts")->getChildElement (0)->getChildElement (1)->getIntAttribute ("v"), 0);

    // A name typed but not chosen loads nothing.
    typeLayoutName ("Missing");
    mouse->click (editor->getLoadButton());
    EXPECT_EQ (editor->getControllers().size(), 2);

    // The typed name replaced the choice, so the layout has to be chosen again before it can be
    // removed.
    ASSERT_TRUE (chooseLayout (1));
    mouse->click (editor->getRemoveButton());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getLayoutBox().getNumItems() == 0; }));
    EXPECT_EQ (editor->getLayoutBox().getText(), "");
    onDisk = settings.savedXml ("SavedLayouts");
    // The list stays in the file as an element without children; it is not taken out itself.
    ASSERT_NE (onDisk, nullptr);
    EXPECT_EQ (onDisk->getNumChildElements(), 0);
    EXPECT_EQ (editor->getControllers().size(), 2);   // the block keeps its layout
    // This covers the load of the unknown name too, which passed without a report.
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST_F (ControllerSurfaceTest, ScreenshotsInPlayAndEditMode)
{
    block->layouts.currentItems.add (makeItem (LayoutItem::knob, 100, 2, 60, 84, 1, 100));
    block->layouts.currentItems.add (makeItem (LayoutItem::toggleButton, 200, 10, 48, 48, 2, 127));
    block->layouts.currentItems.add (makeItem (LayoutItem::fader, 400, 2, 100, 40, 3, 90));
    // The three new items get their controls only when the editor opens again; the last one is
    // wider than tall and so appears as a horizontal fader.
    reopen();
    screenshot ("midi-controller-play-mode");
    switchToEditMode();
    // Index 2 is the knob, the first item added after the two of the fixture.
    mouse->click (centreOf (control (2)));
    // The picture should include the property fields, which appear some time after the selection.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getKindBox().isShowing(); }));
    screenshot ("midi-controller-edit-mode-selected");
}

} // namespace
} // namespace brivota::test
