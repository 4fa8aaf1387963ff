#pragma once

#include <atomic>

#include "framework/InternalPlugin.h"

namespace brivota
{

/** Counts what a block's bounded queue refused, and shows the count on the block's label.
    The audio thread counts and asks for a label refresh; any thread reads the count. */
class DropCounter
{
public:
    DropCounter() = default;

    /** Counts refused items; audio thread. */
    void add (juce::uint32 n = 1) noexcept { dropped.fetch_add (n, std::memory_order_relaxed); }

    /** Items refused since construction; any thread. */
    juce::uint32 get() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** Gives the block a label that shows how many items were refused. Message thread. */
    void showOnLabel (InternalPlugin& block);

    /** Asks for a label refresh when items were refused since the last call; audio thread. */
    void refreshLabel() noexcept;

private:
    std::atomic<juce::uint32> dropped { 0 };
    juce::uint32 shown = 0;
    InternalPlugin* labelledBlock = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DropCounter)
};

} // namespace brivota
