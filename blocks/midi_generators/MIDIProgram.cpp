/*
 * Turns six block parameters into a short run of MIDI messages. Triggers and the editor's button
 * both get their bytes from makeSequence, but triggers read every value from the parameters and
 * queue within the current block, while the editor passes in its own sequence through
 * queueSequence.
 */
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
    // Channels count from 1 here but from 0 in the status byte: channel 10 gives 9, so bank
    // selects start with 0xB9 and the program change with 0xC9.
    const auto status = (juce::uint8) ((ch - 1) & 0x0F);
    if (sendMSB)
        s.add ((juce::uint8) (0xB0 | status), 0x00, (juce::uint8) (msb & 0x7F), 3);
    if (sendLSB)
        s.add ((juce::uint8) (0xB0 | status), 0x20, (juce::uint8) (lsb & 0x7F), 3);
    // Program change has one data byte: the size 2 leaves the third byte out of the message.
    s.add ((juce::uint8) (0xC0 | status), (juce::uint8) (prog & 0x7F), 0, 2);
    return s;
}

void MIDIProgram::queueSequence (const Sequence& s)
{
    for (int i = 0; i < s.numMessages; ++i)
        addMessageToQueue (s.bytes[i], s.sizes[i]);
}

void MIDIProgram::queueTriggeredMessages (int count) noexcept
{
    // Read once, so all count sequences carry the same values.
    const auto s = makeSequence (channel->get(), program->get(), bankMSB->get(), bankLSB->get(),
                                 sendBankMSB->get(), sendBankLSB->get());

    // Whole sequences, one after the other: a bank select without its program change would
    // leave the receiver on another bank.
    queueSequenceInThisBlock (s, count);
}

} // namespace brivota
