#pragma once

#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/Slider.h"
#include "midi_transform/gui/BlockEditorTest.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A generator in a real graph with a recorder on each of its outputs, and its editor on the
    test X server, driven through the editor's peer. */
template <typename Block, typename Editor>
class GeneratorEditorFixture : public GraphFixture
{
protected:
    using Bytes = std::vector<juce::uint8>;
    using Messages = std::vector<Bytes>;

    void SetUp() override
    {
        auto owned = std::make_unique<Block>();
        block = owned.get();
        blockId = graph.addNode (std::move (owned))->nodeID;
        for (int k = 0; k < block->getNumMidiOutputPorts(); ++k)
        {
            NodeID recorderId;
            recorders.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), recorderId));
            connect (blockId, InternalPlugin::midiPort + k, recorderId, InternalPlugin::midiPort);
            recorders.back()->keepWholeMessages();
        }
        prepareGraph();

        // Away from the screen's corner: alerts are centred on the editor.
        editor = showEditorWindow<Editor> (*block, { 300, 200 });
        ASSERT_NE (editor, nullptr);
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    /** Wires the graph's inputs before it is prepared. */
    virtual void prepareGraph() { prepare (512); }

    /** Closes the editor, if one is open. */
    void close()
    {
        mouse.reset();
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    /** Closes the editor and opens a new one on the block. */
    void reopen()
    {
        close();
        editor = showEditorWindow<Editor> (*block, { 300, 200 });
        ASSERT_NE (editor, nullptr);
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void TearDown() override
    {
        closeEverythingOpen();
        close();
        deleteSharedLookAndFeels();
    }

    /** What reached output `output` in the last rendered block, whole. */
    Messages collected (int output = 0) const
    {
        Messages sent;
        for (const auto& m : recorders[(size_t) output]->wholeMessages)
            sent.push_back (recorders[(size_t) output]->bytesOf (m));
        return sent;
    }

    /** Renders one block; the messages that reached output 0. */
    Messages renderAndCollect()
    {
        for (auto* r : recorders)
            r->clearRecords();
        render();
        return collected();
    }

    void key (int code) { pressKey (*editor, juce::KeyPress (code)); }

    /** Clicks a slider's track where it shows the value, the X pointer moved there first: one
        arriving during the click would drag the thumb elsewhere. */
    void setWithTheMouse (juce::Slider& slider, double value)
    {
        const juce::Point<int> local (juce::roundToInt (slider.getPositionOfValue (value)), slider.getHeight() / 2);
        const auto onScreen = slider.localPointToGlobal (local);
        movePointerTo (onScreen.x, onScreen.y);
        mouse->click (mouse->inWindow (slider, local.toFloat()));
    }

    /** An arrow key steps the slider up and the editor's timer ticks (by hand: the test stopped
        the editor's own) before the key's change notice, which comes asynchronously, arrived:
        the key must reach the parameter and stay there through the next tick. */
    void expectKeyStepOutlivesATick (Slider& slider, juce::AudioParameterInt& parameter, const char* what)
    {
        const int before = parameter.get();
        ASSERT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))) << what;
        ASSERT_EQ (slider.getValue(), (double) (before + 1)) << what;
        editor->timerCallback();
        EXPECT_EQ (slider.getValue(), (double) (before + 1)) << what;
        EXPECT_TRUE (pumpUntil ([&] { return parameter.get() == before + 1; })) << what << ": " << parameter.get();
        editor->timerCallback();
        pumpMessages (30);
        EXPECT_EQ (slider.getValue(), (double) (before + 1)) << what;
        EXPECT_EQ (parameter.get(), before + 1) << what;
    }

    /** Types a name into an editable box's own text field, as a user names a library entry. */
    void typeBoxText (juce::ComboBox& box, const juce::String& name)
    {
        auto* label = findInside<juce::Label> (box);
        ASSERT_NE (label, nullptr);
        mouse->click (*label);
        ASSERT_TRUE (pumpUntil ([&] { return label->getCurrentTextEditor() != nullptr; }));
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (*editor, name);
        key (juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return box.getText() == name; })) << box.getText();
    }

    /** Picks an item of an editable box from its menu, opened with a click on its arrow (a
        click on its text edits the name). */
    bool chooseFromBoxArrow (juce::ComboBox& box, int itemId)
    {
        const int index = box.indexOfItemId (itemId);
        juce::String failure;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (! takeFocus (*editor))
                continue;
            const juce::Point<float> arrow ((float) box.getWidth() - 6.0f, (float) box.getHeight() / 2.0f);
            const auto onScreen = box.localPointToGlobal (arrow.toInt());
            movePointerTo (onScreen.x, onScreen.y);
            mouse->click (mouse->inWindow (box, arrow));
            auto* menu = waitForMenu();
            if (menu == nullptr)
            {
                failure = "no menu opened";
                continue;
            }
            if (clickMenuItem (*menu, index, failure)
                && pumpUntil ([&] { return box.getSelectedId() == itemId && ! box.isPopupActive(); }, 2000))
                return true;
        }
        ADD_FAILURE() << failure;
        return false;
    }

    void screenshot (const juce::String& name)
    {
        editor->repaint();
        pumpMessages (50);
        saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    /** A whole-number slider as addNumberSlider makes it: bounds, range in steps of 1, a
        40 x 24 value box on the right and the label attached on its left. */
    static void expectNumberSlider (Slider& slider, const juce::String& label, juce::Rectangle<int> bounds,
                                    double lowest, double highest)
    {
        SCOPED_TRACE (label);
        EXPECT_EQ (slider.getBounds(), bounds);
        EXPECT_EQ (slider.getMinimum(), lowest);
        EXPECT_EQ (slider.getMaximum(), highest);
        EXPECT_EQ (slider.getInterval(), 1.0);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (slider.getTextBoxWidth(), 40);
        EXPECT_EQ (slider.getTextBoxHeight(), 24);
        ASSERT_NE (labelOf (slider), nullptr);
        EXPECT_EQ (labelOf (slider)->getText(), label);
    }

    static juce::Label* labelOf (juce::Component& c, bool onLeft = true)
    {
        for (auto* sibling : c.getParentComponent()->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (sibling);
                label != nullptr && label->getAttachedComponent() == &c && label->isAttachedOnLeft() == onLeft)
                return label;
        return nullptr;
    }

    Block* block = nullptr;
    NodeID blockId;
    std::vector<RecordingBlock*> recorders;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PeerMouse> mouse;
};

} // namespace brivota::test
