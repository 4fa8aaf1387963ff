// The editors of the MIDI Script and Script blocks on the test X server, used with the mouse
// and the keys: a script typed key by key compiles at every key and tints the code while it
// does not compile, MIDI passes only once it compiles, the view shows the variables, the
// editor follows its block, and the saved scripts live in a real settings file.

#include <gtest/gtest.h>

#include "blocks/expression/MIDIScriptEditor.h"
#include "blocks/expression/ScriptEditor.h"
#include "expression/ExpressionGraph.h"
#include "framework/TemporarySettings.h"
#include "midi_transform/BlockStateHelpers.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// The editor counts down 7 ticks of 142 ms, 994 ms in all, before it takes text from its block.
// Three times that keeps a loaded machine from failing the waits.
constexpr int resyncWait = 3000;

// Each test starts with a MIDI Script block wired into the graph of the base class and its editor
// open on the desktop with the keyboard focus. Keys and clicks go in through the editor, and notes
// go through the same block with noteThrough, so a test can compare what is shown with what the
// audio side does.
class ScriptEditorGuiTest : public ExpressionGraph
{
protected:
    void SetUp() override
    {
        block = &wireMidiScript();
        // Has to come before open: an editor opened on a block without appProperties has no
        // tokeniser, as the end of LayoutAndLook shows.
        block->appProperties = &settings.properties;
        editor = open (*block);
        // A fatal failure here leaves SetUp before the null editor is dereferenced for the mouse.
        // GoogleTest then skips the test body but still runs TearDown, where resetting empty
        // pointers does nothing.
        ASSERT_NE (editor, nullptr);
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void TearDown() override
    {
        // The mouse was made on the editor, so it goes first.
        mouse.reset();
        editor.reset();
    }

    // Serves both Script and MIDIScript. A null result means that the block gave no
    // ScriptCodeEditor, or that it could not be shown or focused; in the last two cases the
    // unique_ptr has already deleted it. Callers therefore need a single null check.
    template <typename Block>
    static std::unique_ptr<ScriptCodeEditor> open (Block& b)
    {
        std::unique_ptr<ScriptCodeEditor> e (dynamic_cast<ScriptCodeEditor*> (b.createEditor()));
        if (e == nullptr || ! showOnDesktop (*e) || ! takeFocus (*e))
            return nullptr;
        return e;
    }

    /** Clicks into the code, selects all of it with the keys and deletes it. */
    void clearCode (ScriptCodeEditor& e, PeerMouse& m)
    {
        m.click (e.getCodeEditor());
        // The focus can arrive later than the click, and keys sent too early could land in another
        // child such as the name box. A failed assertion leaves this helper alone; the calling
        // test goes on.
        ASSERT_TRUE (pumpUntil ([&] { return e.getCodeEditor().hasKeyboardFocus (true); }));
        pressKey (e, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        pressKey (e, juce::KeyPress (juce::KeyPress::deleteKey));
    }

    /** A note through the graph: what comes out. */
    std::vector<std::pair<int, std::vector<juce::uint8>>> noteThrough()
    {
        // A note-on for channel 1, key 60 (0x3C), velocity 100 (0x64). One render pushes it
        // through the block, and an empty result means that the script let nothing out.
        sendMidi ({ { 0, { 0x90, 0x3C, 0x64 } } });
        renderOnce();
        return messagesOf (0);
    }

    // Replaces whatever the box holds: select all, type over it, then Return to commit the text.
    // The window must already have the keyboard focus, because the keys are sent to it and not to
    // the box.
    static void typeIn (juce::Component& window, juce::ComboBox& box, PeerMouse& m, const juce::String& text)
    {
        m.click (box);
        // Lets the click be handled before the keys follow, so that select-all acts on the box's
        // text and not on the code.
        pumpMessages (50);
        pressKey (window, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (window, text);
        pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
    }

    void screenshot (juce::Component& e, const juce::String& name)
    {
        // Pending repaints and timer updates are handled before the snapshot is taken, so the
        // picture shows the current state.
        e.repaint();
        pumpMessages (60);
        saveScreenshot (e.createComponentSnapshot (e.getLocalBounds()), name);
    }

    // Members are destroyed in reverse order, so the settings outlive the editor and the mouse
    // declared below.
    TemporarySettings settings;
    // Not owned here: wireMidiScript hands out a reference to it.
    MIDIScript* block = nullptr;
    std::unique_ptr<ScriptCodeEditor> editor;
    std::unique_ptr<PeerMouse> mouse;
};

TEST_F (ScriptEditorGuiTest, LayoutAndLook)
{
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 400);
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The minimum size equals the opening size, so the bounds checked next are the tightest layout
    // a user can reach.
    EXPECT_EQ (limits->getMinimumWidth(), 640);
    EXPECT_EQ (limits->getMinimumHeight(), 400);
    EXPECT_EQ (limits->getMaximumWidth(), 10000);
    EXPECT_EQ (limits->getMaximumHeight(), 10000);

    EXPECT_EQ (editor->getCodeEditor().getBounds(), juce::Rectangle<int> (10, 10, 440, 340));
    EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (10, 360, 80, 30));
    EXPECT_EQ (editor->getSaveButton().getBounds(), juce::Rectangle<int> (100, 360, 80, 30));
    EXPECT_EQ (editor->getDeleteButton().getBounds(), juce::Rectangle<int> (190, 360, 80, 30));
    EXPECT_EQ (editor->getNameBox().getBounds(), juce::Rectangle<int> (280, 360, 170, 30));
    EXPECT_EQ (editor->getVariablesView().getBounds(), juce::Rectangle<int> (460, 10, 180, 380));
    EXPECT_EQ (editor->getLoadButton().getButtonText(), "Load");
    EXPECT_EQ (editor->getSaveButton().getButtonText(), "Save");
    EXPECT_EQ (editor->getDeleteButton().getButtonText(), "Delete");
    EXPECT_EQ (editor->getNameBox().getTextWhenNoChoicesAvailable(), "(no saved scripts)");
    EXPECT_TRUE (editor->getNameBox().isTextEditable());
    EXPECT_EQ (editor->getVariablesView().findColour (juce::Label::textColourId), juce::Colour (0xff7fffd4));
    EXPECT_EQ (editor->getVariablesView().getJustificationType(), juce::Justification (juce::Justification::topLeft));
    EXPECT_EQ (editor->getVariablesView().getFont().getTypefacePtr()->getName(), getSharedWindowsTypeface()->getName());
    // The line numbers' gutter pushes the text to the right.
    EXPECT_GE (editor->getCodeEditor().getCharacterBounds ({ editor->getDocument(), 0, 0 }).getX(), 30);
    EXPECT_EQ (editor->getCodeEditor().getTabSize(), 4);
    EXPECT_FALSE (editor->getCodeEditor().areSpacesInsertedForTabs());
    EXPECT_TRUE (editor->hasTokeniser());
    EXPECT_TRUE (editor->getVariablesView().getText().startsWith ("status:  0x00 (0)\ndata1:   "));

    // Of the 360 extra pixels of width the code takes 270 (440 to 710) and the variables 90 (180
    // to 270), three to one. The name box ended flush with the code at 450; now it stops at 200
    // wide, although the code reaches 720. The button row keeps its 30 pixels and moves down with
    // the bottom edge.
    editor->setSize (1000, 600);
    EXPECT_EQ (editor->getCodeEditor().getBounds(), juce::Rectangle<int> (10, 10, 710, 540));
    EXPECT_EQ (editor->getNameBox().getBounds(), juce::Rectangle<int> (280, 560, 200, 30));
    EXPECT_EQ (editor->getVariablesView().getBounds(), juce::Rectangle<int> (730, 10, 270, 580));

    // Without a settings owner: no colours.
    MIDIScript bare;
    // Declared after its block, so the editor is destroyed before the block it shows.
    auto plain = open (bare);
    ASSERT_NE (plain, nullptr);
    EXPECT_FALSE (plain->hasTokeniser());
}

TEST_F (ScriptEditorGuiTest, TypedKeyByKeyTheTintFollowsEachTextAndMidiPassesOnlyOnceItCompiles)
{
    clearCode (*editor, *mouse);
    EXPECT_TRUE (block->getScriptText().isEmpty());
    EXPECT_FALSE (editor->isTinted());

    const juce::String script = "send(status, data1, 99);";
    // n counts the keys typed so far: key n is the character at n - 1, and the text after it is
    // the first n characters. The script has 24, so it compiles at 23, with the closing bracket,
    // and at 24.
    for (int n = 1; n <= script.length(); ++n)
    {
        typeText (*editor, script.substring (n - 1, n));
        const auto text = script.substring (0, n);
        // Stops at the first lost or doubled key; each later comparison would fail for the same
        // reason.
        ASSERT_EQ (block->getScriptText(), text);
        const bool compiles = n == script.length() || n == script.length() - 1; // ";" is optional
        EXPECT_EQ (editor->isTinted(), ! compiles) << text;
        EXPECT_EQ (block->getScript().hasError(), ! compiles) << text;
        // Ten keys in, the text is "send(statu", which does not compile.
        if (n == 10)
        {
            EXPECT_TRUE (noteThrough().empty()) << "MIDI passed a red script";
        }
    }
    using Out = std::vector<std::pair<int, std::vector<juce::uint8>>>;
    // Status and key come from the incoming note, while the script's 99 replaces the velocity of
    // 100.
    EXPECT_EQ (noteThrough(), (Out { { 0, { 0x90, 0x3C, 99 } } }));
    // The view shows the values that came in, so data2 reads 100 here and not the 99 that was sent
    // on. It is refreshed some time after the render, hence the wait.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getVariablesView().getText().startsWith ("status:  0x90 (144)\ndata1:   0x3C (60)\ndata2:   0x64 (100)\n"); }, resyncWait));
    screenshot (*editor, "midi-script-editor");

    // Everything deleted: normal background, flag clear, nothing passes.
    clearCode (*editor, *mouse);
    EXPECT_EQ (block->getScriptText(), "");
    EXPECT_FALSE (editor->isTinted());
    // An empty text is no error and yet passes nothing, so a clear error flag does not by itself
    // mean that MIDI gets through.
    EXPECT_FALSE (block->getScript().hasError());
    EXPECT_TRUE (noteThrough().empty());
}

// A script stopped on the audio thread shows as a text that does not compile does, and says
// why, until its text changes.
TEST_F (ScriptEditorGuiTest, AStoppedScriptTintsTheCodeAndSaysWhy)
{
    struct Row
    {
        const char* script;
        const char* reason;
    };
    // Both scripts end in a send, so silence proves that they were stopped before reaching it. In
    // the first, a only grows and the condition stays true. In the second, 20 doublings of one
    // character give 1,048,576 and the 21st would give 2,097,152.
    const Row rows[] = {
        { "while (a >= 0) { a := a + 1; }; send(raw, rawSize)", "steps" },
        { "str := 'x'; for (i := 0; i < 21; i += 1) { str := str + str; }; send(raw, rawSize)", "1 MB" },
    };
    auto& reason = editor->getStopReason();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.script);
        clearCode (*editor, *mouse);
        typeText (*editor, r.script);
        ASSERT_EQ (block->getScriptText(), r.script);
        EXPECT_FALSE (editor->isTinted()) << "it compiles";
        EXPECT_FALSE (reason.isVisible());

        // The limits are met by running, not by compiling, so it takes a note to stop the script.
        EXPECT_TRUE (noteThrough().empty());
        // The stop happens while rendering and the editor learns of it afterwards, so the tint has
        // to be waited for.
        ASSERT_TRUE (pumpUntil ([&] { return editor->isTinted(); }, resyncWait));
        ASSERT_TRUE (pumpUntil ([&] { return reason.isShowing(); }));
        EXPECT_TRUE (reason.getText().contains (r.reason)) << reason.getText();
        // Shown under the code, which gives it the room.
        EXPECT_EQ (reason.getX(), editor->getCodeEditor().getX());
        EXPECT_EQ (reason.getY(), editor->getCodeEditor().getBottom());
        EXPECT_LE (reason.getBottom(), editor->getLoadButton().getY());
        EXPECT_TRUE (noteThrough().empty()) << "stopped";
    }
    screenshot (*editor, "midi-script-editor-stopped");

    // A change of the text starts it again: no tint, no reason, MIDI passes.
    clearCode (*editor, *mouse);
    typeText (*editor, "send(raw, rawSize)");
    EXPECT_FALSE (editor->isTinted());
    EXPECT_FALSE (reason.isVisible());
    EXPECT_EQ (editor->getCodeEditor().getBounds(), juce::Rectangle<int> (10, 10, 440, 340));
    using Out = std::vector<std::pair<int, std::vector<juce::uint8>>>;
    EXPECT_EQ (noteThrough(), (Out { { 0, { 0x90, 0x3C, 0x64 } } }));
    // Two more timer periods, so that a late tick still carrying the old stop would show up as a
    // tint.
    pumpMessages (2 * ScriptCodeEditor::timerPeriod);
    EXPECT_FALSE (editor->isTinted());
}

TEST_F (ScriptEditorGuiTest, TheEditorTakesTheBlocksTextAboutASecondAfterTheLastKey)
{
    mouse->click (editor->getCodeEditor());
    // Typed without clearCode: a text of exactly "x" also shows that the wired block starts out
    // empty.
    typeText (*editor, "x");
    ASSERT_EQ (block->getScriptText(), "x");

    MIDIScript other;
    other.setScriptText ("send(raw, rawSize)");
    // Taken shortly after the key that started the countdown. The lower bound of 600 ms below
    // stays well under 994 ms to allow for the time already gone by then.
    const auto start = juce::Time::getMillisecondCounter();
    // Changes the block behind the editor's back, as loading a project would. The block has the
    // new text at once; the document follows when the countdown ends.
    restore (*block, stateOf (other));
    EXPECT_EQ (block->getScriptText(), "send(raw, rawSize)");
    ASSERT_TRUE (pumpUntil ([&] { return editor->getDocument().getAllContent() == "send(raw, rawSize)"; }, resyncWait))
        << editor->getDocument().getAllContent() << " / " << block->getScriptText();
    // Seven ticks of 142 ms counted down from the key: not at once.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 600u);
    EXPECT_FALSE (editor->isTinted());
}

TEST_F (ScriptEditorGuiTest, LoadSaveAndDeleteThroughTheButtonsAndTheNameBox)
{
    juce::StringArray problems;
    // Gathers what the editor would report to the user; the whole round of saving, loading and
    // deleting has to leave the list empty.
    editor->onProblem = [&] (const juce::String&, const juce::String& m) { problems.add (m); };

    clearCode (*editor, *mouse);
    typeText (*editor, "send(raw, rawSize)");
    typeIn (*editor, editor->getNameBox(), *mouse, "arp");
    mouse->click (editor->getSaveButton());
    EXPECT_EQ (block->savedScripts.getAllKeys(), juce::StringArray ({ "arp" }));

    // "Arp" replaces arp's text and adds no item.
    clearCode (*editor, *mouse);
    typeText (*editor, "x := 1;");
    typeIn (*editor, editor->getNameBox(), *mouse, "Arp");
    mouse->click (editor->getSaveButton());
    EXPECT_EQ (editor->getNameBox().getNumItems(), 1);
    EXPECT_EQ (block->savedScripts["arp"], "x := 1;");

    // A second editor, open at once, saves its own script; the first one's save stays.
    MIDIScript second;
    second.appProperties = &settings.properties;
    auto other = open (second);
    ASSERT_NE (other, nullptr);
    PeerMouse otherMouse (*other);
    // Both blocks use the same settings, so the new editor already lists the first one's "arp".
    EXPECT_EQ (other->getNameBox().getNumItems(), 1);
    clearCode (*other, otherMouse);
    typeText (*other, "y := 2;");
    typeIn (*other, other->getNameBox(), otherMouse, "second");
    otherMouse.click (other->getSaveButton());
    screenshot (*other, "midi-script-editor-second");

    // The second window took the focus, and the keys for the name box would not reach this one
    // without it.
    ASSERT_TRUE (takeFocus (*editor));
    typeIn (*editor, editor->getNameBox(), *mouse, "third");
    mouse->click (editor->getSaveButton());
    // Read back from the settings file. "second" was saved by the other editor after this one
    // opened, so a save that wrote out an old list would lose it. "third" holds "x := 1;", which
    // is still this editor's code.
    auto stored = settings.savedXml ("Expressions");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<SavedExpressions ExpressionsCount=\"3\" key_0=\"arp\" val_0=\"x := 1;\" key_1=\"second\" val_1=\"y := 2;\" "
               "key_2=\"third\" val_2=\"x := 1;\"/>");

    // Load: the other editor's script, picked from the list.
    editor->getNameBox().setSelectedId (2, juce::sendNotificationSync);
    // Item ids count from 1, so id 2 is the second entry of arp, second, third.
    ASSERT_EQ (editor->getNameBox().getText(), "second");
    mouse->click (editor->getLoadButton());
    EXPECT_EQ (block->getScriptText(), "y := 2;");
    // Loading sets block and document together, without the countdown that a change from outside
    // goes through.
    EXPECT_EQ (editor->getDocument().getAllContent(), "y := 2;");

    // Delete: the one named in the box.
    mouse->click (editor->getDeleteButton());
    // The box still names "second" after the load, so that is the script removed.
    EXPECT_EQ (block->savedScripts.getAllKeys(), juce::StringArray ({ "arp", "third" }));
    EXPECT_EQ (editor->getNameBox().getNumItems(), 2);
    EXPECT_EQ (editor->getNameBox().getText(), "");
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    other.reset();
}

TEST_F (ScriptEditorGuiTest, TheScriptEditorShowsNoMessageLines)
{
    // Declared before its editor, so it is destroyed after it.
    Script script;
    script.appProperties = &settings.properties;
    auto e = open (script);
    ASSERT_NE (e, nullptr);
    EXPECT_TRUE (e->getVariablesView().getText().startsWith ("time:    "));
    // Unlike the MIDI Script block above, this one opens with a text of its own, which has to
    // compile and so shows no tint.
    EXPECT_EQ (e->getDocument().getAllContent(), Script::defaultText);
    EXPECT_FALSE (e->isTinted());
    screenshot (*e, "script-editor");
}

} // namespace
} // namespace brivota::test
