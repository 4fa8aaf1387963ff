#include "lua/ScriptPopout.h"

namespace brivota
{

ScriptPopout::ScriptPopout (juce::Component& e)
    : juce::DocumentWindow (title, e.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons),
      editor (&e)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
}

ScriptPopout::~ScriptPopout()
{
    clearContentComponent();
}

void ScriptPopout::closeButtonPressed()
{
    // Posted: the editor deletes this window when the IDE is back.
    if (editor != nullptr)
        editor->postCommandMessage (1);
}

} // namespace brivota
