#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** The program's own file dialog on show (the canvas is told not to use the desktop's), or
    null after the timeout. */
inline juce::FileChooserDialogBox* waitForFileDialog (int timeoutMilliseconds = 15000)
{
    juce::FileChooserDialogBox* found = nullptr;
    pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); d != nullptr && d->isShowing())
                found = d;
        return found != nullptr;
    }, timeoutMilliseconds);
    return found;
}

/** Answers an open file dialog as a user does: clicks into its file name box, types the whole
    path there and clicks its action button ("Save" or "Open"). Unless told the dialog stays
    (it asks something first), waits until it has closed. */
inline bool answerFileDialog (juce::FileChooserDialogBox& dialog, const juce::String& path, juce::String& failure,
                              bool dialogCloses = true)
{
    if (! takeFocus (dialog))
    {
        failure = "the file dialog did not take the focus";
        return false;
    }

    auto* browser = findInside<juce::FileBrowserComponent> (dialog);
    juce::TextEditor* nameBox = nullptr;
    if (browser != nullptr)
        for (auto* child : browser->getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                nameBox = editor;
    auto* action = findInside<juce::TextButton> (dialog, [] (juce::TextButton& b)
                                                 { return b.getButtonText() == "Save" || b.getButtonText() == "Open"; });
    if (nameBox == nullptr || action == nullptr)
    {
        failure = "the file dialog has no name box or no action button";
        return false;
    }

    PeerMouse dialogMouse (dialog);
    dialogMouse.click (*nameBox);
    pressKey (dialog, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    pressKey (dialog, juce::KeyPress (juce::KeyPress::backspaceKey));
    typeText (dialog, path);
    if (nameBox->getText() != path)
    {
        failure = "the name box shows \"" + nameBox->getText() + "\"";
        return false;
    }

    // Buttons ask the real pointer whether it is over them.
    const auto centre = action->localPointToGlobal (action->getLocalBounds().getCentre());
    movePointerTo (centre.x, centre.y);
    pumpMessages (20);
    dialogMouse.click (*action);
    if (dialogCloses && ! pumpUntil ([&] { return waitForFileDialog (0) == nullptr; }))
    {
        failure = "the file dialog stayed open";
        return false;
    }
    return true;
}

} // namespace brivota::test
