/*
 * Replaces a block's whole port set in one step as seen from its callback lock. Missing buffers
 * are allocated first, then buses, buffers, last values and counts change together under the lock.
 * The slot reservation and the refresh post follow after that lock scope has ended.
 */
#include "blocks/values/PortRebuild.h"

#include "framework/CustomActions.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

juce::String rebuildPorts (InternalPlugin& block, const PortSet& ports, const std::function<void()>& withPorts)
{
    // Copies are made before the lock is taken: the audio thread waits only for the swap.
    juce::OwnedArray<ValueEventBuffer> fresh;
    // Counting from the buffers already there makes only the missing ones: 2 held and 4 wanted
    // makes 2, and a smaller set makes none.
    for (int i = block.valuePortBuffers.size(); i < ports.valueInputs; ++i)
        fresh.add (new ValueEventBuffer())->ensureStorageAllocated (juce::jmax (InternalPlugin::valueBufferReserveDoubles / 2,
                                                                              MidiBufferTools::reservedEvents));
    juce::OwnedArray<juce::MidiBuffer> freshMidi;
    for (int i = block.midiPortBuffers.size(); i < ports.midiInputs; ++i)
        MidiBufferTools::reserve (*freshMidi.add (new juce::MidiBuffer()));

    {
        const juce::ScopedLock sl (block.getCallbackLock());

        // The counts stay at 0 during the change and get their new values only once the buffers
        // and last values they index exist.
        block.numAudioInputPorts = block.numAudioOutputPorts = 0;
        block.numMidiInputPorts = block.numMidiOutputPorts = 0;
        block.numValueInputPorts = block.numValueOutputPorts = 0;

        // The number of passes is fixed beforehand, so a bus that refuses removal cannot keep the
        // loop running.
        for (int i = block.getBusCount (false); --i >= 0;)
            block.removeBus (false);
        for (int i = block.getBusCount (true); --i >= 0;)
            block.removeBus (true);

        if (ports.audioInputs > 0 || ports.audioOutputs > 0)
        {
            juce::AudioProcessor::BusesLayout layout;
            for (int i = 0; i < ports.audioInputs; ++i)
            {
                block.addBus (true);
                layout.inputBuses.add (juce::AudioChannelSet::mono());
            }
            for (int i = 0; i < ports.audioOutputs; ++i)
            {
                block.addBus (false);
                layout.outputBuses.add (juce::AudioChannelSet::mono());
            }
            // The layout needs one entry for each existing bus, which is why the loops add both
            // together.
            block.setBusesLayout (layout);
        }

        // Spare copies stay: a later rebuild reuses them, and processing never reads past the count.
        while (fresh.size() > 0)
            block.valuePortBuffers.add (fresh.removeAndReturn (0));
        while (freshMidi.size() > 0)
            block.midiPortBuffers.add (freshMidi.removeAndReturn (0));

        // Kept inputs keep their last values, new ones start at 0.
        const int kept = juce::jmin (block.lastValues.size(), ports.valueInputs);
        // From 3 inputs to 5, nothing is removed and two zeros are appended; from 3 to 2, the last
        // value goes and nothing is added.
        block.lastValues.removeRange (kept, block.lastValues.size() - kept);
        block.lastValues.insertMultiple (kept, 0.0, ports.valueInputs - kept);

        block.numAudioInputPorts = ports.audioInputs;
        block.numAudioOutputPorts = ports.audioOutputs;
        block.numMidiInputPorts = ports.midiInputs;
        block.numMidiOutputPorts = ports.midiOutputs;
        block.numValueInputPorts = ports.valueInputs;
        block.numValueOutputPorts = ports.valueOutputs;

        // Running before the lock is released lets state such as a routing block's kind and path
        // count change together with the port counts.
        if (withPorts)
            withPorts();
    }

    block.reservePortSlots();

    if (block.customActions != nullptr)
        block.customActions->postRefreshPorts();

    return {};
}

} // namespace brivota
