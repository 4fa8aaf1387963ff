/*
 * Turns the block's parameters into four control changes and queues them, from the editor or for
 * triggers. Both ways go through makeSequence(), so equal settings give equal bytes.
 */
#include "blocks/midi_generators/MIDINRPN.h"

#include "blocks/midi_generators/MIDINRPNEditor.h"

namespace brivota
{

MIDINRPN::MIDINRPN()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Trigger In" }, { "Generated signal" }, { "TriggIn" }, { "Out" })
{
    // makeSequence() and sendsOnLoad() use these pointers without a null check, so they must be
    // set here.
    channel = addBlockParameter<juce::AudioParameterInt> ("Channel", "Channel", 1, 16, 1);
    paramMSB = addBlockParameter<juce::AudioParameterInt> ("ParamMSB", "ParamMSB", 0, 127, 0);
    paramLSB = addBlockParameter<juce::AudioParameterInt> ("ParamLSB", "ParamLSB", 0, 127, 0);
    valueMSB = addBlockParameter<juce::AudioParameterInt> ("ValueMSB", "ValueMSB", 0, 127, 0);
    valueLSB = addBlockParameter<juce::AudioParameterInt> ("ValueLSB", "ValueLSB", 0, 127, 0);
    isNRPN = addBlockParameter<juce::AudioParameterBool> ("IsNRPN", "IsNRPN", true);
    sendOnLoad = addBlockParameter<juce::AudioParameterBool> ("SendOnLoad", "SendOnLoad", false);
}

MIDINRPN::~MIDINRPN() = default;

juce::AudioProcessorEditor* MIDINRPN::createEditor()
{
    return new MIDINRPNEditor (*this);
}

MIDINRPN::Sequence MIDINRPN::makeSequence() const noexcept
{
    // Channels count from 1 but the status nibble from 0: channel 10 gives 0xB9.
    const auto status = (juce::uint8) (0xB0 | ((channel->get() - 1) & 0x0F));
    const bool nrpn = isNRPN->get();
    // The selecting pair goes first, because controllers 6 and 38 act on the parameter selected
    // last. Value bytes 2 and 5 mean 2 * 128 + 5 = 261.
    const juce::uint8 controllers[numMessages] = { (juce::uint8) (nrpn ? 99 : 101), (juce::uint8) (nrpn ? 98 : 100), 6, 38 };
    const int values[numMessages] = { paramMSB->get(), paramLSB->get(), valueMSB->get(), valueLSB->get() };

    Sequence s;
    for (int i = 0; i < numMessages; ++i)
        s.add (status, controllers[i], (juce::uint8) (values[i] & 0x7F), 3);
    return s;
}

void MIDINRPN::queueSequence()
{
    // Built once before the loop, so a parameter changed while queueing cannot alter the remaining
    // messages.
    const auto s = makeSequence();
    for (int i = 0; i < s.numMessages; ++i)
        addMessageToQueue (s.bytes[i], s.sizes[i]);
}

void MIDINRPN::queueTriggeredMessages (int count) noexcept
{
    // Whole sequences only: a device that gets half of one sets a parameter it was not meant to.
    queueSequenceInThisBlock (makeSequence(), count);
}

} // namespace brivota
