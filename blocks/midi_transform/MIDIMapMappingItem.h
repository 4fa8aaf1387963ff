#pragma once

#include "blocks/midi_transform/MIDIMapEditor.h"

namespace brivota
{

/** One row of the MIDI Map editor: a copy of one rule with buttons to choose its source and
    destination from menus (or as custom messages typed in a dialog), to delete or move it and
    to set its stop flag. A row changes only its copy and tells the model what to do with it
    through a pending action and a change message.

    The custom-message dialog belongs to the row: it is closed when the row goes away or comes
    to show another rule, and acts only on the rule it was opened for. */
class MIDIMap::MappingListBoxModel::MappingItem : public juce::GroupComponent,
                                                  public juce::ChangeBroadcaster,
                                                  private juce::Button::Listener
{
public:
    class MIDIEditor;

    enum Action
    {
        noAction = 0,
        ruleChanged = 1,
        deleteRule = 2,
        moveUp = 3,
        moveDown = 4
    };

    /** Menu item identifiers besides type * 256 + data value. */
    enum MenuItem
    {
        pitchBendSource = 0xe080,
        pitchBendDestination = 0xe000,
        filteredItem = 0xf000,
        customItem = 0x10000
    };

    MappingItem();
    ~MappingItem() override;

    /** Shows a rule: its index, identity and a copy of it; the stop toggle follows without
        notification. A dialog opened for another rule closes. */
    void setRule (int row, juce::uint32 ruleId, const Mapping& rule);

    int getRow() const noexcept { return row; }
    juce::uint32 getRuleId() const noexcept { return ruleId; }
    const Mapping& getRule() const noexcept { return rule; }
    /** What the user asked for last, with the identity and the copy of the rule it concerns
        (taken when asked, so that a row meanwhile showing another rule changes nothing). */
    int getPendingAction() const noexcept { return pendingAction; }
    juce::uint32 getPendingRuleId() const noexcept { return pendingRuleId; }
    const Mapping& getPendingRule() const noexcept { return pendingRule; }
    void clearPendingAction() noexcept { pendingAction = noAction; }

    void refreshCaptions();
    void resized() override;

    /** What a menu's chosen item does to the row's rule (0: the menu was dismissed). */
    void menuItemChosen (bool sourceButton, int itemId);

    /** Opens the custom-message dialog for the source or the destination, centred on its
        button; a dialog already open closes first. */
    void openMessageDialog (bool forSource);

    /** The dialog's accepted text; does nothing unless the dialog was opened for the rule the
        row shows now. */
    void applyMessage (bool toSource, juce::uint32 forRuleId, const juce::String& text);

    juce::DialogWindow* getOpenDialog() const noexcept { return dialog.getComponent(); }

    juce::TextButton& getSourceButton() noexcept      { return sourceButton; }
    juce::TextButton& getDestinationButton() noexcept { return destinationButton; }
    juce::TextButton& getDeleteButton() noexcept      { return deleteButton; }
    juce::TextButton& getUpButton() noexcept          { return upButton; }
    juce::TextButton& getDownButton() noexcept        { return downButton; }
    juce::ToggleButton& getStopButton() noexcept      { return stopButton; }

    const juce::PopupMenu& getSourceMenu() const noexcept                  { return sourceMenu; }
    const juce::PopupMenu& getDestinationMenu() const noexcept             { return destinationMenu; }
    const juce::PopupMenu& getCustomSourceDestinationMenu() const noexcept { return customSourceDestinationMenu; }

    //==============================================================================
    static juce::String getTypeName (int type);
    /** "C3 (0x3C) (60)" for 60; a value outside 0..127 shows as "? (value)". */
    static juce::String getNoteLabel (int value);
    static juce::String describeSource (const Mapping& rule);
    static juce::String describeDestination (const Mapping& rule);

private:
    void buttonClicked (juce::Button*) override;
    void setAction (Action action);
    void closeDialog();

    int row = -1;
    juce::uint32 ruleId = 0;
    Mapping rule;
    int pendingAction = noAction;
    juce::uint32 pendingRuleId = 0;
    Mapping pendingRule;

    juce::TextButton sourceButton { "<Nothing>" }, destinationButton;
    juce::TextButton deleteButton { "Del" }, upButton { "Up" }, downButton { "Dn" };
    juce::ToggleButton stopButton { "Stop" };

    juce::PopupMenu sourceMenu, destinationMenu, customSourceDestinationMenu;

    juce::Component::SafePointer<juce::DialogWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappingItem)
};

} // namespace brivota
