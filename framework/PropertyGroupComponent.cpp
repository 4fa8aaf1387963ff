/*
 * Stacks property rows in one column below the space kept for a title. setProperties replaces the
 * rows; layoutProperties then places them from top to bottom, sizes the group and returns the
 * height the rows need, which may be less than the height it sets. A multi-choice row that changes
 * its height starts a new layout and then tells the parent, so that the container can adapt.
 */
#include "framework/PropertyGroupComponent.h"

#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
    juce::Rectangle<int> monitorArea()
    {
        // Without a screen (headless) there is no monitor to fill.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;
        // Height 0 here lets layoutProperties fall back to what the rows need.
        return {};
    }
}

PropertyGroupComponent::PropertyGroupComponent (const juce::String&, const juce::String& titleText)
{
    title.setText (titleText);
    title.setFont (juce::Font (14.0f));
    title.setColour (juce::Colours::white);
    title.setLineSpacing (5.0f);
    title.setJustification (juce::Justification::centredLeft);
}

void PropertyGroupComponent::setProperties (juce::Array<juce::PropertyComponent*>& rows)
{
    // Deletes the old rows, so none of them may be in the new array.
    properties.clear();

    for (auto* row : rows)
    {
        properties.add (row);
        addAndMakeVisible (row);

        if (auto* multi = dynamic_cast<juce::MultiChoicePropertyComponent*> (row))
        {
            multi->onHeightChange = [this]
            {
                layoutProperties (getX(), getY(), getWidth());
                if (auto* parent = getParentComponent())
                    parent->parentSizeChanged();
            };
        }
    }
}

bool PropertyGroupComponent::holdsSingleLineControl (juce::PropertyComponent& row)
{
    if (auto* text = dynamic_cast<TextPropertyComponent*> (&row))
        return ! text->isTextEditorMultiLine();

    return dynamic_cast<ChoicePropertyComponent*> (&row) != nullptr
        || dynamic_cast<ButtonPropertyComponent*> (&row) != nullptr
        || dynamic_cast<BooleanPropertyComponent*> (&row) != nullptr;
}

int PropertyGroupComponent::layoutProperties (int x, int y, int width)
{
    titleLayout.createLayout (title, (float) (width - 40), 10000000.0f);
    const int titleHeight = (int) titleLayout.getHeight();

    int r = titleHeight < 1 ? 4 : titleHeight + 29;

    const juce::Font nameFont (juce::Font::getDefaultSansSerifFontName(), "Bold", 12.0f);

    for (auto* row : properties)
    {
        // The label area of the row's previous layout decides how many lines its name takes.
        const int labelWidth = juce::jmin (row->getWidth() / 2, 200);
        const float nameWidth = nameFont.getStringWidthFloat (row->getName());
        // A label 150 wide and a name 320 wide give 2 extra lines, so a 14 high row becomes 14 * 3
        // + 1 = 43. A row not laid out yet has no width and gets one line.
        const int extraLines = labelWidth > 0 ? (int) (nameWidth / (float) labelWidth) : 0;
        const int rowHeight = row->getPreferredHeight() * (1 + extraLines) + 1;

        row->setBounds (4, r, width - 8, rowHeight);

        // Comes after setBounds, since the row's own layout places its children: a control in a 43
        // high row goes back to 14, centred.
        if (holdsSingleLineControl (*row))
            for (auto* child : row->getChildren())
                child->setBounds (child->getBounds().withSizeKeepingCentre (child->getWidth(), row->getPreferredHeight()));

        r += rowHeight + 2;
    }

    const int result = r + 16;
    // With rows needing 300 and a parent 500 high, the group becomes 500 high but returns 300.
    const int fillHeight = getParentComponent() != nullptr ? getParentHeight() : monitorArea().getHeight();
    setBounds (x, y, width, juce::jmax (result, fillHeight));
    return result;
}

void PropertyGroupComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x54));
}

} // namespace brivota
