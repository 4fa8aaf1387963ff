#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/CustomLookAndFeel.h"

namespace brivota
{

/** The one-line (or small multi-line) text question: one process-wide instance, shown in a modal
    dialog window launched asynchronously; OK or Return hands the text to the caller's callback.

    Only one question can be open: a request made while one is open is refused (show returns
    false) and leaves the open question, its text and its callback as they are. */
class RenameDialog : public juce::Component
{
public:
    using Callback = std::function<void (const juce::String&)>;

    RenameDialog();
    ~RenameDialog() override;

    /** Fills and launches the dialog centred around the component (or the screen); returns at
        once. False, and nothing shown, while another question is open or without a callback. */
    bool show (const juce::String& initialText, juce::Component* componentToCentreAround, Callback callback,
               bool multiLine, const juce::String& title, const juce::String& labelText);

    /** Whether a question is on show. */
    bool isOpen() const noexcept { return window != nullptr && window->isVisible(); }

    juce::DialogWindow* getWindow() const noexcept { return window.getComponent(); }
    juce::Label& getLabel() noexcept { return label; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    JUCE_DECLARE_SINGLETON (RenameDialog, false)

private:
    void okClicked();
    void cancelClicked();
    void closeWindow (int result);

    SharedLookAndFeelReference<CustomLookAndFeel> look;
    juce::Label label;
    juce::TextEditor editor;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    Callback callback;
    juce::Component::SafePointer<juce::DialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenameDialog)
};

} // namespace brivota
