/*
 * Carries a block's value from set, on whichever thread, to the show callback on the message
 * thread. The atomic dirty flag links the two sides: set raises it, and the registered Entry or
 * flush answers it by showing the latest value.
 */
#include "framework/ShownValue.h"

#include <cmath>

namespace brivota
{

using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;

class ShownValue::Entry : public GlobalTimer::AbstractFlag
{
public:
    Entry (ShownValue& o) : AbstractFlag (&o.block, &o.dirty), owner (o) {}
    void invoke() override { owner.show (owner.get()); }

private:
    ShownValue& owner;
};

ShownValue::ShownValue (InternalPlugin& b, const juce::String& propertyName, Show onShow)
    : block (b), show (std::move (onShow))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (block.customActions != nullptr);
    if (! show)
        show = [&b, propertyName] (double v)
        {
            b.setProperty (propertyName, juce::String (v), true);
            if (b.customActions != nullptr)
                b.customActions->markLabelDirty();
        };
    entry = new Entry (*this);
    GlobalTimer::getInstance()->addFlag (entry);
}

ShownValue::~ShownValue()
{
    // Asks without creating, since the timer may already be gone when the block is torn down.
    if (auto* timer = GlobalTimer::getInstanceWithoutCreating())
        timer->removeFlag (entry);
}

void ShownValue::set (double value, bool forceShow) noexcept
{
    const auto previous = latest.exchange (value, std::memory_order_relaxed);
    // The value starts at 0.0, so a first set of 0.0 shows nothing unless forced.
    if (forceShow || previous != value || std::isnan (previous) || std::isnan (value))
        dirty.store (1, std::memory_order_release);
}

void ShownValue::flush()
{
    // The flag is cleared before the value is read: a set arriving in between raises it again and
    // is shown later, not lost.
    JUCE_ASSERT_MESSAGE_THREAD
    if (dirty.exchange (0) != 0)
        show (get());
}

} // namespace brivota
