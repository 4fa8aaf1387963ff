/*
 * Connects the rule list of a MIDIMap to its rows on screen. The model fills row components from
 * the block; a row does not edit the block itself but leaves a pending action and sends a change
 * message, which rowChanged carries out on the block. Rules are matched by id, not by row number,
 * because rows are reused and rules move. After a change in the number or order of rules, the list
 * has to be told to update.
 */
#include "blocks/midi_transform/MIDIMapEditor.h"

#include "blocks/midi_transform/MIDIMapMappingItem.h"
#include "framework/LinePlacer.h"

namespace brivota
{

using MappingItem = MIDIMap::MappingListBoxModel::MappingItem;

//==============================================================================
MIDIMap::MappingListBoxModel::MappingListBoxModel (MIDIMap& b, juce::ListBox& l)
    : RecordListModel (b.getRulesRestoredBroadcaster(), l), block (b)
{
}

int MIDIMap::MappingListBoxModel::getNumRows()
{
    return block.getNumMappings();
}

// The list box hands over ownership of the existing component: it must be returned for further use
// or deleted here. A row past the end gets no component.
juce::Component* MIDIMap::MappingListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()))
    {
        delete existing;
        return nullptr;
    }

    // The cast also gives null for a null component, so a first call and a component of another
    // type both end in a new row.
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

void MIDIMap::MappingListBoxModel::rowChanged (juce::ChangeBroadcaster& row)
{
    auto* item = dynamic_cast<MappingItem*> (&row);
    if (item == nullptr)
        return;

    // Taken before the list changes: updating the list may delete the row. The rule is found
    // by its identity, so that an action never lands on a rule the user did not act on.
    const int action = item->getPendingAction();
    const auto rule = item->getPendingRule();
    const int i = block.indexOfMapping (item->getPendingRuleId());
    // Must come before updateContent: the update can call setRule on this row, which keeps its own
    // copy of the rule while an action is pending.
    item->clearPendingAction();

    if (i >= 0)
    {
        switch (action)
        {
            case MappingItem::ruleChanged:
                // Neither the count nor the order of rows changes, and the row already shows its
                // new rule, so the list needs no update.
                block.setMapping (i, rule);
                break;

            case MappingItem::deleteRule:
                block.removeMapping (i);
                list.updateContent();
                break;

            case MappingItem::moveUp:
                if (i > 0)
                {
                    // The id moves along with its rule, so after the update each row is handed the
                    // id and the rule that now stand at its index.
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
}

//==============================================================================
MIDIMap::MIDIMapEditor::MIDIMapEditor (MIDIMap& b)
    : RecordListEditor (b, "MIDI Map presets", [&b] { return b.getMappings(); },
                        [this] (const juce::Array<Mapping>& rules)
                        {
                            // Uses mapBlock, which is bound after the base class is constructed,
                            // so the base must not call this during its own construction.
                            mapBlock.setMappings (rules);
                            listBox.updateContent();
                        }),
      mapBlock (b)
{
    for (auto* c : std::initializer_list<juce::Component*> { &addButton, &presetControls.loadButton, &presetControls.saveButton,
                                                             &presetControls.deleteButton, &presetControls.box })
        addAndMakeVisible (c);
    addButton.addListener (this);

    showList (std::make_unique<MappingListBoxModel> (mapBlock, listBox), rowHeight);

    // Comes last because setSize calls resized, which places the buttons and the list made above.
    setSize (480, 320);
}

MIDIMap::MIDIMapEditor::~MIDIMapEditor()
{
    addButton.removeListener (this);
}

void MIDIMap::MIDIMapEditor::resized()
{
    LinePlacer line (5, 5, getWidth() - 5, juce::jmin (20, getHeight() - 10));
    line.place (addButton, 0, 100);
    line.place (presetControls.loadButton, 20, 50);
    line.place (presetControls.saveButton, 5, 50);
    line.place (presetControls.deleteButton, 5, 60);
    line.place (presetControls.box, 5, 200);
    placeList();
}

MappingItem* MIDIMap::MIDIMapEditor::getRow (int row) const
{
    return dynamic_cast<MappingItem*> (listBox.getComponentForRowNumber (row));
}

void MIDIMap::MIDIMapEditor::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        // A default rule matches nothing (sourceT 0) and has the destination "Filtered", so adding
        // it diverts no messages until the user picks a source.
        mapBlock.addMapping (Mapping());
        listBox.updateContent();
    }
}

} // namespace brivota
