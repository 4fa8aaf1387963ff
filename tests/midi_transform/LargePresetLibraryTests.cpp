// Preset libraries of other people's size: the MIDI Map and Store\Recall editors open on a
// library of many presets, save one more and delete it again in time linear in the library,
// each size in a process of its own.

#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIMapEditor.h"
#include "blocks/midi_transform/MIDIRecallEditor.h"
#include "framework/TemporarySettings.h"
#include "framework/XmlChildren.h"
#include "support/LinearGrowth.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

/** A library element of n presets "P0", "P1", ... of one record each. */
juce::String libraryOf (int n, const char* root, const char* record)
{
    std::vector<std::unique_ptr<juce::XmlElement>> presets;
    presets.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto& preset = presets.emplace_back (std::make_unique<juce::XmlElement> ("Preset"));
        preset->setAttribute ("PresetName", "P" + juce::String (i));
        preset->createNewChildElement (record);
    }
    juce::XmlElement library (root);
    XmlChildren::appendAll (library, std::move (presets));
    return library.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Runs the message loop until the box lists that many names with `text` shown. */
bool boxShows (juce::ComboBox& box, int items, const juce::String& text)
{
    return pumpUntil ([&] { return box.getText() == text && box.getNumItems() == items; }, 600000);
}

/** Opens the editor of a block whose library holds n presets, saves the block's records as one
    more preset and deletes that again; the time of all three. */
template <typename Block, typename Editor>
GrowthCase openSaveAndDelete (int n, const char* key, const char* root)
{
    TemporarySettings settings;
    settings.user().setValue (key, libraryOf (n, root, "Recall"));

    Block block;
    block.appProperties = &settings.properties;
    std::unique_ptr<juce::AudioProcessorEditor> opened;
    juce::String problem;

    GrowthCase result;
    result.milliseconds = processorMillisecondsOf ([&]
    {
        opened.reset (block.createEditor());
        auto* editor = dynamic_cast<Editor*> (opened.get());
        editor->onProblem = [&problem] (const juce::String&, const juce::String& message) { problem += message; };
        auto& box = editor->getPresetBox();
        if (box.getNumItems() != n)
            return;

        box.setText ("Saved", juce::dontSendNotification);
        editor->getSaveButton().triggerClick();
        if (! boxShows (box, n + 1, "Saved"))
            return (void) (problem += "not saved");

        editor->getDeleteButton().triggerClick();
        if (! boxShows (box, n, "Saved"))
            problem += "not deleted";
    });

    if (problem.isEmpty() && opened != nullptr && dynamic_cast<Editor*> (opened.get())->getPresetBox().getNumItems() != n)
        problem = "the box lists " + juce::String (dynamic_cast<Editor*> (opened.get())->getPresetBox().getNumItems()) + " presets";
    result.problem = problem;
    return result;
}

TEST (PresetLibraryGrowth, AMidiMapLibrarySavesInTimeLinearInItsPresets)
{
    expectLinearGrowth (5000, 50000, 120, [] (int n)
    {
        return openSaveAndDelete<MIDIMap, MIDIMap::MIDIMapEditor> (n, "SAVEDMIDIMAPPRESETS", "MIDIMAPPRESETS");
    });
}

TEST (PresetLibraryGrowth, AStoreRecallLibrarySavesInTimeLinearInItsPresets)
{
    expectLinearGrowth (5000, 50000, 120, [] (int n)
    {
        return openSaveAndDelete<MIDIRecall, MIDIRecall::MIDIRecallEditor> (n, "SAVEDMIDIRECALLPRESETS", "MIDIRECALLPRESETS");
    });
}

} // namespace
} // namespace brivota::test
