#pragma once

#include <cstddef>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A script file's text as the IDE loads it ("Open", a sample script). */
struct ScriptFileText
{
    /** Why the file was refused; the editor then keeps what it shows. */
    juce::Result result = juce::Result::ok();
    juce::String text;

    bool wasOk() const noexcept { return result.wasOk(); }
};

/** Script files and the IDE's key mappings come from outside the program: they are read here,
    bounded and checked, before anything takes them. */
namespace ScriptFiles
{
    /** Scripts are text of a few kilobytes; a larger file is not one. */
    constexpr std::size_t maxScriptBytes = 4u * 1024u * 1024u;
    /** "prefs.xml" holds one line per mapped key. */
    constexpr std::size_t maxKeyMappingsBytes = 1024u * 1024u;

    /** Reads a script: a regular file of at most maxScriptBytes, UTF-8 text (a leading
        byte-order mark is dropped, line ends are kept); a file with NUL bytes or that is not
        well-formed UTF-8 is refused with a message naming it. */
    ScriptFileText readScript (const juce::File& file);

    /** The same checks for bytes already read; the message gives only the reason. */
    ScriptFileText decodeScript (const void* bytes, std::size_t numBytes);

    /** Restores the mappings from a "prefs.xml" file through the safe XML reader: root
        "KEYMAPPINGS", mappings of commands the set's manager does not know are ignored. A file
        that cannot be read or parsed, or has another root, changes nothing. */
    juce::Result restoreKeyMappings (const juce::File& prefs, juce::KeyPressMappingSet& mappings);
    juce::Result restoreKeyMappings (const void* bytes, std::size_t numBytes, juce::KeyPressMappingSet& mappings);
}

} // namespace brivota
