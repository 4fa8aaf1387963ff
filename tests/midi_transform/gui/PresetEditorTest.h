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
        // The X pointer waits in the screen's corner, away from the windows and menus: real
        // pointer events from windows appearing under it would mix with the test's own.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (1, 1));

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

    /** This block's editor and another block's, open at once on one library, each save a
        preset ("mine", "theirs"); then this editor loads "theirs", which it did not know when
        it opened. The library must hold both. */
    void saveInTwoEditorsThenLoadTheOthers (Block& other, const juce::String& libraryKey)
    {
        other.appProperties = &settings.properties;
        openEditor();
        std::unique_ptr<Editor> second (dynamic_cast<Editor*> (other.createEditor()));
        ASSERT_TRUE (showOnDesktop (*second));
        second->setTopLeftPosition (editor->getRight() + 10, editor->getY());
        PeerMouse secondMouse (*second);

        // Each click once its window holds the focus: a window losing the focus in the middle
        // of a click loses the click, and a window just moved may not be where the server shows
        // it yet. A user whose click was lost clicks again.
        const auto presetsSaved = [&]
        {
            auto saved = settings.savedXml (libraryKey);
            return saved != nullptr ? saved->getNumChildElements() : 0;
        };
        const auto saveIn = [&] (Editor& e, PeerMouse& m, const juce::String& name, int expected)
        {
            e.getPresetBox().setText (name, juce::dontSendNotification);
            for (int attempt = 0; attempt < 3 && presetsSaved() < expected; ++attempt)
            {
                if (! takeFocus (e))
                    continue;
                m.click (e.getSaveButton());
                pumpUntil ([&] { return presetsSaved() >= expected; }, 2000);
            }
        };
        saveIn (*editor, *mouse, "mine", 1);
        saveIn (*second, secondMouse, "theirs", 2);
        EXPECT_EQ (presetsSaved(), 2);

        editor->getPresetBox().setText ("theirs", juce::dontSendNotification);
        for (int attempt = 0; attempt < 3 && editor->getPresetBox().getNumItems() != 2; ++attempt)
        {
            if (! takeFocus (*editor))
                continue;
            mouse->click (editor->getLoadButton());
            pumpUntil ([&] { return editor->getPresetBox().getNumItems() == 2; }, 2000);
        }
        EXPECT_EQ (editor->getPresetBox().getNumItems(), 2);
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
