#include "blocks/midi_generators/MIDINRPN.h"

#include "blocks/midi_generators/MIDINRPNEditor.h"

namespace brivota
{

MIDINRPN::MIDINRPN()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Trigger In" }, { "Generated signal" }, { "TriggIn" }, { "Out" })
{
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

void MIDINRPN::makeSequence (Sequence& s) const noexcept
{
    const auto status = (juce::uint8) (0xB0 | ((channel->get() - 1) & 0x0F));
    const bool nrpn = isNRPN->get();
    const juce::uint8 controllers[numMessages] = { (juce::uint8) (nrpn ? 99 : 101), (juce::uint8) (nrpn ? 98 : 100), 6, 38 };
    const int values[numMessages] = { paramMSB->get(), paramLSB->get(), valueMSB->get(), valueLSB->get() };

    for (int i = 0; i < numMessages; ++i)
    {
        s[i][0] = status;
        s[i][1] = controllers[i];
        s[i][2] = (juce::uint8) (values[i] & 0x7F);
    }
}

void MIDINRPN::queueSequence()
{
    Sequence s;
    makeSequence (s);
    for (auto& m : s)
        addMessageToQueue (m, 3);
}

void MIDINRPN::queueTriggeredMessages (int count) noexcept
{
    Sequence s;
    makeSequence (s);
    for (int n = 0; n < count; ++n)
        for (auto& m : s)
            queueInThisBlock (m, 3);
}

} // namespace brivota
