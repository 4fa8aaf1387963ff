/*
 * Holds the fixed tables that describe the blocks: the names they are created by, the rows of the
 * block list with MIDI flags and category, and a line of help for most names. The tables share no
 * index and differ in order and length, so the display name is the only key that joins them.
 * Nothing checks at compile time that they agree: a block added, renamed or removed has to be
 * edited in each table by hand. Each table is followed by its element count, which a reader needs
 * to walk it. Small constexpr helpers build the list rows, so that a row shows only what sets it
 * apart.
 */
#include "framework/BlockCatalogue.h"

#include <iterator>

namespace brivota::catalogue
{

// The display names createBlock matches, in its order.
const char* const factoryNames[] = {
    "MIDI Merger 2x1", "MIDI Merger 4x1", "MIDI Merger 8x1",
    "MIDI Splitter 1x2", "MIDI Splitter 1x4", "MIDI Splitter 1x8",
    "MIDI Transposer Up", "MIDI Transposer Down",
    "MIDI Ch Splitter", "MIDI Ch Filter", "MIDI Ch Remap",
    "MIDI Filter", "MIDI Random Generator", "MIDI Expression", "MIDI Script",
    "MIDI Notes Filter", "MIDI Velocity Amplifier", "MIDI Keyboard", "MIDI SysEx Operator",
    "MIDI Delay", "MIDI Player", "MIDI Curve", "MIDI Controller", "MIDI Zones", "MIDI Map",
    "MIDI Patchbay 4x4", "MIDI Patchbay 8x8", "MIDI Send Message", "MIDI Program",
    "MIDI Clock", "MIDI Transport", "MIDI Store\\Recall", "MIDI Buffer", "MIDI Monitor",
    "Time Display",
    "Macro Input (MIDI)", "Macro Output (MIDI)", "Macro Input (Audio)", "Macro Output (Audio)",
    "Macro Input (Value)", "Macro Output (Value)", "Macro",
    "Send", "Receive", "MIDI (N)RPN", "Switch 1->2", "Switch 2->1", "Gate",
    "Auto Mixer 4m->1m", "Auto Mixer 4s->1s", "Auto Mixer 8m->1m", "Auto Mixer 8s->1s",
    "Auto Mixer 16m->1m", "Auto Mixer 16s->1s",
    "Click", "Gain", "Noise", "Wave Gen", "ADSR", "Abs", "Unpack MIDI", "Pack MIDI", "Add",
    "Constant", "MIDI Trigger", "Audio->Value", "Iterator", "Readout", "Subtract", "Divide",
    "Multiply", "Expression", "Read Variable", "Write Variable", "Accumulator", "Fun1", "Fun2",
    "Selector", "Distributor", "MIDI->Gate", "Trigger", "Smoother", "Random", "Clock", "Script",
    "Conditional Gate", "Buffer", "Geiger", "Monitor\\Debugger",
    "Slider", "Knob", "Button", "Grid", "Display", "Meter", "LUA Script",
};

// The count has to be taken here, where the initialiser fixes the array's bound: the header
// declares the array without one, so std::size would not compile for those who include it. It
// follows the table by itself when a name is added. The header must stay included above, because a
// const object at namespace scope is local to its file unless an earlier extern declaration gives
// it external linkage; without that, other files would fail to link against the tables and their
// counts.
const std::size_t numFactoryNames = std::size (factoryNames);

namespace
{
// These keep two neighbouring flags readable in a long table. The order is produces, then accepts,
// seen from the block: "MIDI Clock" with yes, no puts out MIDI and takes none, while "Unpack MIDI"
// with no, yes takes MIDI and puts out none. Both are plain bools, so swapping them compiles
// without a warning. They speak of MIDI only, which is why audio blocks such as "Gain" carry no
// twice.
constexpr bool yes = true, no = false;

// Shorthands for the rows.
constexpr DescriptionRow byDefault (const char* name, bool produces, bool accepts)
{
    // The braces fill DescriptionRow by position, so the order of the values here must follow the
    // order of the fields in the struct; exchanging the two bool fields there would turn the
    // meaning of the flags round without an error. The row keeps the name pointer and copies no
    // characters, so the argument has to live as long as the table, which string literals do. The
    // rows built this way all produce MIDI; "MIDI Clock" and "MIDI Transport" are the ones among
    // them that accept none.
    return { name, produces, accepts, "", false };
}

// For a row that names its category while fromClass stays false, so the two choices are
// independent of each other. "Time Display" under "Panel" and "Buffer" under "Events" are the rows
// that need it; using ofClass for them would claim that their description is the class's own.
constexpr DescriptionRow ownCategory (const char* name, bool produces, bool accepts, const char* category)
{
    // For "Buffer" this gives the name, false, false, "Events", false: the category is set, and
    // the last field is what differs from an ofClass row.
    return { name, produces, accepts, category, false };
}

// For a row with both a named category and fromClass set. None of the three helpers sets fromClass
// without taking a category, so a row marked this way always comes with one. The category is free
// text that nothing checks: a misspelt one compiles and is simply a different string, so copy the
// spelling from a neighbouring row.
constexpr DescriptionRow ofClass (const char* name, bool produces, bool accepts, const char* category)
{
    // As an example, the row for "Pack MIDI" becomes the name, true, false, "Events", true: it
    // produces MIDI, accepts none, and is marked as described by its class.
    return { name, produces, accepts, category, true };
}
} // namespace

// The listed blocks in the order the browser shows them ("MIDI->Gate" is not listed).
const DescriptionRow descriptionRows[] = {
    byDefault ("MIDI Ch Filter", yes, yes),
    byDefault ("MIDI Ch Splitter", yes, yes),
    byDefault ("MIDI Ch Remap", yes, yes),
    byDefault ("MIDI Curve", yes, yes),
    byDefault ("MIDI Delay", yes, yes),
    byDefault ("MIDI Expression", yes, yes),
    byDefault ("MIDI Filter", yes, yes),
    byDefault ("MIDI Map", yes, yes),
    byDefault ("MIDI Merger 2x1", yes, yes),
    byDefault ("MIDI Merger 4x1", yes, yes),
    byDefault ("MIDI Merger 8x1", yes, yes),
    byDefault ("MIDI Notes Filter", yes, yes),
    byDefault ("MIDI Script", yes, yes),
    byDefault ("MIDI Splitter 1x2", yes, yes),
    byDefault ("MIDI Splitter 1x4", yes, yes),
    byDefault ("MIDI Splitter 1x8", yes, yes),
    byDefault ("MIDI Transposer Down", yes, yes),
    byDefault ("MIDI Transposer Up", yes, yes),
    byDefault ("MIDI Velocity Amplifier", yes, yes),
    byDefault ("MIDI Zones", yes, yes),
    byDefault ("MIDI Patchbay 4x4", yes, yes),
    byDefault ("MIDI Patchbay 8x8", yes, yes),
    byDefault ("MIDI Clock", yes, no),
    ofClass ("MIDI Controller", yes, yes, "MIDI Generator"),
    ofClass ("MIDI Keyboard", yes, yes, "MIDI Generator"),
    ofClass ("MIDI Player", yes, yes, "MIDI Generator"),
    ofClass ("MIDI Program", yes, yes, "MIDI Generator"),
    ofClass ("MIDI Random Generator", yes, yes, "MIDI Generator"),
    ofClass ("MIDI Send Message", yes, yes, "MIDI Generator"),
    ofClass ("MIDI SysEx Operator", yes, yes, "MIDI Generator"),
    byDefault ("MIDI Transport", yes, no),
    ofClass ("MIDI Store\\Recall", yes, yes, "MIDI Generator"),
    ofClass ("MIDI (N)RPN", yes, yes, "MIDI Generator"),
    byDefault ("MIDI Buffer", yes, yes),
    ofClass ("MIDI Monitor", yes, yes, "MIDI Monitor"),
    ownCategory ("Time Display", no, no, "Panel"),
    ofClass ("Macro Input (MIDI)", yes, yes, "Macro"),
    ofClass ("Macro Output (MIDI)", yes, yes, "Macro"),
    ofClass ("Macro Input (Audio)", no, no, "Macro"),
    ofClass ("Macro Output (Audio)", no, no, "Macro"),
    ofClass ("Macro Input (Value)", no, no, "Macro"),
    ofClass ("Macro Output (Value)", no, no, "Macro"),
    ofClass ("Macro", no, no, "Macro"),
    ofClass ("Send", no, no, "Teleport"),
    ofClass ("Receive", no, no, "Teleport"),
    ofClass ("Switch 1->2", yes, yes, "MIDI Logic"),
    ofClass ("Switch 2->1", yes, yes, "MIDI Logic"),
    ofClass ("Gate", yes, yes, "MIDI Logic"),
    ofClass ("Auto Mixer 4m->1m", no, no, "Audio"),
    ofClass ("Auto Mixer 4s->1s", no, no, "Audio"),
    ofClass ("Auto Mixer 8m->1m", no, no, "Audio"),
    ofClass ("Auto Mixer 8s->1s", no, no, "Audio"),
    ofClass ("Auto Mixer 16m->1m", no, no, "Audio"),
    ofClass ("Auto Mixer 16s->1s", no, no, "Audio"),
    ofClass ("Click", no, no, "Audio"),
    ofClass ("Gain", no, no, "Audio"),
    ofClass ("Noise", no, no, "DSP"),
    ofClass ("Wave Gen", no, no, "DSP"),
    ofClass ("ADSR", no, no, "DSP"),
    ofClass ("Abs", no, no, "Events"),
    ofClass ("Add", no, no, "Events"),
    ofClass ("Pack MIDI", yes, no, "Events"),
    ofClass ("Unpack MIDI", no, yes, "Events"),
    ofClass ("Constant", no, no, "Events"),
    ofClass ("MIDI Trigger", yes, yes, "Events"),
    ofClass ("Audio->Value", no, no, "Universal"),
    ofClass ("Iterator", no, no, "Events"),
    ofClass ("Readout", no, no, "Events"),
    ofClass ("Subtract", no, no, "Events"),
    ofClass ("Divide", no, no, "Events"),
    ofClass ("Multiply", no, no, "Events"),
    ofClass ("Expression", no, no, "Events"),
    ofClass ("Read Variable", no, no, "Events"),
    ofClass ("Write Variable", no, no, "Events"),
    ofClass ("Accumulator", no, no, "Events"),
    ofClass ("Fun1", no, no, "Universal"),
    ofClass ("Fun2", no, no, "Universal"),
    ofClass ("Selector", no, no, "Universal"),
    ofClass ("Distributor", no, no, "Universal"),
    ofClass ("Trigger", no, no, "Events"),
    ofClass ("Smoother", no, no, "Universal"),
    ofClass ("Random", no, no, "Events"),
    ofClass ("Clock", no, no, "Events"),
    ofClass ("Script", yes, no, "Events"),
    ofClass ("Conditional Gate", no, no, "Universal"),
    ownCategory ("Buffer", no, no, "Events"),
    ofClass ("Geiger", no, no, "Events"),
    ofClass ("Monitor\\Debugger", no, no, "Events"),
    ofClass ("Slider", no, no, "Panel"),
    ofClass ("Knob", no, no, "Panel"),
    ofClass ("Button", no, no, "Panel"),
    ofClass ("Grid", no, no, "Panel"),
    ofClass ("Display", no, no, "Panel"),
    ofClass ("Meter", no, no, "Panel"),
    ofClass ("LUA Script", yes, yes, "Core"),
};

// One less than numFactoryNames, since "MIDI->Gate" has no row, so neither count can stand in for
// the other. Positions differ as well: the first row is "MIDI Ch Filter", while the first factory
// name is "MIDI Merger 2x1". Rows of one category are not always neighbours, as "Audio->Value"
// under "Universal" stands between rows under "Events"; code that groups by category has to
// compare the text and not wait for it to change. Moving a row changes the order on show, but not
// which block the name creates.
const std::size_t numDescriptionRows = std::size (descriptionRows);

namespace
{
// Used by the "MIDI (N)RPN" entry alone. "MIDI Send Message" and "MIDI SysEx Operator" have
// similar sentences written out in their own entries, so a change of wording here does not reach
// them. It is a constexpr pointer to a literal, so the table that uses it can still be initialised
// before any code runs.
constexpr const char* sendOnTrigger =
    "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input";
}

// One-line help per block name; "Wave Gen", "Add" and "Constant" have none and show their names.
const HelpEntry helpEntries[] = {
    { "MIDI Ch Remap", "Replaces incoming MIDI messages channel numbers as per the defined mapping" },
    { "MIDI Ch Splitter", "Sends the messages of each MIDI channel to an output of its own" },
    { "MIDI Clock", "Used to generate periodic MIDI clock (0xF8) realtime messages at given BPM and subdivision" },
    { "MIDI Expression", "For every incoming MIDI message, two ExprTk expressions compute the data bytes of one message of each type sent on its outputs" },
    { "MIDI Keyboard", "On-screen keyboard that sends note messages when its keys are played" },
    { "MIDI Merger 2x1", "A 2-to-1 MIDI merging box" },
    { "MIDI Merger 4x1", "A 4-to-1 MIDI merging box" },
    { "MIDI Merger 8x1", "An 8-to-1 MIDI merging box" },
    { "MIDI Delay", "Sends every incoming MIDI message on its Delayed output the set number of milliseconds later, and at once on its Thru output" },
    { "MIDI Controller", "A controller surface of sliders, knobs and buttons built by the user, sending the MIDI messages assigned to them" },
    { "MIDI Monitor", "Shows the incoming MIDI messages in a log that can be saved" },
    { "MIDI Curve", "It modifies the incoming MIDI notes velocity to fit given curve" },
    { "MIDI Notes Filter", "Passes only the notes within the range set for their channel" },
    { "MIDI Player", "Plays a MIDI file at the tempo of the project, started and stopped from its editor or by Start, Stop and Continue messages at its input" },
    { "MIDI Random Generator", "Generates random MIDI messages, one of each kind on its outputs, for every incoming message or at random moments the set number of times per second on average. Channel and data bytes are random or set" },
    { "MIDI Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored" },
    { "MIDI Send Message", "Sends the defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input" },
    { "MIDI Splitter 1x2", "A 1-to-2 MIDI splitter box" },
    { "MIDI Splitter 1x4", "A 1-to-4 MIDI splitter box" },
    { "MIDI Splitter 1x8", "A 1-to-8 MIDI splitter box" },
    { "MIDI SysEx Operator", "Sends the defined SysEx message when the 'Send' button is pressed or any message appears on the trigger input" },
    { "MIDI Transport", "Send MIDI System Real-time messages controlling sequencer functions" },
    { "MIDI Transposer Down", "Sends every incoming note to twelve outputs, transposed down by one to twelve semitones" },
    { "MIDI Transposer Up", "Sends every incoming note to twelve outputs, transposed up by one to twelve semitones" },
    { "MIDI Filter", "Sorts incoming MIDI messages by type onto separate outputs, optionally only those within the set channel and data ranges" },
    { "MIDI Velocity Amplifier", "Rescales the velocity of incoming notes into the set range and multiplies it by the set factor" },
    { "MIDI Ch Filter", "Passes only the MIDI messages on the channels that are switched on" },
    { "MIDI Zones", "Splits the keyboard into up to 16 zones, each sending its notes on its own channel" },
    { "MIDI Map", "Rewrites incoming MIDI messages by an ordered list of mapping rules" },
    { "MIDI Program", "Sends program change messages with bank select" },
    { "MIDI Patchbay 4x4", "A 4x4 MIDI patching box" },
    { "MIDI Patchbay 8x8", "An 8x8 MIDI patching box" },
    { "MIDI Buffer", "Puts incoming MIDI messages into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time" },
    { "Time Display", "" },
    { "MIDI Store\\Recall", "" },
    { "Macro Input (MIDI)", "MIDI input of a macro" },
    { "Macro Output (MIDI)", "MIDI output of a macro" },
    { "Macro Input (Audio)", "Audio input of a macro" },
    { "Macro Output (Audio)", "Audio output of a macro" },
    { "Macro Input (Value)", "Value input of a macro" },
    { "Macro Output (Value)", "Value output of a macro" },
    { "Macro", "A block that groups other blocks. Its ports are the macro inputs and outputs placed inside it" },
    { "Send", "Sends its input to every Receive block of the same name and kind of signal, without a wire" },
    { "Receive", "Receives what the Send block of the same name sends" },
    { "MIDI (N)RPN", sendOnTrigger },
    { "Switch 1->2", "" },
    { "Switch 2->1", "" },
    { "Gate", "Passes the incoming MIDI messages of a processing block only when one of them matches the set type, channel and data ranges" },
    { "Auto Mixer 4m->1m", "Mixes 4 mono inputs into one mono output, turning the whole mix down whenever it would peak above full scale" },
    { "Auto Mixer 4s->1s", "Mixes 4 stereo inputs into one stereo output, turning the whole mix down whenever it would peak above full scale" },
    { "Auto Mixer 8m->1m", "Mixes 8 mono inputs into one mono output, turning the whole mix down whenever it would peak above full scale" },
    { "Auto Mixer 8s->1s", "Mixes 8 stereo inputs into one stereo output, turning the whole mix down whenever it would peak above full scale" },
    { "Auto Mixer 16m->1m", "Mixes 16 mono inputs into one mono output, turning the whole mix down whenever it would peak above full scale" },
    { "Auto Mixer 16s->1s", "Mixes 16 stereo inputs into one stereo output, turning the whole mix down whenever it would peak above full scale" },
    { "Click", "Plays a click sound on every incoming trigger" },
    { "Gain", "Gain" },
    { "Noise", "Generates white noise" },
    { "ADSR", "ADSR envelope generator" },
    { "Abs", "Absolute value" },
    { "Unpack MIDI", "" },
    { "Pack MIDI", "Allows building channel MIDI messages from values as [16*Status+Channel,Data1,Data2]. For Status, use decimal values: 8 for note off, 9 for note on, 10 (=0xA) for poly aftertouch, 11 (=0xB) for control change, 12 (=0xC) for program change messages etc." },
    { "MIDI Trigger", "Returns a constant numerical value event. It can be triggered also by one of the input triggers" },
    { "Audio->Value", "" },
    { "Iterator", "" },
    { "Readout", "Value Readout" },
    { "Subtract", "Returns result of subtracting the second input from the first one" },
    { "Divide", "Divides first input value by the second one" },
    { "Multiply", "Multiplies values from the inputs" },
    { "Expression", "ExprTk expression is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
    { "Read Variable", "Outputs the value of the chosen global variable whenever it changes" },
    { "Write Variable", "Writes every incoming value into the chosen global variable" },
    { "Accumulator", "" },
    { "Fun1", "Applies the chosen function of one argument to every incoming value" },
    { "Fun2", "Applies the chosen function of two arguments to the incoming values" },
    { "Selector", "Passes the input chosen by the selecting value to the output" },
    { "Distributor", "Sends every incoming value to the output chosen by the selecting value" },
    { "MIDI->Gate", "" },
    { "Trigger", "On every incoming trigger, sends the current value of its value input and the set auxiliary number" },
    { "Smoother", "Smooths the steps of the incoming values over the set time" },
    { "Random", "Outputs a random value on every incoming trigger" },
    { "Clock", "Used to generate periodic events with value of 1 at given BPM and subdivision or at specified frequency" },
    { "Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored. ExprTk script is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
    { "Conditional Gate", "Passes the signal at its first input only while its two control inputs carry equal values" },
    { "Buffer", "Puts incoming values into local buffer delaying them by specified number of samples, incoming trigger values, processing block calls or time" },
    { "Geiger", "On every event at its clock input, sends a momentary peak with the probability given at its second input" },
    { "Monitor\\Debugger", "" },
    { "Slider", "" },
    { "Knob", "" },
    { "Button", "" },
    { "Grid", "" },
    { "Display", "" },
    { "Meter", "" },
    { "LUA Script", "LUA MIDI and audio processor" },
};

// Help is not tied to being listed: "MIDI->Gate" has an entry here although it has no row. A
// search has to compare whole names, since many are part of others: "Macro" begins "Macro Input
// (MIDI)", and "Script" ends both "MIDI Script" and "LUA Script". Names with a backslash, such as
// "Monitor\\Debugger", hold a single one at run time and must be escaped alike in all three
// tables. The entries follow neither the factory order nor the list order, so a position found in
// another table means nothing here.
const std::size_t numHelpEntries = std::size (helpEntries);

} // namespace brivota::catalogue
