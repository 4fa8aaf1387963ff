/*
 * Counts clock events through a range and sends the count for each one. Property changes arrive as
 * a number in an atomic slot plus a bit in a shared request mask; processValues takes the whole
 * mask at the top of a block, applies it, then handles the reset and run inputs, and last the
 * clocks. The stepping rule sits in advance, which touches no members, so processValues writes its
 * result back to the counter and direction.
 */
#include "blocks/values/Iterator.h"

#include <cmath>

#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
// A NaN limit or step would make every later count NaN: it reads as 0.
double readNumber (const juce::var& v) noexcept
{
    const double x = PropertyFollower::toNumber (v);
    return std::isnan (x) ? 0.0 : x;
}
} // namespace

Iterator::Iterator()
    : ValueBlock (getIdentifier(), { 0, 3, 0, 1 }, { "Clock Input", "Reset", "Run/Stop" }, { "Value Output" },
                  { "Clock", "Reset", "Run" }, { "Value" })
{
    // The numbers here match the initial values of the requested slots and of the audio thread's
    // own fields, so counting is right before any request is filed. Change them together.
    setProperty ("Start", 0, false);
    setProperty ("End", 127, false);
    setProperty ("Step", 1, false);
    setProperty ("Value", 0, false);
    setProperty ("Mode", false, false);
    setProperty ("Repeat", true, false);

    getCustomActions().labelText = [this] { return juce::String (getShownValue()); };
    makePublishedValue();
}

Iterator::~Iterator() = default;

juce::PluginDescription Iterator::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

//==============================================================================
void Iterator::fileNumber (std::atomic<double>& slot, Request r, const juce::var& v) noexcept
{
    // The number must be stored before the bit is raised: the release in request pairs with the
    // acquire in processValues, so a block that sees the bit also sees the number.
    slot.store (readNumber (v), std::memory_order_relaxed);
    request (r);
}

void Iterator::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "Value")
    {
        // Our own publication carries a count the audio thread has usually left behind.
        if (isPublishing())
            return;
        fileNumber (requestedCounter, newCounter, v);
        showValue (readNumber (v));
    }
    else if (name == "Start")  fileNumber (requestedStart, newStart, v);
    else if (name == "End")    fileNumber (requestedEnd, newEnd, v);
    else if (name == "Step")   fileNumber (requestedStep, newStep, v);
    else if (name == "Reset")  request (resetNow);
    else if (name == "Run")    request (runNow);
    else if (name == "Pause")  request (pauseNow);
}

void Iterator::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    for (auto* name : { "Start", "End", "Step" })
        components.add (new NumericalPropertyComponent (owner, name, name, true));
    components.add (new NumericalPropertyComponent (owner, "Value", "Value", false));
    components.add (new ChoicePropertyComponent (mode.value, owner, "Mode", "Mode", { "One way", "Ping-pong" }, { false, true }));
    components.add (new ChoicePropertyComponent (repeat.value, owner, "Repeat", "Repeat", { "No", "Yes" }, { false, true }));
    // An action stores nothing: its press goes to the block itself, whoever shows the rows.
    for (auto* name : { "Run", "Pause", "Reset" })
        components.add (new ButtonPropertyComponent (this, name, name));
    setPropertyComponents (components);
}

//==============================================================================
Iterator::Step Iterator::advance (double c, int dir, double s, double e, double st, bool pingPong, bool repeat) noexcept
{
    const double lo = juce::jmin (s, e), hi = juce::jmax (s, e);
    const double next = c + dir * st;
    // Both ends belong to the range: from 126 with step 1, 127 is still a normal step.
    if (next >= lo && next <= hi)
        return { next, dir, false };

    if (! repeat)
        return { c, dir, true };
    // The overshoot is dropped, not wrapped: in 0 to 10 with step 3, 9 goes to 0 and not to 1.
    if (! pingPong)
        return { s, dir, false };

    // Turned round at the end it passed; a step longer than the range would land outside it,
    // so it stops on that end instead.
    const double passed = next > hi ? hi : lo;
    // In 0 to 10 going up with step 3, 9 would reach 12, so it turns to 10 - 3 = 7 and the end
    // itself is not sent. With step 15 the turn would give -5, so the count becomes 10.
    const double turned = passed - dir * st;
    return { turned >= lo && turned <= hi ? turned : passed, -dir, false };
}

void Iterator::resetCounter() noexcept
{
    // Published at once, so a reset shows even in a block without clocks.
    counter = start;
    showValue (counter);
}

void Iterator::processValues (const Block& block)
{
    // Taking and clearing the mask in one exchange loses no request: a bit raised after it waits
    // for the next block.
    const auto taken = requests.exchange (0, std::memory_order_acquire);
    if ((taken & newStart) != 0) start = requestedStart.load (std::memory_order_relaxed);
    if ((taken & newEnd) != 0)   end = requestedEnd.load (std::memory_order_relaxed);
    if ((taken & newStep) != 0)  step = requestedStep.load (std::memory_order_relaxed);
    // A new range restarts the direction but leaves the count where it is. With Start 10 and End 0
    // the direction is -1.
    if ((taken & (newStart | newEnd | resetNow)) != 0)
        direction = start <= end ? 1 : -1;
    // A typed count goes in before the reset, so when both wait for the same block the count ends
    // at Start, including a Start filed with them.
    if ((taken & newCounter) != 0)
        counter = requestedCounter.load (std::memory_order_relaxed);
    if ((taken & resetNow) != 0)
        resetCounter();

    const int held = getNumValueInputsHeld (block);
    // One reset is enough however many events arrived, and their positions within the block play
    // no part.
    if (held > 1 && inputEvents (1).getNumEvents() > 0)
        resetCounter();

    // The input rules every block; a button click rules the block that serves it.
    running = held > 2 && lastValue (2) > 0.0;
    // Pause is tested last, so it wins when both buttons were pressed before the same block.
    if ((taken & runNow) != 0)   running = true;
    if ((taken & pauseNow) != 0) running = false;

    if (! running || held < 1 || block.values.isEmpty())
        return;

    const bool pingPong = mode.getNumber() != 0.0;
    const bool repeats = repeat.getNumber() != 0.0;
    const int clocks = inputEvents (0).getNumEvents();
    for (int i = 0; i < clocks; ++i)
    {
        // Sent before stepping, so the first clock after a reset sends Start itself.
        emit (block, 0, counter);
        showValue (counter);
        const auto next = advance (counter, direction, start, end, step, pingPong, repeats);
        counter = next.counter;
        direction = next.direction;
        if (next.stopped)
        {
            running = false;
            break;
        }
    }
}

} // namespace brivota
