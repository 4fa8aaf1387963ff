// A script file as the script IDE opens it ("Open", a sample script): read through the
// script-file reader and, when taken, put into the editor's code document; never run. A file is
// taken whole and unchanged (its byte-order mark aside) or refused with a message naming it,
// the document then keeping what it held.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cstring>
#include <juce_gui_extra/juce_gui_extra.h>

#include "lua/ScriptFiles.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

void writeSeeds (Seeds& seeds)
{
    // Our own sample scripts, as installed.
    const juce::File examples (BRIVOTA_LUA_EXAMPLES_DIR);
    for (auto& f : examples.findChildFiles (juce::File::findFiles, true, "*.lua"))
    {
        juce::MemoryBlock bytes;
        if (! f.loadFileAsData (bytes))
            fail ("cannot read the sample " + f.getFullPathName());
        seeds.add (f.getParentDirectory().getFileName() + "-" + f.getFileName(), bytes);
    }
    if (seeds.get().empty())
        fail ("no sample scripts in " + examples.getFullPathName());

    seeds.add ("bom-crlf.lua", juce::String ("\xef\xbb\xbf-- caf\xc3\xa9\r\nprint ('\xe2\x9c\x93')\r\n"));
    seeds.add ("nul.lua", juce::MemoryBlock ("x = 1\0y = 2\n", 12));
    seeds.add ("latin1.lua", juce::MemoryBlock ("print ('caf\xe9')\n", 16));
}

void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();

    const auto file = writeScratchFile ("script.lua", data, size);
    const juce::String before ("-- what the editor held\n");
    juce::CodeDocument document;
    document.replaceAllContent (before);

    const auto read = ScriptFiles::readScript (file);
    if (! read.wasOk())
    {
        if (! read.result.getErrorMessage().startsWith ("\"script.lua\" was not opened: "))
            fail ("a refusal without the file's name: " + read.result.getErrorMessage());
        if (read.text.isNotEmpty())
            fail ("a refused file gave text");
        if (document.getAllContent() != before)
            fail ("the document changed");
        return;
    }

    // Taken: exactly the file's bytes, less a leading byte-order mark.
    const auto* bytes = reinterpret_cast<const char*> (data);
    auto numBytes = size;
    if (numBytes >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        numBytes -= 3;
    }
    if (size > ScriptFiles::maxScriptBytes)
        fail ("a file above the bound was taken");
    const auto text = read.text.toStdString();
    if (text.size() != numBytes || std::memcmp (text.data(), bytes, numBytes) != 0)
        fail ("the text taken is not the file's");

    document.replaceAllContent (read.text);
    if (document.getAllContent() != read.text)
        fail ("the document does not hold the text taken");
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
