/*
 * Shows one script IDE either docked in this editor or as the content of a separate ScriptPopout
 * window. The editor owns the IDE throughout; popOut and popBackIn only move it between parents,
 * and a null popout means docked. Size, position and the popped-out flag are kept in block.ide, so
 * the next editor opens as the last one was left.
 */
#include "lua/LuaScriptProcessorEditor.h"

#include <limits>

#include "lua/LuaScriptProcessor.h"

namespace brivota
{

LuaScriptProcessorEditor::LuaScriptProcessorEditor (LuaScriptProcessor& b)
    : InternalPluginEditor (b), block (b), ide (std::make_unique<ScriptIdeWindow> (b))
{
    bringToFront.setSize (buttonWidth, buttonHeight);
    bringToFront.setCentrePosition (140, 60);
    popBackInButton.setSize (buttonWidth, buttonHeight);
    popBackInButton.setCentrePosition (140, 102);
    bringToFront.addListener (this);
    popBackInButton.addListener (this);
    addChildComponent (bringToFront);
    addChildComponent (popBackInButton);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, std::numeric_limits<short>::max(), std::numeric_limits<short>::max());

    if (! block.getLuaFolder().exists())
    {
        setSize (missingFolderWidth, missingFolderHeight);
        return;
    }

    ide->finishWithDataFolder();
    if (block.ide.poppedOut)
    {
        ide->setSize (block.ide.editorWidth, block.ide.editorHeight);
        popOut();
    }
    else
    {
        const int w = block.ide.editorWidth, h = block.ide.editorHeight;
        addAndMakeVisible (*ide);
        setSize (w, h);
        // setSize calls resized only when the size changes, so the IDE is placed explicitly.
        resized();
        if (resizableCorner != nullptr)
            resizableCorner->toFront (false);
    }
}

LuaScriptProcessorEditor::~LuaScriptProcessorEditor()
{
    if (popout != nullptr)
    {
        block.ide.popoutPosition = popout->getPosition();
        // The window goes before the IDE it shows but does not own. poppedOut stays true, so the
        // next editor pops out again.
        popout.reset();
    }
    ide->storeScriptText();
    bringToFront.removeListener (this);
    popBackInButton.removeListener (this);
    ide.reset();
}

void LuaScriptProcessorEditor::popOut()
{
    if (popout != nullptr)
        return;

    const int w = block.ide.editorWidth, h = block.ide.editorHeight;
    removeChildComponent (ide.get());
    popout = std::make_unique<ScriptPopout> (*this);
    popout->setAlwaysOnTop (block.ide.windowsOnTop);
    ide->setSize (w, h);
    popout->setContentNonOwned (ide.get(), true);
    block.ide.poppedOut = true;
    popout->setTopLeftPosition (block.ide.popoutPosition);
    popout->setVisible (true);

    setSize (poppedOutWidth, poppedOutHeight);
    bringToFront.setVisible (true);
    popBackInButton.setVisible (true);
}

void LuaScriptProcessorEditor::popBackIn()
{
    if (popout == nullptr)
        return;

    block.ide.editorWidth = dockedWidth;
    block.ide.editorHeight = dockedHeight;
    block.ide.popoutPosition = popout->getPosition();
    block.ide.poppedOut = false;

    // The window lets go of the IDE before the editor becomes its parent.
    popout->clearContentComponent();
    addAndMakeVisible (*ide);
    setSize (dockedWidth, dockedHeight);
    // popout is still set here, so the resized call from setSize skipped the IDE; without this
    // line it would keep its popped-out bounds.
    ide->setBounds (getLocalBounds());
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);

    popout.reset();
    bringToFront.setVisible (false);
    popBackInButton.setVisible (false);
}

void LuaScriptProcessorEditor::resized()
{
    // The parent check leaves the IDE alone while popOut or popBackIn is moving it, and before the
    // constructor has added it.
    if (popout == nullptr && ide != nullptr && ide->getParentComponent() == this)
        ide->setBounds (getLocalBounds());
}

void LuaScriptProcessorEditor::handleCommandMessage (int commandId)
{
    if (commandId != togglePopoutMessage || ! block.getLuaFolder().exists())
        return;
    if (popout != nullptr)
        popBackIn();
    else
        popOut();
}

void LuaScriptProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &bringToFront && popout != nullptr)
        popout->toFront (true);
    else if (button == &popBackInButton)
        popBackIn();
}

} // namespace brivota
