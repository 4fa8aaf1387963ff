/*
 * Gives block editors a shared look, a darkened background and a route to their block's property
 * components. A mouse press sends a change message, and a null target means the editor itself.
 */
#include "framework/InternalPluginEditor.h"

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

InternalPluginEditor::InternalPluginEditor (InternalPlugin& b)
    : juce::AudioProcessorEditor (b),
      EditorWithProperties (&b),
      block (b)
{
    title = b.getBlockDescription().name + " Editor";
    setLookAndFeel (look.get());
    setResizable (false, false);
}

InternalPluginEditor::~InternalPluginEditor()
{
    // Members are destroyed before the component base, so the look is detached while it still
    // exists.
    setLookAndFeel (nullptr);
    block.editorBeingDeleted (this);
}

void InternalPluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
}

void InternalPluginEditor::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void InternalPluginEditor::propertyChanged (const juce::String&, const juce::var&)
{
}

void InternalPluginEditor::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    if (target == nullptr)
    {
        // The cast pointer is not null, so this second call passes straight on to the block.
        getPropertyComponents (components, static_cast<EditorWithProperties*> (this));
        return;
    }

    if (auto* exposer = dynamic_cast<PropertyComponentsExposer*> (&block))
        exposer->getPropertyComponents (components, target);
}

} // namespace brivota
