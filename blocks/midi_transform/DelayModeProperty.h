#pragma once

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/ProcessorWithProperties.h"

namespace brivota
{

/** The "Mode" property of the buffering blocks (the MIDI one and the value one): a juce::Value
    for the side panel's "Delay mode" row and an atomic copy that the audio thread reads, both
    kept in step with the property whoever sets it. */
class DelayModeProperty
{
public:
    /** The values of "Mode"; the row lists them in the order 0, 1, 2, 4, 3. */
    enum Mode
    {
        timeMs = 0,
        samples = 1,
        blocks = 2,
        triggerQueued = 3,
        trigger = 4
    };

    /** Sets the owner's "Mode" to 0 without notification and follows it from then on.
        Message thread. */
    explicit DelayModeProperty (ProcessorWithProperties& owner);
    ~DelayModeProperty();

    /** The current mode, for the audio thread. */
    int get() const noexcept { return current.load (std::memory_order_relaxed); }

    /** Appends the "Delay mode" row, bound to the target (the owner when null), and hands the
        list to the owner, so that later changes of "Mode" refresh the row. */
    void addPropertyRow (juce::Array<juce::PropertyComponent*>& components, WithProperties* target);

    /** Follows the property; the row shows and edits it. Message thread. */
    juce::Value value;

private:
    void follow (const juce::var& v);

    ProcessorWithProperties& owner;
    std::atomic<int> current { timeMs };

    JUCE_DECLARE_NON_COPYABLE (DelayModeProperty)
};

} // namespace brivota
