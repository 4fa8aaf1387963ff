// lua/'s share of the functions exported for scripts: thin wrappers over JUCE objects the script
// host hands a script, or that the script makes through them. A null object does nothing (or
// gives the empty result): the pointers come from a script. Paths have their own file
// (ScriptPathExports.cpp).
#include <cmath>
#include <cstring>
#include <new>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptRefusals.h"

using brivota::scriptexports::refuse;

namespace
{
// A block's MIDI, however dense, is a small part of this; JUCE's growth of a larger buffer
// would overflow its int.
constexpr int largestMidiData = 16 << 20;

juce::MidiBuffer* asMidi (void* buffer) noexcept { return static_cast<juce::MidiBuffer*> (buffer); }
juce::ColourGradient* asGradient (void* gradient) noexcept { return static_cast<juce::ColourGradient*> (gradient); }

/** Whether the gradient has a stop at the index; refuses the call when not. */
bool isStop (const char* function, void* gradient, int index)
{
    if (gradient == nullptr)
        return false;
    if (index >= 0 && index < asGradient (gradient)->getNumColours())
        return true;
    refuse (function, "the gradient has no stop %d (it has %d)", index, asGradient (gradient)->getNumColours());
    return false;
}

} // namespace

//==============================================================================
bool AudioPlayHead_getCurrentPosition (void* playHead, tessel_PositionInfo* result)
{
    if (result == nullptr)
        return false;
    // The record the script expects is JUCE 5's, field for field (JUCE 7's differs in size), with
    // that record's defaults for what the host leaves out.
    *result = {};
    result->bpm = 120.0;
    result->timeSigNumerator = 4;
    result->timeSigDenominator = 4;
    result->frameRate = juce::AudioPlayHead::fpsUnknown;
    if (playHead == nullptr)
        return false;

    const auto position = static_cast<juce::AudioPlayHead*> (playHead)->getPosition();
    if (! position.hasValue())
        return false;

    result->bpm = position->getBpm().orFallback (120.0);
    if (const auto signature = position->getTimeSignature())
    {
        result->timeSigNumerator = signature->numerator;
        result->timeSigDenominator = signature->denominator;
    }
    result->timeInSamples = position->getTimeInSamples().orFallback (0);
    result->timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
    result->editOriginTime = position->getEditOriginTime().orFallback (0.0);
    result->ppqPosition = position->getPpqPosition().orFallback (0.0);
    result->ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
    if (const auto rate = position->getFrameRate())
        result->frameRate = rate->getType();
    result->isPlaying = position->getIsPlaying();
    result->isRecording = position->getIsRecording();
    if (const auto loop = position->getLoopPoints())
    {
        result->ppqLoopStart = loop->ppqStart;
        result->ppqLoopEnd = loop->ppqEnd;
    }
    result->isLooping = position->getIsLooping();
    return true;
}

//==============================================================================
uint8_t* MidiBuffer_getDataPointer (void* buffer)
{
    return buffer != nullptr ? asMidi (buffer)->data.begin() : nullptr;
}

int MidiBuffer_getDataSize (void* buffer)
{
    return buffer != nullptr ? asMidi (buffer)->data.size() : 0;
}

void MidiBuffer_resizeData (void* buffer, int newSize)
{
    // The records are not checked here: the script block drops malformed ones after the call.
    if (buffer == nullptr)
        return;
    if (newSize < 0 || newSize > largestMidiData)
    {
        refuse ("MidiBuffer_resizeData", newSize < 0 ? "a size of %d bytes" : "%d bytes is more than a MIDI buffer holds (%d)",
                newSize, largestMidiData);
        return;
    }
    asMidi (buffer)->data.resize (newSize);
}

//==============================================================================
void* ColourGradient_new (uint32_t colour1, float x1, float y1, uint32_t colour2, float x2, float y2, bool isRadial)
{
    return new juce::ColourGradient (juce::Colour (colour1), x1, y1, juce::Colour (colour2), x2, y2, isRadial);
}

void ColourGradient_delete (void* gradient)
{
    delete asGradient (gradient);
}

int ColourGradient_addColour (void* gradient, double proportionAlongGradient, uint32_t colour)
{
    return gradient != nullptr ? asGradient (gradient)->addColour (proportionAlongGradient, juce::Colour (colour)) : -1;
}

void ColourGradient_removeColour (void* gradient, int index)
{
    if (! isStop ("ColourGradient_removeColour", gradient, index))
        return;
    // JUCE keeps the two ends: a gradient without them reads and draws past its stops.
    if (index == 0 || index == asGradient (gradient)->getNumColours() - 1)
    {
        refuse ("ColourGradient_removeColour", "stop %d is an end of the gradient", index);
        return;
    }
    asGradient (gradient)->removeColour (index);
}

void ColourGradient_multiplyOpacity (void* gradient, float multiplier)
{
    if (gradient != nullptr)
        asGradient (gradient)->multiplyOpacity (multiplier);
}

int ColourGradient_getNumColours (void* gradient)
{
    return gradient != nullptr ? asGradient (gradient)->getNumColours() : 0;
}

uint32_t ColourGradient_getColour (void* gradient, int index)
{
    return isStop ("ColourGradient_getColour", gradient, index) ? asGradient (gradient)->getColour (index).getARGB() : 0u;
}

void ColourGradient_setColour (void* gradient, int index, uint32_t colour)
{
    if (isStop ("ColourGradient_setColour", gradient, index))
        asGradient (gradient)->setColour (index, juce::Colour (colour));
}

uint32_t ColourGradient_getColourAtPosition (void* gradient, double position)
{
    return gradient != nullptr ? asGradient (gradient)->getColourAtPosition (position).getARGB() : 0u;
}

//==============================================================================
int LagrangeInterpolator_getSize (void)
{
    return (int) sizeof (juce::LagrangeInterpolator);
}

void* LagrangeInterpolator_create (void* storage)
{
    if (storage == nullptr || reinterpret_cast<std::uintptr_t> (storage) % alignof (juce::LagrangeInterpolator) != 0)
        return nullptr;
    // Constructed in place: resets the history and the position; allocates nothing. Scripts own
    // the storage and never destroy it (it holds nothing to release; debug builds' leak
    // detector counts it as never deleted).
    return new (storage) juce::LagrangeInterpolator();
}

int LagrangeInterpolator_process (void* interpolator, double speedRatio, const float* input, float* output,
                                  int numOutputSamplesToProduce)
{
    if (interpolator == nullptr || input == nullptr || output == nullptr || numOutputSamplesToProduce <= 0)
        return 0;
    // JUCE steps through the input by the ratio, counting in an int: an infinite ratio never
    // ends, a huge one reads past any input.
    if (! std::isfinite (speedRatio) || speedRatio * numOutputSamplesToProduce >= 2147483647.0)
    {
        refuse ("LagrangeInterpolator_process", "a speed ratio of %g for %d samples", speedRatio, numOutputSamplesToProduce);
        return 0;
    }
    return static_cast<juce::LagrangeInterpolator*> (interpolator)->process (speedRatio, input, output, numOutputSamplesToProduce);
}
