/*
 * Carries MIDI between a controller surface and the block's ports, and saves and restores the
 * surface's layout. While audio is processed, the input is copied to the thru port and, if an
 * editor has opened an intake, into a queue that the editor empties on the message thread. The
 * count of open intakes is what links the two sides.
 */
#include "blocks/midi_generators/MIDIController.h"

#include "blocks/midi_generators/MIDIControllerEditor.h"

#include "framework/PresetTables.h"
#include "framework/ProblemReport.h"
#include "framework/XmlChildren.h"

namespace brivota
{

MIDIController::MIDIController()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Input signal" }, { "Generated signal", "Thru signal" },
                          { "In" }, { "GenOut", "Thru" })
{
    // Room for the thru merge is set aside here rather than while audio is processed.
    MidiBufferTools::reserve (thruScratch);
}

MIDIController::~MIDIController() = default;

juce::AudioProcessorEditor* MIDIController::createEditor()
{
    return new MIDIControllerEditor (*this);
}

//==============================================================================
void MIDIController::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);

    auto* current = xml.createNewChildElement ("CurrentLayout");
    current->setAttribute ("width", editorWidth);
    current->setAttribute ("height", editorHeight);
    XmlChildren::appendAll (*current, PresetTables::writeRecords (layouts.currentItems, "LayoutItem",
                                                                  [] (const LayoutItem& i, juce::XmlElement& e) { i.writeStateTo (e); }));

    copyXmlToBinary (xml, destData);
}

void MIDIController::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = restoreState (data, sizeInBytes, true);
    if (xml == nullptr)
        return;

    const auto* current = xml->getChildByName ("CurrentLayout");
    if (current == nullptr)
        return;

    // A state is the whole layout: restoring one into a block that has controls (an undo, a
    // graph preset) replaces them rather than adding a second set.
    juce::StringArray problems;
    layouts.currentItems = LayoutItem::readAll (*current, problems);
    // These sizes need not fit the editor's limits: its constructor limits them when it opens.
    editorWidth = LayoutItem::readEditorSize (*current, "width", defaultEditorWidth, problems);
    editorHeight = LayoutItem::readEditorSize (*current, "height", defaultEditorHeight, problems);
    // The three reads above collect into one list, so a damaged state is reported once, after
    // everything has been restored.
    logProblems ("MIDI Controller, restored state", problems);
    noteStateProblems (problems);
}

//==============================================================================
void MIDIController::openIntake()
{
    // Nothing is pushed while no intake is open: what is left is the last editor's.
    if (intakesOpen.load() == 0)
        while (receivedMessages.nextSize() > 0)
            receivedMessages.discard();

    // Raised only after the queue is emptied: from here on the audio thread may push, and
    // discarding later would lose new messages. A second intake finds the count above 0 and leaves
    // the queue alone.
    intakesOpen.fetch_add (1);
}

void MIDIController::closeIntake()
{
    // A close without an open leaves the count at 0; below that, the next open would not start the
    // intake.
    if (intakesOpen.load() > 0)
        intakesOpen.fetch_sub (1);
}

void MIDIController::generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const auto& input = *midiPortBuffers.getUnchecked (0);

    // Relaxed order is enough for the count of dropped messages, since no other data depends on
    // it.
    if (isIntakeOpen())
        for (const auto meta : input)
            if (! receivedMessages.push (meta.data, meta.numBytes))
                droppedReceived.fetch_add (1, std::memory_order_relaxed);

    // Port 1 is "Thru". With fewer than two output buffers, or a null second one, the input is not
    // passed on.
    if (numPortsIn (midi, 2) == 2 && midi.getUnchecked (1) != nullptr)
        MidiBufferTools::merge (*midi.getUnchecked (1), input, numSamples, thruScratch);

    drainInto (midi, 0, numSamples);
}

} // namespace brivota
