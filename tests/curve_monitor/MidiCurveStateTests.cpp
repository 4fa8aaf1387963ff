/*
 * Checks what a MidiCurve writes as its state and what it accepts back. A state is the whole
 * programs tree as bytes, a single program entry, or an older XML form with numbered attributes.
 * The tests take a state from one block or build it by hand, load it into a block, and compare the
 * tree, the live parameters and the editor size, which have to agree with one another. Input that
 * cannot be read must leave all of these as they were, and a tree beyond the reader's bounds must
 * also leave its reason in the load report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blocks/curve_monitor/MidiCurve.h"
#include "framework/SafeValueTree.h"
#include "framework/SafeXml.h"
#include "framework/ValueTreeBytes.h"
#include "support/OwnProcess.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
juce::MemoryBlock stateOf (MidiCurve& curve)
{
    juce::MemoryBlock data;
    curve.getStateInformation (data);
    return data;
}

juce::MemoryBlock programStateOf (MidiCurve& curve)
{
    juce::MemoryBlock data;
    curve.getCurrentProgramStateInformation (data);
    return data;
}

// Wraps the XML in JUCE's binary form, which is how the older states reach the block.
juce::MemoryBlock binaryXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    return data;
}
} // namespace

TEST (MidiCurveState, ANewBlockHas128DefaultPrograms)
{
    MidiCurve curve { juce::File() };
    ASSERT_EQ (curve.programs.getNumChildren(), 128);
    const auto entry = curve.programs.getChild (7);
    EXPECT_EQ (entry.getType().toString(), "ProgValues");
    EXPECT_EQ ((int) entry.getProperty ("progIndex"), 7);
    // The position of a property is checked as well as its name, because a tree is written to
    // bytes in this order.
    EXPECT_EQ (entry.getPropertyName (0).toString(), "progIndex");
    EXPECT_EQ (entry.getPropertyName (1).toString(), "x0");
    EXPECT_EQ (entry.getPropertyName (3).toString(), "PointType0");
    EXPECT_EQ (curve.getProgramName (7), "Program 8");
    // One past the last program gives an empty name.
    EXPECT_EQ (curve.getProgramName (128), "");
    // Parameters are floats widened to double in the tree, so the expected value is rounded the
    // same way; 1.0 / 127.0 worked out in double would not compare equal.
    EXPECT_EQ ((double) entry.getProperty ("CCNumber"), (double) (1.0f / 127.0f));
    EXPECT_EQ ((double) entry.getProperty ("Velocity"), 1.0);
    EXPECT_EQ ((int) entry.getProperty ("lastUIWidth"), 400);
    EXPECT_EQ (curve.getCurrentProgram(), 0);
    EXPECT_EQ (curve.getParameterText (MidiCurve::velocityIndex), "On");
    EXPECT_EQ (curve.getParameterText (64), "Corner");
    EXPECT_EQ (curve.getParameterText (66), "Off");
    EXPECT_EQ (curve.getParameterText (3), "64");
    // Parameters run from 0 to 102. An index past them gets a made-up name and the value 0.
    EXPECT_EQ (curve.getParameterName (103), "param103");
    EXPECT_EQ (curve.getParameter (200), 0.0f);
    EXPECT_EQ (curve.getParameterName (97), "CCNumber");
}

TEST (MidiCurveState, TheBankRoundTripsWithNamesSizesAndTheLastProgram)
{
    MidiCurve source { juce::File() };
    for (int p : { 3, 64, 127 })
    {
        // Selecting a program stores the editor size into the one being left. So 603 reaches
        // program 3 when 64 is selected, and 664 reaches 64 when 127 is; the last size needs the
        // extra selection after the loop.
        source.setCurrentProgram (p);
        source.setParameter (1, (float) p / 127.0f);
        source.changeProgramName (p, "Curve " + juce::String (p));
        source.lastUIWidth = 600 + p;
        source.lastUIHeight = 500;
    }
    source.setCurrentProgram (64);   // stores 727 x 500 into 127
    source.lastUIWidth = 664;
    const auto state = stateOf (source);

    MidiCurve restored { juce::File() };
    restored.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (restored.programs.getNumChildren(), 128);
    // The number of the selected program travels inside the bank, and its size and parameters must
    // be live straight after loading, with no further selection.
    EXPECT_EQ (restored.getCurrentProgram(), 64);
    EXPECT_EQ (restored.lastUIWidth, 664);
    EXPECT_EQ (restored.getParameter (1), 64.0f / 127.0f);
    for (int p : { 3, 127 })
    {
        EXPECT_EQ (restored.getProgramName (p), "Curve " + juce::String (p));
        EXPECT_EQ ((int) restored.programs.getChild (p).getProperty ("lastUIWidth"), 600 + p);
        EXPECT_EQ ((double) restored.programs.getChild (p).getProperty ("y0"), (double) ((float) p / 127.0f));
    }
    // Compares the two trees as a whole, so the programs that were not edited are covered too.
    EXPECT_TRUE (restored.programs.isEquivalentTo (source.programs));
}

TEST (MidiCurveState, SelectingAProgramSavesTheEditorSizeIntoTheOneLeft)
{
    MidiCurve curve { juce::File() };
    curve.lastUIWidth = 600;
    curve.lastUIHeight = 500;
    curve.setCurrentProgram (2);
    EXPECT_EQ ((int) curve.programs.getChild (0).getProperty ("lastUIWidth"), 600);
    // Program 2 has never had a size stored, so its default of 400 replaces the 600 that has just
    // gone into program 0.
    EXPECT_EQ (curve.lastUIWidth, 400);
    curve.setCurrentProgram (0);
    EXPECT_EQ (curve.lastUIWidth, 600);
    EXPECT_EQ (curve.lastUIHeight, 500);

    curve.lastUIWidth = 900;
    // With this flag set, leaving program 0 must not store the 900, and its entry stays at 600.
    curve.suppressSizeSave = true;
    curve.setCurrentProgram (1);
    EXPECT_EQ ((int) curve.programs.getChild (0).getProperty ("lastUIWidth"), 600);
}

// A program state can be loaded into a different slot from the one it was taken from. The name and
// the points move from 4 to 9, but progIndex has to become 9, or the entry would contradict its
// place in the bank. Program 4 of the target keeps its default name.
TEST (MidiCurveState, TheProgramStateReplacesTheCurrentProgramOnly)
{
    MidiCurve source { juce::File() };
    source.setCurrentProgram (4);
    source.setParameter (1, 0.5f);
    source.changeProgramName (4, "Soft");
    const auto program = programStateOf (source);

    MidiCurve target { juce::File() };
    target.setCurrentProgram (9);
    target.setCurrentProgramStateInformation (program.getData(), (int) program.getSize());
    EXPECT_EQ (target.programs.getNumChildren(), 128);
    EXPECT_EQ (target.getProgramName (9), "Soft");
    EXPECT_EQ ((int) target.programs.getChild (9).getProperty ("progIndex"), 9);
    EXPECT_EQ (target.getParameter (1), 0.5f);
    EXPECT_EQ (target.getProgramName (4), "Program 5");
}

TEST (MidiCurveState, UnreadableDataChangesNothing)
{
    MidiCurve curve { juce::File() };
    curve.setCurrentProgram (6);
    curve.setParameter (1, 0.25f);
    // A deep copy is needed: a plain assignment of a ValueTree shares the data, and the comparison
    // below could then never fail.
    const auto before = curve.programs.createCopy();

    // Half of a real bank: the beginning reads well and the data runs out partway, so nothing may
    // be applied before the whole has been read.
    juce::MemoryBlock truncated = stateOf (curve);
    truncated.setSize (truncated.getSize() / 2);

    // A tree written by hand: a valid type name, no properties, then a claim of 2147483647
    // children with no data behind it.
    juce::MemoryOutputStream bomb;
    bomb.writeString ("ProgValues");
    bomb.writeCompressedInt (0);
    bomb.writeCompressedInt (0x7fffffff);   // children JUCE would reserve room for

    // The last input is well-formed binary XML whose root tag is not the one the block knows.
    const juce::MemoryBlock inputs[] = { {}, truncated, bomb.getMemoryBlock(), juce::MemoryBlock ("\x01\x02\x03", 3),
                                         binaryXml (juce::XmlElement ("SOMETHINGELSE")) };
    for (const auto& data : inputs)
    {
        // Both entry points get the same bytes, and one block serves the whole loop, so damage
        // done by one input would still show after the next.
        curve.setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
        curve.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (curve.programs.getNumChildren(), 128);
        EXPECT_TRUE (curve.programs.isEquivalentTo (before)) << data.getSize();
        EXPECT_EQ (curve.getCurrentProgram(), 6);
        EXPECT_EQ (curve.getParameter (1), 0.25f);
    }
}

TEST (MidiCurveState, ProgramNumbersFromAStateAreHeldToTheBank)
{
    MidiCurve source { juce::File() };
    source.setCurrentProgram (127);
    source.setParameter (1, 0.75f);
    // Works on a copy, so that the number outside the bank goes into the bytes without passing
    // through the source block.
    auto tree = source.programs.createCopy();
    tree.setProperty ("lastProgram", 300, nullptr);
    const auto data = bytesOf (tree);

    MidiCurve curve { juce::File() };
    curve.setStateInformation (data.getData(), (int) data.getSize());
    // 300 is held to 127, the last program, and the parameters come from that entry. The older
    // form below has the opposite case, -5, which is held to 0.
    EXPECT_EQ (curve.getCurrentProgram(), 127);
    EXPECT_EQ (curve.getParameter (1), 0.75f);
    EXPECT_EQ (curve.lastUIWidth, 400);

    juce::XmlElement legacy ("MIDICURVEBLOCK");
    legacy.setAttribute ("program", -5);
    const auto legacyData = binaryXml (legacy);
    curve.setStateInformation (legacyData.getData(), (int) legacyData.getSize());
    EXPECT_EQ (curve.getCurrentProgram(), 0);
    EXPECT_EQ (curve.lastUIWidth, 400);
}

// A bank with one entry fills slot 0 and leaves the rest at their defaults. The count must stay
// 128, because programs are looked up by number across that whole range.
TEST (MidiCurveState, AShortBankKeeps128Programs)
{
    juce::ValueTree shortBank ("MidiCurvePrograms");
    auto entry = MidiCurve::makeDefaultEntry (0);
    entry.setProperty ("Name", "Only", nullptr);
    shortBank.appendChild (entry, nullptr);
    const auto data = bytesOf (shortBank);

    MidiCurve curve { juce::File() };
    curve.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (curve.programs.getNumChildren(), 128);
    EXPECT_EQ (curve.getProgramName (0), "Only");
    EXPECT_EQ (curve.getProgramName (100), "Program 101");
}

// Attributes are named P, program, dot, parameter number, so P3.1 is parameter 1 of program 3.
// What is absent keeps its value: program 1 has no attributes here and still has its name and
// velocity switched on.
TEST (MidiCurveState, ALegacyBankSetsEachProgramFromItsAttributes)
{
    juce::XmlElement xml ("MIDICURVEBLOCK");
    xml.setAttribute ("program", 3);
    xml.setAttribute ("P3.1", 0.9);              // y0 of program 3
    xml.setAttribute ("P3.102", 1.0);            // pitch bend on
    xml.setAttribute ("P3.uiWidth", 640);
    xml.setAttribute ("P3.progname", "Old bend");
    xml.setAttribute ("P0.98", 0.0);             // program 0: velocity off
    const auto data = binaryXml (xml);

    MidiCurve curve { juce::File() };
    curve.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (curve.getCurrentProgram(), 3);
    EXPECT_EQ (curve.getParameter (1), 0.9f);
    EXPECT_EQ (curve.getParameter (MidiCurve::pitchBendIndex), 1.0f);
    EXPECT_EQ (curve.lastUIWidth, 640);
    EXPECT_EQ (curve.lastUIHeight, 400);   // missing: as it was
    EXPECT_EQ (curve.getProgramName (3), "Old bend");
    // The imported values must be in the tree as well as in the live parameters, or the next saved
    // state would lose them.
    EXPECT_EQ ((double) curve.programs.getChild (3).getProperty ("y0"), (double) 0.9f);
    EXPECT_EQ ((double) curve.programs.getChild (0).getProperty ("Velocity"), 0.0);
    EXPECT_EQ ((double) curve.programs.getChild (1).getProperty ("Velocity"), 1.0);
    EXPECT_EQ (curve.getProgramName (1), "Program 2");
}

// A single program in the older form uses bare parameter numbers without the P prefix and goes
// into the selected slot, here 5. With no name attribute the program becomes "Default", whereas a
// program in an older bank keeps the name it had.
TEST (MidiCurveState, ALegacyProgramSetsTheCurrentProgram)
{
    juce::XmlElement xml ("MIDICURVEBLOCK");
    xml.setAttribute ("1", 0.2);
    xml.setAttribute ("uiHeight", 300);
    const auto data = binaryXml (xml);

    MidiCurve curve { juce::File() };
    curve.setCurrentProgram (5);
    curve.setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (curve.getProgramName (5), "Default");
    EXPECT_EQ (curve.getParameter (1), 0.2f);
    EXPECT_EQ (curve.lastUIHeight, 300);
    EXPECT_EQ ((int) curve.programs.getChild (5).getProperty ("lastUIHeight"), 300);
    EXPECT_EQ ((double) curve.programs.getChild (5).getProperty ("y0"), (double) 0.2f);
}

TEST (MidiCurveState, LegacyXmlGoesThroughTheSafeReader)
{
    // A document type declaration is refused: nothing is imported, nothing changes.
    const juce::String text = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"0.5\">]><MIDICURVEBLOCK P0.1=\"&e;\"/>";
    juce::MemoryBlock data;
    {
        // The binary wrapper is written by hand because binaryXml starts from an XmlElement and
        // would leave out the document type declaration. The inner scope matters: the stream cuts
        // the block to its final length when it is destroyed.
        juce::MemoryOutputStream out (data, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
    }
    MidiCurve curve { juce::File() };
    curve.setStateInformation (data.getData(), (int) data.getSize());
    // An expanded entity would have made this 0.5; 0 is the default y of the first point.
    EXPECT_EQ (curve.getParameter (1), 0.0f);
}

// Sends the same out-of-range numbers along three routes into parameter 2, the x of point 1.
// Infinities and large numbers go to the nearer end of 0 to 1, and NaN, which has no nearer end,
// becomes 0. A value already in range, 0.25, must come through unchanged.
TEST (MidiCurveState, ValuesOutsideTheNormalisedRangeAreHeldToIt)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct { double stored; float expected; } cases[] = {
        { inf, 1.0f }, { -inf, 0.0f }, { std::nan (""), 0.0f }, { 1.0e30, 1.0f }, { -3.0, 0.0f }, { 2.0, 1.0f }, { 0.25, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);

        // From a stored program, through a host, and from the older text form.
        MidiCurve source { juce::File() };
        auto program = programStateOf (source);
        {
            juce::String error;
            // The entry is read back, given the raw number and written again, because setParameter
            // would already have held the value to the range.
            auto tree = readValueTreeSafely (program.getData(), program.getSize(), error);
            ASSERT_TRUE (tree.isValid()) << error;
            tree.setProperty ("x1", c.stored, nullptr);
            program.reset();
            juce::MemoryOutputStream out (program, false);
            tree.writeToStream (out);
        }
        // Each route gets a block of its own, so a value left by one cannot hide a failure of
        // another.
        MidiCurve stored { juce::File() };
        stored.setCurrentProgramStateInformation (program.getData(), (int) program.getSize());

        MidiCurve hosted { juce::File() };
        hosted.setParameter (2, (float) c.stored);

        juce::XmlElement xml ("MIDICURVEBLOCK");
        xml.setAttribute ("2", juce::String (c.stored));
        const auto legacy = binaryXml (xml);
        MidiCurve imported { juce::File() };
        imported.setCurrentProgramStateInformation (legacy.getData(), (int) legacy.getSize());

        for (auto* curve : { &stored, &hosted })
        {
            EXPECT_EQ (curve->getParameter (2), c.expected);
            for (int in = 0; in < 128; ++in)
            {
                const float out = curve->evaluateCurve ((float) in / 127.0f);
                // Negative results are allowed because they mark an input the curve does not
                // cover. A NaN fails both comparisons, so it is caught here as well.
                EXPECT_TRUE (out >= -1.0f && out <= 1.0f) << in;
            }
        }
        // The text form reads only finite numbers; what it refuses leaves the point as it was.
        const float importedValue = imported.getParameter (2);
        EXPECT_TRUE (importedValue == c.expected || importedValue == MidiCurve { juce::File() }.getParameter (2));
    }
}

//==============================================================================
namespace
{
/** A state of the given type (a bank or a program) whose first tree, a program entry in a
    bank, holds numProperties properties of names of its own. */
juce::MemoryBlock stateOfManyProperties (const char* type, int numProperties)
{
    juce::MemoryOutputStream o;
    if (juce::String (type) == "MidiCurvePrograms")
    {
        // For a bank, the outer tree is written without properties and with a child count of 1, so
        // the tree written next becomes that child. The excess then sits one level down, which
        // shows that the bound holds for nested trees too.
        writeTreeOfNumberedProperties (o, type, 0);
        o.writeCompressedInt (1);
        type = "ProgValues";
    }
    writeTreeOfNumberedProperties (o, type, numProperties);
    o.writeCompressedInt (0);
    return o.getMemoryBlock();
}

/** A curve with an edited program selected, and what a refused state must leave of it. */
struct EditedCurve
{
    EditedCurve()
    {
        curve.setCurrentProgram (6);
        curve.setParameter (1, 0.25f);
        // Copied after the edits and detached from the live tree, so later changes to the block
        // cannot alter the reference.
        programsBefore = curve.programs.createCopy();
        (void) curve.takeStateProblems();
    }

    /** What is wrong after a state was refused: the programs changed, or the load report not
        told why. */
    juce::String afterRefusal (const juce::String& expectedProblem)
    {
        if (! curve.programs.isEquivalentTo (programsBefore) || curve.getCurrentProgram() != 6 || curve.getParameter (1) != 0.25f)
            return "the programs changed";
        // Taking the problems also empties the list, which lets one EditedCurve check several
        // refusals in a row. The comparison wants exactly one entry with exactly this text.
        const auto problems = curve.takeStateProblems();
        if (problems != juce::StringArray (expectedProblem))
            return "the load report says: " + problems.joinIntoString (" / ");
        return {};
    }

    MidiCurve curve { juce::File() };
    juce::ValueTree programsBefore;
};
} // namespace

TEST (MidiCurveState, AStateBeyondTheReadersBoundsChangesNothingAndTheLoadReportSaysWhy)
{
    EditedCurve edited;
    auto& curve = edited.curve;

    // 513 is one more than the 512 properties a tree may have, so this is the smallest count that
    // is refused.
    const auto bank = stateOfManyProperties ("MidiCurvePrograms", 513);
    curve.setStateInformation (bank.getData(), (int) bank.getSize());
    EXPECT_EQ (edited.afterRefusal ("bank not read: a tree with more than 512 properties"), juce::String());

    const auto program = stateOfManyProperties ("ProgValues", 513);
    curve.setCurrentProgramStateInformation (program.getData(), (int) program.getSize());
    EXPECT_EQ (edited.afterRefusal ("program not read: a tree with more than 512 properties"), juce::String());

    // A state the block wrote reads, and tells nothing.
    const auto own = stateOf (curve);
    curve.setStateInformation (own.getData(), (int) own.getSize());
    EXPECT_TRUE (curve.takeStateProblems().isEmpty());
}

TEST (MidiCurveState, AStateOfAMillionPropertiesIsRefusedAtOnce)
{
    // Runs apart from the other tests with a limit of 60, so a slow read fails this test instead
    // of stalling the run. JUCE searches the existing properties when it adds one, so reading a
    // million would take about 5 * 10^11 comparisons; the count has to be refused before the
    // properties are read. An empty string means success.
    EXPECT_IN_OWN_PROCESS (60, []() -> juce::String
    {
        EditedCurve edited;
        const auto bank = stateOfManyProperties ("MidiCurvePrograms", 1000000);
        edited.curve.setStateInformation (bank.getData(), (int) bank.getSize());
        return edited.afterRefusal ("bank not read: a tree with more than 512 properties");
    });
}

} // namespace brivota::test
