#pragma once

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "blocks/midi_generators/ControllersArea.h"
#include "blocks/midi_generators/MIDIController.h"
#include "framework/CCInputFilter.h"
#include "framework/InternalPluginEditor.h"
#include "framework/ProblemReport.h"

namespace brivota
{

/** The controller surface under two rows of buttons and fields. In play mode the controls send
    MIDI through the block; in edit mode they are added, deleted, moved, resized and their
    properties edited. Every 50 ms the controls that match what reached the block's input take
    its values, sending nothing. "Load", "Save" and "Remove" copy layouts between the block and
    the saved layouts. */
class MIDIController::MIDIControllerEditor : public InternalPluginEditor,
                                             public juce::Timer,
                                             public ControllerListener,
                                             public juce::ChangeListener,
                                             public juce::KeyListener,
                                             private juce::AsyncUpdater
{
public:
    using Controller = ControllersArea::Controller;

    static constexpr int timerPeriodMs = 50;
    static constexpr int minimumWidth = 640, minimumHeight = 160, maximumSize = LayoutItem::maximumExtent;

    /** Controls that get their widgets at once when a layout opens or loads; the others get
        theirs this many at a time, each step after the messages the step before posted. */
    static constexpr int widgetsPerStep = 256;

    explicit MIDIControllerEditor (MIDIController& block);
    ~MIDIControllerEditor() override;

    void resized() override;
    void timerCallback() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    using InternalPluginEditor::keyPressed;

    /** A control of that type at (2, 2), selected, as "Add" makes it. */
    void addController (int type);

    bool isEditMode() const noexcept { return editButton.getToggleState(); }

    const juce::OwnedArray<Controller>& getControllers() const noexcept { return controls; }
    /** Whether every control has its widget. */
    bool hasAllWidgets() const noexcept { return widgetsToMake.empty(); }
    ControllersArea& getArea() noexcept { return area; }

    juce::TextButton& getEditButton() noexcept      { return editButton; }
    juce::TextButton& getAddButton() noexcept       { return addButton; }
    juce::TextButton& getDeleteButton() noexcept    { return deleteButton; }
    juce::TextButton& getClearButton() noexcept     { return clearButton; }
    juce::TextButton& getLoadButton() noexcept      { return loadButton; }
    juce::TextButton& getSaveButton() noexcept      { return saveButton; }
    juce::TextButton& getRemoveButton() noexcept    { return removeButton; }
    juce::TextButton& getColourButton() noexcept    { return colourButton; }
    juce::ToggleButton& getGridButton() noexcept    { return gridButton; }
    juce::ToggleButton& getShowLabelButton() noexcept { return showLabelButton; }
    juce::ToggleButton& getShowValueButton() noexcept { return showValueButton; }
    juce::ComboBox& getKindBox() noexcept           { return kindBox; }
    juce::ComboBox& getLayoutBox() noexcept         { return layoutBox; }
    juce::TextEditor& getChannelField() noexcept    { return channelField; }
    juce::TextEditor& getNumberField() noexcept     { return numberField; }
    juce::TextEditor& getLabelField() noexcept      { return labelField; }
    juce::TextEditor& getMinimumField() noexcept    { return minimumField; }
    juce::TextEditor& getMaximumField() noexcept    { return maximumField; }

    /** Where problems of the saved layouts go (title, message); unset, they are shown. */
    ProblemHandler onProblem;

private:
    void setEditMode (bool on);
    void showPropertyEditors (Controller* selected);
    void deleteController (Controller& c);
    void deleteSelected();
    void clearAll();
    void removeAllControls();
    /** A control for the item, with its widget or (withWidget false) with one to come. */
    Controller& addFromItem (LayoutItem& item, bool withWidget = true);
    /** The controls of a layout opened or loaded whole: widgets for the first step now. */
    void addLayout (juce::Array<LayoutItem>& items);
    /** Widgets for one step of the controls waiting for theirs; the next step is posted. */
    void makeWidgets();
    /** The control's message for value v: two bytes for program change and channel pressure. */
    void sendValue (const Controller& c, juce::uint8 v, bool fromSlider);
    void fillLayoutBox (const juce::String& selectedName);
    void loadLayout();
    void saveLayout();
    void removeLayout();
    void rebuildIndex();
    /** The items of the controls that incoming values moved take their values now. */
    void syncMoved();
    void handleAsyncUpdate() override { syncMoved(); }
    static juce::uint32 indexKey (int kind, int channel, int number) noexcept;

    /** A field's number clamped to [lowest, highest]: the field shows the bound instead
        (and comes back through the handler); false then, and for an empty field. */
    static bool clampedValue (juce::TextEditor& field, int lowest, int highest, int& value);

    MIDIController& block;

    juce::ComponentDragger dragger;
    juce::OwnedArray<Controller> controls;
    ControllersArea area;

    juce::TextButton editButton { "Edit" }, addButton { "Add" }, deleteButton { "Delete" }, clearButton { "Clear" },
                     loadButton { "Load" }, saveButton { "Save" }, removeButton { "Remove" }, colourButton { "Set colour" };
    juce::ToggleButton gridButton { "Use grid" }, showLabelButton { "Show label" }, showValueButton { "Show value" };
    juce::ComboBox kindBox, layoutBox;
    juce::TextEditor channelField, numberField, labelField, minimumField, maximumField;
    juce::Label channelLabel { {}, "Ch:" }, numberLabel { {}, "Num:" }, minimumLabel { {}, "Min value:" },
                maximumLabel { {}, "Max value:" }, labelLabel { {}, "Label:" };
    CCInputFilter numberFilter, minimumFilter, maximumFilter;

    // Incoming messages find their controls by kind, channel and number (0 for kinds
    // without one), each list in the order of the controls. The controls of a key take the
    // last value of a tick once: what came before it would only be shown and overwritten.
    struct Matching
    {
        std::vector<Controller*> controls;
        int pending = -1;
    };
    std::unordered_map<juce::uint32, Matching> index;
    std::vector<Matching*> moved;
    bool indexDirty = true;

    // Controls moved by incoming values tell the model in one message after the tick, rather
    // than one message each: a tick can move every control.
    std::vector<Controller*> unsynced;

    // A layout's widgets are made a step at a time: each slider posts messages as it is set up,
    // and JUCE's message queue on Linux takes time in the number of messages waiting for each
    // one it delivers, so a hundred thousand controls made at once would hold the message thread
    // for minutes. A step posted after the last step's messages finds the queue short.
    struct Steps : juce::AsyncUpdater
    {
        std::function<void()> run;
        ~Steps() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { run(); }
    };
    std::deque<juce::Component::SafePointer<Controller>> widgetsToMake;
    Steps widgetSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIControllerEditor)
};

} // namespace brivota
