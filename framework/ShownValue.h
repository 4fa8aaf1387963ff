#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "framework/GlobalTimer.h"

namespace brivota
{

/** The latest value a block shows (its "Value" property, its label), handed from the audio
    thread to the message thread without a lock or an allocation.

    The audio thread only stores the value and sets a flag; the global timer (every 66 ms) hands
    the latest value to `onShow` on the message thread, so a burst of values is shown once per
    tick. A value counts as changed when it differs from the last one set or either is NaN.

    Needs the block's CustomActions (the global timer lives while one exists). */
class ShownValue
{
public:
    /** What the message thread does with a new value. */
    using Show = std::function<void (double)>;

    /** Message thread. `onShow` defaults to writing the property `propertyName` as
        juce::String (value) and refreshing the block's label. */
    explicit ShownValue (InternalPlugin& block, const juce::String& propertyName = "Value", Show onShow = {});
    ~ShownValue();

    /** Any thread; never locks or allocates. With forceShow the value is shown at the next
        tick even when it equals the last one set (the shown property may have been changed
        elsewhere meanwhile). */
    void set (double value, bool forceShow = false) noexcept;

    /** The last value set. */
    double get() const noexcept { return latest.load (std::memory_order_relaxed); }

    /** Message thread: shows a pending value at once instead of at the next tick. */
    void flush();

private:
    class Entry;

    InternalPlugin& block;
    std::atomic<double> latest { 0.0 };
    std::atomic<std::uint8_t> dirty { 0 };
    Show show;
    Entry* entry = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ShownValue)
};

} // namespace brivota
