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
    // The block's texts as this editor last gave or took them: only another text is a change
    // made behind the editor (a key typed a moment ago is not passed on yet).
    juce::String textSeen[2];
    juce::TextEditor field1, field2;
    juce::Label label1 { {}, "1st data byte = " }, label2 { {}, "2nd data byte = " };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIExpressionEditor)
};

} // namespace brivota
