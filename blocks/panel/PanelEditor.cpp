#include "blocks/panel/PanelEditor.h"

namespace brivota
{

PanelEditor::PanelEditor (PanelBlock& block)
    : InternalPluginEditor (block), panelBlock (block)
{
    setResizable (true, true);
    setResizeLimits (minimumSize, minimumSize, maximumSize, maximumSize);
    panelBlock.editorOpened (*this);
}

PanelEditor::~PanelEditor()
{
    panelBlock.editorClosed (*this);

    // The base forgets the names the block had when it goes; later ones are forgotten here.
    for (auto& name : heardNames)
        if (auto* b = panelBlock.getBroadcaster (name))
            b->removeChangeListener (&listener);
}

void PanelEditor::startListening (const juce::String& colourProperty)
{
    // The names listenToProcessor listens to: those whose change messages exist by now.
    for (auto& property : panelBlock.getPropertyValues())
        if (panelBlock.getBroadcaster (property.name.toString()) != nullptr)
            heardNames.insert (property.name.toString());

    listenToProcessor();

    if (getProperty (colourProperty, {}).toString() == PanelBlock::noColour)
        setProperty (colourProperty, PanelBlock::colourToText (PanelBlock::randomOpaqueColour()), true);
}

void PanelEditor::listenToProperty (const juce::String& name)
{
    if (! heardNames.insert (name).second)
        return;

    if (auto* b = panelBlock.getBroadcaster (name))
        b->addChangeListener (&listener);
}

juce::String PanelEditor::composeLabel (const juce::String& separator, const juce::String& valueText)
{
    const bool showName = (bool) getProperty ("ShowLabel", false);
    const bool showValue = (bool) getProperty ("ShowValue", false);
    const auto name = showName ? getProperty ("displayName", {}).toString() : juce::String();
    const auto value = showValue ? valueText : juce::String();
    return name + (showName && showValue ? separator : juce::String()) + value;
}

void PanelEditor::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    // The rows write through this editor unless another target is given.
    panelBlock.getPropertyComponents (components, target != nullptr ? target : static_cast<EditorWithProperties*> (this));
    addEditorRows (components);
    panelBlock.setPropertyComponents (components);
}

} // namespace brivota
