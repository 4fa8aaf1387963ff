// The one-line help of every block the factory makes, held against the block it describes.
// Two kinds of rows: texts fixed word for word (the catalogue's own, the empty ones, the names
// shown for blocks without a text), and texts checked by what their words claim: the ports and
// their counts, a trigger or clock input, a 'Send' button, an editor, ranges, a rate, a
// threshold or a pattern set on the block, all looked up on the block the factory makes, plus
// the words a block's behaviour rules out (a reviewed list, one reason each).

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "app/BuiltInBlocks.h"
#include "framework/AssetsStore.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"

namespace brivota::test
{
namespace
{

/** Texts that are fixed word for word. */
const std::map<juce::String, juce::String> fixedTexts {
    { "MIDI Merger 2x1", "A 2-to-1 MIDI merging box" },
    { "MIDI Merger 4x1", "A 4-to-1 MIDI merging box" },
    { "MIDI Merger 8x1", "An 8-to-1 MIDI merging box" },
    { "MIDI Splitter 1x2", "A 1-to-2 MIDI splitter box" },
    { "MIDI Splitter 1x4", "A 1-to-4 MIDI splitter box" },
    { "MIDI Splitter 1x8", "A 1-to-8 MIDI splitter box" },
    { "MIDI Patchbay 4x4", "A 4x4 MIDI patching box" },
    { "MIDI Patchbay 8x8", "An 8x8 MIDI patching box" },
    { "MIDI Ch Remap", "Replaces incoming MIDI messages channel numbers as per the defined mapping" },
    { "MIDI Buffer", "Puts incoming MIDI messages into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time" },
    { "MIDI Clock", "Used to generate periodic MIDI clock (0xF8) realtime messages at given BPM and subdivision" },
    { "MIDI Transport", "Send MIDI System Real-time messages controlling sequencer functions" },
    { "MIDI (N)RPN", "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input" },
    { "MIDI Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored" },
    { "MIDI Curve", "It modifies the incoming MIDI notes velocity to fit given curve" },
    { "Gain", "Gain" },
    { "Pack MIDI", "Allows building channel MIDI messages from values as [16*Status+Channel,Data1,Data2]. For Status, use decimal values: 8 for note off, 9 for note on, 10 (=0xA) for poly aftertouch, 11 (=0xB) for control change, 12 (=0xC) for program change messages etc." },
    { "MIDI Trigger", "Returns a constant numerical value event. It can be triggered also by one of the input triggers" },
    { "Subtract", "Returns result of subtracting the second input from the first one" },
    { "Multiply", "Multiplies values from the inputs" },
    { "Divide", "Divides first input value by the second one" },
    { "Abs", "Absolute value" },
    { "Readout", "Value Readout" },
    { "ADSR", "ADSR envelope generator" },
    { "Expression", "ExprTk expression is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
    { "Script", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored. ExprTk script is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
    { "Clock", "Used to generate periodic events with value of 1 at given BPM and subdivision or at specified frequency" },
    { "LUA Script", "LUA MIDI and audio processor" },
    // Without a text: the name.
    { "Wave Gen", "Wave Gen" }, { "Add", "Add" }, { "Constant", "Constant" },
    // Empty.
    { "Time Display", "" }, { "MIDI Store\\Recall", "" }, { "Switch 1->2", "" }, { "Switch 2->1", "" },
    { "Unpack MIDI", "" }, { "Audio->Value", "" }, { "Iterator", "" }, { "Accumulator", "" }, { "MIDI->Gate", "" },
    { "Monitor\\Debugger", "" }, { "Slider", "" }, { "Knob", "" }, { "Button", "" }, { "Grid", "" }, { "Display", "" },
    { "Meter", "" },
};

/** Words a text must not use, because the block does otherwise (reviewed). */
const std::multimap<juce::String, std::pair<const char*, const char*>> ruledOut {
    { "MIDI Random Generator", { "notes", "it makes every kind of channel message, not only notes" } },
    { "MIDI Random Generator", { "range", "its channel and data bytes are random or fixed; nothing limits them to a range" } },
    { "MIDI Player", { "transport", "it follows the tempo alone; its own buttons and Start/Stop/Continue at its input start and stop it" } },
    { "MIDI Expression", { "replaces", "the message is not passed on: one message of each type leaves on eight outputs" } },
    { "MIDI Delay", { "Undelayed", "every message leaves twice, delayed and at once" } },
    { "Gate", { "'Send'", "it passes or drops what arrives; it sends nothing of its own" } },
    { "Send", { "inputs", "it has one input" } },
    { "Conditional Gate", { "condition holds", "the condition is fixed: its two control values are equal" } },
    { "Auto Mixer 4m->1m", { "steady", "it only turns the mix down when it would peak above full scale" } },
    { "Auto Mixer 4s->1s", { "steady", "it only turns the mix down when it would peak above full scale" } },
    { "Auto Mixer 8m->1m", { "steady", "it only turns the mix down when it would peak above full scale" } },
    { "Auto Mixer 8s->1s", { "steady", "it only turns the mix down when it would peak above full scale" } },
    { "Auto Mixer 16m->1m", { "steady", "it only turns the mix down when it would peak above full scale" } },
    { "Auto Mixer 16s->1s", { "steady", "it only turns the mix down when it would peak above full scale" } },
};

/** What one block shows of itself: its ports, their names, its settings' names, its editor. */
struct Facts
{
    // The six counts stay at zero when the instance is not an InternalPlugin, and a text that
    // claims ports then fails the checks.
    int audioIns = 0, audioOuts = 0, midiIns = 0, midiOuts = 0, valueIns = 0, valueOuts = 0;
    juce::StringArray inputNames;   // names and identifiers of its inputs
    juce::StringArray settingNames; // its parameters' names and identifiers, its properties' names
    // Filled only when factsOf is asked for the editor's buttons, so an empty list does not prove
    // that the editor has none.
    juce::StringArray editorButtons;
    bool hasEditor = false;
    // One entry per bus, holding its channel count: four mono inputs read as 1, 1, 1, 1 and one
    // stereo input as a single 2. The port counts above come from other calls and are not derived
    // from these.
    juce::Array<int> inputBusWidths, outputBusWidths;

    // Looks for the part anywhere in a name or identifier, whatever the case, so "trig" finds both
    // "Trigger" and "retrig". Either the shown name or the identifier is enough.
    bool anyInputCalled (const juce::String& part) const
    {
        for (auto& n : inputNames)
            if (n.containsIgnoreCase (part))
                return true;
        return false;
    }

    // One hit of one part in one name is enough. The parts match inside longer words too, so a
    // short part such as "min" accepts more names than the bare word.
    bool anySettingCalled (std::initializer_list<const char*> parts) const
    {
        for (auto& n : settingNames)
            for (auto* p : parts)
                if (n.containsIgnoreCase (p))
                    return true;
        return false;
    }
};

// Buses and parameters are read through the JUCE base class, ports and properties only if the
// instance turns out to be an InternalPlugin. Building an editor is the costly part, so the caller
// asks for it with the flag; without it just hasEditor is noted.
Facts factsOf (juce::AudioPluginInstance& instance, bool withEditorButtons)
{
    Facts f;
    f.hasEditor = instance.hasEditor();
    for (auto* p : instance.getParameters())
    {
        // The argument is the greatest length wanted; a small one could cut off the very word a
        // check looks for.
        f.settingNames.add (p->getName (200));
        // The identifier exists only on this subclass. Other parameters are listed by name alone.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            f.settingNames.add (withId->paramID);
    }
    // In these bus calls true means inputs and false outputs; the second loop is the same walk for
    // the other side.
    for (int bus = 0; bus < instance.getBusCount (true); ++bus)
        f.inputBusWidths.add (instance.getChannelCountOfBus (true, bus));
    for (int bus = 0; bus < instance.getBusCount (false); ++bus)
        f.outputBusWidths.add (instance.getChannelCountOfBus (false, bus));

    if (auto* block = dynamic_cast<InternalPlugin*> (&instance))
    {
        f.audioIns = block->getNumAudioInputPorts();
        f.audioOuts = block->getNumAudioOutputPorts();
        f.midiIns = block->getNumMidiInputPorts();
        f.midiOuts = block->getNumMidiOutputPorts();
        f.valueIns = block->getNumValueInputPorts();
        f.valueOuts = block->getNumValueOutputPorts();
        // Port indices run on through all kinds of input instead of restarting for each. With 2
        // audio, 1 MIDI and 3 value inputs the loop asks for ports 0 to 5.
        for (int i = 0; i < f.audioIns + f.midiIns + f.valueIns; ++i)
            f.inputNames.addArray ({ block->getPortName (i, true), block->getPortId (i, true) });
        // Properties join the parameters in one list, so a check need not know in which of the two
        // ways a block keeps a setting.
        for (auto& v : block->getPropertyValues())
            f.settingNames.add (v.name.toString());
    }

    // The unique_ptr owns the editor and destroys it at the end of this statement, while the block
    // it refers to is still alive. A null editor is skipped and leaves the button list empty.
    if (f.hasEditor && withEditorButtons)
        if (std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor()); editor != nullptr)
        {
            // A std::function because the lambda calls itself, which a plain auto lambda cannot do
            // by its own name. It goes through nested components to any depth, so a button inside
            // a panel is found as well.
            std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
            {
                if (auto* b = dynamic_cast<juce::Button*> (&c))
                    f.editorButtons.add (b->getButtonText());
                for (auto* child : c.getChildren())
                    walk (*child);
            };
            walk (*editor);
        }
    return f;
}

// Turns the first group of the counted pattern into a number: "twelve" and "12" both give 12.
// Words missing from the map fall through to atoi and give 0, so a word added to the pattern has
// to be added here too.
int numberWord (const std::string& w)
{
    static const std::map<std::string, int> words { { "one", 1 }, { "two", 2 }, { "four", 4 }, { "eight", 8 },
                                                    { "twelve", 12 }, { "sixteen", 16 } };
    if (auto it = words.find (w); it != words.end())
        return it->second;
    return std::atoi (w.c_str());
}

/** The claims of a text that the block does not bear out, one line each. */
juce::StringArray unsupportedClaims (const juce::String& help, const Facts& f)
{
    juce::StringArray wrong;
    // A named copy, because the match results and the regex iterator below keep pointing into this
    // string and it must outlive them.
    const auto text = help.toStdString();
    // Ignores case, unlike the regular expressions below, which match lower case as written.
    const auto says = [&] (const char* words) { return help.containsIgnoreCase (words); };
    // Shared by both searches below; the second one runs only if the first finds nothing, so the
    // groups belong to whichever matched.
    std::smatch m;

    // "A 2-to-1 ..." and "A 4x4 ...": MIDI inputs and outputs.
    if (std::regex_search (text, m, std::regex ("(\\d+)-to-(\\d+)")) || std::regex_search (text, m, std::regex ("(\\d+)x(\\d+)")))
        if (f.midiIns != std::stoi (m[1]) || f.midiOuts != std::stoi (m[2]))
            wrong.add ("it has " + juce::String (f.midiIns) + " MIDI inputs and " + juce::String (f.midiOuts) + " outputs");

    // "4 mono inputs", "one stereo output", "twelve outputs".
    const std::regex counted ("(\\d+|one|two|four|eight|twelve|sixteen) (mono |stereo )?(input|output)s?\\b");
    // Visits every count in the text, so "4 mono inputs and one stereo output" gives two rounds.
    // Only "mono" or "stereo" may stand between number and noun: "2 MIDI inputs" does not match
    // and is not counted here.
    for (auto it = std::sregex_iterator (text.begin(), text.end(), counted); it != std::sregex_iterator(); ++it)
    {
        const int n = numberWord ((*it)[1]);
        // The group includes its trailing space, hence the comparison with "mono " below. It is
        // empty when the text names no width.
        const auto width = (*it)[2].str();
        const bool isInput = (*it)[3] == "input";
        // A width makes the claim one about buses, no width one about ports of all kinds together.
        // "twelve outputs" therefore compares 12 with the sum of the MIDI, audio and value
        // outputs.
        if (! width.empty())
        {
            const auto& buses = isInput ? f.inputBusWidths : f.outputBusWidths;
            // The number of buses has to agree as well as each width. "4 mono inputs" needs the
            // widths 1, 1, 1, 1; two stereo buses carry four channels too, but fail on the count.
            bool fits = buses.size() == n;
            for (int w : buses)
                fits = fits && w == (width == "mono " ? 1 : 2);
            if (! fits)
                wrong.add ("\"" + juce::String ((*it).str()) + "\": its buses are not so");
        }
        else if ((isInput ? f.midiIns + f.audioIns + f.valueIns : f.midiOuts + f.audioOuts + f.valueOuts) != n)
            wrong.add ("\"" + juce::String ((*it).str()) + "\": it has another number");
    }

    // Three wordings make the same claim; "trig" is cut short so that names and abbreviated
    // identifiers both match.
    if ((says ("trigger input") || says ("incoming trigger") || says ("input triggers")) && ! f.anyInputCalled ("trig"))
        wrong.add ("it has no trigger input");
    if (says ("clock input") && ! f.anyInputCalled ("clock"))
        wrong.add ("it has no clock input");
    if (says ("value input") && f.valueIns == 0)
        wrong.add ("it has no value input");
    // The button's text must be exactly "Send", case included. The list has entries only if the
    // caller had factsOf build the editor, so the caller's condition and this one belong together.
    if (says ("'Send' button") && ! f.editorButtons.contains ("Send"))
        wrong.add ("its editor has no 'Send' button");
    if (says ("editor") && ! f.hasEditor)
        wrong.add ("it has no editor");
    // The word "range" alone claims nothing here; only "ranges" or "the range set" asks for a
    // matching setting.
    if ((says ("ranges") || says ("the range set")) && ! f.anySettingCalled ({ "min", "max", "range" }))
        wrong.add ("nothing of it sets a range");
    // The word boundaries keep "generates" or "separate" in a text from counting as a claim about
    // a rate.
    if ((says ("per second") || std::regex_search (text, std::regex ("\\brate\\b"))) && ! f.anySettingCalled ({ "per second", "rate" }))
        wrong.add ("nothing of it sets a rate");
    if (says ("threshold") && ! f.anySettingCalled ({ "threshold" }))
        wrong.add ("nothing of it sets a threshold");
    if (says ("pattern") && ! f.anySettingCalled ({ "pattern" }))
        wrong.add ("nothing of it sets a pattern");
    // One port in either direction bears out the word, since a text may speak of a source or of a
    // receiver. The audio check below works the same way.
    if (says ("MIDI") && f.midiIns + f.midiOuts == 0)
        wrong.add ("it has no MIDI port");
    if (says ("audio") && f.audioIns + f.audioOuts == 0)
        wrong.add ("it has no audio port");
    // Empty means that no recognised claim failed. A text that uses none of the wordings above
    // also comes back empty.
    return wrong;
}

} // namespace

// Takes each name down one of two paths. Names in fixedTexts are compared word for word and go no
// further; for the others the block is made and its help is checked for length, for claims and for
// the words in ruledOut.
TEST (BlockHelpTexts, EveryBlocksHelpSaysWhatTheBlockIsAndDoes)
{
    InternalPluginFormat format (nullptr);
    registerBuiltInBlocks (format);

    const auto names = InternalPluginFormat::getFactoryNames();
    // Guards the loop: with an empty or much shortened list it would pass while checking little or
    // nothing.
    ASSERT_GT (names.size(), 90);
    for (const auto& name : names)
    {
        // Adds the block's name to any failure message from this round of the loop.
        SCOPED_TRACE (name);
        const auto help = InternalPluginFormat::getBlockHelpText (name, {});

        if (auto fixed = fixedTexts.find (name); fixed != fixedTexts.end())
        {
            EXPECT_EQ (help, fixed->second);
            // Must skip the rest: the fixed text of "Gain" equals its name and several others are
            // empty, which the checks below would reject. Rows in ruledOut for such a name would
            // not be read either.
            continue;
        }

        // A sentence of its own, not the name.
        EXPECT_NE (help, name);
        EXPECT_GT (help.length(), 20);

        auto block = format.createBlock (name, {}, 48000.0, 64);
        // Ends the whole test instead of going on to the next name, because the block is
        // dereferenced right after.
        ASSERT_NE (block, nullptr);
        // The editor is built only for texts that mention the button, as no other check reads the
        // button list.
        const auto claims = unsupportedClaims (help, factsOf (*block, help.contains ("'Send' button")));
        EXPECT_TRUE (claims.isEmpty()) << "\"" << help << "\": " << claims.joinIntoString ("; ");

        // A block may have several rows, as "MIDI Random Generator" has, and each is checked. A
        // name without rows gives an empty range and the loop does not run. The word is found
        // inside longer ones too: "range" also rules out "ranges".
        for (auto [it, end] = ruledOut.equal_range (name); it != end; ++it)
            EXPECT_FALSE (help.containsIgnoreCase (it->second.first)) << "\"" << help << "\" says \"" << it->second.first
                                                                      << "\", but " << it->second.second;
    }
    // The sound blocks loaded the shared assets.
    AssetsStore::deleteInstance();
}

} // namespace brivota::test
