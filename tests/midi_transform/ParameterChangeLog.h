#pragma once

#include <cmath>
#include <ostream>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/TestSupport.h"

namespace brivota::test
{

/** Records every change message of a processor's parameters, as "<id>=<value>" with the
    value in the parameter's own units, in order. Changes made without notifying (setValue)
    leave no trace, which is how a test tells a notified write from a silent one. */
class ParameterChangeLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterChangeLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterChangeLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    const juce::StringArray& getChanges() const noexcept { return changes; }
    void clear() { changes.clear(); }

private:
    void parameterValueChanged (int index, float normalised) override
    {
        auto* parameter = processor.getParameters()[index];
        juce::String id (index);
        juce::String value (normalised);
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            id = withId->paramID;
            const float v = withId->convertFrom0to1 (normalised);
            value = v == std::floor (v) ? juce::String ((int) v) : juce::String (v);
        }
        changes.add (id + "=" + value);
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    juce::StringArray changes;
};

} // namespace brivota::test
