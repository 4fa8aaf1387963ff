#include "blocks/panel/PanelBlock.h"

#include <cmath>

#include "blocks/panel/PanelEditor.h"
#include "framework/ValueIntake.h"

namespace brivota
{

PanelBlock::PanelBlock (const juce::String& n,
                        const juce::StringArray& inputNames, const juce::StringArray& outputNames,
                        const juce::StringArray& inputIds, const juce::StringArray& outputIds)
    : InternalPlugin (n, 0, juce::jmax (inputIds.size(), outputIds.size()),
                      inputNames, outputNames, inputIds, outputIds, BusesProperties())
{
    numValueInputPorts = inputIds.size();
    numValueOutputPorts = outputIds.size();
}

PanelBlock::~PanelBlock()
{
    // Followers first: they hold slots in the callback map of this block.
    followers.clear();
}

juce::PluginDescription PanelBlock::describe (const juce::String& blockName)
{
    return makeBlockDescription (blockName, false, false, "Panel");
}

void PanelBlock::propertyChanged (const juce::String& propertyName, const juce::var&)
{
    // An editor listens to the names the block had when it opened; "displayName", for one,
    // may come later. The name's change message follows this call and then reaches it too.
    for (auto* editor : openEditors)
        editor->listenToProperty (propertyName);
}

void PanelBlock::processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                       const juce::Array<ValueEventBuffer*>& values)
{
    discardQueuedOutput();
    InternalPlugin::processPortsBypassed (audio, midi, values);
}

//==============================================================================
juce::String PanelBlock::colourToText (juce::Colour colour)
{
    return colour.toString();
}

juce::uint32 PanelBlock::colourFromText (const juce::var& text)
{
    return (juce::uint32) text.toString().getHexValue32();
}

juce::var PanelBlock::numberVar (double number)
{
    // A double var has no text for a NaN (JUCE would convert it to an int): it is kept as text.
    if (std::isnan (number))
        return juce::String (number);

    constexpr double largestExact = 9007199254740992.0; // 2^53
    if (std::trunc (number) == number && std::abs (number) <= largestExact)
        return juce::var ((juce::int64) number);
    return juce::var (number);
}

juce::Colour PanelBlock::randomOpaqueColour()
{
    auto& random = juce::Random::getSystemRandom();
    const auto r = (juce::uint8) random.nextInt (256);
    const auto g = (juce::uint8) random.nextInt (256);
    const auto b = (juce::uint8) random.nextInt (256);
    return juce::Colour (r, g, b);
}

juce::Value* PanelBlock::findMirror (const juce::String& propertyName)
{
    for (auto* f : followers)
        if (f->name == propertyName)
            return &f->value;
    return nullptr;
}

//==============================================================================
void PanelBlock::editorOpened (PanelEditor& editor)
{
    openEditors.addIfNotAlreadyThere (&editor);
}

void PanelBlock::editorClosed (PanelEditor& editor)
{
    openEditors.removeAllInstancesOf (&editor);
}

PropertyFollower& PanelBlock::follow (const juce::String& propertyName)
{
    return *followers.add (new PropertyFollower (*this, propertyName));
}

void PanelBlock::takeInputs (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept
{
    takeValueInputs (*this, values, numSamples);
}

void PanelBlock::stampOutputs (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept
{
    updateValuePortActivity (values, juce::jmin (getNumValueOutputPorts(), values.size()), numSamples, false);
}

} // namespace brivota
