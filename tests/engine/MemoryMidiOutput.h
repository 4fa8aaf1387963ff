#pragma once

#include <memory>
#include <vector>
#include "engine/MidiBackend.h"

namespace brivota::test
{

/** A MIDI output device that keeps what it is sent, optionally also in a log shared by several. */
class MemoryMidiOutput : public MidiBackend::Output
{
public:
    struct Sent
    {
        juce::String device;
        std::vector<juce::uint8> bytes;
    };

    explicit MemoryMidiOutput (juce::String deviceName, std::vector<Sent>* sharedLog = nullptr)
        : name (std::move (deviceName)), log (sharedLog) {}

    const juce::String& getName() const noexcept override { return name; }

    bool sendBytesNow (const juce::uint8* data, int numBytes) override
    {
        std::vector<juce::uint8> bytes (data, data + numBytes);
        sent.push_back (bytes);
        if (log != nullptr)
            log->push_back ({ name, bytes });
        return true;
    }

    juce::String name;
    std::vector<std::vector<juce::uint8>> sent;
    std::vector<Sent>* log;
};

} // namespace brivota::test
