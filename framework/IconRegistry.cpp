/*
 * Turns SVG texts compiled into the program into drawables cached by name. The first lookup runs
 * the fill, which copies the texts into a map and then parses one drawable per assignment through
 * createIconDrawable. getIconDrawable lends out the cached objects and getIconPath derives an
 * outline from them, while createIconDrawable parses anew for a caller that wants its own object.
 * They share one Registry, which resetIconRegistry empties, at the latest when JUCE shuts down; a
 * later lookup fills it again.
 */
#include "framework/IconRegistry.h"

#include <unordered_map>

#include <BrivotaResources.h>

namespace brivota
{

namespace
{
    // One row of the table: a name, the SVG bytes and their count. The text is read by that count,
    // so it need not end in a zero byte.
    struct Assignment
    {
        const char* name;
        const char* svg;
        int size;
    };

// Expands to the svg and size members of one row. Token pasting lets a resource be called after a
// keyword: BRIVOTA_ICON (delete) becomes delete_svg and delete_svgSize.
#define BRIVOTA_ICON(file) BrivotaResources::file##_svg, BrivotaResources::file##_svgSize

    // Names that share a picture share its text.
    const Assignment assignments[] = {
        { "MIDI Keyboard", BRIVOTA_ICON (keyboard) },
        { "MIDI Display", BRIVOTA_ICON (display) },
        { "MIDI Script", BRIVOTA_ICON (script) },
        { "MIDI Input", BRIVOTA_ICON (input) },
        { "MIDI Output", BRIVOTA_ICON (output) },
        { "MIDI Notes Remap", BRIVOTA_ICON (notes_remap) },
        { "MIDI Merger 2x1", BRIVOTA_ICON (merger) },
        { "MIDI Merger 4x1", BRIVOTA_ICON (merger) },
        { "MIDI Merger 8x1", BRIVOTA_ICON (merger8) },
        { "MIDI Splitter 1x2", BRIVOTA_ICON (splitter) },
        { "MIDI Splitter 1x4", BRIVOTA_ICON (splitter) },
        { "MIDI Splitter 1x8", BRIVOTA_ICON (splitter8) },
        { "MIDI Filter", BRIVOTA_ICON (filter) },
        { "MIDI Clock", BRIVOTA_ICON (clock) },
        { "MIDI Transposer Up", BRIVOTA_ICON (transpose_up) },
        { "MIDI Transposer Down", BRIVOTA_ICON (transpose_down) },
        { "MIDI Expression", BRIVOTA_ICON (expression) },
        { "MIDI Random Generator", BRIVOTA_ICON (random) },
        { "MIDI Send Message", BRIVOTA_ICON (send_message) },
        { "MIDI SysEx Operator", BRIVOTA_ICON (sysex) },
        { "MIDI Velocity Amplifier", BRIVOTA_ICON (velocity_amp) },
        { "MIDI Ch Remap", BRIVOTA_ICON (ch_remap) },
        { "MIDI Ch Splitter", BRIVOTA_ICON (ch_splitter) },
        { "MIDI Delay", BRIVOTA_ICON (delay) },
        { "MIDI Player", BRIVOTA_ICON (player) },
        { "MIDI Transport", BRIVOTA_ICON (transport) },
        { "MIDI Monitor", BRIVOTA_ICON (monitor) },
        { "MIDI Curve", BRIVOTA_ICON (curve) },
        { "MIDI Controller", BRIVOTA_ICON (controller) },
        { "MIDI Zones", BRIVOTA_ICON (zones) },
        { "MIDI Notes Filter", BRIVOTA_ICON (notes_filter) },
        { "MIDI Ch Filter", BRIVOTA_ICON (ch_filter) },
        { "MIDI Map", BRIVOTA_ICON (map) },
        { "MIDI Program", BRIVOTA_ICON (program) },
        { "External", BRIVOTA_ICON (external) },
        { "Blocks", BRIVOTA_ICON (blocks) },
        { "Settings", BRIVOTA_ICON (settings) },
        { "Undo", BRIVOTA_ICON (undo) },
        { "Redo", BRIVOTA_ICON (redo) },
        { "Delete", BRIVOTA_ICON (delete) },
        { "Switch 1->2", BRIVOTA_ICON (switch_1_2) },
        { "Switch 2->1", BRIVOTA_ICON (switch_2_1) },
        { "Auto Mixer 4m->1m", BRIVOTA_ICON (auto_mixer) },
        { "Auto Mixer 4s->1s", BRIVOTA_ICON (auto_mixer) },
        { "Auto Mixer 8m->1m", BRIVOTA_ICON (auto_mixer) },
        { "Auto Mixer 8s->1s", BRIVOTA_ICON (auto_mixer) },
        { "Auto Mixer 16m->1m", BRIVOTA_ICON (auto_mixer) },
        { "Auto Mixer 16s->1s", BRIVOTA_ICON (auto_mixer) },
        { "Audio Input", BRIVOTA_ICON (input) },
        { "Audio Output", BRIVOTA_ICON (output) },
        { "Macro Input (Audio)", BRIVOTA_ICON (macro_input) },
        { "Macro Output (Audio)", BRIVOTA_ICON (macro_output) },
        { "Macro Input (Value)", BRIVOTA_ICON (macro_input) },
        { "Macro Output (Value)", BRIVOTA_ICON (macro_output) },
        { "Macro Input (MIDI)", BRIVOTA_ICON (macro_input) },
        { "Macro Output (MIDI)", BRIVOTA_ICON (macro_output) },
        { "Macro", BRIVOTA_ICON (macro) },
        { "Gate", BRIVOTA_ICON (gate) },
        { "MIDI Patchbay 4x4", BRIVOTA_ICON (patchbay) },
        { "MIDI Patchbay 8x8", BRIVOTA_ICON (patchbay) },
        { "MIDI Store\\Recall", BRIVOTA_ICON (store_recall) },
        { "Send", BRIVOTA_ICON (send) },
        { "Receive", BRIVOTA_ICON (receive) },
        { "Expression", BRIVOTA_ICON (expression) },
        { "Script", BRIVOTA_ICON (script) },
        { "Conditional Gate", BRIVOTA_ICON (gate) },
        { "Power", BRIVOTA_ICON (power) },
        { "Edit", BRIVOTA_ICON (edit) },
        { "Toggle macro", BRIVOTA_ICON (macro) },
        { "Level up", BRIVOTA_ICON (level_up) },
        { "Engine", BRIVOTA_ICON (engine) },
        { "Copy", BRIVOTA_ICON (copy) },
        { "Cut", BRIVOTA_ICON (cut) },
        { "Paste", BRIVOTA_ICON (paste) },
        { "Compact view", BRIVOTA_ICON (compact) },
        { "Compact view all", BRIVOTA_ICON (compact_all) },
        { "Show editor as a tab", BRIVOTA_ICON (editor_tab) },
        { "Show editor as a window", BRIVOTA_ICON (editor_window) },
        { "Rename", BRIVOTA_ICON (rename) },
        { "Add custom tab", BRIVOTA_ICON (add_tab) },
        { "Close current tab", BRIVOTA_ICON (close_tab) },
        { "Plugins", BRIVOTA_ICON (plugins) },
        { "Play", BRIVOTA_ICON (play) },
        { "Stop", BRIVOTA_ICON (stop) },
        { "Plus", BRIVOTA_ICON (plus) },
        { "Minus", BRIVOTA_ICON (minus) },
        { "Locked", BRIVOTA_ICON (locked) },
        { "Unlocked", BRIVOTA_ICON (unlocked) },
        { "Internal", BRIVOTA_ICON (internal) },
        { "Effects", BRIVOTA_ICON (effects) },
        { "Synths", BRIVOTA_ICON (synths) },
        { "MIDI Panic", BRIVOTA_ICON (panic) },
        { "Import", BRIVOTA_ICON (import) },
        { "Export", BRIVOTA_ICON (export) },
    };

#undef BRIVOTA_ICON

    // Lets juce::String be the key of the unordered_map below. Keys are still compared with ==, so
    // names are case-sensitive.
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    struct Registry
    {
        Registry() { drawables.max_load_factor (1.0f); }

        // The SVG texts by name. They survive a reset and are simply overwritten by the next fill.
        juce::HashMap<juce::String, juce::String> texts { 101 };
        std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>, StringHash> drawables { 8 };
        // True from the moment the texts are in place, which is before the drawables are parsed.
        bool initialised = false;
    };

    // Built on the first call, so it does not depend on the order in which static objects are
    // constructed.
    Registry& registry()
    {
        static Registry r;
        return r;
    }

    // Drawables are components: they go with JUCE's shut-down, not after it.
    struct EmptiedAtShutdown : public juce::DeletedAtShutdown
    {
        ~EmptiedAtShutdown() override
        {
            resetIconRegistry();
            // Without this, a fill after JUCE's shut-down would find a dangling pointer and
            // register no new object to empty the registry.
            instance = nullptr;
        }
        static inline EmptiedAtShutdown* instance = nullptr;
    };
}

//==============================================================================
void initIconRegistry()
{
    auto& r = registry();
    if (r.initialised)
        return;

    // Texts come first because createIconDrawable, used for the drawables below, looks its name up
    // in them.
    for (const auto& a : assignments)
        r.texts.set (a.name, juce::String::fromUTF8 (a.svg, a.size));

    // Must be set before the next loop: createIconDrawable calls initIconRegistry again, and with
    // the flag still false the two would recurse without end.
    r.initialised = true;

    // A text that does not parse leaves a null entry, which getIconDrawable returns just as it
    // returns null for an unknown name.
    for (const auto& a : assignments)
        r.drawables[a.name] = createIconDrawable (a.name);

    // Registers itself with JUCE, which deletes it at shut-down. One object is enough for any
    // number of resets and refills.
    if (EmptiedAtShutdown::instance == nullptr)
        EmptiedAtShutdown::instance = new EmptiedAtShutdown();
}

std::unique_ptr<juce::Drawable> createIconDrawable (const juce::String& name)
{
    initIconRegistry();

    auto& texts = registry().texts;
    // Checked first because indexing the map with an unknown name gives an empty string instead of
    // telling that there is no such icon.
    if (! texts.contains (name))
        return nullptr;

    if (const auto svg = juce::XmlDocument::parse (texts[name]))
        return juce::Drawable::createFromSVG (*svg);

    return nullptr;
}

juce::Drawable* getIconDrawable (const juce::String& name)
{
    initIconRegistry();

    auto& drawables = registry().drawables;
    const auto found = drawables.find (name);
    // Uses find, not the index operator, which would add an empty entry for each unknown name
    // asked for. The pointer stays owned by the registry.
    return found != drawables.end() ? found->second.get() : nullptr;
}

juce::Path getIconPath (const juce::String& name)
{
    // The path is built from the cached drawable without parsing again and is returned by value,
    // so it outlives a reset.
    if (auto* drawable = getIconDrawable (name))
        return drawable->getOutlineAsPath();
    return {};
}

void resetIconRegistry()
{
    auto& r = registry();
    // Only the flag and the drawables go. Clearing the flag makes the next lookup refill; pointers
    // obtained from getIconDrawable dangle from here on.
    r.initialised = false;
    r.drawables.clear();
}

} // namespace brivota
