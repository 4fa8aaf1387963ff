/*
 * Ties a text row to one named property of its owner. refresh copies the property into the row,
 * and a committed edit comes back through textPropertyComponentChanged, which the row receives as
 * its own listener. The numerical row also listens to the inner label, so that it can filter
 * typing in each editor the label opens, and it normalises the text on commit.
 */
#include "framework/TextPropertyComponent.h"

#include "framework/NumberText.h"

namespace brivota
{

TextPropertyComponent::TextPropertyComponent (WithProperties* o, const juce::String& name, const juce::String& label,
                                              int maximumLength, bool multiLine, bool editable)
    : juce::TextPropertyComponent (label, maximumLength, multiLine, editable),
      PropertyMonitor (name, o)
{
    setColour (juce::TextPropertyComponent::backgroundColourId, juce::Colours::black);
    addListener (this);
    refresh();
}

TextPropertyComponent::~TextPropertyComponent()
{
    removeListener (this);
}

bool TextPropertyComponent::hasChanged()
{
    // Compares texts, not values, so a property holding 1 differs from a row showing "1.0".
    // Without an owner nothing counts as changed.
    return owner != nullptr && getText() != owner->getProperty (propertyName, juce::var()).toString();
}

void TextPropertyComponent::refresh()
{
    // Showing a text never reaches the listeners: only committed edits do.
    if (owner != nullptr)
        setText (owner->getProperty (propertyName, juce::var()).toString());
}

void TextPropertyComponent::textPropertyComponentChanged (juce::TextPropertyComponent*)
{
    if (owner != nullptr)
        owner->setProperty (propertyName, getText(), true);
}

juce::Label* TextPropertyComponent::getLabel() const
{
    // The base class keeps its label private, so it is looked up among the children; callers check
    // for null.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

//==============================================================================
juce::String NumericalPropertyComponent::NumberInputFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return newInput.retainCharacters ("0123456789-.");
}

juce::String NumericalPropertyComponent::EditorFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Numbers first, so rejected characters use up no length. With 30 of 32 characters taken,
    // pasting "1a2b" adds "12"; the other order would cut it to "1a" and add just "1".
    return length.filterNewText (editor, numbers.filterNewText (editor, newInput));
}

NumericalPropertyComponent::NumericalPropertyComponent (WithProperties* o, const juce::String& name,
                                                        const juce::String& label, bool editable)
    : TextPropertyComponent (o, name, label, maximumLength, false, editable)
{
    if (auto* l = getLabel())
        l->addListener (this);
}

NumericalPropertyComponent::~NumericalPropertyComponent()
{
    if (auto* l = getLabel())
        l->removeListener (this);
}

void NumericalPropertyComponent::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // The editor does not own the filter (false), because the filter is a member shared by each
    // editor opened in turn.
    editor.setInputFilter (&filter, false);
}

void NumericalPropertyComponent::textPropertyComponentChanged (juce::TextPropertyComponent*)
{
    // The filter checks characters, not order, so text such as "1-2." can still arrive here. The
    // row shows the number that was read, and the same text goes to the property.
    const juce::String text (readNumberText (getText()));
    setText (text);

    if (owner != nullptr)
        owner->setProperty (propertyName, text, true);
}

} // namespace brivota
