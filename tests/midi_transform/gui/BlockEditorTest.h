#pragma once

#include <memory>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "midi_transform/ParameterChangeLog.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

// The editors' timers run every 200 ms; this leaves room for a loaded machine.
constexpr int timerWait = 1000;

/** Sets a parameter as a host may, without telling its listeners. */
inline void setSilently (juce::RangedAudioParameter& p, float value)
{
    static_cast<juce::AudioProcessorParameter&> (p).setValue (p.convertTo0to1 (value));
}

/** The block's editor as a window of its own on the test X server at that place, showing and
    holding the keyboard focus; null, with a failure, when it does not get there. */
template <typename Editor>
std::unique_ptr<Editor> showEditorWindow (juce::AudioProcessor& block, juce::Point<int> topLeft = {})
{
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (block.createEditorIfNeeded()));
    if (editor == nullptr)
    {
        ADD_FAILURE() << "no editor of that class";
        return nullptr;
    }
    editor->setTopLeftPosition (topLeft);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const bool shown = pumpUntil ([&] { return editor->getPeer() != nullptr && editor->isShowing(); });
    // Focus changes still on their way would reach the editor in the middle of a click.
    if (! shown || ! takeFocus (*editor))
    {
        ADD_FAILURE() << "the editor did not show with the focus";
        return nullptr;
    }
    return editor;
}

/** A new block with its editor on the test X server, driven through the editor's peer. */
template <typename Block, typename Editor>
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = showEditorWindow<Editor> (block);
        ASSERT_NE (editor, nullptr);
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void TearDown() override
    {
        closeEverythingOpen();
        mouse.reset();
        log.reset();
        // Null when the set-up failed: the failure is reported, not a crash.
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    /** From here on, every notified parameter change is recorded. */
    ParameterChangeLog& startLog()
    {
        log = std::make_unique<ParameterChangeLog> (block);
        return *log;
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    bool pressKey (int keyCode)
    {
        const bool used = editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode));
        pumpMessages (5);
        return used;
    }

    /** Presses a slider `inset` pixels from its left (or, negative, its right) end and drags to
        its centre. */
    void dragToCentre (juce::Component& slider, float inset)
    {
        const auto bounds = slider.getBounds().toFloat();
        const juce::Point<float> centre = bounds.getCentre();
        mouse->press ({ inset >= 0.0f ? bounds.getX() + inset : bounds.getRight() + inset, centre.y });
        mouse->drag (centre);
        mouse->release (centre);
    }

    void screenshot (const juce::String& name)
    {
        editor->repaint();
        pumpMessages (50);
        saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    Block block;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PeerMouse> mouse;
    std::unique_ptr<ParameterChangeLog> log;
};

} // namespace brivota::test
