/*
 * Shows the block's stored messages as a list under a row of buttons and carries the user's edits
 * back to the block. The model builds or reuses a component per visible row and listens to it; a
 * click there comes back later as a change message, which is matched to a stored message by
 * identity, not by row. The buttons act on the block directly, and a timer carries the learn
 * parameter back to its switch.
 */
#include "blocks/midi_transform/MIDIRecallEditor.h"

#include "blocks/midi_transform/MIDIRecallRows.h"
#include "framework/LinePlacer.h"

namespace brivota
{

using Header = MIDIRecall::RecallsListBoxModel::Header;
using Item = MIDIRecall::RecallsListBoxModel::Item;

//==============================================================================
MIDIRecall::RecallsListBoxModel::RecallsListBoxModel (MIDIRecall& b, juce::ListBox& l)
    : RecordListModel (b.getListChangedBroadcaster(), l), block (b)
{
}

int MIDIRecall::RecallsListBoxModel::getNumRows()
{
    // The extra row is the header, so an empty list still has one row.
    return block.getNumRecalls() + 1;
}

// The list box gives up ownership of existing here: each path either returns it or deletes it,
// otherwise it would leak.
juce::Component* MIDIRecall::RecallsListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row == 0)
    {
        // The list box hands a row whatever component its slot held last: an item scrolled
        // up into the first slot becomes the header here.
        if (dynamic_cast<Header*> (existing) != nullptr)
            return existing;
        delete existing;
        return new Header();
    }

    // Row 1 shows index 0, because the header takes row 0.
    const int index = row - 1;
    const auto id = block.getRecallId (index);
    // Identity 0 stands for no message at this index, so the row gets no component.
    if (id == 0)
    {
        delete existing;
        return nullptr;
    }

    auto* item = dynamic_cast<Item*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new Item();
        // Registered once, when the item is made; a reused item already reports to this model.
        item->addChangeListener (this);
    }

    item->show (row, id, block.getRecall (index));
    return item;
}

void MIDIRecall::RecallsListBoxModel::rowChanged (juce::ChangeBroadcaster& row)
{
    auto* item = dynamic_cast<Item*> (&row);
    if (item == nullptr)
        return;

    // Acted on the message the row showed when the user asked, wherever it is now.
    const int index = block.indexOfRecall (item->getPendingRecallId());
    // Copied out before anything changes, because updateContent() below can give this item another
    // message or delete it.
    const bool remove = item->isRemovePending();
    const bool toggle = item->isTogglePending();
    const bool active = item->getRequestedActive();
    // Cleared even when the message is gone, so that an old request cannot act on a later change
    // message.
    item->clearPending();

    // A removal wins over a toggle when one change message carries both. A negative index means
    // the message no longer exists, and nothing happens.
    if (index >= 0 && remove)
    {
        block.removeRecall (index);
        list.updateContent();
    }
    else if (index >= 0 && toggle)
    {
        block.setRecallActive (index, active);
    }
}

//==============================================================================
MIDIRecall::MIDIRecallEditor::MIDIRecallEditor (MIDIRecall& b)
    : RecordListEditor (b, "MIDI Store\\Recall presets", [&b] { return b.getRecalls(); },
                        [this] (const juce::Array<Recall>& records) { loadRecords (records); }),
      recallBlock (b)
{
    for (auto* c : std::initializer_list<juce::Component*> { &sendButton, &clearButton, &learnToggle,
                                                             &presetControls.loadButton, &presetControls.saveButton,
                                                             &presetControls.deleteButton, &presetControls.box })
        addAndMakeVisible (c);

    // These three buttons report to buttonClicked() below.
    for (auto* button : std::initializer_list<juce::Button*> { &sendButton, &clearButton, &learnToggle })
        button->addListener (this);
    learnToggle.setToggleState (recallBlock.learn->get(), juce::dontSendNotification);

    showList (std::make_unique<RecallsListBoxModel> (recallBlock, listBox), RecallsListBoxModel::rowHeight);

    // Setting the size calls resized(), so the buttons and the list are put in first.
    setSize (480, 320);
    startTimer (timerIntervalMs);
}

MIDIRecall::MIDIRecallEditor::~MIDIRecallEditor()
{
    // Stopped before the members go, since timerCallback() uses learnToggle.
    stopTimer();
    for (auto* button : std::initializer_list<juce::Button*> { &sendButton, &clearButton, &learnToggle })
        button->removeListener (this);
}

void MIDIRecall::MIDIRecallEditor::resized()
{
    // At the initial width of 480 the gaps and widths add up to 460, so from x 5 the box ends at
    // 465, inside the right edge at 475. The wider gap of 15 sets the preset controls apart.
    LinePlacer line (5, 5, getWidth() - 5, juce::jmin (20, getHeight() - 10));
    line.place (sendButton, 0, 40);
    line.place (clearButton, 5, 40);
    line.place (learnToggle, 5, 60);
    line.place (presetControls.loadButton, 15, 40);
    line.place (presetControls.saveButton, 5, 40);
    line.place (presetControls.deleteButton, 5, 40);
    line.place (presetControls.box, 5, 160);
    placeList();
}

juce::Component* MIDIRecall::MIDIRecallEditor::getRow (int row) const
{
    return listBox.getComponentForRowNumber (row);
}

void MIDIRecall::MIDIRecallEditor::buttonClicked (juce::Button* button)
{
    if (button == &sendButton)
    {
        recallBlock.requestSend();
    }
    else if (button == &clearButton)
    {
        recallBlock.clearRecalls();
        listBox.updateContent();
    }
    else if (button == &learnToggle)
    {
        // The click has already flipped the toggle, so its state is the wanted value, given as a
        // normalised 0 or 1.
        recallBlock.learn->setValueNotifyingHost (learnToggle.getToggleState() ? 1.0f : 0.0f);
    }
}

void MIDIRecall::MIDIRecallEditor::timerCallback()
{
    // The parameter can change without a click, for example by host automation. The switch follows
    // without notification, so that it does not write the value back.
    const bool on = recallBlock.learn->get();
    if (on != learnToggle.getToggleState())
        learnToggle.setToggleState (on, juce::dontSendNotification);
}

void MIDIRecall::MIDIRecallEditor::loadRecords (const juce::Array<Recall>& records)
{
    recallBlock.setRecalls (records);
    listBox.updateContent();

    // Problems do not stop the load: the records are already handed to the block, and the user is
    // only told about them.
    const auto problems = describeProblems (records);
    if (! problems.isEmpty())
        presetControls.report ("The preset \"" + presetControls.box.getText() + "\" holds messages that cannot be sent:\n"
                + problems.joinIntoString ("\n"));
}

} // namespace brivota
