/*
 * Checks how a block finds and loads the default bank (".fxb") and program (".fxp") stored beside
 * its module. The file name is derived from the module's path, a header of fixed length is cut off
 * (160 bytes for a bank, 60 for a program), and the rest is restored as state. A block loads its
 * bank while it is constructed, so the tests put their files in a temporary ModuleFolder first and
 * then pass a module path in that folder, where no module needs to exist.
 */
#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/QuillAudioProcessor.h"

namespace brivota::test
{
namespace
{
/** A folder of its own for the files beside a pretended module. */
struct ModuleFolder
{
    // getNonexistentChildFile only picks an unused name, so the folder still has to be created.
    // The destructor removes it with everything the test wrote.
    ModuleFolder() { folder.createDirectory(); }
    ~ModuleFolder() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& header, const juce::MemoryBlock& body)
    {
        auto file = folder.getChildFile (name);
        juce::MemoryBlock all (header);
        all.append (body.getData(), body.getSize());
        // Replaces the whole file, so a name can be used again in a loop. Given no bytes, JUCE
        // deletes the file instead, so a case of size 0 reads a file that is not there.
        EXPECT_TRUE (file.replaceWithData (all.getData(), all.getSize()));
        return file;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("curve-defaults", "");
};

juce::MemoryBlock filled (size_t n, char c) { juce::MemoryBlock b (n); b.fillWith ((juce::uint8) c); return b; }
} // namespace

TEST (DefaultPresetFile, IsNamedAfterTheRunningModule)
{
    struct Case { const char* module; const char* extension; const char* expected; };
    const Case cases[] = {
        { "/opt/apps/mixer.live.exe", ".fxb", "/opt/apps/mixer.live.fxb" },   // only the last extension goes
        { "/opt/apps/mixer.live", ".fxb", "/opt/apps/mixer.fxb" },
        { "/opt/apps/Tessel", ".fxb", "/opt/apps/Tessel.fxb" },
        { "/opt/apps/.hidden", ".fxb", "/opt/apps/.hidden.fxb" },
        { "/opt/apps/Tessel", ".fxp", "/opt/apps/Tessel.fxp" },
        { "/home/u/.vst3/Tessel.vst3/Contents/x86_64-linux/Tessel.so", ".fxb", "/home/u/.vst3/Tessel.vst3/Contents/x86_64-linux/Tessel.fxb" },
        { "/home/u/.vst3/Tessel.vst3/Contents/x86_64-linux/Tessel.so", ".fxp", "/home/u/.vst3/Tessel.vst3/Contents/x86_64-linux/Tessel.fxp" },
        { "/opt/v1.2/run", ".fxb", "/opt/v1.2/run.fxb" },   // a dot in the folder is not an extension
    };
    for (const auto& c : cases)
        EXPECT_EQ (QuillAudioProcessor::defaultFileFor (c.module, c.extension).getFullPathName(), juce::String (c.expected)) << c.module;

    // Without a module there is no default file, so the blocks made with juce::File() below start
    // from plain programs.
    EXPECT_EQ (QuillAudioProcessor::defaultFileFor ({}, ".fxb"), juce::File());
}

TEST (DefaultPresetFile, TheHeaderIsCutAndAFolderCountsAsFound)
{
    ModuleFolder here;
    struct Case { size_t size; int header; size_t expected; };
    // What remains is the size less the header, and never below zero: 170 - 160 leaves 10, while
    // 10 bytes against a header of 60 leave 0.
    const Case cases[] = { { 160, 160, 0 }, { 60, 60, 0 }, { 10, 60, 0 }, { 0, 160, 0 }, { 170, 160, 10 }, { 61, 60, 1 } };
    for (const auto& c : cases)
    {
        const auto file = here.write ("f", filled (c.size, 'a'), {});
        EXPECT_EQ (QuillAudioProcessor::readWithoutHeader (file, c.header).getSize(), c.expected) << c.size;
    }
    EXPECT_EQ (QuillAudioProcessor::readWithoutHeader (here.folder, 160).getSize(), 0u);
}

TEST (DefaultPresetFile, ANewCurveStartsFromTheBankBesideItsModule)
{
    ModuleFolder here;
    const auto module = here.folder.getChildFile ("Tessel.so");

    MidiCurve writer { juce::File() };
    writer.setCurrentProgram (2);
    writer.changeProgramName (2, "From the bank");
    writer.setParameter (1, 1.0f);
    juce::MemoryBlock bank;
    writer.getStateInformation (bank);
    // Has to be on disk before the curve below is made. The header can hold any bytes, as it is
    // skipped by length.
    here.write ("Tessel.fxb", filled (160, 'h'), bank);

    MidiCurve curve { module };
    EXPECT_EQ (curve.getProgramName (2), "From the bank");
    // Program 0 whatever program the bank named.
    EXPECT_EQ (curve.getCurrentProgram(), 0);
    EXPECT_TRUE (curve.loadDefaultBank());
    // There is no "Tessel.fxp" yet, and the bank does not count as one.
    EXPECT_FALSE (curve.loadDefaultProgram());

    // A program file goes into the current program.
    juce::MemoryBlock program;
    // The writer is still on program 2, so the file carries that program's name and values; the
    // curve takes them into program 7, the one selected when it loads.
    writer.getCurrentProgramStateInformation (program);
    here.write ("Tessel.fxp", filled (60, 'p'), program);
    curve.setCurrentProgram (7);
    EXPECT_TRUE (curve.loadDefaultProgram());
    EXPECT_EQ (curve.getProgramName (7), "From the bank");
    EXPECT_EQ (curve.getParameter (1), 1.0f);
}

TEST (DefaultPresetFile, AFolderOrAHeaderOnlyFileIsFoundAndChangesNothing)
{
    ModuleFolder here;
    const auto module = here.folder.getChildFile ("Tessel");
    for (int kind = 0; kind < 2; ++kind)
    {
        if (kind == 0)
            here.folder.getChildFile ("Tessel.fxb").createDirectory();
        else
        {
            // The folder from the first round has the same name and must go before a file can take
            // its place.
            here.folder.getChildFile ("Tessel.fxb").deleteRecursively();
            here.write ("Tessel.fxb", filled (160, 'h'), {});
        }
        MidiCurve curve { module };
        // True says that something of that name was found, not that it held a bank. The curve
        // keeps its 128 initial programs, whose names count from 1.
        EXPECT_TRUE (curve.loadDefaultBank()) << kind;
        EXPECT_EQ (curve.programs.getNumChildren(), 128);
        EXPECT_EQ (curve.getProgramName (0), "Program 1");
    }

    MidiCurve nowhere { here.folder.getChildFile ("Other") };
    EXPECT_FALSE (nowhere.loadDefaultBank());
}

TEST (DefaultPresetFile, TheProgramsModuleIsTheRunningFile)
{
    const auto module = QuillAudioProcessor::getRunningModule();
    EXPECT_TRUE (module.existsAsFile());
    // Made without a module argument, the block takes the running module's folder as its own.
    MidiCurve curve;
    EXPECT_EQ (curve.applicationFolder, module.getParentDirectory().getFullPathName());
}

} // namespace brivota::test
