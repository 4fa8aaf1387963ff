#pragma once

#include "blocks/midi_transform/MIDIRecall.h"
#include "framework/RecordListEditor.h"

namespace brivota
{

/** The rows of the MIDI Store\Recall editor's list: a header, then one row per stored message.
    It does what a row asks for (remove its message, switch it on or off) and shows the list
    anew whenever the block's list changed by learning or a state restore. */
class MIDIRecall::RecallsListBoxModel : public RecordListModel
{
public:
    class Header;
    class Item;

    static constexpr int rowHeight = 16;

    RecallsListBoxModel (MIDIRecall& block, juce::ListBox& list);

    /** The stored messages and the header. */
    int getNumRows() override;
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

private:
    /** Removes the row's message or switches it on or off. */
    void rowChanged (juce::ChangeBroadcaster& row) override;

    MIDIRecall& block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecallsListBoxModel)
};

/** Send, Clear and Learn over the list of stored messages, and the presets by the name in the
    box beside them. */
class MIDIRecall::MIDIRecallEditor : public RecordListEditor<MIDIRecall, Recall>,
                                     private juce::Timer,
                                     private juce::Button::Listener
{
public:
    explicit MIDIRecallEditor (MIDIRecall& block);
    ~MIDIRecallEditor() override;

    void resized() override;

    juce::TextButton& getSendButton() noexcept   { return sendButton; }
    juce::TextButton& getClearButton() noexcept  { return clearButton; }
    juce::ToggleButton& getLearnToggle() noexcept { return learnToggle; }

    /** The component of a list row (0: the header), when it is on screen. */
    juce::Component* getRow (int row) const;

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void loadRecords (const juce::Array<Recall>& records);

    MIDIRecall& recallBlock;

    juce::TextButton sendButton { "Send" }, clearButton { "Clear" };
    juce::ToggleButton learnToggle { "Learn" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRecallEditor)
};

} // namespace brivota
