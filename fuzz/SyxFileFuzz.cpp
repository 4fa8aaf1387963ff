// ".syx" files through the SysEx Operator's import, parse and export (the input is the file):
// the text an import makes parses to the file's bytes, and an export writes them back unchanged.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/midi_generators/MIDISysEx.h"
#include "blocks/midi_generators/SysExFile.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::File scratchFile (const char* name)
{
    prepareJuce();
    auto folder = scratchFolder().getChildFile ("syx");
    folder.createDirectory();
    return folder.getChildFile (name);
}

void writeSeeds (Seeds& seeds)
{
    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = scratchFile ("seed.syx");
        SysExFile::write (file, text);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        seeds.add (name, bytes);
    };
    write ("two-messages.syx", "F0 7E 7F 06 01 F7 F0 41 10 42 12 40 00 7F 00 41 F7 ");
    write ("not-sysex.syx", "90 40 7F F ");
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size > SysExFile::maxFileBytes)
        return;

    const auto in = scratchFile ("in.syx");
    // An empty file too (replaceWithData would delete it).
    if (! (size > 0 ? in.replaceWithData (data, size) : (in.deleteFile() && in.create().wasOk())))
        fail ("the scratch file could not be written");

    juce::String text;
    if (const auto read = SysExFile::read (in, text); read.failed())
        fail ("a regular file within the limit was refused: " + read.getErrorMessage());

    const juce::MemoryBlock original (data, size);
    if (SysExFile::bytesOf (text) != original)
        fail ("the imported text does not hold the file's bytes");

    const auto parsed = MIDISysEx::parseSysExText (text);
    if (parsed.size() != size || (size > 0 && std::memcmp (parsed.data(), data, size) != 0))
        fail ("the imported text does not parse to the file's bytes");

    // A block given the text sends those bytes (or keeps its message for an empty file).
    MIDISysEx block;
    block.setSysExFromText (text);
    if (size > 0 && block.getCurrentMessage() != parsed)
        fail ("the block's message is not the file's bytes");

    const auto out = scratchFile ("out.syx");
    if (const auto written = SysExFile::write (out, text); written.failed())
        fail ("the export failed: " + written.getErrorMessage());
    juce::MemoryBlock exported;
    out.loadFileAsData (exported);
    if (exported != original)
        fail ("the export differs from the imported file");
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
