#pragma once

#include "blocks/midi_transform/MIDIMap.h"
#include "framework/RecordListEditor.h"

namespace brivota
{

/** The rows of the MIDI Map editor's list, one per rule. It applies what a row asks for (its
    pending action) to the block's rule list, and shows the block's rules anew when a state
    restore replaced them. */
class MIDIMap::MappingListBoxModel : public RecordListModel
{
public:
    class MappingItem;

    MappingListBoxModel (MIDIMap& block, juce::ListBox& list);

    int getNumRows() override;
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

private:
    /** Does the row's pending action. */
    void rowChanged (juce::ChangeBroadcaster& row) override;

    MIDIMap& block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingListBoxModel)
};

/** Buttons to add a rule and to load, save and delete presets by the name in the box beside
    them, over the list of rules. */
class MIDIMap::MIDIMapEditor : public RecordListEditor<MIDIMap, Mapping>,
                               private juce::Button::Listener
{
public:
    static constexpr int rowHeight = 30;

    explicit MIDIMapEditor (MIDIMap& block);
    ~MIDIMapEditor() override;

    void resized() override;

    juce::TextButton& getAddButton() noexcept    { return addButton; }

    /** The row component showing a rule, when it is on screen. */
    MappingListBoxModel::MappingItem* getRow (int row) const;

private:
    void buttonClicked (juce::Button*) override;

    MIDIMap& mapBlock;

    juce::TextButton addButton { "Add mapping" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMapEditor)
};

} // namespace brivota
