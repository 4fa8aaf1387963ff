/*
 * Holds the reference data for the icon registry's tests: 94 distinct names, and 12 groups of
 * names that must give the same picture. The groups cover 30 names, which leaves 94 - 30 + 12 = 76
 * different pictures. The arrays are inline, so several source files can include them without
 * clashing definitions.
 */
#pragma once

// The icon names of the user interface, in the registry's order, and the names that share a
// picture.
namespace brivota::test
{

// Lookups compare exactly, so case and spacing matter here. The doubled backslash in the store and
// recall entry is one character in the name.
inline const char* const iconNames[] = {
    "MIDI Keyboard", "MIDI Display", "MIDI Script", "MIDI Input", "MIDI Output", "MIDI Notes Remap",
    "MIDI Merger 2x1", "MIDI Merger 4x1", "MIDI Merger 8x1", "MIDI Splitter 1x2", "MIDI Splitter 1x4",
    "MIDI Splitter 1x8", "MIDI Filter", "MIDI Clock", "MIDI Transposer Up", "MIDI Transposer Down",
    "MIDI Expression", "MIDI Random Generator", "MIDI Send Message", "MIDI SysEx Operator",
    "MIDI Velocity Amplifier", "MIDI Ch Remap", "MIDI Ch Splitter", "MIDI Delay", "MIDI Player",
    "MIDI Transport", "MIDI Monitor", "MIDI Curve", "MIDI Controller", "MIDI Zones", "MIDI Notes Filter",
    "MIDI Ch Filter", "MIDI Map", "MIDI Program", "External", "Blocks", "Settings", "Undo", "Redo",
    "Delete", "Switch 1->2", "Switch 2->1", "Auto Mixer 4m->1m", "Auto Mixer 4s->1s", "Auto Mixer 8m->1m",
    "Auto Mixer 8s->1s", "Auto Mixer 16m->1m", "Auto Mixer 16s->1s", "Audio Input", "Audio Output",
    "Macro Input (Audio)", "Macro Output (Audio)", "Macro Input (Value)", "Macro Output (Value)",
    "Macro Input (MIDI)", "Macro Output (MIDI)", "Macro", "Gate", "MIDI Patchbay 4x4", "MIDI Patchbay 8x8",
    "MIDI Store\\Recall", "Send", "Receive", "Expression", "Script", "Conditional Gate", "Power", "Edit",
    "Toggle macro", "Level up", "Engine", "Copy", "Cut", "Paste", "Compact view", "Compact view all",
    "Show editor as a tab", "Show editor as a window", "Rename", "Add custom tab", "Close current tab",
    "Plugins", "Play", "Stop", "Plus", "Minus", "Locked", "Unlocked", "Internal", "Effects", "Synths",
    "MIDI Panic", "Import", "Export",
};

// The first name of a group stands for its picture in the tests, and a name belongs to one group
// at most. Names outside the groups must have a picture of their own: "MIDI Merger 8x1" does not
// share with the 2x1 and 4x1 mergers.
inline const std::initializer_list<const char*> sharedIconPictures[] = {
    { "MIDI Script", "Script" },
    { "MIDI Expression", "Expression" },
    { "MIDI Input", "Audio Input" },
    { "MIDI Output", "Audio Output" },
    { "MIDI Merger 2x1", "MIDI Merger 4x1" },
    { "MIDI Splitter 1x2", "MIDI Splitter 1x4" },
    { "Auto Mixer 4m->1m", "Auto Mixer 4s->1s", "Auto Mixer 8m->1m", "Auto Mixer 8s->1s", "Auto Mixer 16m->1m", "Auto Mixer 16s->1s" },
    { "Macro Input (Audio)", "Macro Input (Value)", "Macro Input (MIDI)" },
    { "Macro Output (Audio)", "Macro Output (Value)", "Macro Output (MIDI)" },
    { "Macro", "Toggle macro" },
    { "Gate", "Conditional Gate" },
    { "MIDI Patchbay 4x4", "MIDI Patchbay 8x8" },
};

} // namespace brivota::test
