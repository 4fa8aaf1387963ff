#pragma once

#include <memory>

#include "blocks/midi_transform/DelayModeProperty.h"
#include "blocks/midi_transform/MIDIBuffer.h"
#include "blocks/midi_transform/MIDIDelay.h"
#include "framework/MidiBufferTools.h"

namespace brivota::test
{

/** Drives a block that holds MIDI back as the graph does under dense MIDI: 64-sample blocks at
    48 kHz, 512 incoming events per block (note-on and note-off pairs). The benchmark times it;
    the tests count its allocations. */
class DenseMidiFeed
{
public:
    static constexpr int blockSize = 64;
    static constexpr double sampleRate = 48000.0;
    static constexpr int eventsPerBlock = 512;

    enum class Case
    {
        delay,              // "MIDI Delay" at its default delay: its queue holds 100 ms of input
        bufferTime,         // "MIDI Buffer" in "Time [ms]" with a "Delay" of 100
        bufferTriggerQueued // "MIDI Buffer" in "Trigger (queued)" with 512 triggers per block
    };

    static const char* nameOf (Case c)
    {
        switch (c)
        {
            case Case::delay:      return "MIDI Delay";
            case Case::bufferTime: return "MIDI Buffer, Time [ms]";
            default:               return "MIDI Buffer, Trigger (queued)";
        }
    }

    explicit DenseMidiFeed (Case c) : which (c)
    {
        if (c == Case::delay)
        {
            block = std::make_unique<MIDIDelay>();
        }
        else
        {
            block = std::make_unique<MIDIBuffer>();
            block->setProperty ("Mode", c == Case::bufferTime ? DelayModeProperty::timeMs : DelayModeProperty::triggerQueued, true);
        }
        block->prepareToPlay (sampleRate, blockSize);

        MidiBufferTools::OrderedInserter inputs (input), triggerInputs (triggers);
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            const int pair = i / 2;
            const auto message = i % 2 == 0 ? juce::MidiMessage::noteOn (pair % 16 + 1, pair % 128, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (pair % 16 + 1, pair % 128);
            const int position = i * blockSize / eventsPerBlock;
            inputs.add (message.getRawData(), message.getRawDataSize(), position);

            const auto t = juce::MidiMessage::controllerEvent (1, 64, 127);
            triggerInputs.add (t.getRawData(), t.getRawDataSize(), position);
        }

        for (int i = 0; i < 2; ++i)
        {
            ports.add (new juce::MidiBuffer())->ensureSize (16 * 1024);
            midi.add (ports.getLast());
        }
        delayPort.ensureStorageAllocated (16);
        values.add (&delayPort);
    }

    /** One processing block, as a render operation hands it to the block. */
    void processBlock() noexcept
    {
        MidiBufferTools::copy (*ports[0], input);
        if (which == Case::bufferTriggerQueued)
            MidiBufferTools::copy (*ports[1], triggers);
        else
            ports[1]->clear();

        delayPort.clearQuick();
        if (which == Case::bufferTime && first)
            delayPort.add (100.0, 0.0);
        first = false;

        block->processPorts (audio, midi, values);
    }

    /** Runs past the queue's filling up, into the steady state. */
    void warmUp()
    {
        for (int i = 0; i < 200; ++i)
            processBlock();
    }

    /** Events that left on the first output in the last block. */
    int getNumReleased() const { return ports[0]->getNumEvents(); }

    /** Messages the block holds. */
    int getNumHeld() const
    {
        if (auto* d = dynamic_cast<MIDIDelay*> (block.get()))
            return d->getNumScheduled();
        return static_cast<MIDIBuffer&> (*block).getNumQueued();
    }

    /** Messages the block refused for want of room. */
    juce::uint32 getNumDropped() const
    {
        if (auto* d = dynamic_cast<MIDIDelay*> (block.get()))
            return d->getNumDropped();
        return static_cast<MIDIBuffer&> (*block).getNumDropped();
    }

private:
    const Case which;
    std::unique_ptr<InternalPlugin> block;
    juce::MidiBuffer input, triggers;
    juce::OwnedArray<juce::MidiBuffer> ports;
    juce::Array<juce::MidiBuffer*> midi;
    ValueEventBuffer delayPort;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
    bool first = true;
};

} // namespace brivota::test
