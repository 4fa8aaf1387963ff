// The saved layouts of the MIDI Controller blocks, as an editor reads them from the settings
// (the input is the text of the setting): whatever it holds, a library that was read takes one
// "Save", and that layout reads back as it was written.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/midi_generators/LayoutsModel.h"
#include "tests/midi_generators/LayoutItems.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

struct LayoutSettings : ScratchSettings
{
    LayoutSettings() : ScratchSettings ("layouts") {}
};

juce::ApplicationProperties& settingsInMemory() { return kept<LayoutSettings>(); }

const char* const key = settings::savedLayouts.name;

void writeSeeds (Seeds& seeds)
{
    auto& properties = settingsInMemory();
    properties.getUserSettings()->removeValue (key);

    LayoutsModel model;
    for (int type = LayoutItem::fader; type <= LayoutItem::toggleButton; ++type)
        model.currentItems.add (test::makeLayoutItem (type, juce::String::fromUTF8 ("Ctl \xc3\xa9 ") + juce::String (type), 10 * type));
    model.saveLayout (&properties, "Strip", 640, 300);
    model.currentItems.clear();
    model.saveLayout (&properties, "Empty", 480, 200);
    seeds.add ("layouts.xml", properties.getUserSettings()->getValue (key));

    seeds.add ("odd-items.xml", "<Layouts><Layout LayoutName=\"x\" Width=\"-1\" Height=\"2147483647\"><LayoutItem t=\"9\"/>"
                                "<Item t=\"2\" c=\"zz\" ch=\"300\" s=\"-1\"/></Layout><Layout/><Layout LayoutName=\"x\"/></Layouts>");
    seeds.add ("other-root.xml", "<SysEx><Layout LayoutName=\"y\"/></SysEx>");
}

void run (const std::uint8_t* data, std::size_t size)
{
    // A setting's text comes from a settings file the safe reader accepted: valid UTF-8.
    const auto* bytes = reinterpret_cast<const char*> (data);
    const int length = (int) juce::jmin (size, (std::size_t) 1 << 20);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return;

    auto& properties = settingsInMemory();
    properties.getUserSettings()->setValue (key, juce::String::fromUTF8 (bytes, length));

    LayoutsModel model;
    if (model.loadLayouts (&properties).isNotEmpty())
        return;   // refused: the editor says so and never writes over it

    // What an editor would save: the first layout read, under a new name, at its size.
    LayoutsModel::SavedLayout layout;
    for (LayoutsModel::Table::Iterator i (model.savedLayouts); i.next();)
    {
        layout = i.getValue();
        break;
    }
    model.currentItems = layout.items;
    if (const auto error = model.saveLayout (&properties, "fuzzed", layout.width, layout.height); error.isNotEmpty())
        fail ("a library that was read could not be changed: " + error);

    LayoutsModel again;
    if (const auto error = again.loadLayouts (&properties); error.isNotEmpty())
        fail ("the library as written does not read: " + error);
    if (! again.savedLayouts.contains ("fuzzed") || again.savedLayouts["fuzzed"] != layout)
        fail ("a layout does not read back as it was written");
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
