#pragma once

#include <juce_graphics/juce_graphics.h>

#include "framework/InternalPlugin.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

class PanelEditor;

/** What the blocks of the user's control panels share: category "Panel" without MIDI, value
    ports only (input and output j share the graph's buffer j), properties as the whole state
    in the order the constructor first sets them, colours kept as text, juce::Value mirrors of
    properties for the editors' rows, the value intake, and the open editors kept informed of
    properties that appear after they opened. Each block's editor is the widget itself. */
class PanelBlock : public InternalPlugin
{
public:
    ~PanelBlock() override;

    /** A panel block's description: category "Panel", no MIDI in or out. */
    static juce::PluginDescription describe (const juce::String& name);
    juce::PluginDescription getBlockDescription() const override { return describe (name); }

    bool hasEditor() const override { return true; }
    bool prefersCompactView() const override { return true; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** Bypassed, a panel block sends nothing of its own: what the message thread queued for
        its outputs meanwhile goes (un-bypassed, it would leave as one stale burst). */
    using InternalPlugin::processPortsBypassed;
    void processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values) override;

    //==============================================================================
    /** Colour text: the ARGB value in lower-case hexadecimal without leading zeros; "0" is the
        default and means that no colour was chosen yet. */
    static juce::String colourToText (juce::Colour colour);
    static juce::uint32 colourFromText (const juce::var& text);

    /** A number as the blocks store it in a property: a whole number as an integer (its text
        "64", not "64.0"), any other as a double (its text exact, "0.25"), a NaN as the text
        "nan". */
    static juce::var numberVar (double number);

    /** Red, green and blue drawn from the system's random generator, alpha 255. */
    static juce::Colour randomOpaqueColour();

    /** The text of the colour property that stands for no colour chosen yet. */
    static constexpr const char* noColour = "0";

    /** The "FaceStyle" of no image asset (an asset id is 32 hexadecimal digits): the plain look. */
    static constexpr const char* defaultFace = "00000000000000000000000000000000";

    /** The mirror of a property made with addMirror; null for another name. */
    juce::Value* findMirror (const juce::String& propertyName);

    //==============================================================================
    // Message thread: the editors of this block that are open.
    void editorOpened (PanelEditor&);
    void editorClosed (PanelEditor&);

protected:
    /** One value buffer per port index, inputs and outputs alike; no audio, no MIDI. */
    PanelBlock (const juce::String& name,
                const juce::StringArray& inputNames, const juce::StringArray& outputNames,
                const juce::StringArray& inputIds, const juce::StringArray& outputIds);

    /** A follower of the property, made before its first set; the block owns it. */
    PropertyFollower& follow (const juce::String& propertyName);

    /** The value intake: the inputs' events of this block, in [0, numSamples), in the block's
        own buffers, their last values kept, the graph's buffers emptied for the outputs. */
    void takeInputs (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept;

    /** Audio thread: drops what the message thread queued for the outputs. */
    virtual void discardQueuedOutput() noexcept {}

    /** Stamps the outputs' activity once they are written. */
    void stampOutputs (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept;

private:
    juce::OwnedArray<PropertyFollower> followers;
    juce::Array<PanelEditor*> openEditors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelBlock)
};

} // namespace brivota
