/*
 * Presents three switchable sections in one panel and keeps the property rows in step with the
 * object picked elsewhere. The section buttons lead to setSection(), which shows and hides widgets
 * and lays them out again; search text and filter buttons feed the block list's model. Change
 * messages arrive in changeListenerCallback(), which records the object through pick() and
 * replaces or drops the rows. Rows are built when they can be seen, so an object picked while
 * another section is open gets its rows on entering Properties.
 */
#include "hosting/BlocksPickerPanel.h"

#include "framework/PropertiesComp.h"
#include "hosting/GraphPresetsHost.h"

namespace brivota
{

namespace
{
constexpr int sectionRadioGroup = 1001;
constexpr float boxFontHeight = 20.0f;
const juce::Colour hintColour (0xff555555);
} // namespace

BlocksPickerPanel::ContentViewport::ContentViewport()
{
    addAndMakeVisible (viewport);
}

void BlocksPickerPanel::ContentViewport::resized()
{
    viewport.setBounds (getLocalBounds());
}

//==============================================================================
BlocksPickerPanel::BlocksPickerPanel (juce::KnownPluginList& knownPlugins, GraphPresetsModel& presets,
                                      juce::ApplicationCommandManager& commands, HostFormatManager* formats)
    : commandManager (commands)
{
    const std::pair<juce::TextButton*, Section> sectionButtons[] = {
        { &blocksButton, Section::blocks }, { &presetsButton, Section::presets }, { &propertiesButton, Section::properties }
    };
    for (auto [button, s] : sectionButtons)
    {
        // In a radio group a click on the active button leaves it on, so one section stays chosen.
        button->setRadioGroupId (sectionRadioGroup);
        button->setClickingTogglesState (true);
        button->onClick = [this, target = s] { setSection (target); };
        addAndMakeVisible (*button);
    }

    // These buttons are in no radio group, because having none of them on is a valid state;
    // buttonClicked() keeps at most one on. Like the other section widgets they are added hidden,
    // and setSection() shows them.
    for (auto* button : { &internalButton, &synthsButton, &effectsButton })
    {
        button->setClickingTogglesState (true);
        button->addListener (this);
        filterButtons.add (button);
        addChildComponent (*button);
    }

    searchBox.setFont (juce::Font (boxFontHeight));
    searchBox.setTextToShowWhenEmpty ("Search...", hintColour);
    searchBox.addListener (this);
    addChildComponent (searchBox);

    blockListModel = std::make_unique<PluginListBoxModel> (blockList, knownPlugins, formats);
    blockList.setModel (blockListModel.get());
    blockList.setRowHeight (blockRowHeight);
    blockList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    addChildComponent (blockList);

    presetsList.setRowHeight (presetRowHeight);
    presetsListModel = std::make_unique<PresetsListModel> (presetsList, presets);
    presetsList.setModel (presetsListModel.get());
    presetsList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    presetsList.setMultipleSelectionEnabled (true);
    addChildComponent (presetsList);

    presetNameBox.setFont (juce::Font (boxFontHeight));
    presetNameBox.setTextToShowWhenEmpty ("New preset name...", hintColour);
    addChildComponent (presetNameBox);
    addButton.onClick = [this] { addPreset(); };
    addChildComponent (addButton);

    // Shown once the message loop runs, like a click of the user's.
    blocksButton.triggerClick();
}

BlocksPickerPanel::~BlocksPickerPanel()
{
    // The watched component may outlive the panel and would go on calling it.
    if (watchedComponent != nullptr)
        watchedComponent->removeComponentListener (this);

    // The rows point into the picked object and go first. Each list is then detached from its
    // model before the model is deleted, as a list box keeps a plain pointer to it.
    contentView.reset();
    blockList.setModel (nullptr);
    blockListModel.reset();
    presetsList.setModel (nullptr);
    presetsListModel.reset();
}

//==============================================================================
void BlocksPickerPanel::setSection (Section s)
{
    // A repeated choice of the same section does not rebuild the property rows. The section starts
    // as none, so the first real choice gets through.
    if (s == section)
        return;

    section = s;

    const bool blocks = s == Section::blocks;
    searchBox.setVisible (blocks);
    for (auto* button : filterButtons)
        button->setVisible (blocks);
    blockList.setVisible (blocks);

    const bool presets = s == Section::presets;
    presetsList.setVisible (presets);
    presetNameBox.setVisible (presets);
    addButton.setVisible (presets);

    // Rows are built afresh on entry, since the object may have been picked while another section
    // was open.
    if (isVisible() && s == Section::properties && picked != nullptr)
        setContentComponent (std::make_unique<PropertiesComp> (*picked));

    // In the other sections the view is hidden, not deleted.
    if (contentView != nullptr)
        contentView->setVisible (s == Section::properties);

    resized();
}

bool BlocksPickerPanel::setContentComponent (std::unique_ptr<juce::Component> content)
{
    // The old rows go even when there is no new content, which is how callers clear the section.
    contentView.reset();

    if (content == nullptr)
        return false;

    contentView = std::make_unique<ContentViewport>();
    // The viewport takes ownership here, hence the release().
    contentView->viewport.setViewedComponent (content.release(), true);
    addAndMakeVisible (*contentView);
    resized();
    // Makes the command manager ask again which commands are available.
    commandManager.commandStatusChanged();
    return true;
}

//==============================================================================
void BlocksPickerPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    // A panel under 20 pixels wide or high gets an empty area, not a negative one.
    area.setSize (juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));
    const int w = area.getWidth();

    auto top = area.removeFromTop (24);
    // The last button takes what rounding leaves: in a panel 300 wide w is 280, the first two get
    // 92 each and Properties gets 96.
    const int third = (int) ((float) w * 0.33f);
    blocksButton.setBounds (top.removeFromLeft (third));
    presetsButton.setBounds (top.removeFromLeft (third));
    propertiesButton.setBounds (top);
    area.removeFromTop (5);

    switch (section)
    {
        case Section::blocks:
        {
            auto row = area.removeFromTop (24);
            // Placed from the right edge inwards, so on screen the order is search box, Internal,
            // Synths, Effects. The three take 75 pixels with their gaps.
            for (auto* button : { &effectsButton, &synthsButton, &internalButton })
            {
                button->setBounds (row.removeFromRight (20));
                row.removeFromRight (5);
            }
            searchBox.setBounds (row);
            searchBox.setBorder (juce::BorderSize<int> (0));
            const int fontHeight = juce::roundToInt (searchBox.getFont().getHeight());
            // Centres the text by hand: with a font height of 20 in a row of 24 the indents are 10
            // from the left and 2 from the top.
            searchBox.setIndents (fontHeight / 2, juce::jmax (0, (row.getHeight() - fontHeight) / 2));
            area.removeFromTop (16);
            blockList.setBounds (area);
            break;
        }

        case Section::presets:
        {
            auto row = area.removeFromTop (24);
            addButton.setBounds (row.removeFromRight (50));
            row.removeFromRight (5);
            presetNameBox.setBounds (row);
            area.removeFromTop (16);
            presetsList.setBounds (area);
            break;
        }

        case Section::properties:
            // There is no view while nothing is picked.
            if (contentView != nullptr)
                contentView->setBounds (area);
            break;

        case Section::none:
            break;
    }
}

//==============================================================================
void BlocksPickerPanel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &searchBox)
        return;

    blockListModel->setSearchText (searchBox.getText());
}

void BlocksPickerPanel::buttonClicked (juce::Button* clicked)
{
    // The cast pointer is just compared with those in the array, not dereferenced.
    if (! filterButtons.contains (static_cast<ShapeButton*> (clicked)))
        return;

    // The clicked button has already toggled itself. The others are switched off silently, so this
    // method is not entered again for them.
    for (auto* button : filterButtons)
        if (button != clicked)
            button->setToggleState (false, juce::dontSendNotification);

    // Stays All when the click switched off the active button: with Synths on, clicking Effects
    // gives Effects, and clicking Effects again gives All.
    auto mode = PluginListBoxModel::All;
    if (internalButton.getToggleState())
        mode = PluginListBoxModel::Internal;
    else if (effectsButton.getToggleState())
        mode = PluginListBoxModel::Effects;
    else if (synthsButton.getToggleState())
        mode = PluginListBoxModel::Synths;

    blockListModel->setFilterMode (mode);
}

//==============================================================================
void BlocksPickerPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* exposer = dynamic_cast<PropertyComponentsExposer*> (source);

    // A repeated message from the picked object keeps its rows as they are. The tab component is
    // exempt, because the same object then stands for a different tab.
    if (exposer != nullptr && exposer == picked.get() && exposer != tabComponent.get())
        return;

    if (exposer == nullptr)
    {
        // Any source that exposes no properties counts as an empty selection.
        pick (nullptr);
        setContentComponent (nullptr);
        return;
    }

    pick (exposer);

    // With the side panel closed or another section open the old rows are dropped and no new ones
    // are built.
    const auto* sidePanel = findParentComponentOfClass<juce::SidePanel>();
    if (section == Section::properties && sidePanel != nullptr && sidePanel->isPanelShowing())
        setContentComponent (std::make_unique<PropertiesComp> (*exposer));
    else
        setContentComponent (nullptr);   // the rows of the object picked before: shown no more
}

void BlocksPickerPanel::pick (PropertyComponentsExposer* exposer)
{
    // An exposer need not be a component; one that is not, or a null one, ends the watching and is
    // held by the weak reference alone.
    auto* component = dynamic_cast<juce::Component*> (exposer);
    // Picking the same component again must not disturb the listener already registered.
    if (component != watchedComponent)
    {
        if (watchedComponent != nullptr)
            watchedComponent->removeComponentListener (this);
        watchedComponent = component;
        if (watchedComponent != nullptr)
            watchedComponent->addComponentListener (this);
    }

    picked = exposer;
}

void BlocksPickerPanel::componentBeingDeleted (juce::Component& component)
{
    if (&component != watchedComponent)
        return;

    // Its rows point into it: they go with it.
    watchedComponent->removeComponentListener (this);
    watchedComponent = nullptr;
    picked = nullptr;
    // The section stays Properties if it was open, with an empty view.
    setContentComponent (nullptr);
}

//==============================================================================
void BlocksPickerPanel::addPreset()
{
    auto* host = GraphPresetsHost::findAbove (this);
    if (host == nullptr)
        return;

    // The first selected row, or -1 when none is selected.
    const int selected = presetsList.getSelectedRow (0);
    auto name = presetNameBox.getText();
    // With four presets in the list an unnamed one becomes "Preset 5".
    if (name.isEmpty())
        name = "Preset " + juce::String (presetsListModel->getNumRows() + 1);

    host->storeGraphPreset (name, selected, true);
    presetsListModel->getPresets().sendChangeMessage();

    // Change messages are delivered later, so the selection is posted after this one to give the
    // list time to hear of the new preset. The panel may be gone by then, which the safe pointer
    // detects.
    juce::Component::SafePointer<BlocksPickerPanel> safe (this);
    // The row below the selected one, for example 3 after 2, or the first row when none was
    // selected.
    const int newRow = selected < 0 ? 0 : selected + 1;
    juce::MessageManager::callAsync ([safe, newRow]
    {
        if (safe != nullptr)
            safe->presetsList.selectRow (newRow);
    });

    presetNameBox.setText ({}, true);
}

} // namespace brivota
