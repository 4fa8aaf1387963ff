// A Display and a Meter in the program's main window: picked from the Blocks menu, fed by a
// Slider through real wires in the graph the device plays, their editors on a panel of the
// multi-editor; the Slider dragged with real pointer events, the Meter resized by its corner,
// the Display's picture, fittings and tile scale and the Meter's face picked in the side panel.

#include <cmath>

#include "blocks/panel/PanelDisplayEditor.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "blocks/panel/PanelSliderEditor.h"
#include "framework/AssetsStore.h"
#include "framework/ImageKnob.h"
#include "app/TitleBarComponent.h"
#include "hosting/BlocksPickerPanel.h"
#include "panel/gui/PanelOnWindow.h"

namespace brivota::test
{
namespace
{

// Wires one Slider to a Display and a Meter and checks that both followers take over its value, in
// the block, in the property and in the editor. SetUp builds the graph and puts the three editors
// on one panel. followersShow is the common check: it plays device blocks until everything agrees.
// The side panel tests have to call presentFrame before row or choose, because the rows exist only
// while a frame is presented.
class DisplayMeterOnPanel : public PanelOnWindow
{
protected:
    void SetUp() override
    {
        PanelOnWindow::SetUp();
        EXPECT_TRUE (listedInTheBrowser ("Display"));
        EXPECT_TRUE (listedInTheBrowser ("Meter"));
        sliderId = addFromTheBlocksMenu<PanelSlider> ("Slider");
        displayId = addFromTheBlocksMenu<PanelDisplay> ("Display");
        meterId = addFromTheBlocksMenu<PanelMeter> ("Meter");
        // An id of 0 means that no block was made. The assertion ends SetUp here, before the id is
        // used to look up a node.
        ASSERT_NE (sliderId, 0u);
        ASSERT_NE (displayId, 0u);
        ASSERT_NE (meterId, 0u);
        // A fatal failure inside a helper ends only that helper. The wrapper makes it end SetUp
        // too.
        ASSERT_NO_FATAL_FAILURE (wire (sliderId, value, displayId, value));
        ASSERT_NO_FATAL_FAILURE (wire (sliderId, value, meterId, value));
        ASSERT_NO_FATAL_FAILURE (settleGraph());

        node (displayId)->setProperty ("displayName", "Level", true);
        node (meterId)->setProperty ("displayName", "Meter", true);
        node (displayId)->setProperty ("Note", "kick", true);
        // "Text" is the prefix of the label and the note becomes its second line, so a value of 64
        // reads "Level: 64" with "kick" below it.
        display().setProperty ("Text", "Level: ", true);
        display().setProperty ("ShowNote", true, true);
        display().setProperty ("FontSize", 18, true);
        // Adds the value as a second line under the Meter's name.
        meter().setProperty ("ShowValue", true, true);

        showOnPanel (sliderId);
        root().addEditorToCustomTab (displayId, { 300, 200 });
        root().addEditorToCustomTab (meterId, { 620, 120 });
        pumpMessages (50);
        // Later code dereferences findFrame without a check, so a missing frame has to stop the
        // test here.
        ASSERT_NE (multiEditor->findFrame (displayId), nullptr);
        ASSERT_NE (multiEditor->findFrame (meterId), nullptr);
    }

    PanelSlider& slider()   { return *dynamic_cast<PanelSlider*> (node (sliderId)->getProcessor()); }
    PanelDisplay& display() { return *dynamic_cast<PanelDisplay*> (node (displayId)->getProcessor()); }
    PanelMeter& meter()     { return *dynamic_cast<PanelMeter*> (node (meterId)->getProcessor()); }

    PanelSlider::PanelSliderEditor& sliderEditor()   { return editorOf<PanelSlider::PanelSliderEditor> (sliderId); }
    PanelDisplay::PanelDisplayEditor& displayEditor() { return editorOf<PanelDisplay::PanelDisplayEditor> (displayId); }
    PanelMeter::PanelMeterEditor& meterEditor()       { return editorOf<PanelMeter::PanelMeterEditor> (meterId); }

    /** Plays blocks until both followers show the Slider's value, "Value" included. */
    bool followersShow (double v)
    {
        // Each try plays one more block and then compares. Since a property and an editor may lag
        // behind the block's own value, all of them have to agree in the same try.
        return pumpUntil ([&]
        {
            audioDevice()->process (audioDevice()->getCurrentBufferSizeSamples());
            return display().getCurrentValue() == v && meter().getCurrentValue() == v
                && (double) display().getProperty ("Value", {}) == v && (double) meter().getProperty ("Value", {}) == v
                && meterEditor().getMeter().getValue() == v
                && displayEditor().getLabel().getText() == "Level: " + juce::String (v) + "\nkick";
        });
    }

    /** The Slider's bar dragged by the offset from its middle, as a hand does. */
    void dragSlider (float by)
    {
        auto& bar = sliderEditor().getSlider();
        const juce::Point<float> from (bar.getWidth() * 0.5f, bar.getHeight() * 0.5f);
        mouse->press (inWindow (bar, from));
        // Moves in four equal steps: an offset of 40 goes through 10, 20, 30 and 40. The release
        // comes at the last point and adds no movement.
        for (int step = 1; step <= 4; ++step)
            mouse->drag (inWindow (bar, from + juce::Point<float> (by * (float) step / 4.0f, 0.0f)));
        mouse->release (inWindow (bar, from + juce::Point<float> (by, 0.0f)));
    }

    void setSliderTo (double v)
    {
        // Forced, so that an event leaves even when the Slider already holds this value.
        slider().setValue (v, true);
        ASSERT_TRUE (followersShow (v)) << display().getCurrentValue() << " " << meter().getCurrentValue();
        // Leaves time for repainting, since most callers take a picture next.
        pumpMessages (30);
    }

    BlocksPickerPanel& browser() { return *dynamic_cast<BlocksPickerPanel*> (root().getBlocksPicker()); }

    /** The side panel on its Properties section, presenting the frame clicked in edit mode. */
    void presentFrame (NodeID id)
    {
        multiEditor->setMode (MultiEditor::editMode);
        pumpMessages (20);
        // Opened only when it is closed, so a second call goes straight on to the Properties
        // section.
        if (! root().getRightPanel().isPanelShowing())
        {
            clickOn (*mouse, root().getTitleBar().getBlocksButton());
            // Waits for the sliding to end, or the click below would aim at a button that is still
            // moving.
            ASSERT_TRUE (pumpUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&root().getRightPanel())
                                                 && browser().getSection() != BlocksPickerPanel::Section::none; }, 5000));
        }
        clickOn (*mouse, browser().propertiesButton);
        pumpMessages (20);
        auto* frame = multiEditor->findFrame (id);
        // Close to the frame's top left corner.
        mouse->click (inWindow (*frame, { 5.0f, 5.0f }));
        // The "To front" row shows that the rows have been built, and not only that the frame was
        // taken over.
        ASSERT_TRUE (pumpUntil ([&] { return browser().getPresentedObject() == frame && row ("To front") != nullptr; }));
    }

    // Gives null while there is no content, no list or no row of exactly this name, so it can be
    // polled. Look the row up again for each use instead of keeping the pointer, because the rows
    // can be rebuilt.
    juce::PropertyComponent* row (const juce::String& name)
    {
        auto* view = browser().getContentView();
        auto* rows = view != nullptr ? view->viewport.getViewedComponent() : nullptr;
        return rows != nullptr ? findInside<juce::PropertyComponent> (*rows, [&] (juce::PropertyComponent& p) { return p.getName() == name; })
                               : nullptr;
    }

    /** Picks the item of a choice row with the mouse, the row scrolled into view first. */
    void choose (const juce::String& rowName, const juce::String& itemText)
    {
        auto* r = row (rowName);
        ASSERT_NE (r, nullptr) << rowName;
        // The mouse can only reach what is visible, so the row is brought to the top of the view
        // before its box is clicked.
        browser().getContentView()->viewport.setViewPosition (0, r->getY());
        pumpMessages (10);
        auto* box = findInside<juce::ComboBox> (*r);
        ASSERT_NE (box, nullptr);
        // A combo box does not allow 0 as an item id, so 0 can stand for "not found".
        int id = 0;
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == itemText)
                id = box->getItemId (i);
        ASSERT_NE (id, 0) << itemText;
        ASSERT_TRUE (chooseFromMenu (*mouse, *box, id));
    }

    /** The window, then the Display's editor without the edit mode's overlay, which covers it
        (leaving that mode would end the side panel's rows). */
    void shootUnframed (const juce::String& name)
    {
        pumpMessages (30);
        EXPECT_TRUE (shoot (name).existsAsFile());
        // The overlay is only hidden for the snapshot and shown again afterwards; it may be
        // absent.
        auto* overlay = multiEditor->findFrame (displayId)->getOverlay();
        if (overlay != nullptr)
            overlay->setVisible (false);
        auto& e = displayEditor();
        EXPECT_TRUE (saveScreenshot (e.createComponentSnapshot (e.getLocalBounds()), name + "-editor").existsAsFile());
        if (overlay != nullptr)
            overlay->setVisible (true);
    }

    // Zero until SetUp has made the blocks. Ids are kept instead of pointers, and each accessor
    // looks its block up anew.
    NodeID sliderId = 0, displayId = 0, meterId = 0;
};

TEST_F (DisplayMeterOnPanel, BothFollowTheSliderMovedByTheMouseAndTheMeterTurnsWithItsCorner)
{
    EXPECT_EQ (displayEditor().getWidth(), 256);
    EXPECT_EQ (displayEditor().getHeight(), 64);
    EXPECT_EQ (meterEditor().getWidth(), 32);
    EXPECT_EQ (meterEditor().getHeight(), 256);
    // At 32 by 256 the Meter is taller than wide, which makes its bar vertical.
    EXPECT_EQ (meterEditor().getMeter().getSliderStyle(), juce::Slider::LinearBarVertical);

    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (30);
    // Each drag starts from the middle of the bar again, so the value should rise, rise further
    // and then fall.
    for (float by : { 40.0f, 50.0f, -70.0f })
    {
        SCOPED_TRACE (by);
        const double before = slider().getCurrentValue();
        dragSlider (by);
        const double now = slider().getCurrentValue();
        // Only the direction is checked, as the distance per pixel depends on the width of the
        // bar.
        EXPECT_EQ (by > 0, now > before);
        ASSERT_TRUE (followersShow (now)) << now << ": " << display().getCurrentValue() << ", " << meter().getCurrentValue();
    }
    EXPECT_EQ (meterEditor().getLabel().getText(), "Meter\n" + juce::String (slider().getCurrentValue()));
    pumpMessages (50);
    EXPECT_TRUE (shoot ("display-meter-follow-slider").existsAsFile());

    // Clicks and drags on the Meter move nothing.
    const double held = meter().getCurrentValue();
    auto& bar = meterEditor().getMeter();
    // The bar is 32 wide and 256 high, so these points lie on its centre line near the top and the
    // bottom. A bar that took the mouse would jump almost from end to end.
    mouse->click (inWindow (bar, { 16.0f, 20.0f }));
    mouse->press (inWindow (bar, { 16.0f, 240.0f }));
    mouse->drag (inWindow (bar, { 16.0f, 10.0f }));
    mouse->release (inWindow (bar, { 16.0f, 10.0f }));
    // Plays a few blocks, so that a change caused by the mouse would have had time to show.
    for (int i = 0; i < 3; ++i)
        audioDevice()->process (audioDevice()->getCurrentBufferSizeSamples());
    pumpMessages (30);
    EXPECT_EQ (meter().getCurrentValue(), held);
    EXPECT_EQ (bar.getValue(), held);

    // In the edit mode, the Meter's corner pulled right and up past square: a horizontal bar.
    multiEditor->setMode (MultiEditor::editMode);
    // The grid is switched off before the drag, so that the corner follows the pointer without
    // snapping.
    settings().setValue ("useGrid", false);
    pumpMessages (20);
    auto& frame = *multiEditor->findFrame (meterId);
    ASSERT_NE (frame.getCorner(), nullptr);
    auto& corner = *frame.getCorner();
    const auto start = inWindow (corner, corner.getLocalBounds().getCentre().toFloat());
    // From 32 by 256 this leads to about 292 by 56. In steps of 52 and -40 the shape is 136 by 176
    // after the second step and 188 by 136 after the third, so it passes the square in between.
    const juce::Point<float> by (260.0f, -200.0f);
    mouse->press (start);
    for (int step = 1; step <= 5; ++step)
        mouse->drag (start + by * ((float) step / 5.0f));
    mouse->release (start + by);
    ASSERT_TRUE (pumpUntil ([&] { return meterEditor().getWidth() > meterEditor().getHeight(); }));
    EXPECT_EQ (meterEditor().getBounds(), frame.getBounds());
    EXPECT_EQ (meterEditor().getMeter().getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (meterEditor().getMeter().getBounds(), meterEditor().getLocalBounds());
    // A new value after the turn shows that the horizontal bar still follows the Slider.
    setSliderTo (100);
    EXPECT_TRUE (shoot ("meter-horizontal").existsAsFile());
}

TEST_F (DisplayMeterOnPanel, EachFittingAndTheTileScalePickedInTheSidePanel)
{
    setSliderTo (64);
    presentFrame (displayId);
    ASSERT_NE (row ("Image"), nullptr);
    ASSERT_NE (row ("Img fitting"), nullptr);

    ASSERT_NO_FATAL_FAILURE (choose ("Image", "Metal (rusty) 1"));
    ASSERT_TRUE (pumpUntil ([&] { return displayEditor().getPicture() != nullptr; }));
    auto* store = AssetsStore::getInstance();
    // The lists of names and ids run in parallel, so the position of the name also finds the id
    // that the property must hold.
    const int picked = store->getImageAssetNames (AssetsStore::displayKind).indexOf ("Metal (rusty) 1");
    EXPECT_EQ (display().getProperty ("Image", {}).toString(), store->getImageAssetIds (AssetsStore::displayKind)[picked].toString());

    struct Case { const char* item; int fill; };
    // The number is what "ImageFill" stores for the item; it is not the item's place in this list.
    for (const auto& c : { Case { "Stretch", 1 }, Case { "Fill", 3 }, Case { "Tile", 2 }, Case { "Centered", 0 } })
    {
        SCOPED_TRACE (c.item);
        ASSERT_NO_FATAL_FAILURE (choose ("Img fitting", c.item));
        ASSERT_TRUE (pumpUntil ([&] { return (int) display().getProperty ("ImageFill", {}) == c.fill; }));
        // With "Tile" (2) the picture component is hidden and the tiled background is shown
        // instead; the other three fittings show the picture itself.
        EXPECT_EQ (displayEditor().getPicture()->isVisible(), c.fill != 2);
        EXPECT_EQ (displayEditor().getLabel().getText(), "Level: 64\nkick");
        shootUnframed (juce::String ("display-fitting-") + c.item);
    }

    // The tile scale's slider dragged 80 pixels left, a step of 0.01 a pixel: smaller tiles.
    ASSERT_NO_FATAL_FAILURE (choose ("Img fitting", "Tile"));
    auto* scaleRow = row ("Tile scale");
    ASSERT_NE (scaleRow, nullptr);
    browser().getContentView()->viewport.setViewPosition (0, scaleRow->getY());
    pumpMessages (10);
    auto* scale = findInside<juce::Slider> (*scaleRow);
    ASSERT_NE (scale, nullptr);
    // A copy of the bounds from before the drag, to compare the tile's width with afterwards.
    const auto tileBefore = displayEditor().getTile().getBounds();
    // Pressing exactly on the thumb keeps the press itself from moving the value, so that only the
    // drag counts.
    const auto thumb = juce::Point<float> ((float) scale->getPositionOfValue (scale->getValue()), scale->getHeight() * 0.5f);
    mouse->press (inWindow (*scale, thumb));
    for (int step = 1; step <= 4; ++step)
        mouse->drag (inWindow (*scale, thumb - juce::Point<float> (20.0f * (float) step, 0.0f)));
    mouse->release (inWindow (*scale, thumb - juce::Point<float> (80.0f, 0.0f)));
    // 80 pixels at 0.01 each take 0.8 off the scale.
    ASSERT_TRUE (pumpUntil ([&] { return (double) display().getProperty ("TileScale", {}) < 0.5; })) << scale->getValue();
    pumpMessages (20);
    EXPECT_LT (displayEditor().getTile().getWidth(), tileBefore.getWidth());
    EXPECT_TRUE (displayEditor().getTiledBackground().isValid());
    shootUnframed ("display-tile-scaled");

    // "Default" takes the picture away; the text stays.
    ASSERT_NO_FATAL_FAILURE (choose ("Image", "Default"));
    ASSERT_TRUE (pumpUntil ([&] { return displayEditor().getPicture() == nullptr; }));
    EXPECT_EQ (displayEditor().getLabel().getText(), "Level: 64\nkick");
}

TEST_F (DisplayMeterOnPanel, TheMeterAsBarsAndAsTheVuFaceAtMinAndMax)
{
    // The ends of the Slider's default range, so the bar is drawn once empty and once full.
    for (double v : { 0.0, 127.0 })
    {
        setSliderTo (v);
        EXPECT_TRUE (shoot ("meter-bar-" + juce::String ((int) v)).existsAsFile());
    }

    presentFrame (meterId);
    ASSERT_NO_FATAL_FAILURE (choose ("Face style", "Vintage VU"));
    // Choosing the face replaces the Meter's component, so the reference below is taken only after
    // the new one is there.
    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<ImageKnob*> (&meterEditor().getMeter()) != nullptr; }));
    auto& face = *dynamic_cast<ImageKnob*> (&meterEditor().getMeter());
    EXPECT_EQ (face.getName(), "Vintage VU");
    // Disabled, so the face shows the value but does not take the mouse.
    EXPECT_FALSE (face.isEnabled());
    // A VU face wants room: square-ish, taller than wide.
    multiEditor->findFrame (meterId)->setSize (200, 210);
    ASSERT_TRUE (pumpUntil ([&] { return meterEditor().getWidth() == 200; }));
    multiEditor->setMode (MultiEditor::lockedMode);

    // The image holds its frames one below the other, so its height divided by their number is the
    // height of one frame.
    const int frameHeight = face.getWorkingImage().getHeight() / PanelMeter::PanelMeterEditor::faceFrames;
    struct Case { double value; int frame; };
    for (const auto& c : { Case { 0, 0 }, Case { 127, 127 } })
    {
        SCOPED_TRACE (c.value);
        setSliderTo (c.value);
        // The top edge of the frame on show gives its index: 0 for value 0, and 127 times the
        // frame height for value 127.
        EXPECT_EQ (face.getCurrentFrameArea().getY(), c.frame * frameHeight);
        EXPECT_TRUE (shoot ("meter-vu-" + juce::String ((int) c.value)).existsAsFile());
    }
}

} // namespace
} // namespace brivota::test
