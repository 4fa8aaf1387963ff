#pragma once

#include <cstddef>
#include <memory>
#include <juce_core/juce_core.h>

namespace brivota
{

/** The one way into the program for XML that comes from outside it.

    Every reader of outside XML goes through these functions: project and macro files, block
    and plug-in states, graph presets, preset libraries, the settings file and the values stored
    in it, the tabs layout. Never juce::XmlDocument, juce::parseXML, PropertySet::getXmlValue or
    AudioProcessor::getXmlFromBinary, whose parser reads files named by a document type
    declaration, expands its entities, recurses once per nesting level and loops on some
    malformed input.

    The text is parsed in memory by expat into the juce::XmlElement tree the rest of the code
    uses. Nothing else is ever opened: a document type declaration (and so every entity
    declaration) and processing instructions are refused; the text must be well-formed UTF-8
    with exactly one root element; size, depth, attributes per element and the number of nodes
    are bounded. A refused text gives no element and an error text saying why.

    Compare root tags with getTagName() == "TAG", not hasTagName(), which ignores case. */
struct XmlLimits
{
    std::size_t maxBytes = 256u * 1024u * 1024u;
    int maxDepth = 256;
    int maxAttributesPerElement = 512;
    /** Elements, attributes and text pieces together. */
    int maxNodes = 4000000;
};

struct XmlReadResult
{
    std::unique_ptr<juce::XmlElement> xml;
    /** Why nothing was read; empty when xml is set. */
    juce::String error;

    bool wasOk() const noexcept { return xml != nullptr; }
};

/** One element's attributes as the safe reader hands them to an XmlVisitor; valid only during
    that call. */
class XmlAttributeList
{
public:
    XmlAttributeList (const char* const* nameValuePairs, int num, bool mappedCharacters) noexcept
        : attributes (nameValuePairs), numAttributes (num), mapped (mappedCharacters) {}

    int size() const noexcept { return numAttributes; }
    const char* getName (int i) const noexcept { return attributes[2 * i]; }
    /** The index of the attribute of that name, or -1. */
    int indexOf (const char* name) const noexcept;

    /** The value as its characters. */
    juce::String getValue (int i) const;
    /** The value's UTF-8 bytes as read: its characters exactly when bytesAreCharacters()
        (not so only in a text that holds characters XML forbids). */
    const char* getValueBytes (int i) const noexcept { return attributes[2 * i + 1]; }
    bool bytesAreCharacters() const noexcept { return ! mapped; }

private:
    const char* const* attributes;
    int numAttributes;
    bool mapped;
};

/** Receives a document from the safe reader element by element, for readers that need no
    tree: every element's start and end, and each text that parseXmlSafely would keep. */
class XmlVisitor
{
public:
    virtual ~XmlVisitor() = default;
    virtual void startElement (const char* tagName, const XmlAttributeList& attributes) = 0;
    virtual void endElement() = 0;
    virtual void text (const juce::String& text) = 0;
};

/** Walks UTF-8 text held in memory with every check and limit of parseXmlSafely, without
    building a tree. Returns why the text was refused (what parseXmlSafely would say), empty when
    it was read whole; what the visitor was given of a refused text is to be thrown away. */
juce::String visitXmlSafely (const void* utf8, std::size_t numBytes, XmlVisitor& visitor, const XmlLimits& limits = {});

/** Parses UTF-8 text held in memory. */
XmlReadResult parseXmlSafely (const void* utf8, std::size_t numBytes, const XmlLimits& limits = {});
XmlReadResult parseXmlSafely (const juce::String& text, const XmlLimits& limits = {});

/** Reads the bytes of a regular file (never more than the limit allows) and parses them; a
    UTF-16 text with its byte-order mark is read too, as JUCE writes one. */
XmlReadResult parseXmlFileSafely (const juce::File& file, const XmlLimits& limits = {});

/** The bytes of a file that comes from outside, read whole in one read: only a regular file
    (a pipe or a device would block or never end) and never more than maxBytes, even when it
    grows while being read. False, with the reason in error ("not a regular file", ...), when
    nothing was read. */
bool readRegularFileSafely (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& data, juce::String& error);

/** The element stored by juce::AudioProcessor::copyXmlToBinary (a block's or plug-in's state). */
XmlReadResult parseXmlFromBinarySafely (const void* data, int sizeInBytes, const XmlLimits& limits = {});

/** The same for a state that must be exactly as copyXmlToBinary wrote it: refused when its
    declared text length runs past the data, or the text ends before it (a zero byte) or goes on
    after it (anything but a zero byte follows). Bytes after that zero are not looked at. */
XmlReadResult parseExactXmlFromBinarySafely (const void* data, int sizeInBytes, const XmlLimits& limits = {});

/** Makes a processor's state safe for a host that reads it with JUCE's own parser
    (AudioProcessor::getXmlFromBinary, as JUCE's VST3 host does). A state stored by
    copyXmlToBinary is read by the safe reader and stored again from the element read, so that
    JUCE's parser only ever sees text JUCE's writer wrote; other bytes are left as they are.
    False, with the reason, when the stored text is refused or JUCE's reader cannot read the text
    written for it (a name its rules do not allow); the state is then unchanged. */
bool makeStoredXmlSafeForJuce (juce::MemoryBlock& state, juce::String& error);

/** A setting whose value is XML text (as PropertySet::setValue stores an element); null when the
    key is absent or its text is refused. */
std::unique_ptr<juce::XmlElement> getXmlSettingSafely (const juce::PropertySet& settings, juce::StringRef key);

} // namespace brivota
