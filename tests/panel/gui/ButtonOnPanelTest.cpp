// Buttons in the program's main window: picked from the Blocks menu, wired to recorders in the
// graph the device plays, their editors on a panel of the multi-editor, pressed and released
// with real mouse events in each mode; a panel of knobs and buttons up, down and latched.

#include "blocks/panel/PanelButtonEditor.h"
#include "blocks/panel/PanelKnob.h"
#include "framework/AssetsStore.h"
#include "panel/gui/PanelOnWindow.h"

namespace brivota::test
{
namespace
{

// Makes Buttons through the menu, gives each a recorder, works them with the mouse and reads what
// they sent during one block of the device. Each call of played starts with cleared recorders and
// plays one block, so what a press sends has to be read by the first call after it. Mode changes
// go through setMode, which lets messages run before the next press.
class ButtonOnPanel : public PanelOnWindow
{
protected:
    /** One more Button from the Blocks menu, wired to a recorder of its own; 0 when none was
        made (the test stops there). */
    NodeID addButton (const juce::String& name)
    {
        // The new button is found by comparing ids before and after the menu pick, which works
        // however many Buttons the graph already holds.
        juce::Array<NodeID> before;
        for (auto* n : graph().getNodes())
            before.add (n->nodeID);
        if (addFromTheBlocksMenu<PanelButton> ("Button") == 0)
            return 0;
        NodeID id = 0;
        for (auto* n : graph().getNodes())
            if (! before.contains (n->nodeID))
                id = n->nodeID;
        if (id == 0)
        {
            ADD_FAILURE() << "the Blocks menu made no new Button";
            return 0;
        }
        node (id)->setProperty ("displayName", name, true);

        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        // Taken before the move below, which hands the recorder to the graph. The map only
        // observes it and must not be used once that node is gone.
        recorders[id] = r.get();
        const auto recorderId = graph().addNode (std::move (r))->nodeID;
        wire (id, value, recorderId, value);
        settleGraph();
        return id;
    }

    // The id must belong to a Button: for any other block the cast gives null, which is
    // dereferenced here.
    PanelButton& button (NodeID id) { return *dynamic_cast<PanelButton*> (node (id)->getProcessor()); }
    PanelButton::PanelButtonEditor& editor (NodeID id) { return editorOf<PanelButton::PanelButtonEditor> (id); }

    /** One block of the device; what each recorder got in it. */
    std::map<NodeID, std::vector<double>> played()
    {
        // Cleared first, so that the result holds this one block and nothing older.
        for (auto& [id, r] : recorders)
            r->clearRecords();
        audioDevice()->process (audioDevice()->getCurrentBufferSizeSamples());
        std::map<NodeID, std::vector<double>> sent;
        // A button that sent nothing gets no entry; indexing the returned map with its id then
        // gives an empty list.
        for (auto& [id, r] : recorders)
            for (auto& e : r->valueEvents)
                sent[id].push_back (e.value);
        return sent;
    }

    // Plays a block for all the buttons and keeps the values of one. To compare several buttons in
    // the same block, call played once and read its map.
    std::vector<double> playedBy (NodeID id) { return played()[id]; }

    juce::Point<float> centreOf (NodeID id)
    {
        auto& e = editor (id);
        return inWindow (e, e.getLocalBounds().getCentre().toFloat());
    }

    void setMode (NodeID id, int mode)
    {
        button (id).setProperty ("Mode", mode, true);
        // Gives the editor time to take over the new mode before the mouse is used again.
        pumpMessages (10);
    }

    // Keyed by the id of the button, not by that of the recorder.
    std::map<NodeID, RecordingBlock*> recorders;
};

TEST_F (ButtonOnPanel, PressesInEachModeReachThePort)
{
    EXPECT_TRUE (listedInTheBrowser ("Button"));
    const auto id = addButton ("Gate");
    ASSERT_NE (id, 0u);
    showOnPanel (id);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    // The result is thrown away: this block takes up whatever the wiring and the setup sent, so
    // that the first press is read alone.
    played();
    EXPECT_EQ (editor (id).getWidth(), 128);
    // The button asks the real pointer whether the mouse is still over it on the release.
    ASSERT_TRUE (movePointerOnto (editor (id).getButton()));

    // Momentary: High on the press, Low about 100 ms later, whatever the release does.
    mouse->press (centreOf (id));
    EXPECT_EQ (playedBy (id), std::vector<double> ({ 127 }));
    mouse->release (centreOf (id));
    // Each try plays one block and forgets the one before, so this succeeds on the very block that
    // carries the Low, and only if the block holds nothing else.
    ASSERT_TRUE (pumpUntil ([&] { return playedBy (id) == std::vector<double> ({ 0 }); }));
    // Waits until the button has come back up, so that the next mode starts from a button that is
    // not pressed.
    ASSERT_TRUE (pumpUntil ([&] { return editor (id).getButton().getState() == juce::Button::buttonOver; }));

    // Latch: High while held, Low on release.
    setMode (id, PanelButton::latch);
    mouse->press (centreOf (id));
    // Read between press and release: after the release, this block could hold both High and Low.
    EXPECT_EQ (playedBy (id), std::vector<double> ({ 127 }));
    EXPECT_EQ (editor (id).getButton().getState(), juce::Button::buttonDown);
    mouse->release (centreOf (id));
    EXPECT_EQ (playedBy (id), std::vector<double> ({ 0 }));

    // Toggle: on, then off.
    setMode (id, PanelButton::toggle);
    // A click is a press and a release, but it must send a single value; a second one would make
    // the list longer and fail the check.
    mouse->click (centreOf (id));
    EXPECT_EQ (playedBy (id), std::vector<double> ({ 127 }));
    EXPECT_TRUE (editor (id).getButton().getToggleState());
    mouse->click (centreOf (id));
    EXPECT_EQ (playedBy (id), std::vector<double> ({ 0 }));
    EXPECT_FALSE (editor (id).getButton().getToggleState());
}

TEST_F (ButtonOnPanel, NotTouchableTheButtonShowsOverButIgnoresPresses)
{
    const auto id = addButton ("Gate");
    ASSERT_NE (id, 0u);
    button (id).setProperty ("Touchable", false, true);
    showOnPanel (id);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    played();

    // A point 40 pixels up and to the left of the editor's corner. Starting there makes the next
    // move enter the button.
    const auto outside = inWindow (editor (id), { -40.0f, -40.0f });
    mouse->move (outside);
    mouse->move (centreOf (id));
    ASSERT_TRUE (pumpUntil ([&] { return editor (id).getButton().getState() == juce::Button::buttonOver; }));
    for (int mode : { PanelButton::momentary, PanelButton::latch, PanelButton::toggle })
    {
        setMode (id, mode);
        mouse->click (centreOf (id));
        pumpMessages (20);
        // Checked separately in each mode, because the modes send at different moments: on the
        // press, on the release or on both.
        EXPECT_TRUE (playedBy (id).empty()) << mode;
    }
    mouse->move (outside);
    ASSERT_TRUE (pumpUntil ([&] { return editor (id).getButton().getState() == juce::Button::buttonNormal; }));
}

TEST_F (ButtonOnPanel, APanelOfKnobsAndButtonsUpDownAndLatched)
{
    // "Up" is never pressed and serves as the control: it must send nothing while the others do.
    const auto up = addButton ("Up");
    ASSERT_NE (up, 0u);
    const auto on = addButton ("On");
    ASSERT_NE (on, 0u);
    const auto held = addButton ("Held");
    ASSERT_NE (held, 0u);
    const auto skin = addButton ("Skin");
    ASSERT_NE (skin, 0u);
    setMode (on, PanelButton::toggle);
    setMode (held, PanelButton::latch);
    setMode (skin, PanelButton::toggle);
    button (skin).setProperty ("FaceStyle", AssetsStore::getInstance()->getImageAssetIds (AssetsStore::buttonKind)[0], true);
    button (up).setProperty ("Colour", "ff3070c0", true);
    button (on).setProperty ("Colour", "ff30c070", true);
    button (held).setProperty ("Colour", "ffc07030", true);

    // The first knob is looked up before the second is made, while it is the only one in the
    // graph. The second is then the knob with another id.
    ASSERT_NE (addFromTheBlocksMenu<PanelKnob> ("Knob"), 0u);
    NodeID vectorKnob = 0;
    for (auto* n : graph().getNodes())
        if (dynamic_cast<PanelKnob*> (n->getProcessor()) != nullptr)
            vectorKnob = n->nodeID;
    ASSERT_NE (addFromTheBlocksMenu<PanelKnob> ("Knob"), 0u);
    NodeID imageKnob = 0;
    for (auto* n : graph().getNodes())
        if (dynamic_cast<PanelKnob*> (n->getProcessor()) != nullptr && n->nodeID != vectorKnob)
            imageKnob = n->nodeID;
    dynamic_cast<PanelKnob*> (node (vectorKnob)->getProcessor())->setProperty ("Value", 100, true);
    auto& image = *dynamic_cast<PanelKnob*> (node (imageKnob)->getProcessor());
    image.setProperty ("Value", 30, true);
    image.setProperty ("FaceStyle", AssetsStore::getInstance()->getImageAssetIds (AssetsStore::knobKind)[3], true);

    showOnPanel (up);
    // Columns are 140 pixels apart. A button is 128 wide by default, which leaves a gap of 12.
    root().addEditorToCustomTab (on, { 440, 120 });
    root().addEditorToCustomTab (held, { 580, 120 });
    root().addEditorToCustomTab (skin, { 720, 120 });
    root().addEditorToCustomTab (vectorKnob, { 300, 300 });
    root().addEditorToCustomTab (imageKnob, { 440, 300 });
    pumpMessages (50);
    multiEditor->setMode (MultiEditor::lockedMode);
    pumpMessages (50);
    played();

    mouse->click (centreOf (on));
    mouse->click (centreOf (skin));
    // Pressed and not released, so that the button is still down when the picture is taken.
    mouse->press (centreOf (held));
    // One block for all four buttons: a second call would clear the recorders and lose these
    // values.
    auto sent = played();
    EXPECT_EQ (sent[on], std::vector<double> ({ 127 }));
    EXPECT_EQ (sent[skin], std::vector<double> ({ 127 }));
    EXPECT_EQ (sent[held], std::vector<double> ({ 127 }));
    EXPECT_TRUE (sent[up].empty());
    EXPECT_TRUE (editor (on).getButton().getToggleState());
    EXPECT_EQ (editor (held).getButton().getState(), juce::Button::buttonDown);
    // The first frame lies at the origin of the face's image, so any other position shows that the
    // latched button draws a different frame.
    EXPECT_TRUE (editor (skin).getButton().getFrameArea().getPosition() != juce::Point<int>());
    pumpMessages (50);
    EXPECT_TRUE (shoot ("panel-knobs-and-buttons").existsAsFile());
    mouse->release (centreOf (held));
    EXPECT_EQ (playedBy (held), std::vector<double> ({ 0 }));
}

} // namespace
} // namespace brivota::test
