#pragma once

#include <memory>

#include "framework/InternalPluginEditor.h"
#include "lua/ScriptIdeWindow.h"
#include "lua/ScriptPopout.h"

namespace brivota
{

class LuaScriptProcessor;

/** The editor of a "LUA Script" block: its script IDE, inside the editor or popped out into a
    window of its own ("LUA Script"), as the block remembers. While the IDE is out the editor
    is small and offers "bring to front" and "pop back in". Without the Lua data folder the
    editor is an empty frame. */
class LuaScriptProcessorEditor : public InternalPluginEditor,
                                 private juce::Button::Listener
{
public:
    static constexpr int togglePopoutMessage = 1;
    static constexpr int minimumWidth = 419, minimumHeight = 100;
    static constexpr int missingFolderWidth = 380, missingFolderHeight = 130;
    static constexpr int poppedOutWidth = 280, poppedOutHeight = 130;
    static constexpr int dockedWidth = 670, dockedHeight = 455;
    static constexpr int buttonWidth = 150, buttonHeight = 30;

    explicit LuaScriptProcessorEditor (LuaScriptProcessor& block);
    ~LuaScriptProcessorEditor() override;

    void popOut();
    void popBackIn();
    bool isPoppedOut() const noexcept { return popout != nullptr; }

    void resized() override;
    void handleCommandMessage (int commandId) override;

    ScriptIdeWindow& getIdeWindow() noexcept { return *ide; }
    ScriptPopout* getPopout() const noexcept { return popout.get(); }
    juce::TextButton& getBringToFrontButton() noexcept { return bringToFront; }
    juce::TextButton& getPopBackInButton() noexcept { return popBackInButton; }

private:
    void buttonClicked (juce::Button*) override;

    LuaScriptProcessor& block;
    std::unique_ptr<ScriptIdeWindow> ide;
    std::unique_ptr<ScriptPopout> popout;
    juce::TextButton bringToFront { "bring to front" }, popBackInButton { "pop back in" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaScriptProcessorEditor)
};

} // namespace brivota
