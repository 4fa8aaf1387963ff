#include "blocks/midi_transform/MIDIMapEditor.h"

#include "blocks/midi_transform/MIDIMapMappingItem.h"
#include "framework/ProblemReport.h"

namespace brivota
{

using MappingItem = MIDIMap::MappingListBoxModel::MappingItem;

//==============================================================================
MIDIMap::MappingListBoxModel::MappingListBoxModel (MIDIMap& b, juce::ListBox& l)
    : block (b), list (l)
{
    block.getRulesRestoredBroadcaster().addChangeListener (this);
}

MIDIMap::MappingListBoxModel::~MappingListBoxModel()
{
    block.getRulesRestoredBroadcaster().removeChangeListener (this);
}

int MIDIMap::MappingListBoxModel::getNumRows()
{
    return block.getNumMappings();
}

juce::Component* MIDIMap::MappingListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
    {
        delete existing;
        return nullptr;
    }

    auto* item = dynamic_cast<MappingItem*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new MappingItem();
        item->addChangeListener (this);
    }

    item->setRule (row, block.getMappingId (row), block.getMapping (row));
    return item;
}

void MIDIMap::MappingListBoxModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &block.getRulesRestoredBroadcaster())
    {
        list.updateContent();
        list.repaint();
        return;
    }

    auto* item = dynamic_cast<MappingItem*> (source);
    if (item == nullptr)
        return;

    // Taken before the list changes: updating the list may delete the row. The rule is found
    // by its identity, so that an action never lands on a rule the user did not act on.
    const int action = item->getPendingAction();
    const auto rule = item->getPendingRule();
    const int i = block.indexOfMapping (item->getPendingRuleId());
    item->clearPendingAction();

    if (i >= 0)
    {
        switch (action)
        {
            case MappingItem::ruleChanged:
                block.setMapping (i, rule);
                break;

            case MappingItem::deleteRule:
                block.removeMapping (i);
                list.updateContent();
                break;

            case MappingItem::moveUp:
                if (i > 0)
                {
                    block.swapMappings (i, i - 1);
                    list.updateContent();
                }
                break;

            case MappingItem::moveDown:
                if (i < block.getNumMappings() - 1)
                {
                    block.swapMappings (i, i + 1);
                    list.updateContent();
                }
                break;

            default:
                break;
        }
    }

    sendChangeMessage();
}

//==============================================================================
MIDIMap::MIDIMapEditor::MIDIMapEditor (MIDIMap& b)
    : InternalPluginEditor (b), mapBlock (b)
{
    for (auto* button : { &addButton, &loadButton, &saveButton, &deleteButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    presetBox.setEditableText (true);
    addAndMakeVisible (presetBox);

    listBox.setRowHeight (rowHeight);
    model = std::make_unique<MappingListBoxModel> (mapBlock, listBox);
    model->addChangeListener (this);
    listBox.setModel (model.get());
    addAndMakeVisible (listBox);

    if (mapBlock.appProperties != nullptr)
        report (loadPresets (mapBlock.presets, mapBlock.appProperties));
    fillPresetBox();

    setSize (480, 320);
}

MIDIMap::MIDIMapEditor::~MIDIMapEditor()
{
    // The rows (and their dialogs) go before the model they talk to.
    listBox.setModel (nullptr);
    model->removeChangeListener (this);
    for (auto* button : { &addButton, &loadButton, &saveButton, &deleteButton })
        button->removeListener (this);
}

void MIDIMap::MIDIMapEditor::resized()
{
    const int lineRight = getWidth() - 5;
    const int height = juce::jlimit (0, 20, getHeight() - 10);
    int x = 5;

    const auto place = [&] (juce::Component& c, int gap, int width)
    {
        x += gap;
        const int w = juce::jlimit (0, width, lineRight - x);
        c.setBounds (x, 5, w, height);
        x += w;
    };

    place (addButton, 0, 100);
    place (loadButton, 20, 50);
    place (saveButton, 5, 50);
    place (deleteButton, 5, 60);
    place (presetBox, 5, 200);

    listBox.setBounds (5, 35, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 40));
}

MappingItem* MIDIMap::MIDIMapEditor::getRow (int row) const
{
    return dynamic_cast<MappingItem*> (listBox.getComponentForRowNumber (row));
}

void MIDIMap::MIDIMapEditor::buttonClicked (juce::Button* button)
{
    const auto name = presetBox.getText();
    auto& table = mapBlock.presets;
    auto* settings = mapBlock.appProperties;

    if (button == &addButton)
    {
        mapBlock.addMapping (Mapping());
        listBox.updateContent();
    }
    else if (button == &loadButton)
    {
        if (name.isEmpty())
            return;

        // Presets saved by other blocks since this editor opened are there too.
        if (settings != nullptr)
        {
            report (loadPresets (table, settings));
            fillPresetBox();
        }

        if (table.contains (name))
        {
            mapBlock.setMappings (table[name]);
            listBox.updateContent();
        }
    }
    else if (button == &saveButton)
    {
        if (name.isEmpty())
            return;

        const auto problem = savePreset (table, settings, name, mapBlock.getMappings());
        fillPresetBox();

        for (int i = 0; i < presetBox.getNumItems(); ++i)
            if (presetBox.getItemText (i) == name)
                presetBox.setSelectedItemIndex (i, juce::dontSendNotification);

        report (problem);
    }
    else if (button == &deleteButton)
    {
        if (name.isEmpty())
            return;

        const auto problem = deletePreset (table, settings, name);
        fillPresetBox();
        presetBox.setText (name, juce::dontSendNotification);
        report (problem);
    }
}

void MIDIMap::MIDIMapEditor::fillPresetBox()
{
    presetBox.clear (juce::dontSendNotification);

    int id = 1;
    for (PresetTable::Iterator i (mapBlock.presets); i.next();)
        if (i.getKey().isNotEmpty())
            presetBox.addItem (i.getKey(), id++);
}

void MIDIMap::MIDIMapEditor::report (const juce::String& message)
{
    if (message.isEmpty())
        return;

    if (onProblem != nullptr)
        onProblem ("MIDI Map presets", message);
    else
        reportProblem ("MIDI Map presets", message);
}

} // namespace brivota
