/*
 * Keeps two slider thumbs and two parameters in step. Thumb moves reach the parameters through
 * valueChanged, which writes both; parameter changes come back through parameterValueChanged,
 * directly on the message thread or through handleAsyncUpdate from other threads. While the mouse
 * button is held, the thumbs ignore incoming changes. mouseDown decides whether a drag moves the
 * whole range or a single thumb, and mouseDrag relies on the positions it stored.
 */
#include "blocks/midi_transform/RangeSlider.h"

namespace brivota
{

RangeSlider::RangeSlider (juce::RangedAudioParameter& lowerParameter, juce::RangedAudioParameter& upperParameter)
    : Slider (TwoValueHorizontal, TextBoxRight),
      lower (lowerParameter), upper (upperParameter)
{
    setTextBoxStyle (TextBoxRight, false, 0, 0);
    lower.addListener (this);
    upper.addListener (this);
}

RangeSlider::~RangeSlider()
{
    cancelPendingUpdate();
    lower.removeListener (this);
    upper.removeListener (this);
}

double RangeSlider::getSpan() const
{
    return juce::jmax (getMaximum(), getMinimum()) - getMinimum();
}

double RangeSlider::toThumb (float normalised) const
{
    // Maps 0..1 linearly onto the slider's range: on 0 to 127, a normalised 60/127 gives 60.
    // toNormalised is the inverse.
    return getMinimum() + normalised * getSpan();
}

float RangeSlider::toNormalised (double thumbValue) const
{
    const double span = getSpan();
    // An empty range would divide by zero, so it maps to 0.
    return span > 0.0 ? (float) ((thumbValue - getMinimum()) / span) : 0.0f;
}

void RangeSlider::setThumbFromParameter (bool lowerThumb)
{
    // Silent on purpose: a notification would run valueChanged, which would write the parameters
    // again.
    if (lowerThumb)
        setMinValue (toThumb (lower.getValue()), juce::dontSendNotification);
    else
        setMaxValue (toThumb (upper.getValue()), juce::dontSendNotification);
}

void RangeSlider::updateFromParameters (juce::NotificationType notification)
{
    if (isMouseButtonDown())
        return;

    // Both targets are read before either thumb moves. With notification, the first move runs
    // valueChanged, which writes the other thumb's old position into its parameter; a later read
    // would return that old value.
    const double high = toThumb (upper.getValue());
    const double low = toThumb (lower.getValue());

    // A thumb cannot pass the other one: a new range wholly below the current minimum needs
    // the minimum moved first, or the maximum would stop at the old minimum.
    const auto setMaximum = [&] { if (getMaxValue() != high) setMaxValue (high, notification); };
    const auto setMinimum = [&] { if (getMinValue() != low)  setMinValue (low, notification); };

    // From 30..40 to 10..20 the minimum goes first; from 10..20 to 30..40 the maximum does.
    if (high < getMinValue())
    {
        setMinimum();
        setMaximum();
    }
    else
    {
        setMaximum();
        setMinimum();
    }
}

void RangeSlider::parameterValueChanged (int parameterIndex, float)
{
    const bool isLower = parameterIndex == lower.getParameterIndex();
    const bool isUpper = parameterIndex == upper.getParameterIndex();
    if (! isLower && ! isUpper)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The audio thread never touches the component: it leaves a flag for the message thread.
        (isLower ? lowerPending : upperPending).store (true);
        triggerAsyncUpdate();
        return;
    }

    if (isMouseButtonDown())
        return;

    setThumbFromParameter (isLower);
}

void RangeSlider::handleAsyncUpdate()
{
    // The flags are cleared before the parameters are read, so a change that comes in between sets
    // its flag again and gets its own update. Changes taken while the button is held are not kept
    // for later.
    const bool lowerChanged = lowerPending.exchange (false);
    const bool upperChanged = upperPending.exchange (false);

    if (isMouseButtonDown())
        return;

    if (lowerChanged)
        setThumbFromParameter (true);
    if (upperChanged)
        setThumbFromParameter (false);
}

void RangeSlider::valueChanged()
{
    if (getMaxValue() < getMinValue())
    {
        // Thumb 1 is the minimum: the thumb being dragged keeps its place and the other one
        // follows it.
        if (getThumbBeingDragged() == 1)
            setMaxValue (getMinValue(), juce::sendNotificationAsync, false);
        else
            setMinValue (getMaxValue(), juce::sendNotificationAsync, false);
    }

    upper.setValueNotifyingHost (toNormalised (getMaxValue()));
    lower.setValueNotifyingHost (toNormalised (getMinValue()));
}

juce::String RangeSlider::getRangeText() const
{
    return juce::String (juce::roundToInt (getMinValue())) + ":" + juce::String (juce::roundToInt (getMaxValue()));
}

void RangeSlider::resized()
{
    trackLength = getWidth() - getTextBoxWidth();
    Slider::resized();
}

void RangeSlider::mouseDown (const juce::MouseEvent& e)
{
    const float thumbRadius = (float) getLookAndFeel().getSliderThumbRadius (*this);
    // The positions at the press are kept, in pixels along the track, as the fixed start for the
    // whole drag.
    minimumThumbPosition = (float) valueToProportionOfLength (getMinValue()) * (float) trackLength;
    maximumThumbPosition = (float) valueToProportionOfLength (getMaxValue()) * (float) trackLength;

    const float x = e.position.x;
    // Only a press clear of both thumbs moves the range: with thumbs at 60 and 180 and a radius of
    // 8, x must lie between 68 and 172.
    rangeDrag = minimumThumbPosition + thumbRadius < x && x < maximumThumbPosition - thumbRadius;

    if (! rangeDrag)
        Slider::mouseDown (e);
}

void RangeSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (rangeDrag && trackLength > 0)
    {
        // Measured from the press and not from the last event, so rounding does not add up over a
        // long drag.
        const int d = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
        const double low = (minimumThumbPosition + (float) d) / (float) trackLength;
        const double high = (maximumThumbPosition + (float) d) / (float) trackLength;

        if (low > 0.0 && high < 1.0)
        {
            const double newMin = proportionOfLengthToValue (low);
            const double newMax = proportionOfLengthToValue (high);

            // The leading thumb moves first, so that a step wider than the range cannot clamp
            // the other one against it.
            if (newMin > getMaxValue())
            {
                // Moving 10..12 to 20..22 with the minimum first would stop it at 12 and end as
                // 12..22.
                setMaxValue (newMax, juce::sendNotificationAsync, false);
                setMinValue (newMin, juce::sendNotificationAsync, false);
            }
            else
            {
                setMinValue (newMin, juce::sendNotificationAsync, false);
                setMaxValue (newMax, juce::sendNotificationAsync, false);
            }
            return;
        }
    }

    Slider::mouseDrag (e);
}

void RangeSlider::startedDragging()
{
    // Both parameters get a gesture even when one thumb moves, because valueChanged writes both.
    lower.beginChangeGesture();
    upper.beginChangeGesture();
}

void RangeSlider::stoppedDragging()
{
    lower.endChangeGesture();
    upper.endChangeGesture();
}

} // namespace brivota
