/*
 * Sorts change messages by their source, the block's list or a row, and passes each on as its own.
 */
#include "framework/RecordListModel.h"

namespace brivota
{

RecordListModel::RecordListModel (juce::ChangeBroadcaster& blockListChanges, juce::ListBox& l)
    : list (l), listChanges (blockListChanges)
{
    listChanges.addChangeListener (this);
}

RecordListModel::~RecordListModel()
{
    // The broadcaster is held by reference, so it must outlive this model.
    listChanges.removeChangeListener (this);
}

void RecordListModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &listChanges)
    {
        list.updateContent();
        list.repaint();
    }
    else if (source != nullptr)
    {
        rowChanged (*source);
    }

    sendChangeMessage();
}

} // namespace brivota
