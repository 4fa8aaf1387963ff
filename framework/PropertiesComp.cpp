/*
 * Puts the exposer's rows into one group and takes its size from the parent, or from the screen
 * without one; a new size then stretches the group over the whole panel.
 */
#include "framework/PropertiesComp.h"

namespace brivota
{

PropertiesComp::PropertiesComp (PropertyComponentsExposer& exposer)
    : group (exposer.title, exposer.subtitle)
{
    addAndMakeVisible (group);

    juce::Array<juce::PropertyComponent*> rows;
    exposer.getPropertyComponents (rows, nullptr);
    group.setProperties (rows);
}

void PropertiesComp::parentSizeChanged()
{
    juce::Rectangle<int> area;
    if (auto* parent = getParentComponent())
        area = parent->getLocalBounds();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;

    const int width = area.getWidth();
    const int height = group.layoutProperties (0, 0, width);
    // Rows needing 900 in a 600 high viewport give 900; rows needing 400 give 600.
    setBounds (getX(), getY(), width, juce::jmax (area.getHeight(), height));
}

void PropertiesComp::resized()
{
    group.setBounds (getLocalBounds());
}

} // namespace brivota
