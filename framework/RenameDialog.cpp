#include "framework/RenameDialog.h"

#include "framework/CustomLookAndFeel.h"
#include "framework/NativeDialog.h"

namespace brivota
{

JUCE_IMPLEMENT_SINGLETON (RenameDialog)

RenameDialog::RenameDialog()
{
    label.setText ("Name", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::left);

    addAndMakeVisible (label);
    addAndMakeVisible (editor);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    okButton.onClick = [this] { okClicked(); };
    cancelButton.onClick = [this] { cancelClicked(); };
    editor.onReturnKey = [this] { okButton.triggerClick(); };
    // Typing replaces the text the question opens with.
    editor.setSelectAllWhenFocused (true);

    // Escape closes the question like the window's close button, even from the editor.
    editor.onEscapeKey = [this] { closeWindow (0); };

    setSize (400, 80);
    setLookAndFeel (look.get());
}

RenameDialog::~RenameDialog()
{
    if (auto* w = window.getComponent())
    {
        closeWindow (1);
        w->setContentNonOwned (nullptr, false);
    }

    setLookAndFeel (nullptr);
    clearSingletonInstance();
}

bool RenameDialog::show (const juce::String& initialText, juce::Component* componentToCentreAround, Callback newCallback,
                         bool multiLine, const juce::String& title, const juce::String& labelText)
{
    jassert (newCallback != nullptr);

    if (isOpen())
    {
        // The open question keeps its text and its callback.
        window->toFront (true);
        return false;
    }

    // A window closed by its own button or Escape is deleted later: take the content back now.
    if (auto* closing = window.getComponent())
        closing->setContentNonOwned (nullptr, false);
    window = nullptr;

    if (newCallback == nullptr)
        return false;

    const auto base = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto scale = [] (juce::uint8 c) { return (juce::uint8) (c * 0.71428573f); };
    const juce::Colour background (scale (base.getRed()), scale (base.getGreen()), scale (base.getBlue()), base.getAlpha());

    // The reference taken at construction is enough: no new one per question.
    setLookAndFeel (look.get());

    callback = std::move (newCallback);
    editor.setMultiLine (multiLine, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setText (initialText, true);
    label.setText (labelText, juce::dontSendNotification);

    const int editorHeight = multiLine ? 104 : 24;
    const int buttonsY = multiLine ? 124 : 44;
    setSize (400, multiLine ? 160 : 80);
    label.setBounds (10, 10, 80, 24);
    editor.setBounds (100, 10, 290, editorHeight);
    okButton.setBounds (15, buttonsY, 180, 26);
    cancelButton.setBounds (210, buttonsY, 180, 26);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.content.setNonOwned (this);
    options.componentToCentreAround = componentToCentreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = false;

    window = launchWithNativeTitleBar (options, { getWidth(), getHeight() }, { 32, 32 });
    return true;
}

void RenameDialog::okClicked()
{
    // Taken first: the callback may ask a new question.
    auto answer = std::move (callback);
    callback = nullptr;
    const auto text = editor.getText();

    closeWindow (0);
    setLookAndFeel (nullptr);

    if (answer != nullptr)
        answer (text);
}

void RenameDialog::cancelClicked()
{
    callback = nullptr;
    closeWindow (1);
    setLookAndFeel (nullptr);
}

void RenameDialog::closeWindow (int result)
{
    if (auto* w = window.getComponent())
    {
        window = nullptr;
        w->exitModalState (result);
        // Hidden at once, so that a new question can open while this window awaits deletion.
        w->setVisible (false);
    }
}

} // namespace brivota
