#pragma once

#include <memory>
#include <gtest/gtest.h>

#include "framework/TemporarySettings.h"
#include "midi_transform/gui/DesktopWindows.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A block whose editor keeps presets, with the editor in a window of its own on the test X
    server and the block's settings in a private file. What the editor would tell the user goes
    into problems (once the editor is open through openEditor). */
template <typename Block, typename Editor>
class PresetEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        block.appProperties = &settings.properties;
        block.prepareToPlay (48000.0, 256);
    }

    void TearDown() override
    {
        closeEditor();
        for (auto* a : windows<juce::AlertWindow>())
            delete a;
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (20);
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<Editor*> (block.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->onProblem = [this] (const juce::String&, const juce::String& message) { problems.add (message); };
        mouse = std::make_unique<PeerMouse> (*editor);
        ASSERT_TRUE (showOnDesktop (*editor));
        pumpMessages (20);
    }

    /** Opens the editor as the program does, without a problem handler, expects an alert
        of that title, closes it with its button and then collects problems as openEditor does. */
    void openEditorExpectingAlert (const juce::String& title)
    {
        editor.reset (dynamic_cast<Editor*> (block.createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (pumpUntil ([&] { return alertTitled (title) != nullptr; }, 2000));
        dismiss (*alertTitled (title));
        editor->onProblem = [this] (const juce::String&, const juce::String& message) { problems.add (message); };
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void closeEditor()
    {
        mouse.reset();
        editor.reset();
    }

    TemporarySettings settings;
    Block block;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PeerMouse> mouse;
    juce::StringArray problems;
};

} // namespace brivota::test
