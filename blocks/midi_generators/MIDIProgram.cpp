#include "blocks/midi_generators/MIDIProgram.h"

#include "blocks/midi_generators/MIDIProgramEditor.h"

namespace brivota
{

MIDIProgram::MIDIProgram()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Trigger In" }, { "Generated signal" }, { "TriggIn" }, { "Out" })
{
    program = addBlockParameter<juce::AudioParameterInt> ("Program", "Program", 0, 127, 0);
    channel = addBlockParameter<juce::AudioParameterInt> ("Channel", "Channel", 1, 16, 1);
    bankLSB = addBlockParameter<juce::AudioParameterInt> ("BankLSB", "Bank LSB", 0, 127, 0);
    bankMSB = addBlockParameter<juce::AudioParameterInt> ("BankMSB", "Bank MSB", 0, 127, 0);
    sendBankMSB = addBlockParameter<juce::AudioParameterBool> ("SendBankMSB", "Send Bank MSB", false);
    sendBankLSB = addBlockParameter<juce::AudioParameterBool> ("SendBankLSB", "Send Bank LSB", false);
}

MIDIProgram::~MIDIProgram() = default;

juce::AudioProcessorEditor* MIDIProgram::createEditor()
{
    return new MIDIProgramEditor (*this);
}

MIDIProgram::Sequence MIDIProgram::makeSequence (int ch, int prog, int msb, int lsb, bool sendMSB, bool sendLSB) noexcept
{
    Sequence s;
    const auto status = (juce::uint8) ((ch - 1) & 0x0F);
    const auto add = [&s] (juce::uint8 b0, juce::uint8 b1, juce::uint8 b2, int size)
    {
        auto& m = s.bytes[s.numMessages];
        m[0] = b0;
        m[1] = b1;
        m[2] = b2;
        s.sizes[s.numMessages++] = size;
    };

    if (sendMSB)
        add ((juce::uint8) (0xB0 | status), 0x00, (juce::uint8) (msb & 0x7F), 3);
    if (sendLSB)
        add ((juce::uint8) (0xB0 | status), 0x20, (juce::uint8) (lsb & 0x7F), 3);
    add ((juce::uint8) (0xC0 | status), (juce::uint8) (prog & 0x7F), 0, 2);
    return s;
}

void MIDIProgram::queueSequence (const Sequence& s)
{
    for (int i = 0; i < s.numMessages; ++i)
        addMessageToQueue (s.bytes[i], s.sizes[i]);
}

void MIDIProgram::queueTriggeredMessages (int count) noexcept
{
    const auto s = makeSequence (channel->get(), program->get(), bankMSB->get(), bankLSB->get(),
                                 sendBankMSB->get(), sendBankLSB->get());

    // Whole sequences, one after the other.
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < s.numMessages; ++i)
            queueInThisBlock (s.bytes[i], s.sizes[i]);
}

} // namespace brivota
