/*
 * Checks that a block's component and its graph node stay in step: name, label, colour, compact
 * view and bypass are kept as node properties, which the component reads when it is built and
 * writes when it changes. A test usually makes the canvas, adds blocks, syncs so that their
 * components exist, then changes one side and reads the other, or the tab names the host was
 * given. Effects that arrive through messages are awaited by pumping the message loop. Expected
 * widths are worked out from measured text, so they follow the font in use.
 */
#include <thread>

#include "editor/CanvasFixture.h"
#include "engine/EngineTestProcessors.h"
#include "engine/GraphFixture.h"
#include "framework/CustomActions.h"
#include "framework/RowInput.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** A block that shows a text of its own on its label. */
class LabelledBlock : public ConfigurableBlock
{
public:
    LabelledBlock() : ConfigurableBlock ("Labelled")
    {
        setCounts (0, 1, 0, 0, 1, 0);
        customActions = std::make_unique<CustomActions> (this);
        // The lambda reads the text anew at each call. It captures the block itself, which is fine
        // because the block owns customActions and so outlives it.
        customActions->labelText = [this] { return text; };
    }

    // Changing this alone does not alter the label; the component asks for the text when it is
    // told to refresh.
    juce::String text;
};

class BlockComponent : public CanvasFixture
{
protected:
    // Syncs first, so a block added just before has its component. A missing component is recorded
    // as a failure, and null is still returned.
    ProcessingBlockComponent* made (NodeID id)
    {
        sync();
        auto* b = block (id);
        EXPECT_NE (b, nullptr);
        return b;
    }

    // Hides the fixture's method of the same name, so calls in these tests give an ID where the
    // others give a position. With 0 the graph picks the ID itself.
    NodeID addProcessor (std::unique_ptr<juce::AudioProcessor> p, NodeID wanted = 0)
    {
        return document->getGraph().addNode (std::move (p), wanted)->nodeID;
    }

    juce::Image snapshot (ProcessingBlockComponent& b) { return paintToImage (b); }
};
}

//==============================================================================
TEST_F (BlockComponent, ConstructionWritesNameIdLabelAndColourIntoTheNode)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);

    EXPECT_EQ (node (id)->getProperty ("displayName", {}).toString(), "MIDI Merger 2x1");
    // Name and node ID joined by a bar: a merger with ID 12 gets "MIDI Merger 2x1 | 12".
    EXPECT_EQ (node (id)->getProperty ("NameID", {}).toString(), "MIDI Merger 2x1 | " + juce::String (id));
    EXPECT_EQ (node (id)->getProperty ("dominantColour", {}).toString(), "ff1c5741");
    EXPECT_EQ (b->getDominantColour().getARGB(), 0xff1C5741u);
    EXPECT_EQ (b->getLabel().getText(), "MIDI Merger 2x1");
    EXPECT_EQ (b->getDescription().category, "MIDI Transformer");
    EXPECT_EQ (b->getUuid(), node (id)->getProperty ("uuid", {}).toString());
    // Building the component also reaches the host, which now listens to this block and has a name
    // for its tab.
    EXPECT_TRUE (host->listened.contains (id));
    EXPECT_EQ (host->tabNames[id], "MIDI Merger 2x1");

    // A stored colour wins; text without hexadecimal digits is colour 0.
    const auto coloured = add ("MIDI Merger 2x1");
    // Stored before sync(), because the component picks its colour while it is being built. It
    // then writes the colour back in its own form, so "#FF123456" ends up as "ff123456".
    node (coloured)->setProperty ("dominantColour", "#FF123456", true);
    const auto garbage = add ("MIDI Merger 2x1");
    node (garbage)->setProperty ("dominantColour", "zz", true);
    sync();
    EXPECT_EQ (block (coloured)->getDominantColour().getARGB(), 0xff123456u);
    EXPECT_EQ (node (coloured)->getProperty ("dominantColour", {}).toString(), "ff123456");
    EXPECT_EQ (block (garbage)->getDominantColour().getARGB(), 0u);
    EXPECT_EQ (node (garbage)->getProperty ("dominantColour", {}).toString(), "0");   // Colour::toString keeps no zeros
}

TEST_F (BlockComponent, HostedPluginsAreExternalAndGreyUnlessTheyCarryAColour)
{
    makeCanvas();
    const auto plain = addHostedPlugin ("Synth");
    const auto own = addHostedPlugin ("Synth");
    // Set before the component exists, so construction finds it and does not fall back on the grey
    // that the other plug-in gets.
    node (own)->setProperty ("dominantColour", "ff0000aa", true);
    sync();

    auto* b = block (plain);
    EXPECT_EQ (b->getDescription().category, "External");
    EXPECT_EQ (b->getDescription().name, "Synth");
    EXPECT_EQ (b->getDominantColour(), juce::Colours::darkgrey);
    EXPECT_EQ (node (plain)->getProperty ("dominantColour", {}).toString(), "ff555555");
    EXPECT_EQ (block (own)->getDominantColour().getARGB(), 0xff0000aau);
    ASSERT_NE (b->getIcon(), nullptr);   // the "External" icon
    EXPECT_EQ (b->getEditButton(), nullptr);   // no editor, no parameters
}

TEST_F (BlockComponent, EditButtonOnlyWhenThereIsSomethingToEdit)
{
    makeCanvas();
    const auto merger = add ("MIDI Merger 2x1");
    const auto filter = add ("MIDI Ch Filter");
    const auto macro = add ("Macro");
    const auto withParameters = addProcessor (std::make_unique<FakeHostedProcessor> (true, true, true));
    sync();

    EXPECT_EQ (block (merger)->getEditButton(), nullptr);
    EXPECT_NE (block (filter)->getEditButton(), nullptr);
    EXPECT_NE (block (macro)->getEditButton(), nullptr);
    EXPECT_NE (block (withParameters)->getEditButton(), nullptr);

    // Without the edit button, a coloured square stands in its place.
    EXPECT_TRUE (block (merger)->getBody().contains (14.0f, 70.0f));
    // The point (14, 70) is in the middle of the button's 27 by 27 area, which starts at (1, 56).
    // The body covers it for the merger and leaves it free here.
    EXPECT_FALSE (block (filter)->getBody().contains (14.0f, 70.0f));
    EXPECT_EQ (block (filter)->getEditButton()->getBounds(), juce::Rectangle<int> (1, 56, 27, 27));
    // The power button fills rows 29 to 54 and the edit button rows 56 to 82, which leaves one
    // free row between them.
    EXPECT_EQ (block (filter)->getPowerButton().getBounds(), juce::Rectangle<int> (1, 29, 27, 26));
}

TEST_F (BlockComponent, AComponentForAMissingNodeIsAnEmptyShell)
{
    makeCanvas();
    // Built by hand for an ID that no node has, so each getter has to cope without a node or
    // processor.
    ProcessingBlockComponent orphan (*panel, 4242);
    EXPECT_EQ (orphan.getBlockName(), "");
    EXPECT_EQ (orphan.getDisplayName(), "");
    EXPECT_EQ (orphan.getProcessor(), nullptr);
    EXPECT_EQ (orphan.getEditButton(), nullptr);
    EXPECT_EQ (orphan.getIcon(), nullptr);
    // Even the caller's default is not handed back: without a node the answer is void.
    EXPECT_TRUE (orphan.getProperty ("displayName", "default").isVoid());
    orphan.setProperty ("Note", "x", true);   // stores nothing, breaks nothing
    EXPECT_TRUE (orphan.getProperty ("Note", {}).isVoid());
    // The text width of 0 plus the 38 pixels that a vertical block adds to it; there are no pins
    // to demand more.
    EXPECT_EQ (orphan.getWidth(), 38);   // no ports, empty label
}

//==============================================================================
TEST_F (BlockComponent, SizeFollowsTheCountsAndTheLabelInEveryLayout)
{
    makeCanvas();
    const auto merger = add ("MIDI Merger 2x1");   // 2 MIDI inputs, 1 output
    const auto send = add ("Send");                // its outputs are not shown
    auto* b = made (merger);
    EXPECT_EQ (b->midiIns, 2);
    EXPECT_EQ (b->midiOuts, 1);
    EXPECT_EQ (block (send)->getNumIns(), 1);
    EXPECT_EQ (block (send)->getNumOuts(), 0);

    const auto tw13 = textWidth ("MIDI Merger 2x1", 13.0f);
    const auto tw10 = textWidth ("MIDI Merger 2x1", 10.0f);
    // Text width plus 38, at most 300 and at least 88: a text of 100 pixels gives 138, one of 20
    // is raised from 58 to 88, and one of 400 is cut to 300.
    EXPECT_EQ (b->getWidth(), juce::jmax (88, juce::jmin (tw13 + 38, 300)));
    EXPECT_EQ (b->getHeight(), 94);
    // The label starts at 30 and is 32 narrower than the block, so 2 pixels stay free at its
    // right.
    EXPECT_EQ (b->getLabel().getBounds(), juce::Rectangle<int> (30, 2, b->getWidth() - 32, 13));
    EXPECT_EQ (b->getLabel().getFont().getHeight(), 13.0f);
    ASSERT_NE (b->getIcon(), nullptr);
    EXPECT_TRUE (b->getIcon()->isVisible());
    EXPECT_TRUE (b->getPowerButton().isVisible());

    b->setCompactView (true, true, false);
    EXPECT_TRUE (b->isCompact());
    EXPECT_TRUE ((bool) node (merger)->getProperty ("compactView", false));
    // The same scheme with the smaller font: a text of 80 pixels gives 90, and 32 is the least for
    // this block.
    EXPECT_EQ (b->getWidth(), juce::jmax (32, 20, juce::jmin (tw10 + 10, 300)));
    EXPECT_EQ (b->getHeight(), 24);
    EXPECT_EQ (b->getLabel().getFont().getHeight(), 10.0f);
    EXPECT_FALSE (b->getIcon()->isVisible());
    EXPECT_FALSE (b->getPowerButton().isVisible());

    b->setCompactView (false, false, false);   // toggles
    EXPECT_FALSE (b->isCompact());
    EXPECT_EQ (b->getHeight(), 94);
    // The default is the opposite of the expected value, so a property that was never written
    // would fail here.
    EXPECT_FALSE ((bool) node (merger)->getProperty ("compactView", true));
}

TEST_F (BlockComponent, HorizontalBlocksShowTheIconOnlyInCompactViewAndNeverTheButtons)
{
    // Stored before the canvas is made, so that the blocks are laid out in this orientation from
    // the start.
    settings().setValue ("orientation", 1);
    makeCanvas();
    const auto merger = add ("MIDI Merger 2x1");
    const auto send = add ("Send");   // prefers compact view
    auto* b = made (merger);

    const auto tw13 = textWidth ("MIDI Merger 2x1", 13.0f);
    // The 18 and 14 pixels are added to the text before the limits apply: a text of 100 gives 132,
    // which is raised to 156, while one of 150 gives 182.
    EXPECT_EQ (b->getWidth(), juce::jmax (156, juce::jmin (18 + 14 + tw13, 300)));
    EXPECT_EQ (b->getHeight(), 45);   // 15 * (2 + 1)
    EXPECT_FALSE (b->getIcon()->isVisible());

    b->setCompactView (true, true, false);
    const auto tw10 = textWidth ("MIDI Merger 2x1", 10.0f);
    EXPECT_EQ (b->getWidth(), juce::jmax (46, juce::jmin (9 + 7 + tw10, 300)));
    EXPECT_EQ (b->getHeight(), 31);
    EXPECT_TRUE (b->getIcon()->isVisible());
    EXPECT_FALSE (b->getPowerButton().isVisible());
    // Placed 7 pixels right of its stored position (it has inputs).
    EXPECT_EQ (b->getPosition(), document->getNodePosition (merger) + juce::Point<int> (7, 0));

    // Nothing was stored for this block, so its own preference decided at construction, and the
    // outcome was written to the node.
    auto* s = block (send);
    EXPECT_TRUE (s->isCompact());
    EXPECT_TRUE ((bool) node (send)->getProperty ("compactView", false));
    EXPECT_TRUE (s->getIcon()->isVisible());
}

TEST_F (BlockComponent, StoredCompactViewWinsOverTheBlocksPreference)
{
    makeCanvas();
    const auto send = add ("Send");
    // Both values must be on the node before sync(), since construction is where a stored value is
    // weighed against the preference.
    node (send)->setProperty ("compactView", false, true);
    const auto merger = add ("MIDI Merger 2x1");
    node (merger)->setProperty ("compactView", "1", true);   // as a loaded file has it
    sync();
    EXPECT_FALSE (block (send)->isCompact());
    EXPECT_TRUE (block (merger)->isCompact());
    EXPECT_EQ (block (merger)->getHeight(), 24);
}

//==============================================================================
TEST_F (BlockComponent, LongLabelsStayWholeButTheirTabTextIsCut)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);
    // 440 characters, far more than fit into the widest block of 300 pixels.
    const juce::String longName = juce::String::repeatedString ("Wide label ", 40);

    b->setDisplayName (longName, false);
    EXPECT_EQ (b->getLabel().getText(), longName);
    EXPECT_EQ (node (id)->getProperty ("displayName", {}).toString(), longName);
    EXPECT_EQ (b->getWidth(), 300);

    // The tab text is the longest start of the name that stays under 265 pixels: it fits as it is,
    // and one more character would reach the limit. No dots are added, as the name must still
    // begin with it.
    const auto cut = b->getTabText();
    EXPECT_TRUE (longName.startsWith (cut));
    EXPECT_LT (textWidth (cut, 13.0f), 265);
    EXPECT_GE (textWidth (longName.substring (0, cut.length() + 1), 13.0f), 265);
    EXPECT_EQ (host->tabNames[id], cut);

    // Empty text restores the block name; an unchanged text changes nothing.
    b->setDisplayName ({}, false);
    EXPECT_EQ (b->getLabel().getText(), "MIDI Merger 2x1");
    EXPECT_EQ (host->tabNames[id], "MIDI Merger 2x1");
    // A marker put straight into the host: it survives only if the next call does not name the tab
    // again.
    host->tabNames[id] = "untouched";
    b->setDisplayName ("MIDI Merger 2x1", false);
    EXPECT_EQ (host->tabNames[id], "untouched");
    // With true as second argument even an unchanged text goes through, so the marker is replaced.
    b->setDisplayName ("MIDI Merger 2x1", true);
    EXPECT_EQ (host->tabNames[id], "MIDI Merger 2x1");
}

TEST_F (BlockComponent, ABlocksOwnLabelTextArrivesWithRefreshLabel)
{
    makeCanvas();
    auto labelled = std::make_unique<LabelledBlock>();
    auto* lb = labelled.get();
    const auto id = addProcessor (std::move (labelled));
    auto* b = made (id);

    // An empty text at construction shows the label alone.
    EXPECT_EQ (b->getLabel().getText(), "Labelled");

    // The new text is in place before the label is marked, because the refresh reads whatever is
    // there when it runs.
    lb->text = "a much longer value text";
    lb->customActions->markLabelDirty();   // as the audio thread does
    ASSERT_TRUE (pumpUntil ([&] { return b->getLabel().getText() == "Labelled = a much longer value text"; }));
    const int wide = b->getWidth();
    // The check that the width is kept means something only if the text has really widened the
    // block first.
    EXPECT_GT (wide, 88);

    // The width is kept when the text gets shorter.
    lb->text = "1";
    // The message is delivered through the message loop, so the new label has to be waited for.
    lb->customActions->sendActionMessage ("refreshLabel");
    ASSERT_TRUE (pumpUntil ([&] { return b->getLabel().getText() == "Labelled = 1"; }));
    EXPECT_EQ (b->getWidth(), wide);

    // Drops the "Labelled = " part, so that the text stands alone from the next refresh on.
    lb->customActions->showNameInLabel = false;
    lb->text = "42";
    lb->customActions->sendActionMessage ("refreshLabel");
    ASSERT_TRUE (pumpUntil ([&] { return b->getLabel().getText() == "42"; }));

    // A renamed block with a provider shows the provider's text, empty or not.
    lb->text = "";
    b->setDisplayName ("Renamed", false);
    // The name is still kept out of the label here, so an empty text leaves it empty. At
    // construction the name was shown, which is why the same empty text gave "Labelled".
    EXPECT_EQ (b->getLabel().getText(), "");
    EXPECT_EQ (b->getDisplayName(), "Renamed");

    // Blocks without a provider ignore the message.
    const auto plain = add ("MIDI Merger 2x1");
    auto* p = made (plain);
    // Called directly instead of being sent, so the label can be read at once without pumping.
    p->actionListenerCallback ("refreshLabel");
    EXPECT_EQ (p->getLabel().getText(), "MIDI Merger 2x1");
}

TEST_F (BlockComponent, TooltipNamesTheBlockItsIdLabelAndNote)
{
    makeCanvas();
    // A fixed ID, so that the expected tooltip can be written out in full.
    const auto id = addProcessor (createByName (*internal, "MIDI Merger 2x1"), 12);
    ASSERT_EQ (id, 12u);
    auto* b = made (id);
    const auto help = InternalPluginFormat::getBlockHelpText ("MIDI Merger 2x1", "MIDI Transformer");
    // With an empty help text the comparisons below would pass without showing that the help is
    // there.
    ASSERT_TRUE (help.isNotEmpty());

    EXPECT_EQ (b->getTooltip(), "MIDI Merger 2x1: " + help + "\n\nBlock ID: 12   Label: MIDI Merger 2x1");

    // Written on the node without telling the component: the tooltip is put together from the
    // node's properties when asked for, so no refresh is needed.
    node (id)->setProperty ("displayName", "Keys", true);
    node (id)->setProperty ("Note", "split at C3", true);
    EXPECT_EQ (b->getTooltip(), "MIDI Merger 2x1: " + help + "\n\nBlock ID: 12   Label: Keys\n\nNote: split at C3");
}

TEST_F (BlockComponent, LowestTenPixelsOfAVerticalBlockAreNotPartOfIt)
{
    makeCanvas();
    auto* b = made (add ("MIDI Merger 2x1"));
    // Left of the pins, below the edit button.
    EXPECT_TRUE (b->hitTest (10, b->getHeight() - 11));
    // The block is 94 pixels high: row 83 still belongs to it, and row 84 is the first of the ten
    // that do not.
    EXPECT_FALSE (b->hitTest (10, b->getHeight() - 10));
    // The pins reach down to the bottom edge, where wires meet them.
    EXPECT_TRUE (b->hitTest (60, b->getHeight() - 2));
    // The height itself is one row past the last, so even a pin's column is outside there.
    EXPECT_FALSE (b->hitTest (60, b->getHeight()));
    EXPECT_TRUE (b->hitTest (5, 40));   // the power button
    EXPECT_TRUE (b->hitTest (b->getWidth() - 1, 5));
}

//==============================================================================
TEST_F (BlockComponent, PaintShowsSelectionAndBypass)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);
    // Both points lie 10 pixels in from the right edge, the first on the grey frame, the second on
    // the area filled with the block's colour.
    const juce::Point<int> framePoint (b->getWidth() - 10, 40), bodyPoint (b->getWidth() - 10, 75);

    auto image = snapshot (*b);
    EXPECT_EQ (image.getPixelAt (framePoint.x, framePoint.y).getARGB(), 0xff999999u);
    EXPECT_EQ (image.getPixelAt (bodyPoint.x, bodyPoint.y).getARGB(), 0xff1C5741u);

    panel->selectBlock (id);
    image = snapshot (*b);
    // darker (0.9) divides each channel by 1.9: 0x99 is 153, which gives 80.5 and is cut to 80, or
    // 0x50.
    EXPECT_EQ (image.getPixelAt (framePoint.x, framePoint.y).getARGB(), 0xff505050u);   // darker by 0.9

    // Deselected first, so that the next picture differs from the first one by the bypass alone.
    panel->getSelection().deselectAll();
    b->setBypassed (true);
    EXPECT_TRUE (node (id)->isBypassed());
    // The bypass lives in two places, the node's flag, which the line above checks, and this
    // stored property; both have to follow the call.
    EXPECT_TRUE ((bool) node (id)->getProperty ("bypassed", false));
    EXPECT_TRUE (b->getPowerButton().isOff());
    image = snapshot (*b);
    // 63 is about a quarter of 255: a bypassed block is drawn see-through, frame and body alike.
    EXPECT_EQ (image.getPixelAt (framePoint.x, framePoint.y).getAlpha(), 63);
    EXPECT_EQ (image.getPixelAt (bodyPoint.x, bodyPoint.y).getAlpha(), 63);

    b->setBypassed (false);
    image = snapshot (*b);
    EXPECT_EQ (image.getPixelAt (framePoint.x, framePoint.y).getARGB(), 0xff999999u);
    EXPECT_FALSE (b->getPowerButton().isOff());
    EXPECT_FALSE ((bool) node (id)->getProperty ("bypassed", true));
}

TEST_F (BlockComponent, BypassingAMacroReachesIntoNestedMacros)
{
    makeCanvas();
    // The outer macro holds a merger and the inner macro, which holds a splitter. The last block
    // stands beside them at the top level and must stay untouched.
    const auto outer = add ("Macro");
    const auto inOuter = add ("MIDI Merger 2x1", 64, 64, outer);
    const auto inner = add ("Macro", 64, 200, outer);
    const auto inInner = add ("MIDI Splitter 1x2", 64, 64, inner);
    const auto outside = add ("MIDI Splitter 1x2");
    sync();

    block (outer)->setBypassed (true);
    for (auto id : { outer, inOuter, inner, inInner })
    {
        // Checks the flag on the node and the button on the component at each depth, since the two
        // could drift apart.
        EXPECT_TRUE (node (id)->isBypassed()) << id;
        EXPECT_TRUE (block (id)->getPowerButton().isOff()) << id;
    }
    EXPECT_FALSE (node (outside)->isBypassed());

    // Works downwards only: what is inside the inner macro is released with it, while its
    // neighbour in the outer macro stays bypassed.
    block (inner)->setBypassed (false);
    EXPECT_FALSE (node (inInner)->isBypassed());
    EXPECT_TRUE (node (inOuter)->isBypassed());
}

TEST_F (BlockComponent, PowerButtonClickTogglesTheBypass)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);
    // triggerClick() only posts the click, so the toggle happens later in the message loop. The
    // second click is sent once the first has taken effect; otherwise the two could not be told
    // apart.
    b->getPowerButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return node (id)->isBypassed(); }));
    b->getPowerButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! node (id)->isBypassed(); }));
}

//==============================================================================
TEST_F (BlockComponent, PropertyRowsEditTheNode)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);

    // The block hands out raw pointers, and this array takes them over. It is destroyed when the
    // test body ends, before the fixture goes, so no row outlives the block it edits.
    juce::OwnedArray<juce::PropertyComponent> rows;
    juce::Array<juce::PropertyComponent*> list;
    b->getPropertyComponents (list, nullptr);
    for (auto* row : list)
        rows.add (row);

    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    // Stops the test when there are too few rows, because the lines below index into the arrays.
    // More rows than these four are allowed.
    ASSERT_GE (names.size(), 4);
    EXPECT_EQ (names[0], "Name | ID");
    EXPECT_EQ (names[1], "Label");
    EXPECT_EQ (names[2], "Note");
    EXPECT_EQ (names[3], "Colour");

    // Committing the label row renames the block.
    auto* labelRow = dynamic_cast<TextPropertyComponent*> (rows[1]);
    ASSERT_NE (labelRow, nullptr);
    // Goes the way a user's edit does, through the row, and must arrive both in the node and in
    // the visible label.
    typeAndCommit (*labelRow, "Lower keys");
    EXPECT_EQ (node (id)->getProperty ("displayName", {}).toString(), "Lower keys");
    EXPECT_EQ (b->getLabel().getText(), "Lower keys");

    // A change made on the node shows in its row.
    node (id)->setProperty ("Note", "from elsewhere", true);
    // The row learns of the change through the message loop, so its text is polled instead of read
    // once.
    ASSERT_TRUE (pumpUntil ([&] { return dynamic_cast<juce::TextPropertyComponent*> (rows[2])->getText() == "from elsewhere"; }));
}

TEST_F (BlockComponent, ColourChangesRecolourTheBlockAndItsButtons)
{
    makeCanvas();
    const auto id = add ("MIDI Ch Filter");
    auto* b = made (id);

    // Set through the component and not on the node, so the block and both its buttons take the
    // colour before the call returns. It is stored in lower case.
    b->setProperty ("dominantColour", "FFAA2200", true);
    EXPECT_EQ (b->getDominantColour().getARGB(), 0xffaa2200u);
    EXPECT_EQ (node (id)->getProperty ("dominantColour", {}).toString(), "ffaa2200");
    EXPECT_EQ (b->getPowerButton().getButtonColour().getARGB(), 0xffaa2200u);
    EXPECT_EQ (b->getEditButton()->getButtonColour().getARGB(), 0xffaa2200u);
}

TEST_F (BlockComponent, SetPropertyFromAWorkerThreadTakesEffectOnTheMessageThread)
{
    makeCanvas();
    const auto id = add ("MIDI Merger 2x1");
    auto* b = made (id);

    // The message thread waits in join() and handles no messages meanwhile, so setProperty() must
    // not wait for it, or neither thread would go on. The changes take effect only in the pumping
    // below.
    std::thread worker ([b]
    {
        b->setProperty ("displayName", "From the worker", true);
        b->setProperty ("dominantColour", "ff00ff00", true);
    });
    worker.join();

    ASSERT_TRUE (pumpUntil ([&] { return b->getLabel().getText() == "From the worker"; }));
    EXPECT_EQ (node (id)->getProperty ("displayName", {}).toString(), "From the worker");
    // Awaited separately, since the two changes were made by separate calls and the label may be
    // updated before the colour.
    ASSERT_TRUE (pumpUntil ([&] { return b->getDominantColour().getARGB() == 0xff00ff00u; }));
    EXPECT_EQ (b->getPowerButton().getButtonColour().getARGB(), 0xff00ff00u);
    // The rename goes the full way to the host, as it does when made on the message thread.
    EXPECT_EQ (host->tabNames[id], "From the worker");
}
