// A syntax theme file as the script editor loads it: read through the safe XML reader, its
// colours and fonts applied, the choice recorded in the user's folder (here the scratch
// folder). Whatever the bytes, the font stays within 2...10000 and a theme that is applied is
// the one recorded.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "lua/LuaEditor.h"

#include <cstdlib>

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

void writeSeeds (Seeds& seeds)
{
    // Our own themes, as installed.
    const juce::File themes (BRIVOTA_LUA_THEMES_DIR);
    for (auto& f : themes.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        juce::MemoryBlock bytes;
        if (! f.loadFileAsData (bytes))
            fail ("cannot read the theme " + f.getFullPathName());
        seeds.add (f.getFileName().replaceCharacter (' ', '-'), bytes);
    }
    if (seeds.get().empty())
        fail ("no themes in " + themes.getFullPathName());

    seeds.add ("two-fonts.xml", juce::String (
        "<theme><color target=\"Default\" hex=\"ff101010\"/><color target=\"Keyword\" hex=\"ff0000ff\"/>"
        "<font priority=\"2\" typeface=\"DejaVu Sans Mono\" size=\"13\" hinted=\"true\"/>"
        "<font priority=\"2\" typeface=\"Source Code Pro\" size=\"15.5\"/></theme>"));
    seeds.add ("odd-values.xml", juce::String (
        "<theme><color target=\"Caret\" hex=\"#abc\"/><color target=\"Nope\" hex=\"ff000000\"/>"
        "<font typeface=\"DejaVu Sans Mono\" size=\"1e30\"/><font typeface=\"Source Code Pro\" size=\"-3\" priority=\"x\"/></theme>"));
}

void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();
    static const bool userFolder = []
    {
        ::setenv ("XDG_DATA_HOME", scratchFolder().getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    (void) userFolder;

    const auto record = LuaEditor::getThemeChoiceFile();
    record.deleteFile();
    const auto theme = writeScratchFile ("theme.xml", data, size);

    juce::CodeDocument document;
    document.replaceAllContent ("local x = [[theme]] -- sample\nprint (x, 0x1F, 'done')\n");
    LuaEditor editor (document);
    editor.setSize (300, 200);

    const bool applied = editor.loadTheme (theme);
    const auto height = editor.getFontHeight();
    if (! (height >= 2.0f && height <= 10000.0f))
        fail ("the font height left 2...10000: " + juce::String (height));
    if (applied != record.existsAsFile())
        fail ("an applied theme is not recorded, or a refused one is");
    if (applied && record.loadFileAsString() != theme.getFullPathName())
        fail ("the record names another file: " + record.loadFileAsString());

    // Painting with what the theme set.
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
