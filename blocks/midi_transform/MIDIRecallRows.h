#pragma once

#include "blocks/midi_transform/MIDIRecallEditor.h"

namespace brivota
{

/** The first row of the MIDI Store\Recall editor's list: the column titles. */
class MIDIRecall::RecallsListBoxModel::Header : public juce::GroupComponent
{
public:
    Header();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getLabel (int column) noexcept { return labels[(size_t) column]; }

private:
    std::array<juce::Label, 5> labels;

    JUCE_DECLARE_NON_COPYABLE (Header)
};

/** A row for one stored message: its type, channel, number and value, a switch that keeps it
    in or out of what is sent, and "Remove". The row changes nothing itself: it tells the model
    what the user asked for (a pending removal, or the switch's new state) with a change
    message, for the message it showed when the user asked. */
class MIDIRecall::RecallsListBoxModel::Item : public juce::GroupComponent,
                                              public juce::ChangeBroadcaster,
                                              private juce::Button::Listener
{
public:
    Item();
    ~Item() override;

    /** Shows the stored message of the identity at row (its index in the list plus one); the
        switch follows without notification. */
    void show (int row, juce::uint32 recallId, const Recall& recall);

    void paint (juce::Graphics&) override;
    void resized() override;

    int getRow() const noexcept { return row; }
    juce::uint32 getRecallId() const noexcept { return recallId; }

    /** What the user asked for, and for which stored message. */
    bool isRemovePending() const noexcept { return removePending; }
    bool isTogglePending() const noexcept { return togglePending; }
    bool getRequestedActive() const noexcept { return requestedActive; }
    juce::uint32 getPendingRecallId() const noexcept { return pendingRecallId; }
    void clearPending() noexcept { removePending = togglePending = false; }

    juce::Label& getTypeLabel() noexcept    { return typeLabel; }
    juce::Label& getChannelLabel() noexcept { return channelLabel; }
    juce::Label& getNumberLabel() noexcept  { return numberLabel; }
    juce::Label& getValueLabel() noexcept   { return valueLabel; }
    juce::ToggleButton& getActiveToggle() noexcept { return activeToggle; }
    juce::TextButton& getRemoveButton() noexcept   { return removeButton; }

    /** The row's fill for a message type (transparent for an unknown one). */
    static juce::Colour fillFor (int type) noexcept;

private:
    void buttonClicked (juce::Button*) override;

    juce::Label typeLabel, channelLabel, numberLabel, valueLabel;
    juce::ToggleButton activeToggle;
    juce::TextButton removeButton { "Remove" };

    int row = 0;
    juce::uint32 recallId = 0;
    int type = -1;

    bool removePending = false, togglePending = false, requestedActive = false;
    juce::uint32 pendingRecallId = 0;

    JUCE_DECLARE_NON_COPYABLE (Item)
};

} // namespace brivota
