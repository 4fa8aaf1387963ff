/*
 * Ties the text fields, slider and buttons to the block's parameters in both directions. A typed
 * key ends up in textEditorTextChanged, which limits the number and writes one or both 7-bit
 * halves; the timer goes the other way, reading the parameters through valueOf and correcting
 * fields whose number differs. A change to one half therefore reaches the matching total field at
 * a later tick, not at once. The seen array joins the two paths: it holds the text last handled
 * for a field, so that the timer can tell a typed text still waiting for its notice from one it
 * may replace.
 */
#include "blocks/midi_generators/MIDINRPNEditor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "blocks/midi_generators/GeneratorEditorControls.h"

namespace brivota
{

MIDINRPN::MIDINRPNEditor::MIDINRPNEditor (MIDINRPN& b)
    : InternalPluginEditor (b), block (b)
{
    for (juce::Button* button : { (juce::Button*) &isNRPNButton, (juce::Button*) &sendOnLoadButton, (juce::Button*) &sendButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    addNumberSlider (*this, channelSlider, channelLabel, 1.0, 16.0, *this);

    for (int f = 0; f < numFields; ++f)
    {
        auto& field = fields[f];
        if (f >= valueMSBField)
            field.setInputFilter (new CCInputFilter(), true);
        // Setting the text silently gives no change notice, so seen is set by hand to match; were
        // they to differ, timerCallback would pass the field over. The 0 stands until the first
        // tick puts in the parameter's number.
        field.setText ("0", false);
        seen[f] = "0";
        field.addListener (this);
        addAndMakeVisible (field);
    }

    msbLabel.attachToComponent (&fields[paramMSBField], false);
    lsbLabel.attachToComponent (&fields[paramLSBField], false);
    totalLabel.attachToComponent (&fields[paramTotalField], false);
    parameterLabel.attachToComponent (&fields[paramMSBField], true);
    valueLabel.attachToComponent (&fields[valueMSBField], true);

    setSize (280, 240);
    listenToProcessor();
    startTimer (timerPeriodMs);
}

MIDINRPN::MIDINRPNEditor::~MIDINRPNEditor()
{
    stopTimer();
    for (auto& field : fields)
        field.removeListener (this);
    channelSlider.removeListener (this);
    for (juce::Button* button : { (juce::Button*) &isNRPNButton, (juce::Button*) &sendOnLoadButton, (juce::Button*) &sendButton })
        button->removeListener (this);
}

void MIDINRPN::MIDINRPNEditor::resized()
{
    isNRPNButton.setBounds (86, 20, 100, 24);
    sendOnLoadButton.setBounds (86, 50, 100, 24);
    channelSlider.setBounds (84, 80, 178, 24);

    const int xs[] = { 90, 145, 200 };
    const int widths[] = { 32, 32, 48 };
    // The enum order carries the layout: f % 3 picks the column and valueMSBField starts the
    // second row, so valueLSBField (4) lands at x 145, y 160.
    for (int f = 0; f < numFields; ++f)
        fields[f].setBounds (xs[f % 3], f < valueMSBField ? 130 : 160, widths[f % 3], 24);

    sendButton.setBounds (90, 190, 158, 30);
}

int MIDINRPN::MIDINRPNEditor::readNumber (const juce::String& text) noexcept
{
    // strtol reads what atoi reads, and saturates where atoi's result would be undefined.
    const long n = std::strtol (text.toRawUTF8(), nullptr, 10);
    // long may be wider than int, so the value is limited before it is narrowed: "99999999999"
    // comes out as INT_MAX, and textEditorTextChanged then limits it to the field's range.
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, n);
}

int MIDINRPN::MIDINRPNEditor::valueOf (Field f) const noexcept
{
    switch (f)
    {
        case paramMSBField:   return block.paramMSB->get();
        case paramLSBField:   return block.paramLSB->get();
        case paramTotalField: return block.paramMSB->get() * 128 + block.paramLSB->get();
        case valueMSBField:   return block.valueMSB->get();
        case valueLSBField:   return block.valueLSB->get();
        case valueTotalField: return block.valueMSB->get() * 128 + block.valueLSB->get();
        case numFields:       break;
    }
    return 0;
}

void MIDINRPN::MIDINRPNEditor::show (Field f, const juce::String& text)
{
    fields[f].setText (text, false);
    seen[f] = text;
}

//==============================================================================
void MIDINRPN::MIDINRPNEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    const int index = (int) (&editor - fields);
    if (index < 0 || index >= numFields)
        return;

    const auto f = (Field) index;
    seen[f] = editor.getText();
    int n = readNumber (editor.getText());
    const bool total = f == paramTotalField || f == valueTotalField;
    // 16383 is 127 * 128 + 127, both halves at their highest.
    const int highest = total ? 16383 : 127;

    if (n < 0)
    {
        n = 0;
        show (f, "0");
    }
    else if (n > highest)
    {
        n = highest;
        show (f, juce::String (highest));
    }

    const bool isParameter = f <= paramTotalField;
    auto& msb = *(isParameter ? block.paramMSB : block.valueMSB);
    auto& lsb = *(isParameter ? block.paramLSB : block.valueLSB);

    if (total)
    {
        // Splits the total into its halves, the reverse of valueOf: 300 gives 300 >> 7 = 2 and 300
        // & 0x7F = 44, and 2 * 128 + 44 is 300 again. The limits above keep both within 0 to 127.
        msb = n >> 7;
        lsb = n & 0x7F;
    }
    else if (f == paramMSBField || f == valueMSBField)
    {
        msb = n;
    }
    else
    {
        lsb = n;
    }
}

void MIDINRPN::MIDINRPNEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &channelSlider)
        *block.channel = (int) channelSlider.getValue();
}

void MIDINRPN::MIDINRPNEditor::buttonClicked (juce::Button* button)
{
    if (button == &isNRPNButton)
        *block.isNRPN = isNRPNButton.getToggleState();
    else if (button == &sendOnLoadButton)
        *block.sendOnLoad = sendOnLoadButton.getToggleState();
    else if (button == &sendButton)
        block.queueSequence();
}

void MIDINRPN::MIDINRPNEditor::timerCallback()
{
    if (channelSlider.getValue() != (double) block.channel->get())
        channelSlider.setValue ((double) block.channel->get(), juce::sendNotificationAsync);

    // Set silently, so that a value read from the block is not written back through buttonClicked.
    if (isNRPNButton.getToggleState() != block.isNRPN->get())
        isNRPNButton.setToggleState (block.isNRPN->get(), juce::dontSendNotification);
    if (sendOnLoadButton.getToggleState() != block.sendOnLoad->get())
        sendOnLoadButton.setToggleState (block.sendOnLoad->get(), juce::dontSendNotification);

    for (int f = 0; f < numFields; ++f)
    {
        const auto text = fields[f].getText();

        // A key typed since the field was last handled has its change notice still on the
        // way (it comes asynchronously): replacing the text now would lose the key.
        if (text != seen[f])
            continue;

        const int value = valueOf ((Field) f);
        // Numbers are compared, not texts, so "007" or an emptied field stays as typed while the
        // parameter is 7 or 0.
        if (readNumber (text) != value)
            show ((Field) f, juce::String (value));
    }
}

} // namespace brivota
