// The Slider's editor without a window: its label, rows, range, colour and what it sends.

#include "blocks/panel/PanelSliderEditor.h"
#include "framework/CustomLookAndFeel.h"
#include "panel/PanelEditorFixture.h"

namespace brivota::test
{
namespace
{

// Checks what the Slider's editor shows and what it makes the block send. Properties set on the
// block reach the bar and the label through the message loop, so the tests pump messages before
// looking at them. In the other direction, values sent by the block reach a recorder and come back
// from the next renderBlock(). Building the graph already takes the first event of the new wire,
// so an empty list afterwards means that nothing was sent.
class SliderEditorTest : public PanelEditorFixture<PanelSlider, PanelSlider::PanelSliderEditor>
{
protected:
    void SetUp() override { block = slider = &build<PanelSlider> ("Slider"); }

    PanelSlider* slider = nullptr;
};

TEST_F (SliderEditorTest, LabelShowsNameAndValueOnOneLineWhenHorizontalAndTwoWhenVertical)
{
    struct Case { bool showLabel, showValue; juce::String name; int width, height; const char* expected; };
    // The separator depends on the shape, " = " when wide and a line break when tall, and appears
    // only with both switches on. An empty name still counts as shown, hence " = 64".
    const Case cases[] = {
        { true, true, "Cutoff", 256, 32, "Cutoff = 64" },
        { true, true, "Cutoff", 32, 256, "Cutoff\n64" },
        { false, true, "Cutoff", 256, 32, "64" },
        { true, false, "Cutoff", 32, 256, "Cutoff" },
        { true, true, "", 256, 32, " = 64" },
        { false, false, "Cutoff", 256, 32, "" },
    };
    slider->setProperty ("Value", 64, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto& e = open();
        e.setSize (c.width, c.height);
        slider->setProperty ("displayName", c.name, true);
        slider->setProperty ("ShowLabel", c.showLabel, true);
        // A resize alone leaves the label as it is: a change of the switch rebuilds it.
        slider->setProperty ("ShowValue", ! c.showValue, true);
        slider->setProperty ("ShowValue", c.showValue, true);
        pumpMessages (10);
        EXPECT_EQ (e.getLabel().getText(), c.expected);
        EXPECT_EQ (e.getSlider().getSliderStyle(), c.width > c.height ? juce::Slider::LinearBar : juce::Slider::LinearBarVertical);
    }
}

TEST_F (SliderEditorTest, RowsAreTheBlocksThenColourAndTheTwoSwitches)
{
    auto& e = open();
    juce::OwnedArray<juce::PropertyComponent> owned;
    EXPECT_EQ (listRows (e, owned), juce::StringArray ({ "Value", "Min", "Max", "Step", "Colour", "Show label", "Show value" }));

    // The block alone, as the canvas shows it.
    juce::Array<juce::PropertyComponent*> blockRows;
    slider->getPropertyComponents (blockRows, nullptr);
    EXPECT_EQ (blockRows.size(), 4);
    // The rows come as raw pointers that the caller has to delete, so they join the editor's rows
    // in the owning array.
    for (auto* row : blockRows)
        owned.add (row);
}

TEST_F (SliderEditorTest, TheBarFollowsTheRangeAndStep)
{
    auto& e = open();
    auto& bar = e.getSlider();
    EXPECT_EQ (bar.getMinimum(), 0.0);
    EXPECT_EQ (bar.getMaximum(), 127.0);
    EXPECT_EQ (bar.getInterval(), 1.0);

    slider->setProperty ("Min", "10", true);
    slider->setProperty ("Max", "20", true);
    slider->setProperty ("Step", "0.5", true);
    pumpMessages (10);
    EXPECT_EQ (bar.getMinimum(), 10.0);
    EXPECT_EQ (bar.getMaximum(), 20.0);
    EXPECT_EQ (bar.getInterval(), 0.5);

    // A Min over Max is corrected before the bar takes it.
    slider->setProperty ("Min", "50", true);
    pumpMessages (10);
    // Max wins: it stays at 20 and Min becomes 19, one whole unit below it even though "Step" is
    // 0.5.
    EXPECT_EQ (bar.getMinimum(), 19.0);
    EXPECT_EQ (bar.getMaximum(), 20.0);
    slider->setProperty ("Step", "0", true);
    pumpMessages (10);
    // An interval of 0 makes a JUCE slider continuous.
    EXPECT_EQ (bar.getInterval(), 0.0);
}

TEST_F (SliderEditorTest, OpeningSendsAValueOtherThanZeroOnceAndAValueFromThePanelOnce)
{
    open();
    pumpMessages (20);
    // The value is 0 here, and opening the editor sends nothing for it.
    EXPECT_TRUE (renderBlock().empty());
    editor.reset();

    slider->setProperty ("Value", "42", true);
    // Without an editor, setting "Value" sends nothing; the 42 goes out after the next opening,
    // and just once.
    EXPECT_TRUE (renderBlock().empty());
    open();
    pumpMessages (20);
    EXPECT_EQ (renderBlock(), (Events { { 0, 42 } }));
    EXPECT_TRUE (renderBlock().empty());

    // With the editor open, the bar's report of a new "Value" sends it once.
    slider->setProperty ("Value", "70", true);
    pumpMessages (20);
    EXPECT_EQ (renderBlock(), (Events { { 0, 70 } }));
    EXPECT_EQ (editor->getSlider().getValue(), 70.0);
    pumpMessages (20);
    EXPECT_TRUE (renderBlock().empty());
}

TEST_F (SliderEditorTest, AColourIsDrawnAtTheFirstOpeningAndKeptAfterwards)
{
    ASSERT_EQ (slider->getProperty ("Colour", {}).toString(), "0");
    auto& first = open();
    // This local hides the fixture's text() for the rest of the test, so properties are read
    // through slider.
    const auto text = slider->getProperty ("Colour", {}).toString();
    // Eight hex digits, alpha first: the leading ff means the drawn colour is opaque.
    ASSERT_EQ (text.length(), 8);
    EXPECT_TRUE (text.startsWith ("ff"));
    EXPECT_EQ (text, juce::Colour (slider->colour).toString());
    EXPECT_EQ (first.getSlider().findColour (juce::Slider::trackColourId).getARGB(), slider->colour);
    EXPECT_EQ (first.getLabel().findColour (juce::Label::textColourId), juce::Colour (slider->colour).contrasting (0.44f));

    open();
    // The stored colour is no longer "0", so a second opening must not draw another.
    EXPECT_EQ (slider->getProperty ("Colour", {}).toString(), text);

    // Chosen in the row: the bar takes it.
    slider->setProperty ("Colour", "ff102030", true);
    pumpMessages (10);
    // Goes through editor, because first refers to the editor that the second open() destroyed.
    EXPECT_EQ (editor->getSlider().findColour (juce::Slider::trackColourId), juce::Colour (0xff102030));
}

} // namespace
} // namespace brivota::test
