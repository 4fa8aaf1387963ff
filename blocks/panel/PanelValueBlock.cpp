/*
 * Keeps one bounded number in step between an atomic shared by both threads, the "Value" property
 * and the value output. Input events run through takeValue, which clamps, stores and emits inside
 * the block; message-thread changes run through setValue, which writes the property, lets the
 * rules settle the number and queues it for the next processPorts. The rules write properties from
 * inside propertyChanged and so re-enter themselves. Step is applied only in the "Value" rule, so
 * an input event leaves clamped but not quantised.
 */
#include "blocks/panel/PanelValueBlock.h"

#include <cmath>
#include <limits>

#include "framework/CustomActions.h"
#include "framework/HashName.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
// A NaN differs from everything, itself included, as a change.
bool differ (double a, double b) noexcept
{
    return a != b || std::isnan (a) || std::isnan (b);
}

// Two NaNs count as equal here; with a plain == a NaN taken from the input would look outdated and
// never be shown.
bool same (double a, double b) noexcept
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

// A hostile state can make the rules hand "Value" back and forth; they stop after this.
constexpr int maximumRuleDepth = 8;
} // namespace

PanelValueBlock::PanelValueBlock (const juce::String& n,
                                  const juce::StringArray& inputNames, const juce::StringArray& outputNames,
                                  const juce::StringArray& inputIds, const juce::StringArray& outputIds,
                                  int defaultStep)
    : PanelBlock (n, inputNames, outputNames, inputIds, outputIds),
      maximum (follow ("Max")), minimum (follow ("Min")), step (follow ("Step"))
{
    customActions = std::make_unique<CustomActions> (this);
    customActions->labelText = [this] { return getValueText(); };
    shown = std::make_unique<ShownValue> (*this, "Value", [this] (double v) { showValueFromInput (v); });

    // Passing false keeps the rules out while the bounds are filled in one by one and do not yet
    // fit each other.
    setProperty ("Max", 127, false);
    setProperty ("Min", 0, false);
    setProperty ("Step", defaultStep, false);
    setProperty ("Value", 0, false);
}

PanelValueBlock::~PanelValueBlock()
{
    // Goes first because its callback captures this and uses the value, the properties and the
    // label.
    shown.reset();
}

//==============================================================================
double PanelValueBlock::clampToRange (double x) const noexcept
{
    // Min is read once, so the test and the result use the same bound. Min is also tested first:
    // with crossed bounds of Min 10 and Max 5, 7 gives 10 and 12 gives 5. A NaN fails both
    // comparisons and passes through.
    const double low = getMinimum();
    return x < low ? low : juce::jmin (x, getMaximum());
}

double PanelValueBlock::quantise (double value, double stepSize) noexcept
{
    // Written as a negated comparison so that a NaN step also returns here.
    if (! (stepSize > 0.0) || ! std::isfinite (stepSize))
        return value;

    // Held to the integer's range rather than overflowing it.
    const double quotient = value / stepSize;
    // The grid starts at 0, not at Min: 7.9 with a step of 2.5 has the quotient 3.16, so it gives
    // 7.5, and -7.9 gives -7.5.
    const double whole = std::isnan (quotient) ? 0.0
                       : std::trunc (juce::jlimit ((double) std::numeric_limits<std::int32_t>::min(),
                                                   (double) std::numeric_limits<std::int32_t>::max(), quotient));
    return stepSize * whole;
}

//==============================================================================
void PanelValueBlock::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                                    const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    takeInputs (values, numSamples);

    // Stays null for a block without a value output; takeValue then still stores and shows the
    // input.
    auto* output = hasOutput() && ! values.isEmpty() ? values.getUnchecked (0) : nullptr;

    // What the message thread produced since the last block leaves first.
    if (output != nullptr)
        outputs.drainInto (*output, numSamples);

    if (getNumValueInputPorts() > 0 && ! valuePortBuffers.isEmpty())
    {
        const auto& input = *valuePortBuffers.getUnchecked (0);
        for (int i = 0; i < input.getNumEvents(); ++i)
            takeValue (input.getValueAt (i), output, numSamples);
    }

    stampOutputs (values, numSamples);
}

void PanelValueBlock::takeValue (double x, ValueEventBuffer* output, int numSamples) noexcept
{
    const double c = clampToRange (x);
    // The exchange stores the new value and returns the old one in a single step, because the
    // message thread writes the same atomic. A repeated value skips the display but is still
    // emitted below.
    if (differ (currentValue.exchange (c), c))
        shown->set (c, true);

    if (output != nullptr)
        outputs.emit (*output, c, numSamples);
}

void PanelValueBlock::setValue (double x, bool forceOutput)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const double c = clampToRange (x);
    const bool changed = differ (currentValue.exchange (c), c);

    // The rules run at once here and may replace the value (by Step); the audio thread may
    // replace it too meanwhile, so the value sent is the one settled here.
    settledValue = c;
    // With Step 5, setValue (13) stores 13, and this write runs applyValueRule, which settles on
    // 10. So 10 is queued below, not 13.
    if (changed)
        setProperty ("Value", numberVar (c), true);

    if ((changed || forceOutput) && hasOutput())
        outputs.push (settledValue);
}

void PanelValueBlock::showValueFromInput (double v)
{
    // A value the message thread set since is newer; a later one from the audio thread comes
    // with the next tick.
    if (! same (getCurrentValue(), v))
        return;

    // While this is set, applyValueRule takes its compare-exchange branch and leaves settledValue
    // alone.
    const juce::ScopedValueSetter<bool> showing (showingInput, true);
    valueBeingShown = v;
    setProperty ("Value", numberVar (v), true);
    customActions->markLabelDirty();
}

void PanelValueBlock::portConnected (int portIndex, bool isInput, int portKind)
{
    PanelBlock::portConnected (portIndex, isInput, portKind);
    if (portIndex == 0 && ! isInput && portKind == valuePort && hasOutput())
        outputs.push (getCurrentValue());
}

//==============================================================================
void PanelValueBlock::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    if (ruleDepth < maximumRuleDepth)
    {
        const juce::ScopedValueSetter<int> depth (ruleDepth, ruleDepth + 1);
        // A string cannot be switched on, so its hash is; the case labels are computed at compile
        // time.
        switch (hashName (propertyName))
        {
            case hashName ("Value"): applyValueRule (value); break;
            case hashName ("Min"):   applyMinimumRule (value); break;
            case hashName ("Max"):   applyMaximumRule (value); break;
            case hashName ("Step"):
                // A step of 0 switches quantising off, so a negative one ends up as no stepping.
                if (PropertyFollower::toNumber (value) < 0.0)
                    setProperty ("Step", 0, true);
                break;
            default: break;
        }
    }

    // Reached for every name, even beyond the depth limit, and after any nested notifications the
    // rule caused.
    PanelBlock::propertyChanged (propertyName, value);
}

void PanelValueBlock::applyValueRule (const juce::var& value)
{
    // Quantised before the bounds are tested. With Step 5 and Max 127, 132 becomes 130, which is
    // above Max, so 127 is written; that re-enters this rule, which quantises it to 125 and stores
    // it.
    const double v = quantise (PropertyFollower::toNumber (value), getStep());

    if (v > getMaximum())
    {
        setProperty ("Value", numberVar (getMaximum()), true);
        return;
    }
    if (v < getMinimum())
    {
        setProperty ("Value", numberVar (getMinimum()), true);
        return;
    }

    if (showingInput)
    {
        // Only the value being shown is replaced by its quantised form.
        auto expected = valueBeingShown;
        // With Step 5, a 13 from the input becomes 10. Had the audio thread stored 40 in the
        // meantime, the exchange would fail and 40 would stay.
        currentValue.compare_exchange_strong (expected, v);
    }
    else
    {
        currentValue.store (v);
        settledValue = v;
    }

    customActions->markLabelDirty();
}

void PanelValueBlock::applyMinimumRule (const juce::var& value)
{
    double m = PropertyFollower::toNumber (value);
    // Min stays below Max: setting it to 127 or more while Max is 127 gives 126.
    if (m >= getMaximum())
    {
        m = getMaximum() - 1.0;
        setProperty ("Min", numberVar (m), true);
    }
    // Raising Min to 50 over a value of 20 pulls the value up through its own rule. This path
    // queues nothing for the output.
    if (m > getCurrentValue())
        setProperty ("Value", numberVar (m), true);
}

void PanelValueBlock::applyMaximumRule (const juce::var& value)
{
    double m = PropertyFollower::toNumber (value);
    // The mirror of the minimum rule: with Min 50, a Max of 20 becomes 51, and a current value of
    // 90 then follows down to it.
    if (m <= getMinimum())
    {
        m = getMinimum() + 1.0;
        setProperty ("Max", numberVar (m), true);
    }
    if (m < getCurrentValue())
        setProperty ("Value", numberVar (m), true);
}

void PanelValueBlock::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* holder = target != nullptr ? target : static_cast<WithProperties*> (this);
    for (auto* key : { "Value", "Min", "Max", "Step" })
        components.add (new NumericalPropertyComponent (holder, key, key, true));
    setPropertyComponents (components);
}

//==============================================================================
void PanelValueBlock::addAltGestures()
{
    customActions->onAltMouseDown = [this] (const juce::MouseEvent&)
    {
        // The drag counts from this value rather than adding up moves, so returning the pointer to
        // its start restores the value, even after running past a bound.
        dragStartValue = getCurrentValue();
        setValue (getCurrentValue(), true);
    };

    customActions->onAltDrag = [this] (const juce::MouseEvent& e)
    {
        const double s = getStep();
        // With Step 0 and a range of 0 to 127, each pixel is worth 0.127.
        const double unit = s > 0.0 ? s : (getMaximum() - getMinimum()) / 1000.0;
        const int dx = e.x - juce::roundToInt (e.mouseDownPosition.x);
        const int dy = juce::roundToInt (e.mouseDownPosition.y) - e.y;
        // The longer axis wins and a tie goes to the vertical; dy is turned round because y grows
        // downwards. From 64 with Step 1, 30 pixels right and 10 up give 94.
        const int d = std::abs (dy) < std::abs (dx) ? dx : dy;
        setValue (d * unit + dragStartValue, false);
    };
}

} // namespace brivota
