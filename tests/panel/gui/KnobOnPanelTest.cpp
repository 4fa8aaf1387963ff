// A Knob in the program's main window: picked from the Blocks menu, wired to a recorder in the
// graph the device plays, its editor on a panel of the multi-editor, turned with real mouse
// events in each drag style, refused while not touchable, and dressed in each built-in skin.

#include <cmath>

#include "blocks/panel/PanelKnobEditor.h"
#include "framework/AssetsStore.h"
#include "framework/ImageKnob.h"
#include "panel/gui/PanelOnWindow.h"

namespace brivota::test
{
namespace
{

// Fixture with one Knob wired to a recorder in the graph the device plays. SetUp makes both, so a
// test only has to call showOnPanel before it uses editor(), which looks the frame up in the
// multi-editor.
class KnobOnPanel : public PanelOnWindow
{
protected:
    void SetUp() override
    {
        // The base goes first: it opens the window and makes the mouse that the menu choice and
        // the drags need.
        PanelOnWindow::SetUp();
        EXPECT_TRUE (listedInTheBrowser ("Knob"));
        knobId = addFromTheBlocksMenu<PanelKnob> ("Knob");
        ASSERT_NE (knobId, 0u);

        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        // The raw pointer is taken before the move hands ownership to the graph, so it is valid
        // only while the recorder's node lives there.
        recorder = r.get();
        recorderId = graph().addNode (std::move (r))->nodeID;
        ASSERT_NO_FATAL_FAILURE (wire (knobId, value, recorderId, value));
        ASSERT_NO_FATAL_FAILURE (settleGraph());
        // Plays one block and drops its values, so that what the new wire delivers first is not
        // counted in a test's own checks.
        played();
    }

    PanelKnob& knob() { return *dynamic_cast<PanelKnob*> (node (knobId)->getProcessor()); }
    // Fetch the knob through this each time instead of keeping a reference: a change of FaceStyle
    // can put a different component behind getKnob().
    PanelKnob::PanelKnobEditor& editor() { return editorOf<PanelKnob::PanelKnobEditor> (knobId); }

    // Clears the recorder, then plays one device block, so a second call does not return the same
    // values again. Store the result if it is checked twice.
    std::vector<double> played() { return play (*recorder); }

    /** Presses on the knob at a point and drags through the points given, as a hand does. */
    void dragKnob (juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
    {
        auto& k = editor().getKnob();
        mouse->press (inWindow (k, from));
        // Follows the pointer so that the release lands on the last drag point and adds no
        // movement of its own; with no points it stays at the press.
        auto last = from;
        for (auto p : through)
            mouse->drag (inWindow (k, last = p));
        mouse->release (inWindow (k, last));
    }

    /** A straight drag from the centre by the offset, in six moves. */
    void dragBy (juce::Point<float> by)
    {
        const auto centre = editor().getKnob().getLocalBounds().getCentre().toFloat();
        // The points lie at a third, two thirds and the whole of the offset: 50 across gives about
        // 16.7, 33.3 and 50.
        dragKnob (centre, { centre + by / 3.0f, centre + by * (2.0f / 3.0f), centre + by });
    }

    void setValue (const char* text)
    {
        knob().setProperty ("Value", juce::String (text), true);
        pumpMessages (30);
        // Uses up the value this change sends, so the next played() holds only what the following
        // gesture sent.
        played();
    }

    RecordingBlock* recorder = nullptr;
    NodeID knobId = 0, recorderId = 0;
};

TEST_F (KnobOnPanel, EachDragStyleTurnsTheKnobOnlyByItsOwnGesture)
{
    node (knobId)->setProperty ("displayName", "Drive", true);
    knob().setProperty ("ShowValue", true, true);
    showOnPanel (knobId);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    EXPECT_EQ (editor().getWidth(), 128);
    EXPECT_EQ (editor().getHeight(), 128);

    struct Case { const char* style; juce::Point<float> by; bool turns; };
    // Screen y grows downwards, so -50 is a drag up. Style 5 answers only the horizontal drag, 6
    // only the vertical, 7 both.
    const Case cases[] = {
        { "5", { 50.0f, 0.0f }, true },  { "5", { 0.0f, -50.0f }, false },
        { "6", { 0.0f, -50.0f }, true }, { "6", { 50.0f, 0.0f }, false },
        { "7", { 50.0f, 0.0f }, true },  { "7", { 0.0f, -50.0f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + (c.turns ? " turns" : " stays"));
        knob().setProperty ("DragStyle", juce::String (c.style), true);
        // Every case starts again from 40, since a case that turned the knob leaves it higher.
        setValue ("40");
        dragBy (c.by);
        const auto sent = played();
        if (c.turns)
        {
            EXPECT_GT (knob().getCurrentValue(), 40.0);
            ASSERT_FALSE (sent.empty());
            // A drag may send several values on its way; only the last has to match where the knob
            // stopped.
            EXPECT_EQ (sent.back(), knob().getCurrentValue());
        }
        else
        {
            EXPECT_EQ (knob().getCurrentValue(), 40.0);
            EXPECT_TRUE (sent.empty());
        }
    }
    EXPECT_EQ (editor().getLabel().getText(), "Drive\n" + knob().getValueText());

    // "Rotary": pressed at three o'clock, then circled up to twelve o'clock.
    knob().setProperty ("DragStyle", "4", true);
    // Starting from 0 shows that this style follows the pointer's angle, not the distance dragged:
    // the first move alone must take the value above 90.
    setValue ("0");
    const auto bounds = editor().getKnob().getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    const float radius = bounds.getWidth() * 0.3f;
    // The points go round in steps of about 22.5 degrees, as (0.92, 0.38) and (0.71, 0.71) lie
    // close to the unit circle.
    dragKnob (centre + juce::Point<float> (radius, 0.0f),
              { centre + juce::Point<float> (radius * 0.92f, -radius * 0.38f),
                centre + juce::Point<float> (radius * 0.71f, -radius * 0.71f),
                centre + juce::Point<float> (radius * 0.38f, -radius * 0.92f),
                centre + juce::Point<float> (0.0f, -radius) });
    const auto circled = played();
    // Guards front() and gives the loop below at least one pair to compare.
    ASSERT_GE (circled.size(), 2u);
    EXPECT_GT (circled.front(), 90.0);
    // Twelve o'clock is the middle of the turn, and 63.5 is half of 127. Going anticlockwise, each
    // value sent must be lower than the one before.
    EXPECT_NEAR (knob().getCurrentValue(), 63.5, 1.0);
    for (size_t i = 1; i < circled.size(); ++i)
        EXPECT_LT (circled[i], circled[i - 1]) << i;
}

TEST_F (KnobOnPanel, NotTouchableTheKnobRefusesTheMouse)
{
    showOnPanel (knobId);
    multiEditor->setMode (MultiEditor::lockedMode);
    setValue ("40");
    knob().setProperty ("Touchable", false, true);
    pumpMessages (20);
    dragBy ({ 50.0f, -50.0f });
    EXPECT_EQ (knob().getCurrentValue(), 40.0);
    EXPECT_TRUE (played().empty());

    // The same drag now turns the knob, which proves that the refusal above came from Touchable
    // and not from a gesture that misses.
    knob().setProperty ("Touchable", true, true);
    pumpMessages (20);
    dragBy ({ 50.0f, -50.0f });
    EXPECT_GT (knob().getCurrentValue(), 40.0);
    EXPECT_FALSE (played().empty());
}

TEST_F (KnobOnPanel, EachBuiltInSkinThenDefaultOnAPanelBesideAVectorKnob)
{
    // A second knob, left on the vector face, in a colour of its own.
    ASSERT_NE (addFromTheBlocksMenu<PanelKnob> ("Knob"), 0u);
    // The id is searched for because addFromTheBlocksMenu returns the first node of the type it
    // meets, which may be the fixture's own knob.
    NodeID vectorId = 0;
    for (auto* n : graph().getNodes())
        if (dynamic_cast<PanelKnob*> (n->getProcessor()) != nullptr && n->nodeID != knobId)
            vectorId = n->nodeID;
    ASSERT_NE (vectorId, 0u);
    auto& vectorKnob = *dynamic_cast<PanelKnob*> (node (vectorId)->getProcessor());
    vectorKnob.setProperty ("Value", "90", true);
    vectorKnob.setProperty ("KnobColour", "ff30a0e0", true);
    vectorKnob.setProperty ("BackColour", "ff202830", true);
    node (vectorId)->setProperty ("displayName", "Vector", true);
    vectorKnob.setProperty ("ShowValue", true, true);

    node (knobId)->setProperty ("displayName", "Skin", true);
    setValue ("64");
    showOnPanel (knobId);
    // Comes after showOnPanel, which adds the custom tab. 460 is 160 further along than the first
    // editor, more than an editor's width of 128.
    root().addEditorToCustomTab (vectorId, { 460, 120 });
    pumpMessages (50);
    multiEditor->setMode (MultiEditor::lockedMode);

    const auto ids = AssetsStore::getInstance()->getImageAssetIds (AssetsStore::knobKind);
    const auto names = AssetsStore::getInstance()->getImageAssetNames (AssetsStore::knobKind);
    // Keeps the loop from passing on an empty list and makes sure index 2, the screenshot, is
    // reached.
    ASSERT_GE (ids.size(), 8);
    for (int i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        knob().setProperty ("FaceStyle", ids[i], true);
        pumpMessages (10);
        auto* image = dynamic_cast<ImageKnob*> (&editor().getKnob());
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->getName(), names[i]);
        EXPECT_TRUE (editor().isKnobShown());
        // The new face must take over the block's value, not start from one of its own.
        EXPECT_EQ (image->getValue(), 64.0);
        // A skin turns by the mouse too (the first and the last tried, to keep the test short).
        if (i == 0 || i == ids.size() - 1)
        {
            dragBy ({ 0.0f, -20.0f });
            EXPECT_GT (knob().getCurrentValue(), 64.0);
            // Puts back the 64 that the next skin's check, and the final drag after the loop,
            // start from.
            setValue ("64");
        }
        if (i == 2)
        {
            pumpMessages (50);
            EXPECT_TRUE (shoot ("knob-panel-skin-and-vector").existsAsFile());
        }
    }

    knob().setProperty ("FaceStyle", PanelKnob::defaultFace, true);
    pumpMessages (10);
    // A null cast here means the image face is gone and the knob is drawn as a vector again.
    EXPECT_EQ (dynamic_cast<ImageKnob*> (&editor().getKnob()), nullptr);
    EXPECT_EQ (editor().getKnob().findColour (juce::Slider::trackColourId), juce::Colour (knob().knobColour));
    dragBy ({ 0.0f, -20.0f });
    EXPECT_GT (knob().getCurrentValue(), 64.0);
}

} // namespace
} // namespace brivota::test
