/*
 * Keeps a button's value in step between the message thread, the audio thread and a value output
 * port. Changes from either thread exchange currentValue and count up pendingOutputs; processPorts
 * turns that count into output events and then handles releases. Changes made while processing go
 * through shown, whose callback writes them back to the "Value" property.
 */
#include "blocks/panel/PanelButton.h"

#include <cmath>

#include "blocks/panel/PanelButtonEditor.h"
#include "framework/CustomActions.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
// A NaN on either side counts as a difference, even against another NaN.
bool differ (double a, double b) noexcept
{
    return a != b || std::isnan (a) || std::isnan (b);
}

constexpr double selfReleaseSeconds = 0.1;
} // namespace

PanelButton::PanelButton()
    : PanelBlock (getIdentifier(), { "Value Input" }, { "Value Output" }, { "ValueIn" }, { "ValueOut" }),
      modeFollower (follow ("Mode")),
      mode (modeFollower.value),
      showLabel (follow ("ShowLabel").value),
      showValue (follow ("ShowValue").value),
      touchable (follow ("Touchable").value),
      faceStyle (follow ("FaceStyle").value)
{
    customActions = std::make_unique<CustomActions> (this);
    customActions->labelText = [this] { return getProperty ("Value", {}).toString(); };
    // The pulse of an Alt-click: High in the next block, Low in the one after, in every mode.
    customActions->onAltMouseDown = [this] (const juce::MouseEvent&)
    {
        setValue (getHigh(), true);
        requestRelease (pendingRelease);
    };
    shown = std::make_unique<ShownValue> (*this, "Value", [this] (double v) { showValueFromInput (v); });

    // These come after customActions is made, because the handler of "Value" marks its label
    // dirty, and the limits come before "Value", because that handler compares against them.
    setProperty ("High", 127, false);
    setProperty ("Low", 0, false);
    setProperty ("Value", 0, false);
    setProperty ("Mode", (int) momentary, true);
    setProperty ("Touchable", true, true);
    setProperty ("FaceStyle", defaultFace, false);
    setProperty ("Colour", noColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelButton::~PanelButton()
{
    // The callback in shown uses this block and customActions, so it goes before the members are
    // destroyed.
    shown.reset();
}

juce::AudioProcessorEditor* PanelButton::createEditor()
{
    return new PanelButtonEditor (*this);
}

int PanelButton::getMode() const noexcept
{
    // A stored mode outside the three (a NaN among them) is none of them.
    const double m = modeFollower.getNumber();
    // The cast cuts off a fraction, so a number just below toggle + 1 still reads as toggle.
    return m >= momentary && m < toggle + 1 ? (int) m : -1;
}

int PanelButton::getSelfReleaseSamples() const noexcept
{
    // Until a sample rate is set, 44,100 stands in and gives 4,410 samples; at 48,000 the result
    // is 4,800.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return juce::jmax (1, juce::roundToInt (rate * selfReleaseSeconds));
}

void PanelButton::requestRelease (const ReleaseHandle& handle)
{
    // The counter is held only for this call, so a request that comes after the block has gone
    // does nothing.
    if (auto counter = handle.lock())
        counter->fetch_add (1);
}

//==============================================================================
void PanelButton::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                                const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    takeInputs (values, numSamples);

    const double lo = getLow(), hi = getHigh();
    const int m = getMode();

    if (getNumValueInputPorts() > 0 && ! valuePortBuffers.isEmpty())
    {
        const auto& input = *valuePortBuffers.getUnchecked (0);
        for (int i = 0; i < input.getNumEvents(); ++i)
        {
            const double v = input.getValueAt (i);
            // With Low 0 and High 127, an input of 64 is skipped, 127 or 200 means High, and -5
            // means Low, except in Momentary mode, where Low comes from the release alone.
            if ((lo < v && v < hi) || (m == momentary && v <= lo))
                continue;

            const double target = v <= lo ? lo : hi;
            if (differ (currentValue.exchange (target), target))
                shown->set (target, true);
            // Counted even when the value did not change, so a repeated High on the input is sent
            // on again.
            pendingOutputs.fetch_add (1);

            // Nothing else would bring a Momentary press from the input back.
            if (m == momentary)
            {
                // Each further press restarts the count, so the release is timed from the last
                // one.
                selfReleaseCountdown = getSelfReleaseSamples();
                selfReleasing = true;
            }
        }
    }

    if (! values.isEmpty() && getNumValueOutputPorts() > 0)
    {
        auto& output = *values.getUnchecked (0);
        // Only the number of requests is kept, not their values: each event carries the value held
        // when it is written. The exchange takes the whole count at once, so a request added
        // during the loop waits for the next block.
        for (int n = pendingOutputs.exchange (0); n > 0; --n)
            output.appendWithin (getCurrentValue(), numSamples);
    }
    else
    {
        // With no output to write to, requests are dropped instead of piling up.
        pendingOutputs.store (0);
    }

    // An asked-for release (Alt-click, the editor) and the end of a press's own count alike;
    // whichever comes second finds the value at Low already.
    bool release = pendingRelease->exchange (0) > 0;
    if (selfReleasing)
    {
        // The block that took the press counts in full: 4,800 samples in blocks of 512 run out in
        // the tenth block, at 5,120.
        selfReleaseCountdown -= numSamples;
        release = release || selfReleaseCountdown <= 0;
    }
    // Done after the output is written, so the High of a press leaves in this block and the Low
    // queued here goes out in the next.
    if (release)
    {
        selfReleasing = false;
        releaseNow();
    }

    stampOutputs (values, numSamples);
}

void PanelButton::releaseNow() noexcept
{
    const double lo = getLow();
    if (differ (currentValue.exchange (lo), lo))
    {
        shown->set (lo, true);
        // Added, not stored: a press the message thread queued meanwhile is not lost.
        pendingOutputs.fetch_add (1);
    }
}

void PanelButton::showValueFromInput (double v)
{
    // The value may have moved on since the audio thread reported this one; writing the older one
    // to the property would undo the newer change.
    if (differ (getCurrentValue(), v))
        return;
    setProperty ("Value", numberVar (v), true);
    customActions->markLabelDirty();
}

void PanelButton::setValue (double x, bool forceOutput)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool changed = differ (currentValue.exchange (x), x);
    // A NaN can only come from "Value" itself, which keeps the text it was given.
    if (changed && ! std::isnan (x))
    {
        // Writing the property calls propertyChanged, which would otherwise come back into
        // setValue; the flag makes it skip "Value" for that time.
        const juce::ScopedValueSetter<bool> writing (writingValue, true);
        setProperty ("Value", numberVar (x), true);
        customActions->markLabelDirty();
    }
    // forceOutput sends a value that is already current, as an Alt-click does when the button is
    // at High.
    if (changed || forceOutput)
        pendingOutputs.fetch_add (1);
}

void PanelButton::portConnected (int portIndex, bool isInput, int portKind)
{
    PanelBlock::portConnected (portIndex, isInput, portKind);
    // A newly connected output gets the current value without waiting for a change.
    if (portIndex == 0 && ! isInput && portKind == valuePort)
        pendingOutputs.fetch_add (1);
}

//==============================================================================
void PanelButton::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    const double v = PropertyFollower::toNumber (value);

    switch (hashName (propertyName))
    {
        case hashName ("Value"):
            if (writingValue)
                break;
            // A value strictly between the limits is held and shown but not sent: 64 with limits 0
            // and 127. One at or beyond a limit goes through setValue, unclamped, and is sent if
            // it changed.
            if (getLow() < v && v < getHigh())
            {
                currentValue.store (v);
                customActions->markLabelDirty();
            }
            else
            {
                setValue (v, false);
            }
            break;

        case hashName ("Low"):
            // Low must stay strictly below High; an equal value or a NaN is refused and the
            // property gets the kept number back. To move the range from 0..127 up to 200..300,
            // set High first, or Low 200 is refused.
            if (v < getHigh())
                low.store (v);
            else
                setProperty ("Low", numberVar (getLow()), true);
            break;

        case hashName ("High"):
            // The same rule from the other side: moving the range down below the present Low needs
            // Low set first.
            if (v > getLow())
                high.store (v);
            else
                setProperty ("High", numberVar (getHigh()), true);
            break;

        case hashName ("Colour"):
            colour = colourFromText (value);
            break;

        default:
            break;
    }

    PanelBlock::propertyChanged (propertyName, value);
}

void PanelButton::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    // Without a target the rows edit this block itself.
    auto* holder = target != nullptr ? target : static_cast<WithProperties*> (this);
    for (auto* key : { "Value", "Low", "High" })
        components.add (new NumericalPropertyComponent (holder, key, key, true));
    components.add (new ChoicePropertyComponent (mode, holder, "Mode", "Mode", { "Momentary", "Latch", "Toggle" },
                                                 { (int) momentary, (int) latch, (int) toggle }));
    setPropertyComponents (components);
}

} // namespace brivota
