/*
 * Runs a surface of faders, knobs and buttons that the user can arrange, play and store in a
 * library. Controls are built from the block's layout items; playing one queues a MIDI message in
 * the block, and a timer takes received messages and moves the controls that match. A control's
 * changes reach its layout item later, through change messages or syncMoved(), so saving and
 * closing deliver what is pending first. Adding or removing controls, or changing a kind, channel
 * or number, marks the look-up index as out of date, and the timer rebuilds it before using it.
 */
#include "blocks/midi_generators/MIDIControllerEditor.h"

#include "framework/LinePlacer.h"
#include "framework/NameBox.h"

namespace brivota
{

namespace
{
constexpr const char* libraryTitle = "Saved layouts";
constexpr int rowHeight = 20;
constexpr int margin = 5;
constexpr int setsX = 85;   // "Edit" and "Use grid" (70) after the margin, then a gap of 10

// A kind is the high half of a MIDI status byte. Program change (12, 0xC) and channel pressure
// (13, 0xD) have a single data byte, so their messages are two bytes long; the other kinds offered
// here take three.
bool isTwoBytes (int kind) noexcept { return kind == 12 || kind == 13; }
} // namespace

MIDIController::MIDIControllerEditor::MIDIControllerEditor (MIDIController& b)
    : InternalPluginEditor (b), block (b)
{
    area.addChangeListener (this);
    addAndMakeVisible (area);

    editButton.setClickingTogglesState (true);
    for (auto* button : { &editButton, &addButton, &deleteButton, &clearButton, &loadButton, &saveButton, &removeButton,
                          &colourButton })
    {
        button->addListener (this);
        addChildComponent (*button);
    }
    for (auto* toggle : { &gridButton, &showLabelButton, &showValueButton })
    {
        toggle->addListener (this);
        addChildComponent (*toggle);
    }

    // The item ids are the kinds themselves, so a selected id can be stored in a control as it is,
    // and 0 still means no selection.
    kindBox.addItem ("Poly Press", 10);
    kindBox.addItem ("CC", 11);
    kindBox.addItem ("PC", 12);
    kindBox.addItem ("Channel Press", 13);
    kindBox.addItem ("Pitch Bend", 14);
    kindBox.addListener (this);
    addChildComponent (kindBox);

    // The filters are members of the editor; false keeps the fields from taking ownership and
    // deleting them.
    numberField.setInputFilter (&numberFilter, false);
    minimumField.setInputFilter (&minimumFilter, false);
    maximumField.setInputFilter (&maximumFilter, false);
    for (auto* field : { &channelField, &numberField, &labelField, &minimumField, &maximumField })
    {
        field->addListener (this);
        addChildComponent (*field);
    }
    channelLabel.attachToComponent (&channelField, true);
    numberLabel.attachToComponent (&numberField, true);
    minimumLabel.attachToComponent (&minimumField, true);
    maximumLabel.attachToComponent (&maximumField, true);
    labelLabel.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (labelLabel);

    layoutBox.setEditableText (true);
    layoutBox.setJustificationType (juce::Justification::centredLeft);
    layoutBox.setTextWhenNothingSelected ({});
    layoutBox.setTextWhenNoChoicesAvailable ("(no saved layouts)");
    layoutBox.addListener (this);
    addChildComponent (layoutBox);

    // The editor opens in play mode. Everything else was added hidden and appears through
    // setEditMode() or when a control is selected.
    for (auto* shown : std::initializer_list<juce::Component*> { &editButton, &loadButton, &saveButton, &removeButton, &layoutBox })
        shown->setVisible (true);

    // Without application properties no library is read, and the editor still opens with the
    // block's current layout.
    if (block.appProperties != nullptr)
        reportProblem (onProblem, libraryTitle, block.layouts.loadLayouts (block.appProperties));

    widgetSteps.run = [this] { makeWidgets(); };
    addLayout (block.layouts.currentItems);
    fillLayoutBox ({});

    // Keys reaching the editor or any of its children; the editor takes the focus when the
    // surface is clicked, so Delete reaches it inside a window too.
    setWantsKeyboardFocus (true);
    addKeyListener (this);

    block.openIntake();

    setResizable (true, true);
    // The saved size is read here before anything resizes the editor, because resized() overwrites
    // it in the block. A restored size outside the limits is thus corrected in the block as well.
    setSize (juce::jlimit (minimumWidth, maximumSize, block.editorWidth), juce::jlimit (minimumHeight, maximumSize, block.editorHeight));
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    startTimer (timerPeriodMs);
}

MIDIController::MIDIControllerEditor::~MIDIControllerEditor()
{
    stopTimer();
    // Matches openIntake() in the constructor. Without it the block would go on queueing input
    // that no editor takes.
    block.closeIntake();
    removeKeyListener (this);

    // What the controls changed last is still on its way to their items: it goes now, then
    // the controls go without a word, so the block keeps its items.
    syncMoved();
    // Change messages normally arrive asynchronously; this calls the listeners now if a message is
    // pending, while the control still exists.
    for (auto* c : controls)
        c->dispatchPendingMessages();
    removeAllControls();
    area.removeChangeListener (this);
}

// Makes a control from an item, hands its ownership to controls and shows it on the surface.
// Without a widget it is queued for makeWidgets(), which lets a large layout be built in steps.
// The index has to be rebuilt because the set of controls has changed.
MIDIController::MIDIControllerEditor::Controller& MIDIController::MIDIControllerEditor::addFromItem (LayoutItem& item, bool withWidget)
{
    auto* c = controls.add (Controller::createFromItem (*this, block.layouts, item, dragger, withWidget).release());
    c->setLocked (! isEditMode());
    area.addControl (*c);
    if (! withWidget)
        widgetsToMake.emplace_back (c);
    indexDirty = true;
    return *c;
}

void MIDIController::MIDIControllerEditor::addLayout (juce::Array<LayoutItem>& items)
{
    for (auto& item : items)
        addFromItem (item, false);
    makeWidgets();
}

// Makes at most widgetsPerStep widgets and leaves the rest to an asynchronous next step, so the
// message thread stays responsive. With 20 per step, 50 controls would take steps of 20, 20 and
// 10. A control deleted while it waited gives a null pointer, which is dropped without counting
// towards the step.
void MIDIController::MIDIControllerEditor::makeWidgets()
{
    for (int made = 0; made < widgetsPerStep && ! widgetsToMake.empty(); widgetsToMake.pop_front())
        if (auto* c = widgetsToMake.front().getComponent())
        {
            c->makeWidget (*this);
            ++made;
        }

    // Painted after every step, a large layout would cost as much to show as to make: the
    // surface shows once every control has its widget.
    area.setVisible (widgetsToMake.empty());
    if (! widgetsToMake.empty())
        widgetSteps.triggerAsyncUpdate();
}

void MIDIController::MIDIControllerEditor::removeAllControls()
{
    // Both lists refer to controls that are about to be deleted, so they are emptied first.
    unsynced.clear();
    widgetsToMake.clear();
    // With its listeners gone, a control's removal is not reported to the layouts, so the block's
    // items stay as they are. Callers that want the items gone have to clear them as well.
    for (auto* c : controls)
        c->removeAllChangeListeners();
    // All at once, since one by one each removal moves every control after it.
    area.removeAllControls();
    controls.clear();
    // The index still points at the deleted controls; the flag makes the timer rebuild it before
    // its next look-up.
    indexDirty = true;
}

//==============================================================================
void MIDIController::MIDIControllerEditor::resized()
{
    const int usableWidth = juce::jmax (0, getWidth() - 2 * margin);
    const int right = margin + usableWidth;

    editButton.setBounds (margin, margin, juce::jmin (70, usableWidth), rowHeight);
    gridButton.setBounds (margin, margin + rowHeight + margin, juce::jmin (70, usableWidth), rowHeight);
    const int from = juce::jmin (setsX, right);

    LinePlacer edit (from, margin, right, rowHeight);
    edit.place (addButton, 0, 30);
    edit.place (deleteButton, 5, 40);
    edit.place (clearButton, 5, 35);
    edit.place (kindBox, 10, 110);
    edit.place (channelField, 45, 32);   // "Ch:" in the gap
    edit.place (minimumField, 80, 32);   // "Min value:"
    edit.place (showLabelButton, 10, 85);

    // Shares the first line with the edit tools, since setEditMode() shows one set and hides the
    // other.
    LinePlacer play (from, margin, right, rowHeight);
    play.place (loadButton, 0, 50);
    play.place (saveButton, 5, 50);
    play.place (removeButton, 5, 60);
    play.place (layoutBox, 5, 200);

    // The widths and gaps line up with the edit line: labelField ends at x 320 as kindBox does, so
    // numberField sits below channelField at 365 and maximumField below minimumField at 477. A
    // width changed in one line needs the same change in the other.
    LinePlacer second (from, margin + rowHeight + margin, right, rowHeight);
    second.place (colourButton, 0, 65);
    second.place (labelLabel, 10, 45);
    second.place (labelField, 5, 110);
    second.place (numberField, 45, 32);   // "Num:"
    second.place (maximumField, 80, 32);  // "Max value:"
    second.place (showValueButton, 10, 85);

    // Two lines of 20 pixels with a margin of 5 above each end at y 50; the surface starts 10
    // below, at 60. In an editor 200 high it is 135 high.
    const int surfaceY = 2 * (rowHeight + margin) + 10;
    area.setBounds (margin, surfaceY, usableWidth, juce::jmax (0, getHeight() - margin - surfaceY));

    block.editorWidth = getWidth();
    block.editorHeight = getHeight();
}

//==============================================================================
void MIDIController::MIDIControllerEditor::setEditMode (bool on)
{
    for (auto* c : std::initializer_list<juce::Component*> { &gridButton, &addButton, &deleteButton, &clearButton })
        c->setVisible (on);
    for (auto* c : std::initializer_list<juce::Component*> { &loadButton, &saveButton, &removeButton, &layoutBox })
        c->setVisible (! on);
    // The property editors are in neither list above because they depend on a selection: leaving
    // edit mode hides them here, and entering it shows none until a control is selected.
    if (! on)
        showPropertyEditors (nullptr);

    for (auto* c : controls)
    {
        c->setLocked (! on);
        c->selected = false;
    }
    area.repaint();
}

// Shows the selected control's settings, or hides the editors for null. The fields are filled
// without notifications, since otherwise filling them would count as the user's edits and be
// written back to the control. Channels are stored as 0 to 15 and shown as 1 to 16.
void MIDIController::MIDIControllerEditor::showPropertyEditors (Controller* selected)
{
    const bool shown = selected != nullptr;
    for (auto* c : std::initializer_list<juce::Component*> { &kindBox, &channelField, &numberField, &labelField, &minimumField,
                                                             &maximumField, &labelLabel, &colourButton, &showLabelButton,
                                                             &showValueButton })
        c->setVisible (shown);
    if (! shown)
        return;

    kindBox.setSelectedId (selected->kind, juce::dontSendNotification);
    channelField.setText (juce::String (selected->channel + 1), false);
    numberField.setText (juce::String (selected->number), false);
    labelField.setText (selected->label, false);
    minimumField.setText (juce::String (selected->minimum), false);
    maximumField.setText (juce::String (selected->maximum), false);
    showLabelButton.setToggleState (selected->showLabel, juce::dontSendNotification);
    showValueButton.setToggleState (selected->showValue, juce::dontSendNotification);
}

void MIDIController::MIDIControllerEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &area)
        showPropertyEditors (isEditMode() ? area.getSelectedController() : nullptr);
}

//==============================================================================
void MIDIController::MIDIControllerEditor::sendValue (const Controller& c, juce::uint8 v, bool fromSlider)
{
    // Kind 11 on channel index 2 gives 11 * 16 + 2 = 178, or 0xB2, a control change on channel 3.
    const auto status = (juce::uint8) (c.kind * 16 + c.channel);
    // A slider's pitch bend carries the value in both bytes (0 to 127 spans the whole bend);
    // a button's carries the number first, as control changes do.
    const bool twoBytes = isTwoBytes (c.kind);
    const auto first = (twoBytes || (fromSlider && c.kind == 14)) ? v : c.number;
    // For number 7 and value 100 that makes B2 07 64. For a two-byte kind the value is already in
    // the second byte, and the length passed below cuts off the third.
    const juce::uint8 message[] { status, first, v };
    block.addMessageToQueue (message, twoBytes ? 2 : 3, StampedMidiCollector::stampNow());
}

void MIDIController::MIDIControllerEditor::sliderValueChanged (juce::Slider* slider)
{
    // The editor listens to the widgets of the controls, so the control is found by walking up
    // from the slider that moved.
    auto* c = slider->findParentComponentOfClass<Controller>();
    if (c == nullptr)
        return;

    const auto v = (juce::uint8) (int) slider->getValue();
    sendValue (*c, v, true);

    // The record follows what is shown: a later incoming equal value changes nothing.
    c->value = v;
    c->updateColourFromValue();
    c->sendChangeMessage();
}

void MIDIController::MIDIControllerEditor::buttonClicked (juce::Button* button)
{
    // Buttons on the surface and in the tool lines share this callback. One that sits inside a
    // control is played: its value is sent and recorded, and the tool branches below are skipped.
    if (auto* c = button->findParentComponentOfClass<Controller>())
    {
        const auto v = c->getValue();
        sendValue (*c, v, false);
        c->value = v;
        c->repaint();
        c->sendChangeMessage();
        return;
    }

    auto* selected = area.getSelectedController();

    if (button == &editButton)
        setEditMode (editButton.getToggleState());
    else if (button == &gridButton)
        area.useGrid = gridButton.getToggleState();
    else if (button == &addButton)
    {
        juce::PopupMenu menu;
        menu.addItem (LayoutItem::fader, "Fader");
        menu.addItem (LayoutItem::knob, "Knob");
        menu.addItem (LayoutItem::momentaryButton, "Momentary button");
        menu.addItem (LayoutItem::toggleButton, "Toggle button");
        // The menu returns at once and the choice comes later, when the editor may be closed; the
        // safe pointer is null by then. A choice of 0 means the menu was dismissed, and other ids
        // are the item types.
        juce::Component::SafePointer<MIDIControllerEditor> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton), [safe] (int chosen)
        {
            if (safe != nullptr && chosen > 0)
                safe->addController (chosen);
        });
    }
    else if (button == &deleteButton)
        deleteSelected();
    else if (button == &clearButton)
        clearAll();
    else if (button == &colourButton)
    {
        if (selected != nullptr)
            selected->showColourChooser();
    }
    else if (button == &showLabelButton)
    {
        if (selected != nullptr)
        {
            selected->showLabel = showLabelButton.getToggleState();
            selected->repaint();
        }
    }
    else if (button == &showValueButton)
    {
        if (selected != nullptr)
            selected->setShowValue (showValueButton.getToggleState());
    }
    else if (button == &loadButton)
        loadLayout();
    else if (button == &saveButton)
        saveLayout();
    else if (button == &removeButton)
        removeLayout();
}

//==============================================================================
void MIDIController::MIDIControllerEditor::addController (int type)
{
    if (! LayoutItem::isValidType (type))
        return;

    LayoutItem item;
    item.x = 2;
    item.y = 2;
    item.w = type == LayoutItem::fader ? 36 : type == LayoutItem::knob ? 60 : 48;
    item.h = type == LayoutItem::fader ? 60 : type == LayoutItem::knob ? 84 : 48;
    // Faders and knobs start near the middle of 0 to 127, buttons at 0.
    item.value = (type == LayoutItem::fader || type == LayoutItem::knob) ? 64 : 0;
    item.maximum = 127;
    item.minimum = 0;
    item.channel = 0;
    item.kind = 11;
    item.type = type;
    // The next number follows the count of controls: with 5 on the surface the new one is CC 5,
    // and with 128 it wraps to 0. Controls may share a number; the index then moves them together.
    item.number = (juce::uint8) (controls.size() & 0x7f);
    item.label = "CC" + juce::String ((int) item.number);

    auto& random = juce::Random::getSystemRandom();
    // nextInt (200) gives 0 to 199, so each colour component lies between 55 and 254 and none is
    // very dark.
    const auto blue = (juce::uint8) (55 + random.nextInt (200));
    const auto green = (juce::uint8) (55 + random.nextInt (200));
    const auto red = (juce::uint8) (55 + random.nextInt (200));
    item.colour = juce::Colour (red, green, blue).getARGB();

    auto& c = addFromItem (item);
    // The item is a local copy that is not added to the block's list here; this message is what
    // tells the layouts about the new control.
    c.sendChangeMessage();

    area.deselectAll();
    c.selected = true;
    c.repaint();
}

// Removes one control and its item; the reference is invalid once this returns. Moves still
// waiting are delivered first, because their list may hold this control.
void MIDIController::MIDIControllerEditor::deleteController (Controller& c)
{
    // At once: the item leaves the layout and the control is deleted now, so that neither can
    // outlive the editor or come back with the next state.
    syncMoved();
    area.removeControl (c);
    c.markDeleted();
    // Called directly, since a change message would arrive after the control is deleted. The
    // deleted mark has to be set before, so that the layouts can tell a removal from a change.
    block.layouts.changeListenerCallback (&c);
    controls.removeObject (&c);
    indexDirty = true;
}

void MIDIController::MIDIControllerEditor::deleteSelected()
{
    if (auto* selected = area.getSelectedController())
    {
        deleteController (*selected);
        area.deselectAll();
    }
}

void MIDIController::MIDIControllerEditor::clearAll()
{
    // All at once: one at a time, each control's removal would look through every item left.
    syncMoved();
    removeAllControls();
    // removeAllControls() leaves the block's items alone, so they are cleared separately.
    block.layouts.currentItems.clear();
    area.deselectAll();
}

//==============================================================================
bool MIDIController::MIDIControllerEditor::clampedValue (juce::TextEditor& field, int lowest, int highest, int& value)
{
    // Gives true only for a value in range. An empty field is left as it is, so the user can clear
    // it and type anew.
    const auto text = field.getText();
    if (text.isEmpty())
        return false;

    value = text.getIntValue();
    if (value < lowest || value > highest)
    {
        // The corrected text is set with a notification, which brings the field back to
        // textEditorTextChanged() with a valid value. Typing 200 as a number turns the field into
        // 127, and that later call stores it.
        field.setText (juce::String (value < lowest ? lowest : highest), true);
        return false;
    }
    return true;
}

void MIDIController::MIDIControllerEditor::textEditorTextChanged (juce::TextEditor& field)
{
    auto* c = area.getSelectedController();
    if (c == nullptr)
        return;

    int v = 0;
    if (&field == &channelField)
    {
        if (! clampedValue (field, 1, 16, v))
            return;
        c->channel = (juce::uint8) (v - 1);
        indexDirty = true;
    }
    else if (&field == &numberField)
    {
        if (! clampedValue (field, 0, 127, v))
            return;
        c->number = (juce::uint8) v;
        indexDirty = true;
    }
    else if (&field == &minimumField || &field == &maximumField)
    {
        if (! clampedValue (field, 0, 127, v))
            return;
        // With a range of 20 to 100, a new minimum of 99 is taken and 100 is not. A value equal to
        // the present one returns as well, without a change message.
        const bool isMinimum = &field == &minimumField;
        // A minimum not below the maximum is ignored; the field keeps what was typed.
        if (isMinimum && v != c->minimum && v < c->maximum)
            c->minimum = (juce::uint8) v;
        else if (! isMinimum && v != c->maximum && c->minimum < v)
            c->maximum = (juce::uint8) v;
        else
            return;
        c->updateRange();
        c->updateColourFromValue();
    }
    else if (&field == &labelField)
    {
        c->label = field.getText();
        c->repaint();
    }
    else
        return;

    // Reached only when a field was applied to the control; the early returns above leave its item
    // untouched.
    c->sendChangeMessage();
}

void MIDIController::MIDIControllerEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Choosing a saved layout's name also comes here, but does nothing until the load button is
    // pressed.
    if (box != &kindBox)
        return;

    if (auto* c = area.getSelectedController(); c != nullptr && kindBox.getSelectedId() > 0)
    {
        c->kind = (juce::uint8) kindBox.getSelectedId();
        indexDirty = true;
        c->sendChangeMessage();
    }
}

bool MIDIController::MIDIControllerEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    // Only a plain Delete or Backspace with a control selected is used up; otherwise false lets
    // the key travel on.
    if ((code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey) || mods.isShiftDown() || mods.isCtrlDown()
        || mods.isAltDown() || area.getSelectedController() == nullptr)
        return false;

    deleteSelected();
    return true;
}

//==============================================================================
juce::uint32 MIDIController::MIDIControllerEditor::indexKey (int kind, int channel, int number) noexcept
{
    // Packs four bits of kind, four of channel and eight of number: kind 11, channel index 2 and
    // number 7 give 0xB207.
    return (juce::uint32) ((kind & 0xf) << 12 | (channel & 0xf) << 8 | (number & 0xff));
}

// Groups the controls by the message that moves them, so a received message needs one look-up
// however many controls there are. Kinds above 11 are filed under number 0, since their messages
// carry no controller or note number. The list of moved entries points into the index and has to
// be emptied along with it.
void MIDIController::MIDIControllerEditor::rebuildIndex()
{
    index.clear();
    for (auto* c : controls)
        if (c->kind >= 10 && c->kind <= 14)
            index[indexKey (c->kind, c->channel, c->kind <= 11 ? c->number : 0)].controls.push_back (c);
    moved.clear();
    moved.reserve (index.size());
    unsynced.reserve ((size_t) controls.size());
    indexDirty = false;
}

// Empties the block's queue and moves the matching controls. Only the latest value of each entry
// is applied, so a hundred messages for one controller within a period cost a single update.
void MIDIController::MIDIControllerEditor::timerCallback()
{
    if (indexDirty)
        rebuildIndex();

    block.takeReceivedMessages ([this] (const juce::uint8* data, int size)
    {
        // System messages (0xF0 and up) have no channel, and a message shorter than two bytes has
        // no value.
        if (size < 2 || data[0] >= 0xf0)
            return;

        const int kind = data[0] >> 4;
        const int channel = data[0] & 0xf;
        const bool numbered = kind == 10 || kind == 11;
        // Notes (kinds 8 and 9) move no control. Control changes and poly pressure need their
        // third byte, because the value is read from it below.
        if (kind < 10 || (numbered && size < 3))
            return;

        const auto found = index.find (indexKey (kind, channel, numbered ? data[1] : 0));
        if (found == index.end())
            return;

        auto& matching = found->second;
        // A negative pending value means the entry is not yet in the list, so it is added once
        // however many messages match.
        if (matching.pending < 0)
            moved.push_back (&matching);
        matching.pending = numbered ? data[2] : data[1];
    });

    for (auto* matching : moved)
    {
        for (auto* c : matching->controls)
            if (c->setValue ((juce::uint8) matching->pending, false))
                unsynced.push_back (c);
        // Reset so that the next period can list the entry again.
        matching->pending = -1;
    }
    moved.clear();

    if (! unsynced.empty())
        triggerAsyncUpdate();
}

// Brings the items of moved controls up to date now instead of in the pending asynchronous update,
// which is cancelled as its work is done here. It has to run before a listed control is deleted.
void MIDIController::MIDIControllerEditor::syncMoved()
{
    cancelPendingUpdate();
    for (auto* c : unsynced)
        block.layouts.changeListenerCallback (c);
    unsynced.clear();
}

//==============================================================================
void MIDIController::MIDIControllerEditor::fillLayoutBox (const juce::String& selectedName)
{
    const auto names = block.layouts.getNames();
    NameBox::fill (layoutBox, names);
    NameBox::select (layoutBox, names, selectedName);
}

void MIDIController::MIDIControllerEditor::loadLayout()
{
    // The box is editable: its selected id is 0 when the text is typed and matches no chosen
    // entry, and then there is nothing to load.
    if (layoutBox.getSelectedId() <= 0)
        return;

    auto* layout = block.layouts.savedLayouts.contains (layoutBox.getText()) ? &block.layouts.savedLayouts.getReference (layoutBox.getText())
                                                                              : nullptr;
    if (layout == nullptr)
        return;

    // The layout stays in the library as it is: the controls and the block take copies.
    auto saved = *layout;
    // Moves still waiting are dropped rather than delivered, since the items they belong to are
    // replaced below.
    removeAllControls();
    addLayout (saved.items);
    block.layouts.currentItems = saved.items;
    area.deselectAll();
    setSize (juce::jlimit (minimumWidth, maximumSize, saved.width), juce::jlimit (minimumHeight, maximumSize, saved.height));
}

void MIDIController::MIDIControllerEditor::saveLayout()
{
    const auto name = layoutBox.getText();
    if (name.isEmpty())
        return;

    // The items as the controls show them now, changes still on their way included.
    syncMoved();
    for (auto* c : controls)
        c->dispatchPendingMessages();

    // Stores the current items under the name together with the editor's present size, which
    // loadLayout() restores within the limits.
    const auto error = block.layouts.saveLayout (block.appProperties, name, getWidth(), getHeight());
    // The box is refilled before any error is reported, so it lists the names the layouts hold
    // whether or not saving worked.
    fillLayoutBox (name);
    reportProblem (onProblem, libraryTitle, error);
}

void MIDIController::MIDIControllerEditor::removeLayout()
{
    if (layoutBox.getSelectedId() <= 0)
        return;

    // Takes the layout out of the library only; the controls on the surface and the block's
    // current items stay.
    const auto error = block.layouts.removeLayout (block.appProperties, layoutBox.getText());
    fillLayoutBox ({});
    layoutBox.setText ({}, juce::sendNotificationAsync);
    reportProblem (onProblem, libraryTitle, error);
}

} // namespace brivota
