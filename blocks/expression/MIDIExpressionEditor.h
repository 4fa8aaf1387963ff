#pragma once

#include "blocks/expression/MIDIExpression.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** The two expressions, each compiled at every change and tinted red while it does not compile
    (or its program ran away); they follow the block's texts every 200 ms. */
class MIDIExpression::MIDIExpressionEditor : public InternalPluginEditor,
                                             private juce::TextEditor::Listener,
                                             private juce::Timer
{
public:
    explicit MIDIExpressionEditor (MIDIExpression& block);
    ~MIDIExpressionEditor() override;

    void resized() override;

    /** The field of data byte 1 or 2, and its label. */
    juce::TextEditor& getField (int byteNumber) noexcept { return byteNumber == 1 ? field1 : field2; }
    juce::Label& getLabel (int byteNumber) noexcept      { return byteNumber == 1 ? label1 : label2; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void timerCallback() override;

    MIDIExpression& block;
    juce::TextEditor field1, field2;
    juce::Label label1 { {}, "1st data byte = " }, label2 { {}, "2nd data byte = " };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIExpressionEditor)
};

} // namespace brivota
