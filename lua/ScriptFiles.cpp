/*
 * Turns bytes from outside into checked script text or restored key mappings, reporting each
 * refusal as a juce::Result with its reason. Scripts pass through decodeScript whether they come
 * from a file or from memory. Both key-mapping overloads parse under a size limit and meet in
 * restoreFrom. The overloads taking a file put its quoted name in front of the reason.
 */
#include "lua/ScriptFiles.h"

#include <cstring>

#include "framework/SafeXml.h"
#include "lua/LuaText.h"

namespace brivota
{
namespace
{
juce::String quoted (const juce::File& file) { return "\"" + file.getFileName() + "\""; }

// The mappings are touched only by the last step, so each earlier return leaves them as they were.
juce::Result restoreFrom (XmlReadResult parsed, juce::KeyPressMappingSet& mappings)
{
    if (! parsed.wasOk())
        return juce::Result::fail (parsed.error);
    // JUCE's own check ignores case; the file's root is exactly this.
    if (parsed.xml->getTagName() != "KEYMAPPINGS")
        return juce::Result::fail ("the root element is <" + parsed.xml->getTagName() + ">, not <KEYMAPPINGS>");
    // Lines for commands the manager does not have are dropped here: JUCE treats them as a
    // programming error, and a file from elsewhere may well name them.
    auto& manager = mappings.getCommandManager();
    juce::XmlElement known (*parsed.xml);
    for (auto* child = known.getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, which deletes the child and with it the link to its sibling.
        auto* next = child->getNextElement();
        // The attribute is read as hexadecimal, so "1f" gives 31. An element whose id comes out as
        // 0 is kept in the copy.
        const auto id = child->getStringAttribute ("commandId").getHexValue32();
        if (id != 0 && manager.getCommandForID (id) == nullptr)
            known.removeChildElement (child, true);
        child = next;
    }
    mappings.restoreFromXml (known);
    return juce::Result::ok();
}
} // namespace

ScriptFileText ScriptFiles::decodeScript (const void* bytes, std::size_t numBytes)
{
    ScriptFileText r;
    // Empty input is a success with empty text, and `bytes` is not read.
    if (numBytes == 0)
        return r;
    // Exactly 4194304 bytes still pass. The bound also keeps the later cast to int in range.
    if (numBytes > maxScriptBytes)
        return { juce::Result::fail ("it is larger than 4 MB"), {} };

    auto* text = static_cast<const char*> (bytes);
    if (std::memchr (text, 0, numBytes) != nullptr)
        return { juce::Result::fail ("it is not a text file (it holds NUL bytes)"), {} };

    // The length is tested first because the mark is three bytes long. A marked file of 10 bytes
    // goes on as 7.
    if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        numBytes -= 3;
    }
    if (! isWellFormedUtf8 (text, numBytes))
        return { juce::Result::fail ("it is not UTF-8 text"), {} };

    r.text = juce::String::fromUTF8 (text, (int) numBytes);
    return r;
}

ScriptFileText ScriptFiles::readScript (const juce::File& file)
{
    juce::MemoryBlock data;
    juce::String error;
    if (! readRegularFileSafely (file, maxScriptBytes, data, error))
        return { juce::Result::fail (quoted (file) + " was not opened: " + error), {} };

    auto r = decodeScript (data.getData(), data.getSize());
    if (! r.wasOk())
        r.result = juce::Result::fail (quoted (file) + " was not opened: " + r.result.getErrorMessage());
    return r;
}

juce::Result ScriptFiles::restoreKeyMappings (const void* bytes, std::size_t numBytes, juce::KeyPressMappingSet& mappings)
{
    XmlLimits limits;
    limits.maxBytes = maxKeyMappingsBytes;
    return restoreFrom (parseXmlSafely (bytes, numBytes, limits), mappings);
}

juce::Result ScriptFiles::restoreKeyMappings (const juce::File& prefs, juce::KeyPressMappingSet& mappings)
{
    XmlLimits limits;
    limits.maxBytes = maxKeyMappingsBytes;
    auto result = restoreFrom (parseXmlFileSafely (prefs, limits), mappings);
    if (result.failed())
        return juce::Result::fail (quoted (prefs) + " was not read: " + result.getErrorMessage());
    return result;
}

} // namespace brivota
