// The block browser panel and its presets list without a screen: the sections, the filters and
// the search, the layout, adding presets, the menu's actions, and the view of a picked object
// that needs no side panel on show (the rest is in the GUI suite).

#include "hosting/BlocksPickerFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using Section = BlocksPickerPanel::Section;

// Clicks, types and resizes a block browser panel, then compares its visible widgets, rows, bounds
// and presets with fixed expectations. A triggered click is only posted, so the tests pump the
// message loop before looking at the result, and the panel's first section also arrives that way.
// The fixture's root holds the presets, and its describe() gives each one as name@number, where
// the number is the root's generation when the preset was stored. The preset tests set that
// generation to tell which state a preset took.
class BlocksPickerPanelTest : public BlocksPickerFixture
{
protected:
    /** Whether exactly the widgets of a section are visible. */
    void expectSectionWidgets (Section s)
    {
        // For Section::none and Section::properties both flags are false, so the helper then
        // expects every widget listed here to be hidden. The content view is not covered.
        const bool blocks = s == Section::blocks, presets = s == Section::presets;
        EXPECT_EQ (panel->searchBox.isVisible(), blocks);
        for (auto* b : panel->filterButtons)
            EXPECT_EQ (b->isVisible(), blocks) << b->getName();
        EXPECT_EQ (panel->blockList.isVisible(), blocks);
        EXPECT_EQ (panel->presetsList.isVisible(), presets);
        EXPECT_EQ (panel->presetNameBox.isVisible(), presets);
        EXPECT_EQ (panel->addButton.isVisible(), presets);
    }

    /** The component the Properties section shows, or null. */
    juce::Component* shownContent() const
    {
        // The panel has no content view until a component is set, and none again after it is
        // cleared, so null is an ordinary answer here.
        auto* view = panel->getContentView();
        return view != nullptr ? view->viewport.getViewedComponent() : nullptr;
    }
};

TEST_F (BlocksPickerPanelTest, NoSectionBeforeTheMessageLoopRunsThenBlocks)
{
    // The panel is built but no message has run yet, so no section is chosen. The three section
    // buttons must already be there all the same.
    EXPECT_EQ (panel->getSection(), Section::none);
    expectSectionWidgets (Section::none);
    EXPECT_TRUE (panel->blocksButton.isVisible());
    EXPECT_TRUE (panel->presetsButton.isVisible());
    EXPECT_TRUE (panel->propertiesButton.isVisible());

    pumpMessages (20);

    EXPECT_EQ (panel->getSection(), Section::blocks);
    expectSectionWidgets (Section::blocks);
    EXPECT_TRUE (panel->blocksButton.getToggleState());
    EXPECT_FALSE (panel->presetsButton.getToggleState());
    EXPECT_FALSE (panel->propertiesButton.getToggleState());
    EXPECT_EQ (panel->blockList.getRowHeight(), 128);
    EXPECT_EQ (panel->presetsList.getRowHeight(), 24);
    EXPECT_TRUE (panel->presetsList.getModel() != nullptr);
    // A colour value of 0 has zero alpha, so neither list paints a background of its own over what
    // lies behind it.
    EXPECT_EQ (panel->blockList.findColour (juce::ListBox::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (panel->presetsList.findColour (juce::ListBox::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (panel->searchBox.getTextToShowWhenEmpty(), "Search...");
    EXPECT_EQ (panel->presetNameBox.getTextToShowWhenEmpty(), "New preset name...");
}

TEST_F (BlocksPickerPanelTest, SectionButtonsAreOneRadioGroup)
{
    pumpMessages (20);

    panel->presetsButton.triggerClick();
    // triggerClick posts the click as a message. Without this pump the section would still be the
    // old one when it is checked.
    pumpMessages (20);
    EXPECT_EQ (panel->getSection(), Section::presets);
    expectSectionWidgets (Section::presets);
    EXPECT_FALSE (panel->blocksButton.getToggleState());
    EXPECT_TRUE (panel->presetsButton.getToggleState());

    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel->getSection(), Section::properties);
    expectSectionWidgets (Section::properties);
    EXPECT_FALSE (panel->presetsButton.getToggleState());
    EXPECT_TRUE (panel->propertiesButton.getToggleState());
}

TEST_F (BlocksPickerPanelTest, FiltersAreExclusiveAndSetTheModelsMode)
{
    pumpMessages (20);
    // The total behind the filter steps below: three internal blocks, two synths and two effects.
    EXPECT_EQ (blockRows().size(), 7);

    struct Step
    {
        ShapeButton* button;
        PluginListBoxModel::FilterMode mode;
        std::array<bool, 3> on;   // Internal, Synths, Effects
        juce::StringArray rows;
    };
    // Taken before any filter is on, so it can serve as the expected list whenever a filter is
    // switched off again.
    const juce::StringArray everything = blockRows();
    // The steps run in order on one panel, each starting from the state the last one left. Synths
    // to Effects shows that one filter puts out the other; the second click on Effects finds it
    // lit and goes back to All. Reordering the steps changes what each click should do.
    const Step steps[] = {
        { &panel->internalButton, PluginListBoxModel::Internal, { true, false, false }, { "Keys", "MIDI Merger 2x1", "MIDI Splitter 1x2" } },
        { &panel->synthsButton, PluginListBoxModel::Synths, { false, true, false }, { "Bass", "Strings" } },
        { &panel->effectsButton, PluginListBoxModel::Effects, { false, false, true }, { "Delay", "Reverb" } },
        { &panel->effectsButton, PluginListBoxModel::All, { false, false, false }, everything },
        { &panel->synthsButton, PluginListBoxModel::Synths, { false, true, false }, { "Bass", "Strings" } },
        { &panel->synthsButton, PluginListBoxModel::All, { false, false, false }, everything },
    };

    for (const auto& step : steps)
    {
        step.button->triggerClick();
        pumpMessages (20);
        SCOPED_TRACE (step.button->getTooltip());
        EXPECT_EQ (panel->blockListModel->getFilterMode(), step.mode);
        EXPECT_EQ (panel->internalButton.getToggleState(), step.on[0]);
        EXPECT_EQ (panel->synthsButton.getToggleState(), step.on[1]);
        EXPECT_EQ (panel->effectsButton.getToggleState(), step.on[2]);
        auto rows = blockRows();
        // Both lists are sorted the same way, so the comparison is about which blocks are listed
        // and not about their order.
        rows.sort (true);
        auto expected = step.rows;
        expected.sort (true);
        EXPECT_EQ (rows, expected);
    }
}

TEST_F (BlocksPickerPanelTest, FilterButtonsTakeTheirIconsAndTooltips)
{
    const char* names[] = { "Internal", "Synths", "Effects" };
    // An assertion that stops the test, because the loop below indexes three buttons.
    ASSERT_EQ (panel->filterButtons.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel->filterButtons[i]->getTooltip(), names[i]);
        EXPECT_FALSE (panel->filterButtons[i]->normalPath.isEmpty()) << names[i];
        // The button has to flip its own state on a click, which is what lets a second click on a
        // lit filter turn it off.
        EXPECT_TRUE (panel->filterButtons[i]->getClickingTogglesState());
    }
}

TEST_F (BlocksPickerPanelTest, SearchFiltersOnEveryKeystroke)
{
    pumpMessages (20);
    // The Synths filter stays on for the whole test, so the search only ever chooses between Bass
    // and Strings. This shows that filter and search apply together.
    panel->synthsButton.triggerClick();
    pumpMessages (20);

    // Each text is the previous one plus one character, because the loop types only the last
    // character. "Bass" has no "n" in its name but still matches the first search, through its
    // category.
    const std::pair<const char*, juce::StringArray> typed[] = {
        { "n", { "Bass", "Strings" } },   // "Synth" has one
        { "ng", { "Strings" } },
        { "ngx", {} },
    };
    for (const auto& [text, expected] : typed)
    {
        // For "ng" this inserts just "g" after the "n" already in the box, as a user's key would.
        // The model must then hold the whole text.
        panel->searchBox.insertTextAtCaret (juce::String (text).getLastCharacters (1));
        pumpMessages (20);
        EXPECT_EQ (panel->blockListModel->getSearchText(), text);
        auto rows = blockRows();
        rows.sort (true);
        EXPECT_EQ (rows, expected) << text;
    }

    // The second argument asks for a change notification. The model learns of the emptied box
    // through it.
    panel->searchBox.setText ({}, true);
    pumpMessages (20);
    EXPECT_EQ (panel->blockListModel->getSearchText(), "");
    EXPECT_EQ (blockRows().size(), 2);   // every entry of the current filter
}

//==============================================================================
TEST_F (BlocksPickerPanelTest, LayoutOfTheBlocksAndPresetsSections)
{
    pumpMessages (20);
    panel->setSize (256, 600);

    // The 10-pixel margins leave 236 of the 256 pixels. Two buttons take 77 each and the last gets
    // the remaining 82, ending at 246.
    EXPECT_EQ (panel->blocksButton.getBounds(), juce::Rectangle<int> (10, 10, 77, 24));
    EXPECT_EQ (panel->presetsButton.getBounds(), juce::Rectangle<int> (87, 10, 77, 24));
    EXPECT_EQ (panel->propertiesButton.getBounds(), juce::Rectangle<int> (164, 10, 82, 24));
    // The filter buttons are placed from the right edge, 20 wide with gaps of 5: 226, 201, 176.
    // The search box takes what is left, from 10 to 171.
    EXPECT_EQ (panel->effectsButton.getBounds(), juce::Rectangle<int> (226, 39, 20, 24));
    EXPECT_EQ (panel->synthsButton.getBounds(), juce::Rectangle<int> (201, 39, 20, 24));
    EXPECT_EQ (panel->internalButton.getBounds(), juce::Rectangle<int> (176, 39, 20, 24));
    EXPECT_EQ (panel->searchBox.getBounds(), juce::Rectangle<int> (10, 39, 161, 24));
    EXPECT_EQ (panel->searchBox.getLeftIndent(), 10);
    EXPECT_EQ (panel->searchBox.getTopIndent(), 2);
    // The list runs from 79 to the bottom margin at 590, hence 511 high.
    EXPECT_EQ (panel->blockList.getBounds(), juce::Rectangle<int> (10, 79, 236, 511));

    panel->presetsButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel->addButton.getBounds(), juce::Rectangle<int> (196, 39, 50, 24));
    EXPECT_EQ (panel->presetNameBox.getBounds(), juce::Rectangle<int> (10, 39, 181, 24));
    EXPECT_EQ (panel->presetsList.getBounds(), juce::Rectangle<int> (10, 79, 236, 511));

    auto exposer = std::make_unique<CountingExposer> ("Block");
    panel->propertiesButton.triggerClick();
    pumpMessages (20);
    panel->setContentComponent (std::make_unique<juce::Label>());
    ASSERT_NE (panel->getContentView(), nullptr);
    // Properties has no search or name row, so its view starts at 39, where that row would be, and
    // is 551 high to end at the same 590.
    EXPECT_EQ (panel->getContentView()->getBounds(), juce::Rectangle<int> (10, 39, 236, 551));
    EXPECT_EQ (panel->getContentView()->viewport.getBounds(), juce::Rectangle<int> (0, 0, 236, 551));
}

TEST_F (BlocksPickerPanelTest, NarrowAndFlatPanelsGetNoNegativeSizes)
{
    pumpMessages (20);
    // Widths below 20 are used up by the two margins, a height of 40 ends the working area at 30,
    // above the second row, and 30 by 60 leaves a strip 10 pixels wide.
    const juce::Point<int> sizes[] = { { 19, 600 }, { 12, 12 }, { 0, 0 }, { 256, 40 }, { 30, 60 } };

    for (auto section : { &panel->blocksButton, &panel->presetsButton, &panel->propertiesButton })
    {
        section->triggerClick();
        pumpMessages (20);
        // Without content this section has no view to lay out, so a label is put in to give the
        // size checks something to measure.
        if (section == &panel->propertiesButton)
            panel->setContentComponent (std::make_unique<juce::Label>());

        for (auto size : sizes)
        {
            panel->setSize (size.x, size.y);
            for (auto* child : panel->getChildren())
            {
                SCOPED_TRACE (section->getButtonText() + " at " + size.toString() + ": " + child->getName());
                const auto b = child->getBounds();
                EXPECT_GE (b.getWidth(), 0);
                EXPECT_GE (b.getHeight(), 0);
                // At width 19 the margins leave 19 - 20 = -1, which must come out as 0 and not as
                // a negative width.
                if (size.x < 20 && child->isVisible())
                    EXPECT_EQ (b.getWidth(), 0);
                // Nothing reaches past the working area.
                if (child->isVisible() && ! b.isEmpty())
                {
                    // The limit never falls below the left margin: at width 12 the right margin
                    // would sit at 2, so 10 applies. At 256 by 40 the limits are 246 and 30.
                    EXPECT_LE (b.getRight(), juce::jmax (10, size.x - 10));
                    EXPECT_LE (b.getBottom(), juce::jmax (10, size.y - 10));
                }
            }
        }
    }
}

//==============================================================================
TEST_F (BlocksPickerPanelTest, AddWithoutSelectionPutsADefaultNamedPresetFirstAndSelectsIt)
{
    root.fill (2);
    pumpMessages (20);
    panel->presetsButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel->presetsList.getModel()->getNumRows(), 2);

    // The name box is still empty, so the preset gets a default name, here "Preset 3" beside the
    // two that exist.
    panel->addButton.triggerClick();
    pumpMessages (40);

    EXPECT_EQ (root.describe(), juce::StringArray ({ "Preset 3@100", "P1@1", "P2@2" }));
    EXPECT_EQ (panel->presetsList.getModel()->getNumRows(), 3);
    EXPECT_EQ (panel->presetsList.getSelectedRows().size(), 1);
    EXPECT_EQ (panel->presetsList.getSelectedRow (0), 0);
}

TEST_F (BlocksPickerPanelTest, AddAfterTheSelectedRowTakesTheTypedNameAndEmptiesTheBox)
{
    root.fill (4);
    pumpMessages (20);
    panel->presetsButton.triggerClick();
    pumpMessages (20);

    int notifications = 0;
    panel->presetNameBox.onTextChange = [&] { ++notifications; };
    // Set without notification, so the counter stays at 0 and the single call expected at the end
    // can only come from the box being emptied.
    panel->presetNameBox.setText ("Chorus", false);
    panel->presetsList.selectRow (1);
    // Marks the state to be stored: the new preset must show as Chorus@7, placed at index 2, right
    // after the selected P2.
    root.generation = 7;

    panel->addButton.triggerClick();
    pumpMessages (40);

    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P2@2", "Chorus@7", "P3@3", "P4@4" }));
    EXPECT_EQ (panel->presetsList.getSelectedRows().size(), 1);
    EXPECT_EQ (panel->presetsList.getSelectedRow (0), 2);
    EXPECT_EQ (panel->presetNameBox.getText(), "");
    EXPECT_EQ (notifications, 1);   // emptied with notification
}

TEST_F (BlocksPickerPanelTest, AddOutsideAContentRootDoesNothing)
{
    // Takes the panel out of the root's side panel. Its new parent is a plain component, so the
    // add button finds no content root above it.
    root.sidePanel.setContent (nullptr, false);
    juce::Component loose;
    loose.addAndMakeVisible (*panel);
    pumpMessages (20);
    panel->presetNameBox.setText ("Kept", false);

    panel->addButton.triggerClick();
    pumpMessages (40);

    EXPECT_EQ (root.presets.size(), 0);
    EXPECT_EQ (panel->presetNameBox.getText(), "Kept");
    // The fixture still owns the panel, while loose ends with this test, so the two are parted
    // first.
    loose.removeChildComponent (panel.get());
}

//==============================================================================
TEST_F (BlocksPickerPanelTest, MenuActionsOnTheSelectedPresets)
{
    root.fill (6);
    pumpMessages (20);
    auto& model = *panel->presetsListModel;
    auto& list = panel->presetsList;

    // The name as last drawn: Update and Rename store it.
    list.selectRow (2);
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (image);
        // Painting the row as selected is what makes the model remember "P3". The Update below
        // relies on it to keep the preset's name.
        model.paintListBoxItem (2, g, 200, 24, true);
    }
    EXPECT_EQ (model.getSelectedName(), "P3");

    root.generation = 50;
    model.performMenuItem (PresetsListModel::updateItem, 2);
    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P2@2", "P3@50", "P4@4", "P5@5", "P6@6" }));

    // Row 3 is P4, stored with number 4, so loading it must bring the root's generation from 50
    // back to 4.
    model.performMenuItem (PresetsListModel::loadItem, 3);
    EXPECT_EQ (root.loaded, juce::Array<int> ({ 3 }));
    EXPECT_EQ (root.generation, 4);

    // Rows 2 and 4 (indices 1 and 3) go; the rest keep their order; nothing stays selected.
    list.deselectAllRows();
    // The last argument keeps rows that are already selected. If it were true, the next call would
    // leave only row 3 selected.
    list.selectRow (1, false, false);
    list.selectRow (3, false, false);
    // Delete is given row 1 but removes the whole selection, so row 3 goes too.
    model.performMenuItem (PresetsListModel::deleteItem, 1);
    pumpMessages (20);
    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P3@50", "P5@5", "P6@6" }));
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_EQ (model.getNumRows(), 4);
}

TEST_F (BlocksPickerPanelTest, MenuActionsWithoutARowDoNothing)
{
    root.fill (2);
    pumpMessages (20);
    auto& model = *panel->presetsListModel;

    for (int item : { PresetsListModel::loadItem, PresetsListModel::updateItem, PresetsListModel::renameItem,
                      PresetsListModel::deleteItem })
    {
        // With two presets the valid rows are 0 and 1, so -1 and 2 are the nearest values outside
        // on either side.
        model.performMenuItem (item, -1);
        model.performMenuItem (item, 2);
    }

    EXPECT_EQ (root.describe(), juce::StringArray ({ "P1@1", "P2@2" }));
    EXPECT_TRUE (root.loaded.isEmpty());
}

TEST_F (BlocksPickerPanelTest, RowsPaintNumberAndNameWithTheirFills)
{
    root.fill (2);
    pumpMessages (20);
    auto& model = *panel->presetsListModel;

    // The image starts fully transparent, so the alpha of a pixel shows whether the row painted
    // there.
    const auto paint = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 240, 24, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, 240, 24, selected);
        return image;
    };

    // A plain row is not filled: its corner stays transparent.
    EXPECT_EQ (paint (0, false).getPixelAt (1, 1).getAlpha(), 0);
    // A selected row gets light grey at alpha 0x33.
    const auto selected = paint (0, true).getPixelAt (1, 1);
    EXPECT_EQ (selected.getAlpha(), 0x33);
    // Equal red and blue mean that the fill is a grey without a tint.
    EXPECT_EQ (selected.getRed(), selected.getBlue());

    // A row beyond the presets paints nothing but its background.
    EXPECT_EQ (paint (5, false).getPixelAt (120, 12).getAlpha(), 0);
    // Sampled every 7 pixels across the middle of the row. Text drawn there would change the alpha
    // from that of the plain fill.
    const auto beyond = paint (5, true);
    for (int x = 0; x < 240; x += 7)
        EXPECT_EQ (beyond.getPixelAt (x, 12).getAlpha(), 0x33) << x;

    // The name is drawn in white in the right five sixths.
    const auto named = paint (1, false);
    // The search starts at x = 40, a sixth of 240, and one nearly opaque, bright pixel is enough,
    // since the edges of letters are blended and cannot be compared exactly.
    bool white = false;
    for (int x = 40; x < 240 && ! white; ++x)
        for (int y = 0; y < 22 && ! white; ++y)
            white = named.getPixelAt (x, y).getBrightness() > 0.9f && named.getPixelAt (x, y).getAlpha() > 200;
    EXPECT_TRUE (white);
}

TEST_F (BlocksPickerPanelTest, TheListFollowsThePresetsChangeMessages)
{
    auto& list = panel->presetsList;
    EXPECT_EQ (list.getModel()->getNumRows(), 0);

    root.fill (3);
    pumpMessages (20);
    EXPECT_EQ (panel->presetsListModel->getNumRows(), 3);

    root.presets.remove (0);
    // The message is delivered later, from the message loop, so the pump must come before the row
    // count is read.
    root.presets.sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (panel->presetsListModel->getNumRows(), 2);
}

//==============================================================================
TEST_F (BlocksPickerPanelTest, SetContentComponentReplacesOrClearsTheView)
{
    pumpMessages (20);
    panel->propertiesButton.triggerClick();
    pumpMessages (20);

    // This pointer becomes null when the label is deleted, so it can show what happened to the
    // label after ownership has passed to the panel.
    juce::Component::SafePointer<juce::Component> first (new juce::Label());
    EXPECT_TRUE (panel->setContentComponent (std::unique_ptr<juce::Component> (first.getComponent())));
    EXPECT_EQ (shownContent(), first.getComponent());

    EXPECT_TRUE (panel->setContentComponent (std::make_unique<juce::Label>()));
    EXPECT_EQ (first, nullptr);   // the panel owned it

    // Null is accepted: the view goes away and the result is false, since nothing is shown.
    EXPECT_FALSE (panel->setContentComponent (nullptr));
    EXPECT_EQ (panel->getContentView(), nullptr);
}

TEST_F (BlocksPickerPanelTest, APickedExposerThatIsNoComponentIsHeldWeakly)
{
    pumpMessages (20);
    // Derives from the exposer alone and is no juce::Component, so the panel cannot follow its
    // lifetime through a component pointer.
    struct Plain : PropertyComponentsExposer {};
    auto plain = std::make_unique<Plain>();
    // Calls the listener directly with the object as the source of the change, so no message has
    // to be pumped.
    panel->changeListenerCallback (plain.get());
    EXPECT_EQ (panel->getPresentedObject(), plain.get());
    // Destroying the object must make the panel's reference read as null, so it is never left
    // pointing at freed memory.
    plain.reset();
    EXPECT_EQ (panel->getPresentedObject(), nullptr);
}

} // namespace
