#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/PropertyMonitor.h"
#include "framework/WithProperties.h"

namespace brivota
{

/** A text row: shows the property's text; a committed edit writes it with notification. */
class TextPropertyComponent : public juce::TextPropertyComponent,
                              public juce::TextPropertyComponent::Listener,
                              public PropertyMonitor
{
public:
    TextPropertyComponent (WithProperties* owner, const juce::String& name, const juce::String& label,
                           int maximumLength, bool multiLine, bool editable);
    ~TextPropertyComponent() override;

    bool hasChanged() override;
    void refresh() override;
    void textPropertyComponentChanged (juce::TextPropertyComponent*) override;

    /** The label that shows the text and opens the editor. */
    juce::Label* getLabel() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPropertyComponent)
};

/** A one-line text row that takes numbers only; a committed text is read as a number and
    stored as that number's text. */
class NumericalPropertyComponent : public TextPropertyComponent,
                                   private juce::Label::Listener
{
public:
    /** Keeps only the characters "0123456789-." of an inserted text. */
    class NumberInputFilter : public juce::TextEditor::InputFilter
    {
    public:
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
    };

    static constexpr int maximumLength = 32;

    NumericalPropertyComponent (WithProperties* owner, const juce::String& name, const juce::String& label,
                                bool editable);
    ~NumericalPropertyComponent() override;

    void textPropertyComponentChanged (juce::TextPropertyComponent*) override;

private:
    /** The number filter followed by the length limit the editor would otherwise have had. */
    class EditorFilter : public juce::TextEditor::InputFilter
    {
    public:
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

        NumberInputFilter numbers;
        juce::TextEditor::LengthAndCharacterRestriction length { maximumLength, {} };
    };

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;

    EditorFilter filter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericalPropertyComponent)
};

} // namespace brivota
