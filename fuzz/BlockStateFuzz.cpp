// A block's state restored from bytes, as a project's "STATE", an undo step or a host hands it
// over: the first byte picks the block of the catalogue, the rest is the state. Every parameter
// stays a number from 0 to 1, the block still processes, and its state read back restores to
// the same state. A script block restores as a project from someone else does (no settings, so
// nothing is trusted): no script it brings may run.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cmath>

#include "framework/InternalPlugin.h"
#include "framework/ValueEventBuffer.h"
#include "lua/LuaScriptProcessor.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

// The blocks an input's first byte can pick, in the order getFactoryNames() gives them. run()
// takes that byte modulo the number of names, so a stored input picks the same block only while
// the order and the number of registered names stay the same.
struct Catalogue
{
    Catalogue()
    {
        for (auto& name : InternalPluginFormat::getFactoryNames())
            if (formatWithEveryBlock().isRegistered (name))
                names.add (name);
        // An empty list would leave run() taking a remainder by zero.
        if (names.isEmpty())
            fail ("no block is registered");
    }

    std::unique_ptr<InternalPlugin> create (int index) { return createBlock (names[index]); }

    juce::StringArray names;
};

Catalogue& catalogue()
{
    // Built at the first call and never deleted, so no destructor of it runs while the program
    // exits. Seeds and runs share this one list, which keeps their indices in agreement.
    static auto* c = new Catalogue();
    return *c;
}

juce::MemoryBlock stateOf (InternalPlugin& block)
{
    juce::MemoryBlock data;
    block.getStateInformation (data);
    return data;
}

/** A script block's state with non-ASCII text and data and its flags off, whole and cut where
    the flags and the tab start (the short forms a restore must take). */
void writeScriptSeeds (Seeds& seeds, int index)
{
    // indexOf() gives -1 for a name that is not in the list, and an index above 255 does not fit
    // the single byte that picks the block.
    if (index < 0 || index > 255)
        fail ("the script block is not in the catalogue");

    // A Lua folder of the writer's own: the seeds do not depend on where the program is.
    const auto root = scratchFolder().getChildFile ("LUA");
    const auto defaultScript = root.getChildFile ("examples/generators/default.lua");
    defaultScript.getParentDirectory().createDirectory();
    if (! defaultScript.replaceWithText ("-- the default script\n"))
        fail ("cannot write " + defaultScript.getFullPathName());
    const LuaFolder folder (root);

    LuaScriptProcessor block (LuaLibrary::getInstance(), folder);
    block.prepareToPlay (48000.0, 64);
    // The text holds UTF-8 sequences of two, three and four bytes. The literal is split before the
    // "e" because a hexadecimal escape takes every hex digit after it: unsplit, the last byte and
    // the letter would be read as one escape.
    if (! block.compileScript (juce::String::fromUTF8 ("-- Gr\xc3\xb6\xc3\x9f" "e, \xe9\x9f\xb3\xe9\x87\x8f, \xf0\x9d\x84\x9e\n"
                                                       "local ffi = require ('ffi')\n"
                                                       "local params = ffi.cast ('double*', plugin_params)\n"
                                                       "function script_saveData () return '\xce\x94 \xe2\x82\xac ' .. params[0] end\n"
                                                       "function plugin_processBlock (n, c) end\n")))
        fail ("the seed script does not compile: " + block.getHost().getLog());
    block.setParameter (0, 0.25f);
    block.setParameter (126, 1.0f);
    block.ide.logVisible = false;
    block.ide.currentTab = 2;
    block.setProperty (LuaScriptProcessor::showMenuProperty, false, true);
    const auto full = stateOf (block);

    // Where the data slot ends (127, the values, the script and the data with their sizes); an
    // older state has three flags and the reserved bytes after it, no tab.
    auto* b = static_cast<const juce::uint8*> (full.getData());
    // Each offset here is where a four-byte little-endian size stands, with its text right after
    // it. With 127 parameters scriptAt is 4 + 127 * 8 = 1020; a script of 200 bytes puts dataAt at
    // 1020 + 4 + 200 = 1224, and data of 10 bytes puts the end at 1224 + 4 + 10 = 1238.
    const std::size_t scriptAt = 4 + LuaScriptProcessor::numScriptParameters * 8;
    const std::size_t dataAt = scriptAt + 4 + (std::size_t) juce::ByteOrder::littleEndianInt (b + scriptAt);
    const std::size_t end = dataAt + 4 + (std::size_t) juce::ByteOrder::littleEndianInt (b + dataAt);

    auto add = [&] (const char* name, std::size_t numBytes)
    {
        juce::MemoryBlock input;
        // Copies the first byte of the int, which on a little-endian machine is the whole index as
        // long as it lies from 0 to 255.
        input.append (&index, 1);
        // A seed is a prefix of the full state; the minimum keeps a cut that lies past the end
        // from reading beyond the buffer.
        input.append (full.getData(), juce::jmin (numBytes, full.getSize()));
        seeds.add (juce::String ("LUAScript-") + name + ".state", input);
    };
    add ("non-ascii", full.getSize());
    add ("no-flags", end);
    // Eleven bytes past the data: three flags and eight reserved bytes. With the data ending at
    // 1238 the cut is at 1249.
    add ("flags-without-tab", end + 3 + 8);
}

void writeSeeds (Seeds& seeds)
{
    auto& c = catalogue();
    // One byte picks the block, so a block past the 256th could not be named by a seed. For the
    // others the modulo in run() gives the index back unchanged, because it is below the number of
    // names.
    for (int i = 0; i < c.names.size() && i < 256; ++i)
    {
        auto block = c.create (i);
        // A state that carries values: every parameter off its default.
        for (auto* p : block->getParameters())
            p->setValueNotifyingHost (0.75f);

        juce::MemoryBlock input;
        input.append (&i, 1);
        input.append (stateOf (*block).getData(), stateOf (*block).getSize());
        // The block's name becomes a file name, so spaces, slashes, angle brackets and parentheses
        // go: "Audio->Value" gives "Audio-Value.state".
        seeds.add (c.names[i].removeCharacters (" \\/<>()") + ".state", input);
    }
    writeScriptSeeds (seeds, c.names.indexOf (LuaScriptProcessor::getIdentifier()));

    // A block's state of a kind of its own, named after the block and the kind.
    const auto addVariant = [&] (int i, const char* kind, const juce::MemoryBlock& state)
    {
        // Callers check that i lies from 0 to 255 first: it indexes the names here, and only one
        // byte of it is written.
        juce::MemoryBlock input;
        input.append (&i, 1);
        input.append (state.getData(), state.getSize());
        seeds.add (c.names[i].removeCharacters (" \\/<>()") + "-" + kind + ".state", input);
    };

    // Blocks that keep a text of their own beside the parameters: long and refused texts too.
    struct TextSeed
    {
        const char* block;
        // Set on the root element of the state's XML, in place of any value the block wrote there
        // itself.
        const char* attribute;
        const char* name;
        juce::String text;
    };
    juce::String longText;
    // Writes 3000 two-digit bytes, each followed by a space, 9000 characters in all. The mask
    // makes the values go round from 00 to FF: 10 gives "0A ", 255 gives "FF " and 256 gives "00 "
    // again.
    for (int i = 0; i < 3000; ++i)
        longText << juce::String::toHexString (i & 0xff).paddedLeft ('0', 2).toUpperCase() << " ";
    // Between F0 and F7 stands a system exclusive message; 90 40 is a note-on that lacks its
    // velocity byte. The odd texts mix values too large for a byte, such as 1FF, with signs,
    // quotes, tabs and letters that are no hex digits.
    const TextSeed texts[] = {
        { "MIDI Send Message", "customMessage", "long", "F0 " + longText + "F7" },
        { "MIDI Send Message", "customMessage", "refused", "90 40" },
        { "MIDI Send Message", "customMessage", "odd", " 1FF  \"9 0\" -7\tzz\n100 " },
        { "MIDI SysEx Operator", "sysExText", "lines", "F0 7E 7F 06 01 F7 \nF0 01 F7 \n" },
        { "MIDI SysEx Operator", "sysExText", "odd", " 123456789  \"F 0\" -1\tzz\n100 " },
        // A project's file path: missing, a device that never ends, relative, a folder.
        { "MIDI Player", "MIDIFile", "missing", "/nonexistent/brivota/song.mid" },
        { "MIDI Player", "MIDIFile", "device", "/dev/zero" },
        { "MIDI Player", "MIDIFile", "relative", "songs/song.mid" },
        { "MIDI Player", "MIDIFile", "folder", "/" },
    };
    for (const auto& t : texts)
    {
        const int i = c.names.indexOf (t.block);
        // A block that is not registered is passed over, so the rest of the table still gives its
        // seeds. The script block is treated differently: writeScriptSeeds() fails without it.
        if (i < 0 || i >= 256)
            continue;
        auto block = c.create (i);
        const auto state = stateOf (*block);
        // The attribute is changed in the stored XML and not through the block, so the seed holds
        // the text exactly as the table gives it, even one the block would refuse or alter when
        // asked to set it.
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr)
            fail (c.names[i] + " writes no state");
        xml->setAttribute (t.attribute, t.text);
        juce::MemoryBlock written;
        juce::AudioProcessor::copyXmlToBinary (*xml, written);
        addVariant (i, t.name, written);
    }

    // Blocks that keep a name or a number in a property: vector elements, bad indices, names
    // of no variable, NaN.
    struct PropertySeed
    {
        const char* block;
        const char* property;
        const char* name;
        // A var, so that a row can store either a number or a text. "nan" arrives as a string and
        // its conversion is left to the block, while 1.0e308 is a double that is finite but far
        // beyond the range of a float, which ends near 3.4e38.
        juce::var value;
    };
    const PropertySeed properties[] = {
        { "Read Variable", "Variable", "vector", "gvectors[3][5]" },
        { "Read Variable", "Variable", "bad-index", "gvectors[128][-1]" },
        { "Read Variable", "Variable", "unknown", "gq" },
        { "Write Variable", "Variable", "vector", "gvectors[127][1023]" },
        { "Write Variable", "Variable", "no-element", "gvectors[3]" },
        { "Write Variable", "Value", "nan", "nan" },
        { "Constant", "Value", "nan", "nan" },
        { "Constant", "Value", "huge", 1.0e308 },
        { "Readout", "Value", "nan", "nan" },
        { "Audio->Value", "Mode", "mode-7", 7 },
        { "Audio->Value", "Mode", "mode-nan", "nan" },
        { "Audio->Value", "Rate", "rate-zero", 0 },
        { "Audio->Value", "Rate", "rate-negative", -25.5 },
        { "Audio->Value", "Rate", "rate-nan", "nan" },
        { "Iterator", "Step", "nan", "nan" },
        { "Iterator", "Start", "above-end", 200 },
        { "Iterator", "End", "fraction", 2.5 },
        { "Iterator", "Value", "text", "twelve" },
        { "Accumulator", "Value", "nan", "nan" },
        { "Accumulator", "Mode", "unknown", 7 },
        { "Trigger", "Aux", "nan", "nan" },
        { "Random", "High", "fraction", 3.7 },
        { "Random", "Low", "huge", 1.0e308 },
        { "Geiger", "Alternating", "text", "maybe" },
        { "Fun1", "Function", "function-16", 16 },
        { "Fun1", "Function", "function-negative", -1 },
        { "Fun1", "Function", "function-nan", "nan" },
        { "Fun1", "SignalType", "midi", 4096 },
        { "Fun1", "SignalType", "text", "audio" },
        { "Fun2", "Function", "function-18", 18 },
        { "Fun2", "Function", "function-nan", "nan" },
        { "Fun2", "SignalType1", "midi", 4096 },
        { "Fun2", "SignalType2", "text", "audio" },
        { "Wave Gen", "Waveform", "waveform-4", 4 },
        { "Wave Gen", "Waveform", "waveform-fraction", 2.5 },
        { "Wave Gen", "Waveform", "waveform-nan", "nan" },
        { "Wave Gen", "FreqType", "midi", 4096 },
        { "Wave Gen", "DCType", "text", "audio" },
        { "Smoother", "InputType", "midi", 4096 },
        { "Smoother", "TransitionTime", "time-negative", -50.0 },
        { "Smoother", "TransitionTime", "time-huge", 1.0e308 },
        { "Smoother", "TransitionTime", "time-nan", "nan" },
        { "Smoother", "TransitionTime", "time-text", "slow" },
        { "Buffer", "Mode", "mode-samples", 1 },
        { "Buffer", "Mode", "mode-trigger", 4 },
        { "Buffer", "Mode", "mode-unknown", 9 },
        { "Buffer", "Mode", "mode-text", "3" },
        { "Click", "ClickSound", "custom", "00000000000000000000000000000000" },
        { "Click", "ClickSound", "unknown-id", "0123456789abcdef0123456789abcdef" },
        { "Click", "ClickSound", "not-hex", "click one" },
        { "Click", "ClickSoundCustomPath", "missing-file", "/no/such/click.wav" },
        { "Click", "ClickSoundCustomPath", "device", "/dev/zero" },
    };
    for (const auto& p : properties)
    {
        const int i = c.names.indexOf (p.block);
        if (i < 0 || i >= 256)
            continue;
        auto block = c.create (i);
        // Unlike the texts above, the value goes through the block, so the seed is the state the
        // block writes after setProperty(), with whatever it made of the value.
        block->setProperty (p.property, p.value, true);
        addVariant (i, p.name, stateOf (*block));
    }

    // Blocks whose ports follow a signal type: each function on each kind.
    if (const int i = c.names.indexOf ("Fun1"); i >= 0 && i < 256)
        for (int function = 0; function < 16; ++function)
            for (int kind : { InternalPlugin::valuePort, InternalPlugin::audioPort })
            {
                auto block = c.create (i);
                block->setProperty ("Function", function, true);
                block->setProperty ("SignalType", kind, true);
                // The suffix tests for 0, so the names fit only while audioPort is 0 in
                // InternalPlugin. The pointer from toRawUTF8() belongs to a temporary string that
                // lives until this statement ends, long enough for addVariant() to build the
                // seed's name.
                addVariant (i, ("f" + juce::String (function) + (kind == 0 ? "-audio" : "-value")).toRawUTF8(), stateOf (*block));
            }
    if (const int i = c.names.indexOf ("Fun2"); i >= 0 && i < 256)
        for (int function = 0; function < 18; ++function)
            for (int mode = 0; mode < 4; ++mode)
            {
                auto block = c.create (i);
                block->setProperty ("Function", function, true);
                // The two bits of mode choose the kinds, the higher one for the first signal: mode
                // 2 is binary 10, audio for the first and values for the second. Four modes for 18
                // functions make 72 seeds.
                block->setProperty ("SignalType1", (mode & 2) != 0 ? InternalPlugin::audioPort : InternalPlugin::valuePort, true);
                block->setProperty ("SignalType2", (mode & 1) != 0 ? InternalPlugin::audioPort : InternalPlugin::valuePort, true);
                addVariant (i, ("f" + juce::String (function) + "-mode" + juce::String (mode)).toRawUTF8(), stateOf (*block));
            }
    if (const int i = c.names.indexOf ("Wave Gen"); i >= 0 && i < 256)
        for (int waveform = 0; waveform < 4; ++waveform)
            for (int kinds = 0; kinds < 8; ++kinds)
            {
                auto block = c.create (i);
                block->setProperty ("Waveform", waveform, true);
                // One bit for each input's kind: kinds 5 is binary 101, so frequency and DC are
                // audio and the amplitude is a value. Eight combinations for four waveforms make
                // 32 seeds.
                block->setProperty ("FreqType", (kinds & 4) != 0 ? InternalPlugin::audioPort : InternalPlugin::valuePort, true);
                block->setProperty ("AmpType", (kinds & 2) != 0 ? InternalPlugin::audioPort : InternalPlugin::valuePort, true);
                block->setProperty ("DCType", (kinds & 1) != 0 ? InternalPlugin::audioPort : InternalPlugin::valuePort, true);
                addVariant (i, ("w" + juce::String (waveform) + "-kinds" + juce::String (kinds)).toRawUTF8(), stateOf (*block));
            }
    if (const int i = c.names.indexOf ("Smoother"); i >= 0 && i < 256)
        for (int kind : { InternalPlugin::valuePort, InternalPlugin::audioPort })
            for (double time : { 0.0, 0.01, 50.0, 60000.0 })
            {
                auto block = c.create (i);
                block->setProperty ("InputType", kind, true);
                block->setProperty ("TransitionTime", time, true);
                addVariant (i, ((kind == 0 ? "audio-" : "value-") + juce::String (time)).toRawUTF8(), stateOf (*block));
            }

    // Routing blocks: each kind with counts in range, out of it and fractional, as stored.
    for (const char* name : { "Selector", "Distributor", "Conditional Gate" })
        if (const int i = c.names.indexOf (name); i >= 0 && i < 256)
            for (int kind : { InternalPlugin::valuePort, InternalPlugin::midiPort, InternalPlugin::audioPort })
                for (const char* count : { "0", "1", "2.5", "3", "16", "40" })
                {
                    // The Selector stores its count as "Inputs"; the Distributor as "Outputs". The
                    // Conditional Gate gets no count at all, so this name goes unused for it.
                    const juce::String countName = juce::String (name) == "Selector" ? "Inputs" : "Outputs";
                    auto block = c.create (i);
                    const auto state = stateOf (*block);
                    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                    auto* properties = xml != nullptr ? xml->getChildByName ("PROPERTIES") : nullptr;
                    if (properties == nullptr)
                        fail (juce::String (name) + " writes no properties");
                    // Written straight into the stored properties: through setProperty() the block
                    // could correct a count such as "40" or "2.5" before it reached the seed.
                    properties->setAttribute ("SignalType", kind);
                    // Without a count the six passes for the Conditional Gate would give the same
                    // seed under the same name. Only the pass for "0" goes on, which leaves one
                    // seed for each kind, against six for each kind of the other two blocks.
                    if (juce::String (name) != "Conditional Gate")
                        properties->setAttribute (countName, count);
                    else if (juce::String (count) != "0")
                        continue;
                    juce::MemoryBlock written;
                    juce::AudioProcessor::copyXmlToBinary (*xml, written);
                    auto variant = "kind" + juce::String (kind);
                    // The dot in a fractional count is replaced to keep it out of the file name:
                    // "2.5" ends the variant with "-count2_5".
                    if (juce::String (name) != "Conditional Gate")
                        variant << "-count" << juce::String (count).replace (".", "_");
                    addVariant (i, variant.toRawUTF8(), written);
                }

    // Controller layouts: items of no known type, huge and negative sizes, colours that are
    // no hexadecimal number, a size that fits no screen, text beside the items.
    struct LayoutSeed
    {
        const char* name;
        // Must parse as XML, however odd its values are, because a text that does not parse stops
        // the seed writing with a failure.
        const char* layout;
    };
    // The numbers sit at and past the edges of a 32-bit integer: 2147483647 is the largest,
    // -2147483648 the smallest, and 99999999999 fits none. Among the colours, 123456789abcdef has
    // 15 hex digits where 32 bits hold eight.
    const LayoutSeed layouts[] = {
        { "items", "<CurrentLayout width=\"640\" height=\"300\"><LayoutItem x=\"5\" y=\"5\" w=\"40\" h=\"150\" c=\"ff336699\" "
                   "s=\"11\" ch=\"0\" cc=\"7\" v=\"64\" maxv=\"127\" minv=\"0\" t=\"1\" label=\"Vol\"/>"
                   "<LayoutItem t=\"4\" s=\"14\" label=\"Mute\"/></CurrentLayout>" },
        { "bad-types", "<CurrentLayout><LayoutItem/><LayoutItem t=\"0\"/><LayoutItem t=\"5\"/><LayoutItem t=\"-2147483648\"/>"
                       "<LayoutItem t=\"2\"/><Other t=\"x\"/></CurrentLayout>" },
        { "huge-sizes", "<CurrentLayout width=\"2147483647\" height=\"-1\"><LayoutItem t=\"1\" x=\"-2147483648\" y=\"99999999999\" "
                        "w=\"2147483647\" h=\"2147483647\" ch=\"300\" cc=\"-1\" v=\"1000\" maxv=\"-5\" minv=\"256\" s=\"99\"/></CurrentLayout>" },
        { "bad-colours", "<CurrentLayout><LayoutItem t=\"3\" c=\"not a colour\"/><LayoutItem t=\"3\" c=\"123456789abcdef\"/>"
                         "<LayoutItem t=\"3\" c=\"-ff\"/>text<LayoutItem t=\"3\" c=\"\"/></CurrentLayout>" },
    };
    if (const int i = c.names.indexOf ("MIDI Controller"); i >= 0 && i < 256)
    {
        for (const auto& l : layouts)
        {
            auto block = c.create (i);
            const auto state = stateOf (*block);
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            auto layout = juce::parseXML (l.layout);
            if (xml == nullptr || layout == nullptr)
                fail (juce::String ("no controller layout seed ") + l.name);
            // The block's own layout is deleted first, so that the state holds one CurrentLayout
            // and a lookup by name finds the seed's.
            xml->removeChildElement (xml->getChildByName ("CurrentLayout"), true);
            // The parent element takes ownership of the layout, hence the release().
            xml->addChildElement (layout.release());
            juce::MemoryBlock written;
            juce::AudioProcessor::copyXmlToBinary (*xml, written);
            addVariant (i, l.name, written);
        }
    }
}

/** One block of processing with every port fed, so that a state that changed the ports is run. */
void process (InternalPlugin& block)
{
    // Called after the restore, since the state may have changed the number of ports. The length
    // of 64 given here must match the buffer made below.
    block.prepareToPlay (48000.0, 64);
    // One buffer carries both inputs and outputs, so it needs as many channels as the larger side:
    // 2 in and 6 out make 6.
    const int channels = juce::jmax (block.getTotalNumInputChannels(), block.getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio (channels, 64);
    audio.clear();

    // The store owns the buffers and the plain array only points to them, the form processPorts()
    // takes. The store must therefore live until that call returns; the value buffers below are
    // arranged in the same way.
    juce::OwnedArray<juce::MidiBuffer> midiStore;
    juce::Array<juce::MidiBuffer*> midi;
    for (int i = 0; i < juce::jmax (block.getNumMidiInputPorts(), block.getNumMidiOutputPorts()); ++i)
    {
        auto* m = midiStore.add (new juce::MidiBuffer());
        // MIDI channels go from 1 to 16, so the port number wraps: port 0 plays on channel 1, port
        // 15 on 16 and port 16 on 1 again.
        m->addEvent (juce::MidiMessage::noteOn (1 + i % 16, 60, (juce::uint8) 100), 0);
        midi.add (m);
    }

    juce::OwnedArray<ValueEventBuffer> valueStore;
    juce::Array<ValueEventBuffer*> values;
    for (int i = 0; i < juce::jmax (block.getNumValueInputPorts(), block.getNumValueOutputPorts()); ++i)
    {
        auto* v = valueStore.add (new ValueEventBuffer());
        v->add (0.0, 0.5);
        values.add (v);
    }

    block.processPorts (audio, midi, values);
    block.releaseResources();
}

void run (const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no block to pick. An input of one byte does go on, and
    // restores its block from a state of no bytes.
    if (size == 0)
        return;

    auto& c = catalogue();
    // Brings each byte into the range of the names: with 100 blocks, the bytes 7 and 207 both pick
    // block 7.
    const int index = data[0] % c.names.size();
    auto block = c.create (index);
    // The size parameter is an int, so a larger size is cut to the largest int before the cast and
    // cannot turn negative.
    block->setStateInformation (data + 1, (int) juce::jmin (size - 1, (std::size_t) std::numeric_limits<int>::max()));
    // Work the restore posted to the message loop is run now, so that the checks below see the
    // block after it.
    runPostedMessages();

    for (auto* p : block->getParameters())
    {
        const float v = p->getValue();
        // The range comparisons alone would let NaN through, because every ordered comparison with
        // it is false; isfinite() is what catches it.
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            fail (c.names[index] + ": parameter " + p->getName (64) + " is " + juce::String (v) + " after a restore");
    }

    // Without settings no script is trusted: only the program's own default script may run.
    if (auto* script = dynamic_cast<LuaScriptProcessor*> (block.get()))
    {
        auto& host = script->getHost();
        // Compares the texts and not where they came from, so a state that brings an exact copy of
        // the default script passes. The default file is read again for each such input.
        if (host.isReady() && host.getScriptText() != script->getLuaFolder().getDefaultScript().loadFileAsString())
            fail ("a restored script ran: " + host.getScriptText().substring (0, 80).quoted());
    }

    process (*block);

    // What the block writes, it reads back to the same.
    const auto written = stateOf (*block);
    auto copy = c.create (index);
    copy->setStateInformation (written.getData(), (int) written.getSize());
    runPostedMessages();
    // Compares all bytes, so a difference in order or number format fails as well as a changed
    // value. The fuzzed input itself is not compared: the block may correct or ignore parts of it,
    // and only what it wrote itself has to come back unchanged.
    if (stateOf (*copy) != written)
        fail (c.names[index] + ": its own state does not restore to itself");
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
