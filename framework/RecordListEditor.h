#pragma once

#include <functional>
#include <memory>

#include "framework/InternalPluginEditor.h"
#include "framework/PresetControls.h"
#include "framework/RecordListModel.h"

namespace brivota
{

/** The editor of a block that keeps a list of records with presets of them: the preset controls
    and the list box of the records, shown over the block's own row model. The editor adds its
    buttons, places everything but the list, and sizes itself. */
template <typename Block, typename Record>
class RecordListEditor : public InternalPluginEditor,
                         private juce::ChangeListener
{
public:
    using Records = juce::Array<Record>;

    ~RecordListEditor() override
    {
        // The rows (and their dialogs) go before the model they talk to.
        listBox.setModel (nullptr);
        if (model != nullptr)
            model->removeChangeListener (this);
    }

    juce::TextButton& getLoadButton() noexcept   { return presetControls.loadButton; }
    juce::TextButton& getSaveButton() noexcept   { return presetControls.saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return presetControls.deleteButton; }
    juce::ComboBox& getPresetBox() noexcept      { return presetControls.box; }
    juce::ListBox& getListBox() noexcept         { return listBox; }

    /** Receives what the user must be told about the presets (title, message); by default it
        goes to the log and, where there is a screen, into an alert window. */
    std::function<void (const juce::String& title, const juce::String& message)> onProblem;

protected:
    RecordListEditor (Block& block, const juce::String& presetsTitle, std::function<Records()> currentRecords,
                      std::function<void (const Records&)> replaceRecords)
        : InternalPluginEditor (block),
          presetControls (block, presetsTitle, onProblem, std::move (currentRecords), std::move (replaceRecords))
    {
    }

    /** Shows the list over the model, rows of the given height, and opens the presets. */
    void showList (std::unique_ptr<RecordListModel> rows, int rowHeight)
    {
        listBox.setRowHeight (rowHeight);
        model = std::move (rows);
        model->addChangeListener (this);
        listBox.setModel (model.get());
        addAndMakeVisible (listBox);

        presetControls.open();
    }

    /** The list fills the editor below the line of controls. */
    void placeList()
    {
        listBox.setBounds (5, 35, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 40));
    }

    PresetControls<Block, Record> presetControls;
    juce::ListBox listBox;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    std::unique_ptr<RecordListModel> model;

    JUCE_DECLARE_NON_COPYABLE (RecordListEditor)
};

} // namespace brivota
