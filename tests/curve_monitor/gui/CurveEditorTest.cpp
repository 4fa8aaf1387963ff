// The MIDI Curve's editor in a window of its own on the test X server, driven by pointer and key
// events through its peer (and the X server's own pointer for the middle button): every gesture
// checked in the block's parameters and in what the block then does to a note.

#include <atomic>
#include <thread>

#include "blocks/curve_monitor/CurveEditor.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "midi_transform/gui/BlockEditorTest.h"

namespace brivota::test
{
namespace
{
// A size whose curve area is 508 x 381 pixels: 4 pixels per step across, 3 up.
constexpr int editorWidth = 601, editorHeight = 397;
constexpr int stepX = 4, stepY = 3;

int typeIndex (int point) { return 64 + point; }
int xIndex (int point) { return 2 * point; }
int yIndex (int point) { return 2 * point + 1; }
float steps (int k) { return (float) k / 127.0f; }
constexpr float near = 1.0e-6f;

/** How the change log writes a notified change of a parameter. */
juce::String change (int index, float value) { return juce::String (index) + "=" + juce::String (value); }

class CurveEditorTest : public EditorTest<MidiCurve, CurveEditor>
{
protected:
    void SetUp() override
    {
        block.prepareToPlay (48000.0, 64);
        // The editor takes the program's size whenever the block announces a change, which on a
        // loaded machine may come after the size set below: the program holds the test's size.
        block.lastUIWidth = editorWidth;
        block.lastUIHeight = editorHeight;
        EditorTest::SetUp();
        ASSERT_NE (editor, nullptr);
        editor->setSize (editorWidth, editorHeight);
        ASSERT_TRUE (waitForServerSize (*editor));
        ASSERT_EQ (editor->getEnvelope().getBounds(), juce::Rectangle<int> (8, 8, 508, 381));
    }

    /** The window point of input xk / 127 and output yk / 127 on the curve area. */
    static juce::Point<float> at (int xk, int yk)
    {
        return { 8.0f + (float) (stepX * xk), 8.0f + (float) (stepY * (127 - yk)) };
    }

    /** Points 0 and 31 lie on the area's edges: the pointer takes them from just inside. */
    static juce::Point<float> firstEnd() { return at (0, 0) + juce::Point<float> (2.0f, -2.0f); }
    static juce::Point<float> lastEnd() { return at (127, 127) + juce::Point<float> (-2.0f, 2.0f); }

    float param (int i) { return block.getParameter (i); }

    void expectPoint (int point, int xk, int yk, float type)
    {
        EXPECT_NEAR (param (xIndex (point)), steps (xk), near) << "x of point " << point;
        EXPECT_NEAR (param (yIndex (point)), steps (yk), near) << "y of point " << point;
        EXPECT_EQ (param (typeIndex (point)), type) << "type of point " << point;
    }

    /** The velocity a note on of that velocity leaves the block with. */
    int mapVelocity (int velocity)
    {
        juce::MidiBuffer port;
        port.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), 0);
        juce::Array<juce::MidiBuffer*> ports;
        ports.add (&port);
        juce::AudioBuffer<float> audio (0, 64);
        block.processMidiPorts (audio, ports);
        for (const auto m : port)
            return m.numBytes == 3 ? m.data[2] : -1;
        return -1;
    }

    void doubleClick (juce::Point<float> p)
    {
        mouse->wait (1000);
        mouse->click (p);
        mouse->click (p);
        mouse->wait (1000);
    }

    /** A press with these keys held, a drag in steps to `to` and the release. */
    void dragWith (juce::ModifierKeys keys, juce::Point<float> from, juce::Point<float> to)
    {
        mouse->wait (1000);
        mouse->hold (keys);
        mouse->press (from);
        for (int i = 1; i <= 4; ++i)
            mouse->drag (from + (to - from) * ((float) i / 4.0f));
        mouse->release (to);
        mouse->hold ({});
    }

    /** A click with the middle button by the X server's own pointer. */
    void middleClick (juce::Point<float> inWindow)
    {
        const auto onScreen = editor->localPointToGlobal (inWindow).roundToInt();
        ASSERT_TRUE (runXdotool ("mousemove --sync " + juce::String (onScreen.x) + " " + juce::String (onScreen.y) + " click 2"));
        pumpMessages (100);
        parkPointer();
    }

    /** Every inner point switched on where the reset curve left it. */
    void switchOnAllPoints()
    {
        for (int i = 1; i <= 30; ++i)
            block.setParameter (typeIndex (i), 1.0f);
        pumpMessages (20);
    }

    void clickTextBox (juce::Slider& slider)
    {
        mouse->wait (1000);
        mouse->click (mouse->inWindow (slider, { 17.0f, 8.0f }));
        ASSERT_TRUE (pumpUntil ([&] { return findInside<juce::TextEditor> (slider) != nullptr; }));
    }

    void typeIntoSlider (juce::Slider& slider, const juce::String& text)
    {
        clickTextBox (slider);
        test::pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        typeText (*editor, text);
        test::pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    }
};

juce::Label* findLabel (juce::Component& c, const juce::String& text)
{
    return findInside<juce::Label> (c, [&] (juce::Label& l) { return l.getText() == text; });
}
} // namespace

//==============================================================================
TEST_F (CurveEditorTest, ChildrenFollowTheLayoutAtEverySize)
{
    for (auto size : { juce::Point<int> (editorWidth, editorHeight), juce::Point<int> (320, 360), juce::Point<int> (900, 700) })
    {
        editor->setSize (size.x, size.y);
        const int w = size.x, h = size.y, x = w - 78;
        SCOPED_TRACE (size.toString());
        EXPECT_EQ (editor->getEnvelope().getBounds(), juce::Rectangle<int> (8, 8, w - 93, h - 16));
        EXPECT_EQ (editor->getEnvelope().getIndicator().getBounds(), juce::Rectangle<int> (0, 0, w - 93, h - 16));
        const std::pair<const char*, juce::Rectangle<int>> labels[] = {
            { "Last Message", { x, 6, 72, 32 } }, { "In: --", { x, 41, 72, 16 } }, { "Out: --", { x, 57, 72, 16 } },
            { "Inputs", { x, 91, 72, 16 } }, { "Channel", { x, 112, 72, 16 } } };
        for (auto& [text, bounds] : labels)
        {
            auto* label = findLabel (*editor, text);
            ASSERT_NE (label, nullptr) << text;
            EXPECT_EQ (label->getBounds(), bounds) << text;
            EXPECT_EQ (label->getFont().getHeight(), 15.0f);
            EXPECT_EQ (label->getFont().isBold(), juce::String (text) == "Last Message" || juce::String (text) == "Inputs") << text;
            EXPECT_FALSE (label->isEditable());
        }
        EXPECT_EQ (editor->getChannelSlider().getBounds(), juce::Rectangle<int> (x, 128, 72, 16));
        EXPECT_EQ (editor->getVelocityButton().getBounds(), juce::Rectangle<int> (x, 160, 72, 24));
        EXPECT_EQ (editor->getCCButton().getBounds(), juce::Rectangle<int> (x, 182, 72, 24));
        EXPECT_EQ (editor->getControllerSlider().getBounds(), juce::Rectangle<int> (x, 205, 72, 16));
        EXPECT_EQ (editor->getChannelPressureButton().getBounds(), juce::Rectangle<int> (x, 223, 72, 24));
        EXPECT_EQ (editor->getAfterTouchButton().getBounds(), juce::Rectangle<int> (x, 244, 72, 24));
        EXPECT_EQ (editor->getResetButton().getBounds(), juce::Rectangle<int> (x, 304, 72, 24));
        EXPECT_EQ (editor->getHelpButton().getBounds(), juce::Rectangle<int> (x, 336, 72, 24));
        EXPECT_EQ (editor->getHelpLabel().getBounds(), juce::Rectangle<int> (16, 16, w - 108, h - 32));
        EXPECT_EQ (editor->getResizer().getBounds(), juce::Rectangle<int> (w - 24, h - 24, 24, 24));
        // Every resize is the block's editor size.
        EXPECT_EQ (block.lastUIWidth, w);
        EXPECT_EQ (block.lastUIHeight, h);
    }

    EXPECT_EQ (editor->getVelocityButton().getButtonText(), "Velocity");
    EXPECT_EQ (editor->getCCButton().getButtonText(), "CC");
    EXPECT_EQ (editor->getChannelPressureButton().getButtonText(), "Ch. Press.");
    EXPECT_EQ (editor->getAfterTouchButton().getButtonText(), "Poly Aft.");
    EXPECT_FALSE (editor->getHelpLabel().isVisible());
    EXPECT_EQ (editor->getHelpLabel().getText(), juce::String (CurveEditor::helpText));
    EXPECT_TRUE (editor->getHelpLabel().getText().startsWith ("X is input, Y is output.\nMax 32 points.\n\n"));

    for (auto* slider : { static_cast<juce::Slider*> (&editor->getChannelSlider()), static_cast<juce::Slider*> (&editor->getControllerSlider()) })
    {
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::IncDecButtons);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxLeft);
        EXPECT_EQ (slider->getTextBoxWidth(), 35);
        EXPECT_EQ (slider->getTextBoxHeight(), 20);
        EXPECT_TRUE (slider->isTextBoxEditable());
        EXPECT_EQ (slider->getInterval(), 1.0);
        EXPECT_EQ (slider->findColour (juce::Slider::textBoxTextColourId), juce::Colours::white);
    }
    EXPECT_EQ (editor->getControllerSlider().getMaximum(), 127.0);
    EXPECT_EQ (editor->getChannelSlider().getMaximum(), 16.0);
    // The default program: controller 1, every channel, velocities mapped.
    EXPECT_EQ (editor->getControllerSlider().getValue(), 1.0);
    EXPECT_EQ (editor->getChannelSlider().getValue(), 0.0);
    EXPECT_EQ (editor->getChannelSlider().getTextFromValue (0.0), "Any");
    EXPECT_EQ (editor->getChannelSlider().getTextFromValue (3.0), "3");
    EXPECT_TRUE (editor->getVelocityButton().getToggleState());
    EXPECT_FALSE (editor->getCCButton().getToggleState());
}

TEST_F (CurveEditorTest, TheBackgroundIsTheWindowColourDarkened)
{
    // Between the curve area and the column of controls.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto window = editor->findColour (juce::ResizableWindow::backgroundColourId);
    const auto shown = image.getPixelAt (editorWidth - 82, 200);
    EXPECT_EQ (shown.getRed(), (int) (window.getRed() * 0.71428573f));
    EXPECT_EQ (shown.getGreen(), (int) (window.getGreen() * 0.71428573f));
    EXPECT_EQ (shown.getBlue(), (int) (window.getBlue() * 0.71428573f));
}

TEST_F (CurveEditorTest, ADoubleClickOnEmptySpaceAddsACornerThatReshapesVelocities)
{
    auto& log = startLog();
    doubleClick (at (32, 100));
    // Point 2 is the first one off in the reset curve.
    expectPoint (2, 32, 100, 1.0f);
    EXPECT_TRUE (log.getChanges().contains (change (xIndex (2), steps (32)))) << log.getChanges().joinIntoString (" ");
    EXPECT_TRUE (log.getChanges().contains (change (yIndex (2), param (yIndex (2)))));
    EXPECT_NEAR (editor->getEnvelope().getPoint (2).x, steps (32), near);
    EXPECT_NEAR (editor->getEnvelope().getPoint (2).y, 1.0f - steps (100), near);
    EXPECT_EQ (mapVelocity (32), 100);
    EXPECT_EQ (mapVelocity (16), 50);

    // On the new point a double click takes it away again.
    doubleClick (at (32, 100));
    EXPECT_EQ (param (typeIndex (2)), 0.0f);
    EXPECT_EQ (mapVelocity (32), 32);
}

TEST_F (CurveEditorTest, AShiftDoubleClickAtAQuarterOfTheWidthLandsOnTheDiagonal)
{
    const float quarter = 8.0f + 508.0f / 4.0f;
    mouse->hold (juce::ModifierKeys::shiftModifier);
    doubleClick ({ quarter, 8.0f + 20.0f });   // the height is not where the pointer is
    mouse->hold ({});
    expectPoint (2, 32, 32, 1.0f);
    EXPECT_EQ (mapVelocity (32), 32);
}

TEST_F (CurveEditorTest, WithEveryPointOnADoubleClickAddsNothing)
{
    switchOnAllPoints();
    const auto before = block.paramValues;
    auto& log = startLog();
    doubleClick (at (20, 110));   // far from the diagonal
    EXPECT_TRUE (log.getChanges().isEmpty()) << log.getChanges().joinIntoString (" ");
    EXPECT_TRUE (block.paramValues == before);

    // A right click there adds nothing either.
    mouse->rightClick (at (20, 110));
    EXPECT_TRUE (block.paramValues == before);
}

TEST_F (CurveEditorTest, RightClicksAddAndDeletePointsAndSwitchTheEndsOff)
{
    mouse->rightClick (at (100, 20));
    expectPoint (2, 100, 20, 1.0f);

    // On an inner point, on point 0 and on point 31: each goes off, none becomes a control point.
    mouse->wait (1000);
    mouse->rightClick (at (100, 20));
    EXPECT_EQ (param (typeIndex (2)), 0.0f);
    mouse->wait (1000);
    mouse->rightClick (firstEnd());
    EXPECT_EQ (param (typeIndex (0)), 0.0f);
    mouse->wait (1000);
    mouse->rightClick (lastEnd());
    EXPECT_EQ (param (typeIndex (31)), 0.0f);
    // Both ends off: the curve starts at output 0 and ends at output 1, as the points were.
    EXPECT_EQ (mapVelocity (127), 127);
    EXPECT_EQ (mapVelocity (64), 64);
}

TEST_F (CurveEditorTest, AltAndMiddleClicksMakeControlPointsButNeverOfTheEnds)
{
    // On empty space: a control point, with Alt and with the middle button.
    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->click (at (40, 110));
    mouse->hold ({});
    expectPoint (2, 40, 110, 0.75f);
    middleClick (at (90, 10));
    ASSERT_TRUE (pumpUntil ([&] { return param (typeIndex (3)) == 0.75f; }));
    expectPoint (3, 90, 10, 0.75f);
    EXPECT_NEAR (editor->getEnvelope().getPoint (3).y, 1.0f - steps (10), near);

    // On a corner: it becomes a control point; again: a corner.
    mouse->wait (1000);
    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->click (at (64, 64));
    EXPECT_EQ (param (typeIndex (1)), 0.75f);
    mouse->wait (1000);
    mouse->click (at (64, 64));
    EXPECT_EQ (param (typeIndex (1)), 1.0f);

    // The ends stay corners.
    mouse->wait (1000);
    mouse->click (firstEnd());
    mouse->wait (1000);
    mouse->click (lastEnd());
    mouse->hold ({});
    EXPECT_EQ (param (typeIndex (0)), 1.0f);
    EXPECT_EQ (param (typeIndex (31)), 1.0f);
    middleClick (lastEnd());
    middleClick (firstEnd());
    EXPECT_EQ (param (typeIndex (0)), 1.0f);
    EXPECT_EQ (param (typeIndex (31)), 1.0f);

    // Two control points before the end: a cubic from 0 to 1 that lies above the diagonal
    // early on (pulled to 110 at 40) and below it late (pulled to 10 at 90).
    block.setParameter (typeIndex (1), 0.0f);
    EXPECT_GT (mapVelocity (30), 45);
    EXPECT_LT (mapVelocity (100), 90);
}

TEST_F (CurveEditorTest, APlainDragMovesThePointAndTheCurveMapsThroughIt)
{
    auto& log = startLog();
    dragWith ({}, at (64, 64), at (40, 90));
    expectPoint (1, 40, 90, 1.0f);
    EXPECT_TRUE (log.getChanges().contains (change (xIndex (1), steps (40)))) << log.getChanges().joinIntoString (" ");
    EXPECT_TRUE (log.getChanges().contains (change (yIndex (1), param (yIndex (1)))));
    EXPECT_EQ (mapVelocity (40), 90);
    EXPECT_EQ (mapVelocity (20), 45);
    EXPECT_EQ (editor->getEnvelope().getDragIndex(), -1);

    // The ends move only up and down.
    dragWith ({}, firstEnd(), at (30, 20));
    expectPoint (0, 0, 20, 1.0f);
    dragWith ({}, lastEnd(), at (100, 110));
    expectPoint (31, 127, 110, 1.0f);
}

TEST_F (CurveEditorTest, ACtrlDragKeepsXWhenMostlyUpAndYWhenMostlySideways)
{
    dragWith (juce::ModifierKeys::ctrlModifier, at (64, 64), at (60, 100));
    expectPoint (1, 64, 100, 1.0f);
    dragWith (juce::ModifierKeys::ctrlModifier, at (64, 100), at (30, 97));
    expectPoint (1, 30, 100, 1.0f);
    EXPECT_EQ (mapVelocity (30), 100);
}

TEST_F (CurveEditorTest, ShiftPutsAPointOnTheDiagonal)
{
    block.setParameter (yIndex (1), steps (20));
    pumpMessages (20);
    mouse->hold (juce::ModifierKeys::shiftModifier);
    mouse->click (at (64, 20));
    mouse->hold ({});
    expectPoint (1, 64, 64, 1.0f);

    // Dragged with Shift, it stays there.
    dragWith (juce::ModifierKeys::shiftModifier, at (64, 64), at (90, 10));
    expectPoint (1, 90, 90, 1.0f);
}

TEST_F (CurveEditorTest, ACtrlDragOnEmptySpaceMovesTheWholeCurveInsideTheSquare)
{
    // Up by 10 steps: every point, on or off, rises and stops at the top.
    dragWith (juce::ModifierKeys::ctrlModifier, at (100, 40), at (101, 50));
    for (int i = 0; i < 32; ++i)
    {
        const int k = juce::roundToInt (std::round (i * 127.0f / 31.0f));
        const int expectedY = i == 1 ? 74 : juce::jmin (127, k + 10);
        EXPECT_NEAR (param (yIndex (i)), steps (expectedY), near) << "point " << i;
    }
    EXPECT_EQ (mapVelocity (1), 11);   // a velocity of 0 is a note off, never mapped
    EXPECT_EQ (mapVelocity (64), 74);
    EXPECT_EQ (mapVelocity (127), 127);

    // Sideways by 20 steps: x of the ends stays 0 and 1, the others move and stop at 1.
    dragWith (juce::ModifierKeys::ctrlModifier, at (100, 40), at (120, 41));
    EXPECT_EQ (param (xIndex (0)), 0.0f);
    EXPECT_EQ (param (xIndex (31)), 1.0f);
    EXPECT_NEAR (param (xIndex (1)), steps (84), near);
    EXPECT_NEAR (param (xIndex (30)), 1.0f, near);
    EXPECT_NEAR (param (yIndex (1)), steps (74), near);
    EXPECT_EQ (mapVelocity (84), 74);
}

TEST_F (CurveEditorTest, ResetIsStoredIntoTheProgramAndShownAtOnce)
{
    dragWith ({}, at (64, 64), at (40, 90));
    mouse->rightClick (at (100, 10));
    ASSERT_EQ (mapVelocity (40), 90);
    block.setParameter (MidiCurve::ccIndex, 1.0f);

    mouse->wait (1000);
    mouse->click (editor->getResetButton());
    // Shown before any message is handled.
    EXPECT_NEAR (editor->getEnvelope().getPoint (1).x, steps (64), near);
    EXPECT_NEAR (editor->getEnvelope().getPoint (1).y, 1.0f - steps (64), near);
    expectPoint (1, 64, 64, 1.0f);
    EXPECT_EQ (param (typeIndex (2)), 0.0f);
    EXPECT_EQ (mapVelocity (40), 40);
    EXPECT_EQ (param (MidiCurve::ccIndex), 1.0f);   // the switches stay

    const auto entry = block.programs.getChild (block.getCurrentProgram());
    EXPECT_NEAR ((float) (double) entry["x1"], steps (64), near);
    EXPECT_NEAR ((float) (double) entry["y1"], steps (64), near);
    EXPECT_EQ ((double) entry["PointType2"], 0.0);
    screenshot ("curve-editor-reset");
}

TEST_F (CurveEditorTest, TheTogglesSetTheirSwitchesWithNotification)
{
    struct Case { juce::Button* button; int index; const char* id; };
    const Case cases[] = { { &editor->getVelocityButton(), MidiCurve::velocityIndex, "Velocity" },
                           { &editor->getCCButton(), MidiCurve::ccIndex, "CC" },
                           { &editor->getChannelPressureButton(), MidiCurve::channelPressureIndex, "ChannelPressure" },
                           { &editor->getAfterTouchButton(), MidiCurve::afterTouchIndex, "AfterTouch" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const float before = param (c.index);
        auto& log = startLog();
        mouse->wait (1000);
        mouse->click (*c.button);
        EXPECT_EQ (param (c.index), before >= 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (log.getChanges(), juce::StringArray (change (c.index, before >= 0.5f ? 0.0f : 1.0f)));
    }
}

TEST_F (CurveEditorTest, TheSlidersTakeTypedValuesAndTheChannelSliderReadsAny)
{
    auto& channel = editor->getChannelSlider();
    typeIntoSlider (channel, "3");
    ASSERT_TRUE (pumpUntil ([&] { return param (MidiCurve::channelIndex) == 3.0f / 16.0f; }));
    EXPECT_EQ (block.getParameterText (MidiCurve::channelIndex), "3");
    typeIntoSlider (channel, "Any");
    ASSERT_TRUE (pumpUntil ([&] { return param (MidiCurve::channelIndex) == 0.0f; }));
    EXPECT_EQ (channel.getValue(), 0.0);
    EXPECT_EQ (channel.getTextFromValue (channel.getValue()), "Any");

    auto& controller = editor->getControllerSlider();
    typeIntoSlider (controller, "7");
    ASSERT_TRUE (pumpUntil ([&] { return param (MidiCurve::ccNumberIndex) == 7.0f / 127.0f; }));
    // Its increment button: one more.
    const auto bounds = controller.getLocalBounds().withTrimmedLeft (35);
    mouse->wait (1000);
    mouse->click (mouse->inWindow (controller, bounds.getCentre().toFloat() + juce::Point<float> (8.0f, 0.0f)));
    mouse->wait (1000);
    ASSERT_TRUE (pumpUntil ([&] { return param (MidiCurve::ccNumberIndex) == 8.0f / 127.0f; }))
        << param (MidiCurve::ccNumberIndex) * 127.0f;
}

TEST_F (CurveEditorTest, TheCornerResizesWithinItsLimits)
{
    auto& corner = editor->getResizer();
    const auto grip = mouse->inWindow (corner, { 12.0f, 12.0f });
    mouse->wait (1000);
    mouse->press (grip);
    mouse->drag (grip - juce::Point<float> (400.0f, 300.0f));
    mouse->drag (grip - juce::Point<float> (500.0f, 500.0f));
    mouse->release (grip - juce::Point<float> (500.0f, 500.0f));
    EXPECT_EQ (editor->getWidth(), 320);
    EXPECT_EQ (editor->getHeight(), 360);
    EXPECT_EQ (block.lastUIWidth, 320);
    EXPECT_EQ (block.lastUIHeight, 360);

    const auto small = mouse->inWindow (editor->getResizer(), { 12.0f, 12.0f });
    mouse->wait (1000);
    mouse->press (small);
    mouse->drag (small + juce::Point<float> (1500.0f, 1500.0f));
    mouse->drag (small + juce::Point<float> (2000.0f, 2000.0f));
    mouse->release (small + juce::Point<float> (2000.0f, 2000.0f));
    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 1600);
    EXPECT_EQ (block.lastUIWidth, 1600);
    EXPECT_EQ (block.lastUIHeight, 1600);

    // A program whose size lies outside the limits opens within them.
    block.lastUIWidth = 100;
    block.lastUIHeight = 5000;
    editor->updateFromProcessor();
    EXPECT_EQ (editor->getWidth(), 320);
    EXPECT_EQ (editor->getHeight(), 1600);
}

TEST_F (CurveEditorTest, TheLastMessageShowsAsTextAndAsAMarker)
{
    dragWith ({}, at (64, 64), at (100, 40));
    ASSERT_EQ (mapVelocity (100), 40);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getInLabel().getText() == "In: 100"; }));
    EXPECT_EQ (editor->getOutLabel().getText(), "Out: 40");
    auto& marker = editor->getEnvelope().getIndicator();
    EXPECT_EQ (marker.lastIn, 100);
    EXPECT_EQ (marker.lastOut, 40);
    bool clicks = true, childClicks = true;
    marker.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // The marker: a dark golden dot at (100, 40) with a line down from it.
    const auto image = editor->getEnvelope().createComponentSnapshot (editor->getEnvelope().getLocalBounds());
    const juce::Colour gold (0xffb8860b);
    EXPECT_EQ (image.getPixelAt (stepX * 100, stepY * 87), gold);
    EXPECT_EQ (image.getPixelAt (stepX * 100, 375), gold);
}

TEST_F (CurveEditorTest, HelpShowsAndHidesTheOverlay)
{
    mouse->click (editor->getHelpButton());
    EXPECT_TRUE (editor->getHelpLabel().isVisible());
    screenshot ("curve-editor-help");
    mouse->wait (1000);
    mouse->click (editor->getHelpButton());
    EXPECT_FALSE (editor->getHelpLabel().isVisible());
}

TEST_F (CurveEditorTest, ShapedCurveWithControlPointsAndAHoveredPoint)
{
    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->click (at (20, 110));
    mouse->wait (1000);
    mouse->click (at (60, 120));
    mouse->hold ({});
    dragWith ({}, at (64, 64), at (90, 100));
    mouse->rightClick (at (110, 60));
    mouse->move (at (90, 100));
    EXPECT_EQ (editor->getEnvelope().getHoverIndex(), 1);

    const auto image = editor->getEnvelope().createComponentSnapshot (editor->getEnvelope().getLocalBounds());
    // The hovered point's green lines and the control points' blue squares.
    EXPECT_EQ (image.getPixelAt (5, stepY * 27), juce::Colour (0xff008000));
    EXPECT_EQ (image.getPixelAt (stepX * 20 - 8, stepY * 17), juce::Colour (0xff0000ff));
    // The grid's middle lines.
    EXPECT_EQ (image.getPixelAt ((int) (508 * 0.503937f), 5), juce::Colour (0xff8a2be2));
    screenshot ("curve-editor-shaped");
}

TEST_F (CurveEditorTest, AProgramChangeFromTheAudioThreadReachesTheEditorAsAMessage)
{
    // Program 5: its own switches, points and size.
    block.setCurrentProgram (5);
    block.setParameter (MidiCurve::velocityIndex, 0.0f);
    block.setParameter (MidiCurve::ccIndex, 1.0f);
    block.setParameter (MidiCurve::afterTouchIndex, 1.0f);
    block.setParameter (MidiCurve::channelPressureIndex, 1.0f);
    block.setParameter (MidiCurve::ccNumberIndex, 7.0f / 127.0f);
    block.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);
    block.setParameter (yIndex (1), steps (100));
    block.lastUIWidth = 600;
    block.lastUIHeight = 500;
    block.setCurrentProgram (0);
    pumpMessages (50);
    ASSERT_EQ (editor->getWidth(), editorWidth);   // program 0's size, kept when it was left

    // The audio thread takes the program change while the message thread is busy elsewhere.
    std::thread audio ([&]
    {
        juce::MidiBuffer port;
        port.addEvent (juce::MidiMessage::programChange (2, 5), 0);
        juce::Array<juce::MidiBuffer*> ports;
        ports.add (&port);
        juce::AudioBuffer<float> buffer (0, 64);
        block.processMidiPorts (buffer, ports);
    });
    audio.join();
    EXPECT_EQ (block.getAudioProgram(), 5);

    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 600 && editor->getHeight() == 500; }));
    EXPECT_EQ (block.getCurrentProgram(), 5);
    EXPECT_FALSE (editor->getVelocityButton().getToggleState());
    EXPECT_TRUE (editor->getCCButton().getToggleState());
    EXPECT_TRUE (editor->getAfterTouchButton().getToggleState());
    EXPECT_TRUE (editor->getChannelPressureButton().getToggleState());
    EXPECT_EQ (editor->getControllerSlider().getValue(), 7.0);
    EXPECT_EQ (editor->getChannelSlider().getValue(), 3.0);
    EXPECT_NEAR (editor->getEnvelope().getPoint (1).y, 1.0f - steps (100), near);
    // The size left behind went with program 0.
    EXPECT_EQ ((int) block.programs.getChild (0)["lastUIWidth"], editorWidth);
    pumpMessages (50);
    EXPECT_EQ (block.lastUIWidth, 600);
}

TEST_F (CurveEditorTest, TheEditorNeverWaitsForTheCallbackLock)
{
    // The audio thread holds its lock the whole time; the editor still follows the block,
    // shows the last message and paints.
    // It lets go after 3 s at the latest, so an editor that waits makes the test slow, not stuck.
    std::atomic<bool> holding { false }, release { false };
    std::thread audio ([&]
    {
        const juce::ScopedLock lock (block.getCallbackLock());
        holding = true;
        for (int i = 0; i < 3000 && ! release; ++i)
            juce::Thread::sleep (1);
    });
    while (! holding)
        juce::Thread::sleep (1);

    const auto started = juce::Time::getMillisecondCounter();
    block.setParameter (yIndex (1), steps (90));
    block.lastMessage.lastIn = 64;
    block.lastMessage.lastOut = 90;
    block.lastMessage.sendChangeMessage();
    const bool followed = pumpUntil ([&] { return editor->getOutLabel().getText() == "Out: 90"
                                                  && std::abs (editor->getEnvelope().getPoint (1).y - (1.0f - steps (90))) < near; }, 2000);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto took = juce::Time::getMillisecondCounter() - started;
    release = true;
    audio.join();

    EXPECT_TRUE (followed);
    EXPECT_TRUE (image.isValid());
    EXPECT_LT (took, 2000u);
}

} // namespace brivota::test
