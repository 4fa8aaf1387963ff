// Default ".fxb" and ".fxp" files beside the running module (the input is the file): the
// header is cut and the rest reaches the block's bank or program reader; a new block always
// comes up with 128 programs and program 0 selected, whatever the file holds.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/curve_monitor/MidiCurve.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::MemoryBlock withHeader (int headerBytes, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock file ((size_t) headerBytes, true);
    std::memcpy (file.getData(), "CcnK", 4);
    file.append (chunk.getData(), chunk.getSize());
    return file;
}

void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    MidiCurve curve { juce::File() };
    curve.setCurrentProgram (3);
    curve.setParameter (1, 1.0f);
    curve.changeProgramName (3, "Bank program");
    juce::MemoryBlock bank, program;
    curve.getStateInformation (bank);
    curve.getCurrentProgramStateInformation (program);
    // The first byte says which file it is: even a bank, odd a program.
    juce::MemoryBlock b ("\x00", 1), p ("\x01", 1);
    const auto bankFile = withHeader (QuillAudioProcessor::bankHeaderBytes, bank);
    const auto programFile = withHeader (QuillAudioProcessor::programHeaderBytes, program);
    b.append (bankFile.getData(), bankFile.getSize());
    p.append (programFile.getData(), programFile.getSize());
    seeds.add ("bank.fxb", b);
    seeds.add ("program.fxp", p);
    seeds.add ("header-only.fxb", withHeader (QuillAudioProcessor::bankHeaderBytes + 1, {}));
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4 * 1024 * 1024)
        return;
    prepareJuce();

    const bool isBank = (data[0] & 1) == 0;
    const auto module = scratchFolder().getChildFile ("Tessel.so");
    scratchFolder().getChildFile ("Tessel.fxb").deleteFile();
    scratchFolder().getChildFile ("Tessel.fxp").deleteFile();
    writeScratchFile (isBank ? "Tessel.fxb" : "Tessel.fxp", data + 1, size - 1);

    MidiCurve curve { module };
    if (curve.programs.getNumChildren() != MidiCurve::numPrograms)
        fail ("the bank does not hold 128 programs");
    if (curve.getCurrentProgram() != 0)
        fail ("a new block did not start on program 0");
    if (! isBank && ! curve.loadDefaultProgram())
        fail ("the program file was not found");
    if (curve.programs.getNumChildren() != MidiCurve::numPrograms)
        fail ("the program file changed the number of programs");
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
