/*
 * Checks the title bar and the transport bar inside it: where the controls lie at many sizes,
 * which ones show for each kind of tab and state of the lock, what the list of editors holds, and
 * how the tempo display follows the document. The tests act on the content root, the document or
 * the buttons and then read the controls back. Clicks and change messages arrive through the
 * message loop, so they are followed by pumping, whereas a switch of tabs or a direct call of
 * updateEditorList takes effect at once.
 */
#include "app/TitleBarComponent.h"
#include "app/TransportBar.h"
#include "app/LayoutChecks.h"
#include "app/UIRootFixture.h"
#include "framework/TestBlocks.h"

namespace brivota::test
{
namespace
{

/** A block without an editor whose one parameter still makes it worth a place in a panel. */
class ParameterBlock : public ConfigurableBlock
{
public:
    ParameterBlock() : ConfigurableBlock ("Parameter Only")
    {
        // The parameter is all that sets this block apart from the plain ConfigurableBlock of the
        // list test, which is not listed.
        addHostedParameter (std::make_unique<juce::AudioParameterFloat> ("level", "Level", 0.0f, 1.0f, 0.5f));
    }
};

/** An entry of the title bar's list of editors. */
struct ListEntry
{
    juce::String text;
    bool enabled;
    // Lets EXPECT_EQ compare whole vectors of entries.
    bool operator== (const ListEntry& o) const { return text == o.text && enabled == o.enabled; }
};

// GoogleTest prints the entries of a failed comparison with this; it is found because it shares
// the namespace of ListEntry.
std::ostream& operator<< (std::ostream& os, const ListEntry& e)
{
    return os << "{" << e.text << (e.enabled ? "" : " (disabled)") << "}";
}

class TitleBarTest : public UIRootFixture
{
protected:
    TitleBarComponent& bar() { return root->getTitleBar(); }

    // The change message of the canvas gets the waiting request carried out, so the tab exists
    // only after the pumping. The editor must have been made before its ID joins the waiting list.
    void requestTab (NodeID id)
    {
        document().getOrCreateTabEditorFor (node (id), NodeEditorWindow::normal);
        document().getEditorsWaitingForTab().add (id);
        root->getCanvas().sendChangeMessage();
        pumpMessages (20);
    }

    NodeID addHosted (bool withEditor)
    {
        auto plugin = std::make_unique<FakePluginInstance> (makeHostedDescription ("Hosted", "/hosted.fake", 7));
        // Set while the test still holds the instance; the graph takes it over in the next line.
        plugin->withEditor = withEditor;
        return document().getGraph().addNode (std::move (plugin))->nodeID;
    }

    /** The editing controls of a multi-editor tab: lock, list, add, remove. */
    juce::Array<bool> editingControlsShown()
    {
        return { bar().getLockButton().isVisible(), bar().getEditorList().isVisible(),
                 bar().getAddEditorButton().isVisible(), bar().getRemoveEditorButton().isVisible() };
    }

    // Reads the list in its display order, so comparing the result checks the sorting too.
    std::vector<ListEntry> listEntries()
    {
        std::vector<ListEntry> entries;
        auto& list = bar().getEditorList();
        for (int i = 0; i < list.getNumItems(); ++i)
        {
            // Item IDs start at 1, since a JUCE combo box uses 0 for "nothing selected".
            EXPECT_EQ (list.getItemId (i), i + 1);
            entries.push_back ({ list.getItemText (i), list.isItemEnabled (list.getItemId (i)) });
        }
        return entries;
    }
};

TEST_F (TitleBarTest, LayoutAtFullWidth)
{
    // A multi-editor tab in edit mode is the one state that shows all the controls of the left
    // area.
    root->addCustomTab();
    ASSERT_TRUE (bar().getLockButton().getToggleState());
    bar().setBounds (0, 0, 1000, 30);

    // The left area: margin, lock, list, add, remove, each centred in its cell.
    EXPECT_EQ (bar().getLockButton().getBounds(), juce::Rectangle<int> (6, 5, 20, 20));
    // Centred by height: (30 - 24) / 2 = 3, and 5 for the buttons, which are 20 high.
    EXPECT_EQ (bar().getEditorList().getBounds(), juce::Rectangle<int> (28, 3, 160, 24));
    EXPECT_EQ (bar().getAddEditorButton().getBounds(), juce::Rectangle<int> (190, 5, 20, 20));
    EXPECT_EQ (bar().getRemoveEditorButton().getBounds(), juce::Rectangle<int> (214, 5, 20, 20));
    EXPECT_EQ (bar().getTransportBar().getBounds(), juce::Rectangle<int> (250, 0, 200, 30));
    // From the right end after its margin: blocks, plug-ins, settings, panic.
    EXPECT_EQ (bar().getBlocksButton().getBounds(), juce::Rectangle<int> (974, 5, 20, 20));
    // Each button lies 24 further left than the last: 1000 - 6 - 20 = 974, then 950, 926 and 902.
    EXPECT_EQ (bar().getPluginsButton().getBounds(), juce::Rectangle<int> (950, 5, 20, 20));
    EXPECT_EQ (bar().getSettingsButton().getBounds(), juce::Rectangle<int> (926, 5, 20, 20));
    EXPECT_EQ (bar().getPanicButton().getBounds(), juce::Rectangle<int> (902, 5, 20, 20));
    // The layout has to set fixedBounds along with the bounds, since swapping the icon places the
    // button again.
    EXPECT_EQ (bar().getLockButton().fixedBounds, bar().getLockButton().getBounds());
    EXPECT_EQ (bar().getPanicButton().fixedBounds, bar().getPanicButton().getBounds());

    auto& transport = bar().getTransportBar();
    // In the transport bar's own coordinates. The time signature runs without gaps: 95 + 22 = 117
    // for the slash, 117 + 12 = 129 for the denominator, and the caption below spans all 56.
    const std::pair<juce::Component*, juce::Rectangle<int>> cells[] = {
        { &transport.getStopButton(), { 0, 0, 18, 30 } },
        { &transport.getPlayButton(), { 30, 0, 18, 30 } },
        { &transport.getTempoLabel(), { 60, 2, 33, 12 } },
        { &transport.getTempoCaption(), { 60, 17, 33, 12 } },
        { &transport.getNumeratorLabel(), { 95, 2, 22, 12 } },
        { &transport.getSlashLabel(), { 117, 2, 12, 12 } },
        { &transport.getDenominatorLabel(), { 129, 2, 22, 12 } },
        { &transport.getTimingCaption(), { 95, 17, 56, 12 } },
    };
    for (auto& [c, expected] : cells)
        EXPECT_EQ (c->getBounds(), expected) << c->getName();

    // The lock's icon swap puts it back where the layout put it.
    bar().getLockButton().triggerClick();
    // triggerClick only posts the click, so the toggle state changes during the pumping.
    pumpMessages (20);
    EXPECT_FALSE (bar().getLockButton().getToggleState());
    EXPECT_EQ (bar().getLockButton().getBounds(), juce::Rectangle<int> (6, 5, 20, 20));
}

TEST_F (TitleBarTest, NarrowBarsKeepEveryControlInsideWithoutOverlap)
{
    root->addCustomTab();
    ASSERT_TRUE (bar().getEditorList().isVisible());

    // The widths step down past the places where something has to give: the transport bar begins
    // at 250 and ends at 450, and 0 leaves room for nothing.
    for (int width : { 1000, 600, 470, 452, 300, 260, 250, 200, 100, 20, 0 })
    {
        for (int height : { 30, 18, 8 })
        {
            bar().setBounds (0, 0, width, height);
            EXPECT_EQ (findLayoutFault (bar()), "") << width << " x " << height;
            EXPECT_EQ (findLayoutFault (bar().getTransportBar()), "") << width << " x " << height;
            // The transport bar gets what remains to the right of 250: 50 of a width of 300,
            // nothing of 200. The jmax keeps the limit from going negative.
            EXPECT_LE (bar().getTransportBar().getWidth(), juce::jmax (0, width - 250)) << width;
        }
    }

    // Narrow: the left area and the transport bar shrink, the right-hand buttons go first.
    bar().setBounds (0, 0, 300, 30);
    EXPECT_EQ (bar().getTransportBar().getBounds(), juce::Rectangle<int> (250, 0, 50, 30));
    EXPECT_TRUE (bar().getPanicButton().getBounds().isEmpty());
    EXPECT_TRUE (bar().getBlocksButton().getBounds().isEmpty());
    // In 50 pixels the play button still fits, as it ends at 48; the tempo would start at 60 and
    // so gets no width.
    EXPECT_EQ (bar().getTransportBar().getPlayButton().getBounds(), juce::Rectangle<int> (30, 0, 18, 30));
    EXPECT_EQ (bar().getTransportBar().getTempoLabel().getWidth(), 0);

    bar().setBounds (0, 0, 120, 30);
    // The list gives up width first: 120 - 28 = 92. The add button would start at 190, beyond the
    // bar's end, and is left empty.
    EXPECT_EQ (bar().getEditorList().getBounds(), juce::Rectangle<int> (28, 3, 92, 24));
    EXPECT_TRUE (bar().getAddEditorButton().getBounds().isEmpty());
    EXPECT_EQ (bar().getTransportBar().getWidth(), 0);

    // A low bar: the buttons are cut to its height.
    bar().setBounds (0, 0, 1000, 12);
    EXPECT_EQ (bar().getPanicButton().getBounds(), juce::Rectangle<int> (902, 0, 20, 12));
    // The tempo keeps its offset of 2 and is cut to 8; the caption below it has no height left.
    EXPECT_EQ (bar().getTransportBar().getTempoLabel().getBounds(), juce::Rectangle<int> (60, 2, 33, 8));
    EXPECT_EQ (bar().getTransportBar().getTempoCaption().getBounds(), juce::Rectangle<int> (60, 13, 33, 0));
}

TEST_F (TitleBarTest, ControlsShownByTabKindAndLock)
{
    using Shown = juce::Array<bool>;
    // In the order of editingControlsShown: lock, list, add, remove.
    const Shown none { false, false, false, false }, lockOnly { true, false, false, false }, all { true, true, true, true };

    EXPECT_EQ (editingControlsShown(), none);

    const auto a = addEditorBlock();
    requestTab (a);
    ASSERT_EQ (tabs().getTabKind(), TabsComponent::editorTab);
    EXPECT_EQ (editingControlsShown(), none);

    // A new multi-editor is in edit mode: the lock is on and everything shows.
    root->addCustomTab();
    auto* multiEditor = currentMultiEditor();
    ASSERT_NE (multiEditor, nullptr);
    EXPECT_EQ (editingControlsShown(), all);
    EXPECT_TRUE (bar().getLockButton().getToggleState());

    // Toggling the lock off locks the multi-editor and hides the list, add and remove.
    bar().getLockButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (editingControlsShown(), lockOnly);
    // The lock acts on the multi-editor itself, so its mode is still there when the tab is shown
    // again further down.
    EXPECT_EQ (multiEditor->getMode(), MultiEditor::lockedMode);

    tabs().setCurrentTabIndex (0, true);
    // Read without pumping: switching tabs brings the controls up to date within the call.
    EXPECT_EQ (editingControlsShown(), none);
    tabs().setCurrentTabIndex (1, true);
    EXPECT_EQ (editingControlsShown(), none);

    // Back on the locked multi-editor: the lock shows its mode.
    tabs().setCurrentTabIndex (2, true);
    EXPECT_EQ (editingControlsShown(), lockOnly);
    EXPECT_FALSE (bar().getLockButton().getToggleState());

    bar().getLockButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (editingControlsShown(), all);
    EXPECT_EQ (multiEditor->getMode(), MultiEditor::editMode);
}

TEST_F (TitleBarTest, EditorListHoldsFreeBlocksThenTakenOnesByNodeId)
{
    const auto a = addEditorBlock();
    const auto b = addEditorBlock (true);
    const auto withParameter = document().getGraph().addNode (std::make_unique<ParameterBlock>())->nodeID;
    // Gets a node ID like the others but must not turn up in the expected entries.
    document().getGraph().addNode (std::make_unique<ConfigurableBlock>());   // neither editor nor parameter
    const auto c = addEditorBlock();
    const auto hosted = addHosted (true);
    // Replaces the processor's name, "Test Editor", in the list and the caption.
    node (c)->setProperty ("displayName", "Strings", true);

    // Not a multi-editor tab: nothing listed.
    bar().updateEditorList();
    EXPECT_EQ (bar().getEditorList().getNumItems(), 0);

    // The frames are made for c first and then a, yet the taken entries are expected as a, c: the
    // node ID decides, not the order of the frames.
    auto& m = customTabWith ({ { c, { 300, 200 } }, { a, { 500, 300 } } });
    bar().updateEditorList();
    const auto id = [] (NodeID n) { return juce::String (n) + ": "; };
    const std::vector<ListEntry> expected {
        { id (b) + "Test Panel", true },
        { id (withParameter) + "Parameter Only", true },
        { id (hosted) + "Hosted", true },
        { id (a) + "Test Editor", false },
        { id (c) + "Strings", false },
    };
    EXPECT_EQ (listEntries(), expected);

    // The frames get their captions from the same pass.
    EXPECT_EQ (m.findFrame (c)->getCaption(), "Strings | " + juce::String (c));
    // This time the document's change message brings both the list and the caption up to date,
    // with no direct call. Entry 3 is a, the first taken one after three free ones.
    node (a)->setProperty ("displayName", "Lead", true);
    document().sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (m.findFrame (a)->getCaption(), "Lead | " + juce::String (a));
    EXPECT_EQ (bar().getEditorList().getItemText (3), id (a) + "Lead");

    // Taking a frame out frees its entry again.
    root->removeEditorFromCustomTab (c);
    bar().updateEditorList();
    // The freed block goes back to its place by ID, between the parameter block and the hosted
    // one, not to the end of the free entries.
    const std::vector<ListEntry> afterRemoval {
        { id (b) + "Test Panel", true },
        { id (withParameter) + "Parameter Only", true },
        { id (c) + "Strings", true },
        { id (hosted) + "Hosted", true },
        { id (a) + "Lead", false },
    };
    EXPECT_EQ (listEntries(), afterRemoval);

    // On the structure tab the list is empty again.
    tabs().setCurrentTabIndex (0, true);
    bar().updateEditorList();
    EXPECT_EQ (bar().getEditorList().getNumItems(), 0);
}

TEST_F (TitleBarTest, AddAndRemoveGoThroughTheContentRoot)
{
    const auto a = addEditorBlock();
    const auto b = addEditorBlock();
    auto& m = customTabWith ({});
    // Fills the list, since an item can be chosen below only once it is there.
    bar().updateEditorList();

    // Nothing chosen: Add does nothing.
    bar().getAddEditorButton().triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (m.getFrames().isEmpty());

    // Both blocks are free and sorted by ID, so index 1 is b. Choosing sends no notification; the
    // add button reads the choice when it is clicked.
    bar().getEditorList().setSelectedItemIndex (1, juce::dontSendNotification);
    ASSERT_TRUE (bar().getEditorList().getText().startsWith (juce::String (b) + ":"));
    bar().getAddEditorButton().triggerClick();
    pumpMessages (20);
    ASSERT_NE (m.findFrame (b), nullptr);
    // The editor's centre lies between 40 % and 60 % of the content root's size.
    const auto centre = m.findFrame (b)->getBounds().getCentre();
    // The content root is 1000 x 700, so the limits are 400 to 600 across and 280 to 420 down,
    // with one pixel allowed for halving odd sizes.
    EXPECT_GE (centre.x, 400 - 1);
    EXPECT_LE (centre.x, 600 + 1);
    EXPECT_GE (centre.y, 280 - 1);
    EXPECT_LE (centre.y, 420 + 1);
    // The list is refreshed: b is taken now.
    EXPECT_EQ (listEntries().back(), (ListEntry { juce::String (b) + ": Test Editor", false }));

    // Remove takes the selected frame out; without a selection it passes 0, which is no frame.
    root->addEditorToCustomTab (a, { 100, 100 });
    // No frame has the node ID 0, so this clears the whole selection.
    m.deselectAllExcept (0);
    bar().getRemoveEditorButton().triggerClick();
    pumpMessages (20);
    // Both frames are still there after the click without a selection.
    EXPECT_EQ (m.getFrames().size(), 2);

    m.findFrame (a)->setSelected (true, false);
    bar().getRemoveEditorButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (m.findFrame (a), nullptr);
    EXPECT_NE (m.findFrame (b), nullptr);
    // With its frame gone, a is the only free block and moves to the front, ahead of b, which is
    // still taken.
    EXPECT_TRUE (listEntries().front().enabled);
    EXPECT_EQ (listEntries().front().text, juce::String (a) + ": Test Editor");
}

TEST_F (TitleBarTest, TheDocumentRefreshesTransportAndEngineButton)
{
    auto& transport = bar().getTransportBar();
    // A fresh document shows a tempo of 120.
    EXPECT_EQ (transport.getTempoLabel().getText(), "120");

    auto& properties = document().getProperties();
    // The values are written straight to the properties; nothing is expected to follow until the
    // change message has been delivered.
    properties.set ("bpm", 98.5);
    properties.set ("timeSigN", 7);
    properties.set ("timeSigD", 8);
    document().sendChangeMessage();
    pumpMessages (20);

    EXPECT_EQ (transport.getTempoLabel().getText(), "98.5");
    EXPECT_EQ (transport.getNumeratorLabel().getText(), "7");
    EXPECT_EQ (transport.getDenominatorLabel().getText(), "8");
    const auto record = document().getPlayer().getPositionRecord();
    // The same refresh carries the values to the player, so what is played agrees with what the
    // labels show.
    EXPECT_EQ (record.bpm, 98.5);
    EXPECT_EQ (record.timeSigNumerator, 7);
    EXPECT_EQ (record.timeSigDenominator, 8);

    // Whole tempi show without decimals.
    properties.set ("bpm", 140.0);
    document().sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (transport.getTempoLabel().getText(), "140");
}

} // namespace
} // namespace brivota::test
