#pragma once

#include "blocks/expression/Expression.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** The expression text, compiled at every change (tinted red while it does not compile or its
    program ran away), the last result and a "Recalculate" button. It follows the block's text
    and result every 200 ms. */
class Expression::ExpressionEditor : public InternalPluginEditor,
                                     private juce::TextEditor::Listener,
                                     private juce::Button::Listener,
                                     private juce::Timer
{
public:
    explicit ExpressionEditor (Expression& block);
    ~ExpressionEditor() override;

    void resized() override;

    juce::TextEditor& getExpressionField() noexcept { return expressionField; }
    juce::TextEditor& getResultField() noexcept     { return resultField; }
    juce::TextButton& getRecalculateButton() noexcept { return recalculate; }
    juce::Label& getExpressionLabel() noexcept      { return expressionLabel; }
    juce::Label& getResultLabel() noexcept          { return resultLabel; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void showTint();

    Expression& block;
    // The block's text as this editor last gave it or took it: only another text is a change
    // made behind the editor (a key typed a moment ago is not passed on yet).
    juce::String textSeen;
    juce::TextEditor expressionField, resultField;
    juce::Label expressionLabel { {}, "Expression: " }, resultLabel { {}, "Result: " };
    juce::TextButton recalculate { "Recalculate" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionEditor)
};

} // namespace brivota
