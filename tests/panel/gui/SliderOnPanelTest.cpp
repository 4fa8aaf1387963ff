// A Slider in the program's main window: picked from the Blocks menu, wired to a recorder in the
// graph the device plays, its editor on a panel of the multi-editor, dragged and resized with
// real mouse events; the project saved and opened again.

#include "blocks/panel/PanelSliderEditor.h"
#include "panel/gui/PanelOnWindow.h"

namespace brivota::test
{
namespace
{

class SliderOnPanel : public PanelOnWindow
{
protected:
    PanelSlider& slider() { return *dynamic_cast<PanelSlider*> (node (sliderId)->getProcessor()); }

    /** The Slider as the user makes it: from the Blocks menu. */
    void addSliderFromTheBlocksMenu()
    {
        sliderId = addFromTheBlocksMenu<PanelSlider> ("Slider");
        ASSERT_NE (sliderId, 0u);
    }

    /** A recorder on the Slider's output, in the graph the device plays. */
    void wireToRecorder()
    {
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        recorderId = document().getGraph().addNode (std::move (r))->nodeID;
        ASSERT_NO_FATAL_FAILURE (wire (sliderId, value, recorderId, value));
        ASSERT_NO_FATAL_FAILURE (settleGraph());
        played();   // the new wire's current value
    }

    /** One block of the device; the values the recorder got in it. */
    std::vector<double> played() { return play (*recorder); }

    MultiEditor::Shell& showOnPanel() { return PanelOnWindow::showOnPanel (sliderId); }

    PanelSlider::PanelSliderEditor& editor() { return editorOf<PanelSlider::PanelSliderEditor> (sliderId); }

    /** Presses on the bar at a point and drags it through the offsets, as a hand does. */
    void dragBar (juce::Point<float> from, juce::Point<float> by)
    {
        auto& bar = editor().getSlider();
        mouse->press (inWindow (bar, from));
        for (int step = 1; step <= 6; ++step)
            mouse->drag (inWindow (bar, from + by * ((float) step / 6.0f)));
        mouse->release (inWindow (bar, from + by));
    }

    /** Values strictly rising, the last one the Slider's. */
    void expectRisingTo (const std::vector<double>& values, double last)
    {
        ASSERT_FALSE (values.empty());
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT (values[i - 1], values[i]) << i;
        EXPECT_EQ (values.back(), last);
    }

    RecordingBlock* recorder = nullptr;
    NodeID sliderId = 0, recorderId = 0;
};

TEST_F (SliderOnPanel, DraggedBarSendsItsValuesAndValueAndTheLabelFollow)
{
    // Listed in the block browser under its category.
    EXPECT_TRUE (listedInTheBrowser ("Slider"));

    ASSERT_NO_FATAL_FAILURE (addSliderFromTheBlocksMenu());
    ASSERT_NO_FATAL_FAILURE (wireToRecorder());
    slider().setProperty ("Value", "40", true);
    EXPECT_TRUE (played().empty());

    // Opening the editor sends the value once: the bar moved from 0 to 40 and says so.
    auto& frame = showOnPanel();
    ASSERT_TRUE (pumpUntil ([&] { return slider().getOutputHandOver().getFreeSpace() < slider().getOutputHandOver().getCapacity(); }));
    EXPECT_EQ (played(), std::vector<double> ({ 40 }));
    EXPECT_TRUE (played().empty());
    EXPECT_EQ (editor().getBounds().getWidth(), 256);
    EXPECT_EQ (editor().getBounds().getHeight(), 32);
    EXPECT_EQ (editor().getSlider().getSliderStyle(), juce::Slider::LinearBar);

    // A colour was fixed at this first opening, and the bar wears it.
    const auto colourText = slider().getProperty ("Colour", {}).toString();
    EXPECT_NE (colourText, "0");
    EXPECT_EQ (editor().getSlider().findColour (juce::Slider::trackColourId), juce::Colour (slider().colour));
    EXPECT_EQ (juce::Colour (slider().colour).getAlpha(), 255);

    // Named on the canvas after the editor opened, and the value shown: the label follows.
    node (sliderId)->setProperty ("displayName", "Cutoff", true);
    slider().setProperty ("ShowValue", true, true);
    ASSERT_TRUE (pumpUntil ([&] { return editor().getLabel().getText() == "Cutoff = 40"; }));

    // Locked, the bar takes the mouse: dragged right, the values rise on the port.
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    const auto& bar = editor().getSlider();
    dragBar ({ bar.getWidth() * 0.5f, bar.getHeight() * 0.5f }, { 60.0f, 0.0f });
    const auto sent = played();
    expectRisingTo (sent, slider().getCurrentValue());
    EXPECT_GT (slider().getCurrentValue(), 64.0);
    EXPECT_EQ (slider().getProperty ("Value", {}).toString(), juce::String (slider().getCurrentValue()));
    EXPECT_EQ (editor().getLabel().getText(), "Cutoff = " + juce::String (slider().getCurrentValue()));
    pumpMessages (100);
    const auto shot = shoot ("slider-panel-horizontal");
    EXPECT_TRUE (shot.existsAsFile());

    // The frame is what the edit mode moves; nothing of it moved.
    EXPECT_EQ (frame.getWidth(), 256);
}

TEST_F (SliderOnPanel, ResizedPastSquareTheBarTurnsVerticalAndItsLabelTakesTwoLines)
{
    ASSERT_NO_FATAL_FAILURE (addSliderFromTheBlocksMenu());
    ASSERT_NO_FATAL_FAILURE (wireToRecorder());
    node (sliderId)->setProperty ("displayName", "Cutoff", true);
    slider().setProperty ("ShowValue", true, true);
    settings().setValue ("useGrid", false);
    auto& frame = showOnPanel();
    played();

    // Edit mode: the frame's corner, pulled down and left past square.
    ASSERT_EQ (multiEditor->getMode(), MultiEditor::editMode);
    ASSERT_NE (frame.getCorner(), nullptr);
    auto& corner = *frame.getCorner();
    const auto start = inWindow (corner, corner.getLocalBounds().getCentre().toFloat());
    mouse->press (start);
    for (int step = 1; step <= 5; ++step)
        mouse->drag (start + juce::Point<float> (-190.0f, 220.0f) * ((float) step / 5.0f));
    mouse->release (start + juce::Point<float> (-190.0f, 220.0f));
    ASSERT_TRUE (pumpUntil ([&] { return editor().getHeight() > editor().getWidth(); }));
    EXPECT_EQ (editor().getBounds(), frame.getBounds());
    EXPECT_EQ (editor().getSlider().getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (editor().getSlider().getBounds(), editor().getLocalBounds());

    // Dragged up from the middle, the vertical bar rises; the label breaks its line.
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    const auto& bar = editor().getSlider();
    dragBar ({ bar.getWidth() * 0.5f, bar.getHeight() * 0.5f }, { 0.0f, -50.0f });
    expectRisingTo (played(), slider().getCurrentValue());
    EXPECT_GT (slider().getCurrentValue(), 64.0);
    EXPECT_EQ (editor().getLabel().getText(), "Cutoff\n" + juce::String (slider().getCurrentValue()));
    pumpMessages (100);
    EXPECT_TRUE (shoot ("slider-panel-vertical").existsAsFile());

    // Wider than tall again: horizontal.
    frame.setSize (200, 40);
    ASSERT_TRUE (pumpUntil ([&] { return editor().getWidth() == 200; }));
    EXPECT_EQ (editor().getSlider().getSliderStyle(), juce::Slider::LinearBar);
}

TEST_F (SliderOnPanel, TheColourFixedAtTheFirstOpeningStaysAfterSavingAndOpening)
{
    ASSERT_NO_FATAL_FAILURE (addSliderFromTheBlocksMenu());
    ASSERT_NO_FATAL_FAILURE (wireToRecorder());
    showOnPanel();
    const auto colourText = slider().getProperty ("Colour", {}).toString();
    ASSERT_NE (colourText, "0");

    root().storeTabsInDocument();
    const auto project = file ("panel.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    root().clear();
    pumpMessages (50);
    window->openProject (project);
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* n : document().getGraph().getNodes())
            if (dynamic_cast<PanelSlider*> (n->getProcessor()) != nullptr)
                return true;
        return false;
    }));
    sliderId = 0;
    for (auto* n : document().getGraph().getNodes())
        if (dynamic_cast<PanelSlider*> (n->getProcessor()) != nullptr)
            sliderId = n->nodeID;
    EXPECT_EQ (slider().getProperty ("Colour", {}).toString(), colourText);
    EXPECT_EQ (slider().colour, PanelBlock::colourFromText (colourText));

    // The panel comes back with the project; its editor keeps the colour.
    ASSERT_TRUE (pumpUntil ([&]
    {
        multiEditor = root().getTabs().getCurrentMultiEditor();
        return multiEditor != nullptr && multiEditor->findFrame (sliderId) != nullptr
            && multiEditor->findFrame (sliderId)->getContent() != nullptr;
    }));
    EXPECT_EQ (editor().getSlider().findColour (juce::Slider::trackColourId), juce::Colour (slider().colour));
    EXPECT_EQ (slider().getProperty ("Colour", {}).toString(), colourText);
}

} // namespace
} // namespace brivota::test
