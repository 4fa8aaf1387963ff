#pragma once

#include <functional>

#include "blocks/midi_transform/MIDIMap.h"
#include "framework/InternalPluginEditor.h"
#include "framework/PresetControls.h"
#include "framework/RecordListModel.h"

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
class MIDIMap::MIDIMapEditor : public InternalPluginEditor,
                               private juce::Button::Listener,
                               private juce::ChangeListener
{
public:
    static constexpr int rowHeight = 30;

    explicit MIDIMapEditor (MIDIMap& block);
    ~MIDIMapEditor() override;

    void resized() override;

    juce::TextButton& getAddButton() noexcept    { return addButton; }
    juce::TextButton& getLoadButton() noexcept   { return presetControls.loadButton; }
    juce::TextButton& getSaveButton() noexcept   { return presetControls.saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return presetControls.deleteButton; }
    juce::ComboBox& getPresetBox() noexcept      { return presetControls.box; }
    juce::ListBox& getListBox() noexcept         { return listBox; }

    /** The row component showing a rule, when it is on screen. */
    MappingListBoxModel::MappingItem* getRow (int row) const;

    /** Receives what the user must be told about the presets (title, message); by default it
        goes to the log and, where there is a screen, into an alert window. */
    std::function<void (const juce::String& title, const juce::String& message)> onProblem;

private:
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}


    MIDIMap& mapBlock;

    juce::TextButton addButton { "Add mapping" };
    PresetControls<MIDIMap, Mapping> presetControls;
    juce::ListBox listBox;
    std::unique_ptr<MappingListBoxModel> model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMapEditor)
};

} // namespace brivota
