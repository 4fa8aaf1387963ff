#pragma once

#include "framework/ValueEventBuffer.h"

namespace brivota
{

/** Pairs the events of two value inputs of one processing block, calling pair (value of input
    1, value of input 2) once per result, in order:

    - every event of input 1, with the first event of input 2 at the same or a later position,
      else input 2's last value;
    - when both trigger: then every event of input 2 that lies at least one sample after input
      1's last event, with input 1's last value (an input 2 event at the position of an input 1
      event is covered by it: equal positions give one result).

    The inputs are the blocks' own copies (sorted, all inside the block); the last values are
    those after this block's events. One pass over each input. */
/** The index of the first event of the second input that lies at least one sample after the
    first input's last event (0 when the first has none): from there on the second input's
    events give results of their own. */
inline int firstOwnResultOfSecond (const ValueEventBuffer& first, const ValueEventBuffer& second) noexcept
{
    const double after = first.getLastPosition() + 1.0;
    const double* b = second.getRawDataPointer();
    int k = second.getNumEvents();
    while (k > 0 && b[2 * (k - 1)] >= after)
        --k;
    return k;
}

/** How many results walkTwoInputs gives. */
inline int countTwoInputResults (const ValueEventBuffer& first, const ValueEventBuffer& second, bool bothTrigger) noexcept
{
    return first.getNumEvents() + (bothTrigger ? second.getNumEvents() - firstOwnResultOfSecond (first, second) : 0);
}

template <typename Pair>
void walkTwoInputs (const ValueEventBuffer& first, double firstLast,
                    const ValueEventBuffer& second, double secondLast,
                    bool bothTrigger, Pair&& pair) noexcept
{
    const double* a = first.getRawDataPointer();
    const double* b = second.getRawDataPointer();
    const int numA = first.getNumEvents();
    const int numB = second.getNumEvents();

    // Input 1's positions never go down: its partner in input 2 only moves forward.
    int partner = 0;
    for (int i = 0; i < numA; ++i)
    {
        const double p = a[2 * i];
        while (partner < numB && b[2 * partner] < p)
            ++partner;
        pair (a[2 * i + 1], partner < numB ? b[2 * partner + 1] : secondLast);
    }

    if (! bothTrigger)
        return;

    // Those of input 2 after input 1's last event find no input 1 event at or after them.
    for (int k = firstOwnResultOfSecond (first, second); k < numB; ++k)
        pair (firstLast, b[2 * k + 1]);
}

} // namespace brivota
