#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The model of an editor's list of a block's records. When the block announces that its list
    changed without the editor (a state restore, learning), the list box shows it anew; any
    other change message comes from a row and goes to rowChanged. After either the model sends
    a change message of its own. */
class RecordListModel : public juce::ListBoxModel,
                        public juce::ChangeListener,
                        public juce::ChangeBroadcaster
{
public:
    RecordListModel (juce::ChangeBroadcaster& blockListChanges, juce::ListBox& list);
    ~RecordListModel() override;

    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) final;

protected:
    /** What a row asked for, with its change message. */
    virtual void rowChanged (juce::ChangeBroadcaster& row) = 0;

    juce::ListBox& list;

private:
    juce::ChangeBroadcaster& listChanges;

    JUCE_DECLARE_NON_COPYABLE (RecordListModel)
};

} // namespace brivota
