/*
 * Lays out five rows of label and field and refreshes the fields on a timer. A tick copies the
 * block's last position, has TimeDisplay::format turn it into texts and assigns these by row
 * index. The names in the constructor, the pointers in timerCallback and the wider gap in resized
 * therefore have to keep the same row order.
 */
#include "blocks/midi_generators/TimeDisplayEditor.h"

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

TimeDisplay::TimeDisplayEditor::TimeDisplayEditor (TimeDisplay& b)
    : InternalPluginEditor (b), block (b)
{
    const juce::Font font (getSharedWindowsTypeface());
    const auto mono = font.withHeight (24.0f);
    const char* const names[numRows] { "Bars", "Seconds", "Samples", "Tempo", "Time Sign" };

    for (int row = 0; row < numRows; ++row)
    {
        auto& label = labels[row];
        label.setText (names[row], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (mono);
        addAndMakeVisible (label);

        auto& field = fields[row];
        field.setMultiLine (true, true);
        field.setReadOnly (true);
        field.setCaretVisible (false);
        field.setScrollbarsShown (false);
        // Mouse clicks pass through to whatever lies behind, so the text cannot be selected with
        // the mouse.
        field.setInterceptsMouseClicks (false, false);
        field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        field.setFont (mono);
        addAndMakeVisible (field);
    }

    setResizable (false, false);
    setSize (350, 280);
    listenToProcessor();
    startTimer (timerPeriodMs);
}

TimeDisplay::TimeDisplayEditor::~TimeDisplayEditor()
{
    // The fields are destroyed before the Timer base class, so the timer stops while they still
    // exist.
    stopTimer();
}

void TimeDisplay::TimeDisplayEditor::resized()
{
    const auto inner = getLocalBounds().reduced (10);
    const int labelWidth = juce::jmin (inner.getWidth(), 100);
    // At the size of 350 by 280 the labels start at 10 and are 100 wide; the fields start at 120
    // and are 220 wide.
    const int fieldX = inner.getX() + labelWidth + 10;

    // Gaps of 10 between the rows, 24 before "Tempo".
    int y = inner.getY();
    for (int row = 0; row < numRows; ++row)
    {
        labels[row].setBounds (inner.getX(), y, labelWidth, 30);
        fields[row].setBounds (fieldX, y, juce::jmax (0, inner.getRight() - fieldX), 30);
        // From a top of 10 the rows land at 10, 50, 90, 144 and 184.
        y += 30 + (row == 2 ? 24 : 10);
    }
}

void TimeDisplay::TimeDisplayEditor::timerCallback()
{
    PlayPositionCopy::Position position;
    if (! block.readPosition (position))
        return;

    const auto texts = TimeDisplay::format (position);
    const juce::String* shown[numRows] { &texts.bars, &texts.seconds, &texts.samples, &texts.tempo, &texts.timeSignature };
    // Unchanged texts are skipped to spare the editors needless layout and repainting.
    for (int row = 0; row < numRows; ++row)
        if (fields[row].getText() != *shown[row])
            fields[row].setText (*shown[row], false);
}

} // namespace brivota
