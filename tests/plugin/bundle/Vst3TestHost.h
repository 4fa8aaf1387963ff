#pragma once
// A VST3 host of its own, for what JUCE's host does not show: it loads the built bundle's library,
// makes the component and the edit controller and connects them, and calls process() itself with
// parameter changes and events at the sample offsets it chooses, reading back the output events
// (the legacy MIDI controller events too), the output parameter changes and the edits the
// controller reports. Test thread only, except the component handler, which records from any.
#include <memory>
#include <mutex>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace brivota::test
{

class Vst3TestHost
{
public:
    /** One point of a parameter change: the parameter, its sample offset, its value. */
    struct ParameterPoint
    {
        juce::uint32 id = 0;
        int offset = 0;
        double value = 0.0;
        bool operator== (const ParameterPoint& o) const { return id == o.id && offset == o.offset && value == o.value; }
    };

    /** What one process call handed back. */
    struct Output
    {
        juce::MidiBuffer midi;
        std::vector<ParameterPoint> parameterChanges;
    };

    /** Loads the library and makes, initialises and connects one component and its controller;
        isValid() says whether all of it worked (why not: getProblem()). */
    explicit Vst3TestHost (const juce::File& library);
    ~Vst3TestHost();

    bool isValid() const noexcept { return valid; }
    juce::String getProblem() const { return problem; }

    /** The plug-in's own state, handed to the component and then to the controller. */
    bool setState (const juce::MemoryBlock&);
    /** The plug-in's own state, as the component writes it (empty when it does not). */
    juce::MemoryBlock getState();

    /** Stereo buses, the event buses on, processing set up and started. */
    bool prepare (double sampleRate, int blockSize);

    /** The controller's parameter for a MIDI controller of a channel (1 to 16); -1 without one. */
    juce::int64 getMidiMapping (int channel, int controllerNumber);
    int getParameterCount();
    /** The id of the controller's parameter of that title; -1 without one. */
    juce::int64 findParameter (const juce::String& title);
    /** The controller's value of a parameter (getParamNormalized). */
    double getControllerValue (juce::uint32 id);

    /** One block of silence with these events (notes and SysEx as events) and parameter changes. */
    Output process (const juce::MidiBuffer& events, const std::vector<ParameterPoint>& changes, int numSamples);

    /** The edits the controller reported to the host (performEdit), in order. */
    std::vector<ParameterPoint> takeEdits();

    struct Objects;

private:
    /** Why the host cannot work; empty when it can. */
    juce::String open (const juce::File& library);

    std::unique_ptr<Objects> objects;
    bool valid = false, active = false;
    juce::String problem;
    int maxBlockSize = 0;
};

} // namespace brivota::test
