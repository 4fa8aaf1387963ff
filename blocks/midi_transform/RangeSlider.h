#pragma once

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/Slider.h"

namespace brivota
{

/** A two-thumb horizontal slider bound to a lower and an upper block parameter, in step with
    them both ways. Dragging the track between the thumbs moves the whole range.

    The owner sets the slider's range to the parameters' range and calls updateFromParameters
    once. The slider listens to both parameters and must be destroyed before them. */
class RangeSlider : public Slider,
                    public juce::AudioProcessorParameter::Listener,
                    private juce::AsyncUpdater
{
public:
    RangeSlider (juce::RangedAudioParameter& lowerParameter, juce::RangedAudioParameter& upperParameter);
    ~RangeSlider() override;

    /** Sets the thumbs that differ from the parameters, unless a mouse button is held on the
        slider; silently unless told otherwise. */
    void updateFromParameters (juce::NotificationType notification = juce::dontSendNotification);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void resized() override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    /** Any thread; a change off the message thread moves its thumb later on the message thread. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The thumbs as whole numbers joined by ":", as the editors' value labels show them ("1:16"). */
    juce::String getRangeText() const;

    bool isRangeDragging() const noexcept { return rangeDrag; }
    int getTrackLength() const noexcept { return trackLength; }

private:
    double getSpan() const;
    double toThumb (float normalised) const;
    float toNormalised (double thumbValue) const;
    void setThumbFromParameter (bool lowerThumb);
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter& lower;
    juce::RangedAudioParameter& upper;
    bool rangeDrag = false;
    float minimumThumbPosition = 0.0f;
    float maximumThumbPosition = 0.0f;
    int trackLength = 0;

    std::atomic<bool> lowerPending { false }, upperPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSlider)
};

} // namespace brivota
