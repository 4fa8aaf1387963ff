/*
 * Exercises the tab that holds block editors inside movable frames: placing, selecting, resizing,
 * restacking, deleting and painting them, and attaching them when their tab is shown. The tests
 * generally add blocks, build a tab from pairs of node ID and centre point, then look frames up by
 * ID. A frame's bounds are mirrored in its editor and in the node's properties, so the checks
 * compare these copies with each other. Where an effect may arrive by a posted message, the
 * message loop is pumped before the result is read; effects checked without pumping are expected
 * to be synchronous.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/UIRootFixture.h"
#include "editor/ProcessingBlockComponent.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota::test
{
namespace
{

using Shell = MultiEditor::Shell;

/** Records the change messages a properties view would hear. */
struct PropertiesViewProbe : public juce::ChangeListener
{
    // Adds the source even if it is already in the list, so the order of arrival is kept and the
    // last entry is the latest sender.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { heard.add (source); }
    // Not owned; the tests compare these pointers and never call through them.
    juce::Array<juce::ChangeBroadcaster*> heard;
};

class MultiEditorTest : public UIRootFixture
{
protected:
    // Gives a reference, so it needs an ID that has a frame. Tests that expect a frame to be gone
    // call findFrame and compare with nullptr instead.
    Shell& frameOf (MultiEditor& m, NodeID id)
    {
        auto* frame = m.findFrame (id);
        EXPECT_NE (frame, nullptr);
        return *frame;
    }
};

TEST_F (MultiEditorTest, AddedEditorGetsASelectedFrameCentredOnThePoint)
{
    // The default editor is 160 x 96 and resizable; passing true gives a panel editor of a fixed
    // 120 x 64. The expected bounds below follow from these sizes.
    const auto a = addEditorBlock(), b = addEditorBlock (true);
    auto& m = customTabWith ({ { a, { 50, 30 } }, { b, { 400, 300 } } });

    // 160 x 96 centred on (50, 30) would cross the origin: it stops at 0.
    EXPECT_EQ (frameOf (m, a).getBounds(), juce::Rectangle<int> (0, 0, 160, 96));
    // The top left is the point less half the size: 400 - 60 = 340 and 300 - 32 = 268. Both are
    // positive, so nothing is clamped.
    EXPECT_EQ (frameOf (m, b).getBounds(), juce::Rectangle<int> (340, 268, 120, 64));
    // A frame added later is selected without deselecting the others.
    EXPECT_TRUE (frameOf (m, a).isSelected());
    EXPECT_TRUE (frameOf (m, b).isSelected());
    // Both frames are selected here, yet a single ID comes back: that of the frame added first.
    EXPECT_EQ (m.getSelectedNodeId(), a);
    // The multi-editor spans from the origin to the outermost frame edges: 340 + 120 = 460 and 268
    // + 64 = 332.
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 460, 332));

    // Frames and editors are children of the tab component, each editor over its frame.
    for (auto id : { a, b })
    {
        auto& frame = frameOf (m, id);
        EXPECT_EQ (frame.getParentComponent(), &tabs());
        EXPECT_EQ (frame.getStage(), 3);
        EXPECT_EQ (frame.getContent(), document().getTabEditorFor (id));
        EXPECT_EQ (frame.getContent()->getParentComponent(), &tabs());
        EXPECT_EQ (frame.getContent()->getBounds(), frame.getBounds());
        // Frame positions stop at 0, so the default of -1 can't be mistaken for a stored value: a
        // property that was never written fails the check.
        EXPECT_EQ ((int) node (id)->getProperty ("X", -1), frame.getX());
        EXPECT_EQ ((int) node (id)->getProperty ("Width", -1), frame.getWidth());
    }

    // Captions: display name and node ID.
    EXPECT_EQ (frameOf (m, a).getCaption(), "Test Editor | " + juce::String (a));
    node (b)->setProperty ("displayName", "Faders", true);
    // The captions are read after this call, which must follow the change of name. The panel's
    // overlay holds a caption of its own, so it is checked as well as the frame's.
    root->updateEditorList();
    EXPECT_EQ (frameOf (m, b).getCaption(), "Faders | " + juce::String (b));
    EXPECT_EQ (frameOf (m, b).getOverlay()->caption, "Faders | " + juce::String (b));

    // A second request for the same node adds nothing.
    root->addEditorToCustomTab (a, { 700, 500 });
    // The second request's point is ignored too: the node keeps the one frame it had.
    EXPECT_EQ (m.getFrames().size(), 2);
    EXPECT_TRUE (root->isBlockInCustomTab (a));
}

TEST_F (MultiEditorTest, EditModeHidesPlainEditorsAndCoversPanelEditors)
{
    const auto plain = addEditorBlock(), panel = addEditorBlock (true);
    auto& m = customTabWith ({ { plain, { 100, 100 } }, { panel, { 400, 100 } } });
    auto& p = frameOf (m, plain);
    auto& q = frameOf (m, panel);

    // The expected state per mode. The plain editor disappears while editing, whereas the panel
    // stays visible under its overlay but stops taking clicks.
    struct Case { int mode; bool plainVisible, panelVisible, overlayVisible, framesTakeClicks, panelTakesClicks; };
    // Edit mode comes twice, with locked mode between, so that the way back is checked as well as
    // the way out.
    for (auto c : { Case { MultiEditor::editMode, false, true, true, true, false },
                    Case { MultiEditor::lockedMode, true, true, false, false, true },
                    Case { MultiEditor::editMode, false, true, true, true, false } })
    {
        m.setMode (c.mode);
        pumpMessages (20);
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (p.getMode(), c.mode);
        EXPECT_EQ (p.getContent()->isVisible(), c.plainVisible);
        EXPECT_EQ (q.getContent()->isVisible(), c.panelVisible);
        ASSERT_NE (q.getOverlay(), nullptr);
        EXPECT_EQ (q.getOverlay()->isVisible(), c.overlayVisible);
        EXPECT_EQ (q.getOverlay()->getParentComponent(), q.getContent());
        // Both flags are filled in by reference. The one for children matters for the panel: with
        // both false, clicks also pass through the controls inside it.
        bool clicks = false, children = false;
        p.getInterceptsMouseClicks (clicks, children);
        EXPECT_EQ (clicks, c.framesTakeClicks);
        q.getContent()->getInterceptsMouseClicks (clicks, children);
        EXPECT_EQ (clicks, c.panelTakesClicks);
        EXPECT_EQ (children, c.panelTakesClicks);
        // The plain editor is resizable: its frame's corner shows while editing.
        ASSERT_NE (p.getCorner(), nullptr);
        EXPECT_EQ (p.getCorner()->isVisible(), c.mode == MultiEditor::editMode);
        // A panel editor has a fixed size, so its frame has no corner in either mode.
        EXPECT_EQ (q.getCorner(), nullptr);
    }

    // Changing the mode deselects every frame.
    EXPECT_EQ (m.getSelectedNodeId(), 0u);
}

TEST_F (MultiEditorTest, FramePropertiesHaveMinimumsAndMoveTheEditor)
{
    const auto a = addEditorBlock();
    auto& m = customTabWith ({ { a, { 200, 200 } } });
    auto& frame = frameOf (m, a);
    auto* editor = frame.getContent();

    // The cases build on each other, starting from (120, 152, 160, 96). Fractions are cut off, so
    // 37.9 is stored as 37; positions stop at 0 and sizes at 4, so a height of 3.5 becomes 4.
    // Reordering the cases would change the expected bounds. The floor of 4 is that of the frame's
    // properties: the editor's own minimum of 40 does not apply on this path.
    struct Case { const char* name; double value; int stored; juce::Rectangle<int> bounds; };
    for (auto c : { Case { "X", 37.9, 37, { 37, 152, 160, 96 } },
                    Case { "X", -12, 0, { 0, 152, 160, 96 } },
                    Case { "Y", -1, 0, { 0, 0, 160, 96 } },
                    Case { "Width", 2, 4, { 0, 0, 4, 96 } },
                    Case { "Height", 3.5, 4, { 0, 0, 4, 4 } },
                    Case { "Width", 300, 300, { 0, 0, 300, 4 } } })
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.value));
        frame.setProperty (c.name, c.value, true);
        pumpMessages (20);
        EXPECT_EQ (frame.getBounds(), c.bounds);
        EXPECT_EQ (editor->getBounds(), c.bounds);
        EXPECT_EQ ((int) (double) node (a)->getProperty (c.name, -1), c.stored);
    }
}

TEST_F (MultiEditorTest, AFrameLargerThanAScreenIsPaintedWithoutACachedImage)
{
    // A cached image holds the whole frame: 16384 x 16384, as a file or the rows may ask for,
    // would be a gibibyte for the frame and another for its panel's cover.
    const auto panel = addEditorBlock (true);
    auto& m = customTabWith ({ { panel, { 200, 200 } } });
    m.setMode (MultiEditor::editMode);
    auto& frame = frameOf (m, panel);
    // Must come after setMode, which deselects the frames: an unselected frame has no cached
    // image, and the cases below would then fail.
    frame.setSelected (true, true);
    ASSERT_NE (frame.getOverlay(), nullptr);

    // The area decides, not the length of a side. 3840 x 2160 is 8,294,400 pixels and still
    // cached, one column more is 8,296,560 and not, while 100 x 16384 is 1,638,400 and cached
    // despite its height. Going from the huge size back to a smaller one also checks that the
    // image returns.
    struct Case { int width, height; bool cached; };
    for (auto c : { Case { 300, 200, true }, Case { 16384, 16384, false }, Case { 3840, 2160, true },
                    Case { 3841, 2160, false }, Case { 100, 16384, true } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        frame.setProperty ("Width", c.width, true);
        frame.setProperty ("Height", c.height, true);
        pumpMessages (20);
        ASSERT_EQ (frame.getBounds().getWidth(), c.width);
        ASSERT_EQ (frame.getOverlay()->getHeight(), c.height);
        EXPECT_EQ (frame.getCachedComponentImage() != nullptr, c.cached);
        EXPECT_EQ (frame.getOverlay()->getCachedComponentImage() != nullptr, c.cached);
    }

    // An unselected frame keeps none at any size.
    frame.setSelected (false, true);
    // The last size tried, 100 x 16384, was cached while selected, so its absence here comes from
    // the deselection and not from the size.
    EXPECT_EQ (frame.getCachedComponentImage(), nullptr);
}

TEST_F (MultiEditorTest, ToFrontAndToBackRestackThePanelEditorWithItsFrame)
{
    const auto a = addEditorBlock(), panel = addEditorBlock (true);
    auto& m = customTabWith ({ { a, { 200, 200 } }, { panel, { 260, 220 } } });
    auto& frame = frameOf (m, panel);
    auto* editor = frame.getContent();

    frame.propertyChanged ("SendToBack", {});
    // Child index 0 is the back. The editor and its frame move as a pair, with the frame directly
    // above its editor, at either end of the stack.
    EXPECT_EQ (tabs().getIndexOfChildComponent (editor), 0);
    EXPECT_EQ (tabs().getIndexOfChildComponent (&frame), 1);

    frame.propertyChanged ("BringToFront", {});
    const int last = tabs().getNumChildComponents() - 1;
    EXPECT_EQ (tabs().getIndexOfChildComponent (&frame), last);
    EXPECT_EQ (tabs().getIndexOfChildComponent (editor), last - 1);

    // Through the rows the side panel shows.
    juce::OwnedArray<juce::PropertyComponent> rows;
    // This plain array only collects the new rows; the owning array takes them over and deletes
    // them when the test ends.
    juce::Array<juce::PropertyComponent*> list;
    frame.getPropertyComponents (list, nullptr);
    rows.addArray (list);
    ASSERT_GE (rows.size(), 2);
    EXPECT_EQ (rows[rows.size() - 2]->getName(), "To front");
    auto* toBack = dynamic_cast<ButtonPropertyComponent*> (rows.getLast());
    ASSERT_NE (toBack, nullptr);
    EXPECT_EQ (toBack->propertyName, "SendToBack");
    // Called directly, as a click would. The pair was at the front just before, so index 0 can
    // only come from this button.
    toBack->buttonClicked();
    EXPECT_EQ (tabs().getIndexOfChildComponent (editor), 0);
}

TEST_F (MultiEditorTest, AFixedEditorsSizeRowsAreReadOnly)
{
    const auto plain = addEditorBlock(), panel = addEditorBlock (true);
    auto& m = customTabWith ({ { plain, { 200, 200 } }, { panel, { 500, 200 } } });

    // The plain editor is resizable and its size rows can be edited; those of the fixed panel
    // cannot.
    for (auto [id, editable] : { std::pair { plain, true }, std::pair { panel, false } })
    {
        juce::Array<juce::PropertyComponent*> list;
        frameOf (m, id).getPropertyComponents (list, nullptr);
        juce::OwnedArray<juce::PropertyComponent> rows;
        rows.addArray (list);
        int sizeRows = 0;
        for (auto* row : rows)
        {
            auto* number = dynamic_cast<NumericalPropertyComponent*> (row);
            // The other rows, such as buttons and the position, are left out: the rule concerns
            // the size alone.
            if (number == nullptr || (number->propertyName != "Width" && number->propertyName != "Height"))
                continue;
            ++sizeRows;
            EXPECT_EQ (number->getLabel()->isEditableOnSingleClick(), editable) << number->propertyName;
            EXPECT_EQ (number->getLabel()->getWantsKeyboardFocus(), editable) << number->propertyName;
        }
        // Without this count, the loop would pass with nothing checked if the rows were missing or
        // had other names.
        EXPECT_EQ (sizeRows, 2);
    }
}

TEST_F (MultiEditorTest, GridSnapsMovesAndResizesByTheSettingAndShift)
{
    const auto a = addEditorBlock();
    auto& m = customTabWith ({ { a, { 200, 200 } } });
    auto& constrainer = frameOf (m, a).getConstrainer();

    // Shift inverts the setting, so snapping happens when exactly one of the two is on. It takes
    // 37 to 32, 53 to 48, 50 to 48 and 70 to 64; otherwise the values stay as given.
    struct Case { bool useGrid, shift; juce::Rectangle<int> moved, resized; };
    for (auto c : { Case { true, false, { 32, 48, 100, 100 }, { 0, 0, 48, 64 } },
                    Case { true, true, { 37, 53, 100, 100 }, { 0, 0, 50, 70 } },
                    Case { false, false, { 37, 53, 100, 100 }, { 0, 0, 50, 70 } },
                    Case { false, true, { 32, 48, 100, 100 }, { 0, 0, 48, 64 } } })
    {
        SCOPED_TRACE (juce::String (c.useGrid ? "grid" : "no grid") + (c.shift ? " shift" : ""));
        settings::useGrid.set (settings(), c.useGrid);
        // A global of the library, which outlives the test. It is set back to 0 after the loop, or
        // the check below and later tests would run with Shift held.
        juce::ModifierKeys::currentModifiers = c.shift ? juce::ModifierKeys::shiftModifier : 0;

        juce::Rectangle<int> bounds (37, 53, 100, 100);
        // No edge is marked as stretched, which makes this a move: the position may snap and the
        // size stays 100 x 100.
        constrainer.checkBounds (bounds, { 0, 0, 100, 100 }, { 0, 0, 1000, 700 }, false, false, false, false);
        EXPECT_EQ (bounds, c.moved);
        EXPECT_EQ (constrainer.isSnapping(), c.moved.getX() == 32);

        juce::Rectangle<int> size (0, 0, 50, 70);
        // The last two flags mark the bottom and right edges as stretched, so the top left stays
        // put and the size snaps.
        constrainer.checkBounds (size, { 0, 0, 100, 100 }, { 0, 0, 1000, 700 }, false, false, true, true);
        EXPECT_EQ (size, c.resized);
    }
    juce::ModifierKeys::currentModifiers = 0;

    // The editor's own limits apply after the grid: 40 x 40 at least.
    settings::useGrid.set (settings(), true);
    juce::Rectangle<int> small (0, 0, 30, 30);
    constrainer.checkBounds (small, { 0, 0, 100, 100 }, { 0, 0, 1000, 700 }, false, false, true, true);
    EXPECT_EQ (small, juce::Rectangle<int> (0, 0, 40, 40));
}

TEST_F (MultiEditorTest, DeleteThroughTheCommandManagerRemovesTheSelectedFrame)
{
    const auto a = addEditorBlock(), b = addEditorBlock();
    auto& m = customTabWith ({ { a, { 200, 200 } }, { b, { 500, 200 } } });
    // Both frames are selected once added; this leaves b alone, so that the command must spare a.
    m.deselectAllExcept (b);
    ASSERT_EQ (m.getSelectedNodeId(), b);

    juce::ApplicationCommandInfo info (MultiEditor::deleteCommand);
    // Besides returning the target, this fills in info, which the checks after it read.
    ASSERT_TRUE (commands.getTargetForCommand (MultiEditor::deleteCommand, info) == &m);
    EXPECT_EQ (info.shortName, "Delete");
    EXPECT_EQ (info.description, "Delete selected objects");
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // False asks for a synchronous call, so the results can be checked without pumping messages.
    EXPECT_TRUE (commands.invokeDirectly (MultiEditor::deleteCommand, false));
    EXPECT_EQ (m.findFrame (b), nullptr);
    EXPECT_NE (m.findFrame (a), nullptr);
    // No other tab shows it: the document closes its editor.
    EXPECT_EQ (document().getTabEditorFor (b), nullptr);
    EXPECT_NE (document().getTabEditorFor (a), nullptr);
    // What is left is a at (120, 152), 160 x 96: 120 + 160 = 280 and 152 + 96 = 248.
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 280, 248));

    // Nothing selected: the command is disabled.
    m.deselectAllExcept (0);
    // Asked again because info is a snapshot, still holding the flags from when b was selected.
    commands.getTargetForCommand (MultiEditor::deleteCommand, info);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
}

TEST_F (MultiEditorTest, DeletingTheBlockRemovesItsFramesAndItsEditorTab)
{
    const auto a = addEditorBlock(), b = addEditorBlock();
    root->getCanvas().updateComponents (StructurePanel::synchroniseAll);
    // An editor gets its tab in three steps: it is made, its node ID is queued, and the root then
    // works through the queue. The block thus has a tab of its own as well as frames in two
    // multi-editors.
    document().getOrCreateTabEditorFor (node (a), NodeEditorWindow::normal);
    document().getEditorsWaitingForTab().add (a);
    root->carryOutEditorTabRequests();
    auto& m = customTabWith ({ { a, { 200, 200 } }, { b, { 500, 200 } } });
    root->addCustomTab();
    auto& other = customTabWith ({ { a, { 100, 100 } } });
    ASSERT_EQ (tabs().getNumTabs(), 5);
    tabs().setCurrentTabIndex (2, true);

    // One tab at most is current, so at least one of the two frames has to go from a multi-editor
    // that is not showing.
    ASSERT_TRUE (root->getCanvas().removeBlock (a));
    pumpMessages (20);

    EXPECT_EQ (tabs().getNumTabs(), 4);
    // Three entries for four tabs. They are all 0 once the tab that carried the block's ID has
    // closed.
    EXPECT_EQ (tabs().nodeIds, juce::Array<NodeID> ({ 0, 0, 0 }));
    EXPECT_EQ (m.findFrame (a), nullptr);
    EXPECT_NE (m.findFrame (b), nullptr);
    EXPECT_EQ (other.findFrame (a), nullptr);
    // The list of removed nodes must have been worked through by now, not merely filled.
    EXPECT_TRUE (document().getRemovedNodes().isEmpty());
    EXPECT_FALSE (root->isBlockInCustomTab (a));
}

TEST_F (MultiEditorTest, TheTabChangeAttachesAndDetachesAndSetsTheCommandTarget)
{
    const auto a = addEditorBlock();
    document().getOrCreateTabEditorFor (node (addEditorBlock()), NodeEditorWindow::normal);
    auto& m = customTabWith ({ { a, { 200, 200 } } });
    EXPECT_EQ (commands.getFirstCommandTarget (MultiEditor::deleteCommand), &m);
    EXPECT_EQ (tabs().getTabKind(), TabsComponent::multiEditorTab);
    EXPECT_TRUE (m.isAttached());
    EXPECT_TRUE (m.isTimerRunning());

    tabs().setCurrentTabIndex (0, true);
    EXPECT_FALSE (m.isAttached());
    EXPECT_FALSE (m.isTimerRunning());
    auto& frame = frameOf (m, a);
    // Stage 2 is a detached frame and stage 3 an attached one. The frame itself survives the
    // switch, so the same reference is used again after returning to the tab.
    EXPECT_EQ (frame.getStage(), 2);
    EXPECT_FALSE (frame.isVisible());
    EXPECT_FALSE (frame.getContent()->isVisible());
    EXPECT_EQ (tabs().getTabKind(), TabsComponent::structureTab);
    EXPECT_TRUE (root->isShowingStructureTab());
    EXPECT_TRUE (root->getCanvas().getViewport().isVisible());

    // The editor's own settings are back while the frame lets it go.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (frame.getContent());
    EXPECT_TRUE (editor->isResizable());
    // These are the limits that the editor brought with it, in force while the frame does not hold
    // it.
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 40);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 800);

    tabs().setCurrentTabIndex (1, true);
    pumpMessages (20);
    EXPECT_TRUE (m.isAttached());
    EXPECT_EQ (frame.getStage(), 3);
    EXPECT_TRUE (frame.isVisible());
}

TEST_F (MultiEditorTest, AnEditorResizingItselfTakesItsFrameAndGrowsTheMultiEditor)
{
    const auto a = addEditorBlock(), b = addEditorBlock();
    auto& m = customTabWith ({ { a, { 100, 100 } }, { b, { 400, 100 } } });
    auto& frame = frameOf (m, b);
    // The second frame starts at (320, 52), so the right edge is 320 + 160 = 480 and the bottom 52
    // + 96 = 148.
    ASSERT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 480, 148));

    frame.getContent()->setSize (300, 400);
    // The top left stays and the frame is not centred again. The new edges are 320 + 300 = 620 and
    // 52 + 400 = 452, and the multi-editor grows to them at once, without pumping.
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (320, 52, 300, 400));
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 620, 452));
    EXPECT_EQ ((int) node (b)->getProperty ("Height", -1), 400);

    // Removing the outermost frame shrinks it to the rest.
    root->removeEditorFromCustomTab (b);
    // The remaining frame lies at (20, 52), which gives 20 + 160 = 180 and 52 + 96 = 148.
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (0, 0, 180, 148));
}

TEST_F (MultiEditorTest, TheTabBarLiesAlongTheBottomInTheTabColour)
{
    root->addCustomTab();
    auto& bar = tabs().getTabbedButtonBar();
    // The tabs take the root without the command bar's strip and the title bar: 970 x 670.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 640, 970, 30));
    // The bar takes 30 of the 670 pixels in height, leaving 640 for the content.
    EXPECT_EQ (tabs().getContentArea(), juce::Rectangle<int> (0, 0, 970, 640));

    const auto background = tabs().getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Each colour channel is scaled and then cut to a whole number, so 50 gives 31.25 and hence
    // 31; rounding could differ by one. Alpha is kept.
    const auto expected = juce::Colour ((juce::uint8) (background.getRed() * 0.625), (juce::uint8) (background.getGreen() * 0.625),
                                        (juce::uint8) (background.getBlue() * 0.625), background.getAlpha());
    for (int i = 0; i < tabs().getNumTabs(); ++i)
        EXPECT_EQ (tabs().getTabBackgroundColour (i), expected) << i;

    // The structure tab's canvas fills the area above the bar.
    tabs().setCurrentTabIndex (0, true);
    EXPECT_EQ (root->getCanvas().getViewport().getBounds(), tabs().getContentArea());
}

TEST_F (MultiEditorTest, SelectionReachesThePropertiesView)
{
    PropertiesViewProbe view;
    root->setPropertiesView (&view);
    const auto a = addEditorBlock(), b = addEditorBlock();
    auto& m = customTabWith ({ { a, { 200, 200 } }, { b, { 500, 200 } } });
    // Delivers what adding the frames had posted, so that the clear below leaves nothing late to
    // be mistaken for the next change.
    pumpMessages (20);

    view.heard.clear();
    m.deselectAllExcept (b);
    pumpMessages (20);
    // The multi-editor tells synchronously, then the remaining selected frame.
    EXPECT_TRUE (view.heard.contains (&m));
    EXPECT_TRUE (view.heard.contains (m.findFrame (b)));

    view.heard.clear();
    m.deselectAllExcept (0);
    pumpMessages (20);
    // With nothing selected, no frame reports after the multi-editor, so it is the last one heard.
    EXPECT_EQ (view.heard.getLast(), &m);
    // The probe is a local and dies before the fixture's root, which must not keep a pointer to
    // it.
    root->setPropertiesView (nullptr);
}

TEST_F (MultiEditorTest, ARootMadeInUsedMemoryGivesItsTabsNoStrayListener)
{
    // The tabs ask for the properties view while the root is being made: it must be set by
    // then, whatever the memory held. Found by fuzzing the tabs' reader.
    void* storage = std::malloc (sizeof (UIRoot));
    // Fresh memory is often zero, which would make a forgotten pointer look like null. The pattern
    // makes any member that the constructor leaves unset differ from null.
    std::memset (storage, 0xa5, sizeof (UIRoot));
    // Constructed in place, since an ordinary new would bring memory of its own without the
    // pattern.
    auto* other = new (storage) UIRoot (formats, known, nullptr, commands, appProperties);
    // With a stray listener this calls through the 0xa5 pattern.
    other->getTabs().sendSynchronousChangeMessage();

    // An object made in malloc's memory needs its destructor called by hand before the memory is
    // freed; delete would not match the allocation.
    other->~UIRoot();
    std::free (storage);
}

} // namespace
} // namespace brivota::test
