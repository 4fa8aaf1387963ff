// Projects from elsewhere holding things at sizes no user makes, opened the way the program opens
// a project (the document's load), each case in a process of its own with a time bound: they load
// in that time, or are refused with the reason and leave the open project as it was.

#include "app/UIRootFixture.h"
#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/midi_generators/MIDIPlayer.h"
#include "framework/ValueTreeBytes.h"
#include "midi_generators/TestMidiFiles.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

class OutsideInput : public UIRootFixture
{
protected:
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    template <typename Block>
    Block* blockOf (NodeID id)
    {
        auto* n = node (id);
        return n != nullptr ? dynamic_cast<Block*> (n->getProcessor()) : nullptr;
    }

    /** The first node of the document whose processor is a Block. */
    template <typename Block>
    Block* findBlock()
    {
        for (auto* n : document().getGraph().getNodes())
            if (auto* b = dynamic_cast<Block*> (n->getProcessor()))
                return b;
        return nullptr;
    }
};

TEST_F (OutsideInput, AProjectWithAPlayerOfAMillionNotesLoadsInBoundedTime)
{
    // The project names a file that is small when the project is saved and holds a million
    // note-ons of one note (4 MB) when it is opened.
    const auto midi = file ("million.mid");
    SmfBytes (0, 1, 480).track (TrackBytes().event (0, { 0x90, 60, 100 }).endOfTrack()).writeTo (midi);
    const auto playerNode = addBlock ("MIDI Player");
    auto* player = blockOf<MIDIPlayer> (playerNode);
    ASSERT_NE (player, nullptr);
    ASSERT_TRUE (player->loadMidiFile (midi));
    const auto project = file ("with player.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());

    const auto million = noteOnsOfOneNote (1000000);
    ASSERT_TRUE (midi.replaceWithData (million.getData(), million.getSize()));

    EXPECT_IN_OWN_PROCESS (60, [&]() -> juce::String
    {
        const auto result = document().loadDocument (project);
        if (result.failed())
            return "not loaded: " + result.getErrorMessage();
        auto* loaded = findBlock<MIDIPlayer>();
        if (loaded == nullptr)
            return "no player";
        if (loaded->getNumTracks() != 1 || std::abs (loaded->getFileLength() - 999999 * 10 / 960.0) > 1e-6)
            return "the player holds " + juce::String (loaded->getNumTracks()) + " tracks of " + juce::String (loaded->getFileLength()) + " s";
        return {};
    });
}


namespace
{
/** A MIDI Curve bank whose first program entry holds a million properties. */
juce::String millionPropertyCurveState()
{
    juce::MemoryOutputStream o;
    writeTreeOfNumberedProperties (o, "MidiCurvePrograms", 0);
    o.writeCompressedInt (1);
    writeTreeOfNumberedProperties (o, "ProgValues", 1000000);
    o.writeCompressedInt (0);
    return o.getMemoryBlock().toBase64Encoding();
}
} // namespace

TEST_F (OutsideInput, AMidiCurveStateOfAMillionPropertiesIsRefusedWithoutTouchingTheOpenProject)
{
    registerCurveMonitorBlocks (*internal);
    const auto curveNode = addBlock ("MIDI Curve");
    auto* curve = blockOf<MidiCurve> (curveNode);
    ASSERT_NE (curve, nullptr);
    curve->changeProgramName (3, "Kept");
    const auto keptPrograms = curve->programs.createCopy();

    // The same project, its curve's state replaced.
    auto xml = document().createXml();
    for (auto* filter : xml->getChildWithTagNameIterator ("FILTER"))
        if (filter->getIntAttribute ("uid") == (int) curveNode)
            filter->getChildByName ("STATE")->getFirstChildElement()->setText (millionPropertyCurveState());
    const auto project = file ("curve of a million properties.tqx");
    ASSERT_TRUE (xml->writeTo (project));
    const auto expectedProblem = "MIDI Curve: bank not read: a tree with more than 512 properties";

    EXPECT_IN_OWN_PROCESS (60, [&]() -> juce::String
    {
        // Recalled as a graph preset: the curve of the open project keeps its programs.
        document().getPresets().insert (0, GraphPreset ("hostile", *xml));
        root->loadGraphPreset (0);
        if (blockOf<MidiCurve> (curveNode) != curve || ! curve->programs.isEquivalentTo (keptPrograms))
            return "the recall changed the open curve";
        if (! document().getValueProblems().contains (expectedProblem))
            return "recall report: " + document().getValueProblems().joinIntoString (" / ");

        // Opened as a project: the curve comes with its own programs, and the report says why.
        if (const auto result = document().loadDocument (project); result.failed())
            return "not loaded: " + result.getErrorMessage();
        auto* loaded = findBlock<MidiCurve>();
        if (loaded == nullptr || loaded->getProgramName (3) != "Program 4")
            return "the loaded curve is not a new one";
        if (! document().getValueProblems().contains (expectedProblem))
            return "load report: " + document().getValueProblems().joinIntoString (" / ");
        return {};
    });
}

} // namespace
} // namespace brivota::test
