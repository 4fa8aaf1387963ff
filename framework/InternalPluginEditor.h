#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/EditorWithProperties.h"
#include "framework/InternalPlugin.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

/** Base of the blocks' editors: edits the properties of its block and hands the block's property
    components, bound to the editor, to the side panel. */
class InternalPluginEditor : public juce::AudioProcessorEditor,
                             public EditorWithProperties,
                             public PropertyComponentsExposer
{
public:
    explicit InternalPluginEditor (InternalPlugin& block);
    ~InternalPluginEditor() override;

    void paint (juce::Graphics&) override;

    /** Makes the side panel show this editor's property components. */
    void mouseDown (const juce::MouseEvent&) override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** With a null target, binds the block's components to this editor. */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    InternalPlugin& getBlock() noexcept { return block; }

private:
    SharedLookAndFeelReference<CustomLookAndFeel> look;
    InternalPlugin& block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginEditor)
};

} // namespace brivota
