#include "framework/SafeXml.h"
#include "framework/XmlChildren.h"

#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>
#include <expat.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <sys/stat.h>

namespace brivota
{

namespace
{
//==============================================================================
// JUCE's writer stores characters that XML 1.0 forbids (controls other than tab, newline and
// return; U+FFFE and U+FFFF) as references such as "&#1;", which expat rightly refuses. Such
// references are rewritten to references to a private-use range before parsing and turned back
// into their characters afterwards. A text that already holds a code point of that range is
// refused, so the way back is exact.
constexpr juce::uint32 markerBase = 0x10ff00;
constexpr int numMarkers = 0x22;

int markerIndexFor (juce::uint32 c) noexcept
{
    if (c > 0 && c < 0x20 && c != 9 && c != 10 && c != 13)
        return (int) c;
    if (c == 0xfffe)
        return 0x20;
    if (c == 0xffff)
        return 0x21;
    return -1;
}

juce::uint32 characterForMarker (int index) noexcept
{
    return index < 0x20 ? (juce::uint32) index : (index == 0x20 ? 0xfffeu : 0xffffu);
}

bool isMarker (juce::uint32 c) noexcept
{
    return c >= markerBase && c < markerBase + numMarkers;
}

// A marker in UTF-8 is F4 8F BC followed by 0x80 + its index.
bool isMarkerAt (const char* p, std::size_t remaining) noexcept
{
    return remaining >= 4 && (juce::uint8) p[0] == 0xf4 && (juce::uint8) p[1] == 0x8f && (juce::uint8) p[2] == 0xbc
        && (juce::uint8) p[3] >= 0x80 && (juce::uint8) p[3] < 0x80 + numMarkers;
}

bool startsWith (const char* p, std::size_t remaining, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return remaining >= n && std::memcmp (p, prefix, n) == 0;
}

/** Scans the text for references to forbidden characters. Returns false (with the error) when
    the text holds a marker code point; fills rewritten only when something had to change. */
bool rewriteForbiddenReferences (const char* data, std::size_t size, std::string& rewritten, juce::String& error)
{
    std::size_t copiedUpTo = 0;

    for (std::size_t i = 0; i < size;)
    {
        // Only '<', '&' and a marker's first byte can begin anything looked for here.
        if (data[i] != '<' && data[i] != '&' && (juce::uint8) data[i] != 0xf4)
        {
            ++i;
            continue;
        }

        const char* p = data + i;
        const auto remaining = size - i;

        if (isMarkerAt (p, remaining))
        {
            error = "the text holds reserved characters (U+10FF00 to U+10FF21)";
            return false;
        }

        // Comment and CDATA contents are not references; their ends are found by expat's rules.
        const char* sectionEnd = nullptr;
        if (startsWith (p, remaining, "<!--"))
            sectionEnd = "-->";
        else if (startsWith (p, remaining, "<![CDATA["))
            sectionEnd = "]]>";

        if (sectionEnd != nullptr)
        {
            const auto endLength = std::strlen (sectionEnd);
            std::size_t j = i + 4;
            while (j < size && ! startsWith (data + j, size - j, sectionEnd))
            {
                if (isMarkerAt (data + j, size - j))
                {
                    error = "the text holds reserved characters (U+10FF00 to U+10FF21)";
                    return false;
                }
                ++j;
            }
            i = juce::jmin (size, j + endLength);
            continue;
        }

        if (! startsWith (p, remaining, "&#"))
        {
            ++i;
            continue;
        }

        // "&#" digits ";" or "&#x" hex digits ";"; anything else is left for expat to refuse.
        std::size_t j = i + 2;
        const bool hex = j < size && data[j] == 'x';
        if (hex)
            ++j;

        juce::uint64 value = 0;
        int numDigits = 0;
        for (; j < size && numDigits <= 10; ++j, ++numDigits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) data[j])
                                  : (data[j] >= '0' && data[j] <= '9' ? data[j] - '0' : -1);
            if (digit < 0)
                break;
            value = value * (hex ? 16u : 10u) + (juce::uint64) digit;
        }

        if (numDigits == 0 || numDigits > 10 || j >= size || data[j] != ';')
        {
            i += 2;
            continue;
        }

        if (isMarker ((juce::uint32) value) && value <= 0xffffffffu)
        {
            error = "the text holds reserved characters (U+10FF00 to U+10FF21)";
            return false;
        }

        const int index = value <= 0xffffffffu ? markerIndexFor ((juce::uint32) value) : -1;
        if (index >= 0)
        {
            rewritten.append (data + copiedUpTo, i - copiedUpTo);
            rewritten += "&#x" + juce::String::toHexString ((int) (markerBase + (juce::uint32) index)).toStdString() + ";";
            copiedUpTo = j + 1;
        }
        i = j + 1;
    }

    if (copiedUpTo > 0)
        rewritten.append (data + copiedUpTo, size - copiedUpTo);
    return true;
}

juce::String textOf (const char* utf8, std::size_t numBytes, bool mapMarkers)
{
    if (! mapMarkers)
        return juce::String::fromUTF8 (utf8, (int) numBytes);

    std::string mapped;
    mapped.reserve (numBytes);
    for (std::size_t i = 0; i < numBytes;)
    {
        if (isMarkerAt (utf8 + i, numBytes - i))
        {
            const auto c = characterForMarker ((juce::uint8) utf8[i + 3] - 0x80);
            char encoded[4];
            const auto n = juce::CharPointer_UTF8 (encoded).getBytesRequiredFor ((juce::juce_wchar) c);
            juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) c);
            mapped.append (encoded, n);
            i += 4;
        }
        else
        {
            mapped += utf8[i++];
        }
    }
    return juce::String::fromUTF8 (mapped.data(), (int) mapped.size());
}

//==============================================================================
/** Walks expat's events with the checks every reader of outside XML needs, and hands the
    elements and texts that pass them to a visitor. */
class SafeReader
{
public:
    SafeReader (const XmlLimits& l, bool withMarkers, XmlVisitor& v) : limits (l), mapMarkers (withMarkers), visitor (v)
    {
        // The encoding is fixed: a declaration naming another one does not change how the
        // bytes are read, as with JUCE's reader.
        parser = XML_ParserCreate ("UTF-8");
    }

    ~SafeReader()
    {
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    juce::String read (const char* data, std::size_t size)
    {
        if (parser == nullptr)
            return "out of memory";

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characters);
        XML_SetStartCdataSectionHandler (parser, startCData);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetEntityDeclHandler (parser, entityDeclaration);
        // No external entity is ever fetched: there is no handler for them and no DTD.
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

        if (XML_Parse (parser, data, (int) size, XML_TRUE) != XML_STATUS_OK)
        {
            if (error.isEmpty())
                error = juce::String (XML_ErrorString (XML_GetErrorCode (parser)));
            return error + " (line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser))
                 + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser)) + ")";
        }

        if (! hadRoot)
            return "no element";
        return {};
    }

private:
    struct OpenElement
    {
        std::string tag;
        bool hasText = false, hasElements = false;
    };

    static SafeReader& self (void* userData) { return *static_cast<SafeReader*> (userData); }

    void refuse (const juce::String& why)
    {
        if (error.isEmpty())
            error = why;
        XML_StopParser (parser, XML_FALSE);
    }

    bool countNodes (int n)
    {
        numNodes += n;
        if (numNodes <= limits.maxNodes)
            return true;
        refuse ("more than " + juce::String (limits.maxNodes) + " elements, attributes and texts");
        return false;
    }

    /** Text gathered since the last tag goes to the visitor when it is more than white space
        (or came from a CDATA section), as JUCE's reader keeps it. */
    void flushText()
    {
        if (text.empty() && ! textHasCData)
            return;

        const bool keep = textHasCData || juce::String::fromUTF8 (text.data(), (int) text.size()).containsNonWhitespaceChars();

        if (keep && ! open.empty() && countNodes (1))
        {
            auto& parent = open.back();
            parent.hasText = true;
            if (parent.hasElements)
                return refuseMixedContent();
            visitor.text (textOf (text.data(), text.size(), mapMarkers));
        }

        text.clear();
        textHasCData = false;
    }

    // No writer of ours puts text beside elements, and JUCE's single-line writer (block states,
    // settings values, snapshots) crashes on an element that follows a text: refused here.
    void refuseMixedContent()
    {
        refuse ("text beside elements in <" + juce::String::fromUTF8 (open.back().tag.c_str()) + ">");
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = self (userData);
        if (b.error.isNotEmpty())
            return;

        b.flushText();
        if (b.error.isNotEmpty())
            return;

        if (! b.open.empty())
        {
            b.open.back().hasElements = true;
            if (b.open.back().hasText)
                return b.refuseMixedContent();
        }

        if ((int) b.open.size() >= b.limits.maxDepth)
            return b.refuse ("elements nested more than " + juce::String (b.limits.maxDepth) + " deep");

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;

        if (numAttributes > b.limits.maxAttributesPerElement)
            return b.refuse ("an element with more than " + juce::String (b.limits.maxAttributesPerElement) + " attributes");

        if (! b.countNodes (1 + numAttributes))
            return;

        for (int i = 0; i < numAttributes; ++i)
        {
            // Attribute names are pooled for the whole program's life by the tree; their number
            // is bounded for every reader alike.
            const char* attributeName = attributes[2 * i];
            if (b.lastNames.size() > (std::size_t) i && b.lastNames[(std::size_t) i] == attributeName)
                continue;
            if (b.attributeNames.size() < maxDistinctAttributeNames)
                b.attributeNames.insert (attributeName);
            else if (b.attributeNames.count (attributeName) == 0)
                return b.refuse ("more than " + juce::String ((int) maxDistinctAttributeNames) + " different attribute names");
            if (b.lastNames.size() <= (std::size_t) i)
                b.lastNames.resize ((std::size_t) i + 1);
            b.lastNames[(std::size_t) i] = attributeName;
        }

        b.open.push_back ({ name, false, false });
        b.hadRoot = true;
        b.visitor.startElement (name, XmlAttributeList (attributes, numAttributes, b.mapMarkers));
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& b = self (userData);
        b.flushText();
        if (b.error.isNotEmpty())
            return;

        if (b.open.empty())
            return;

        b.open.pop_back();
        b.visitor.endElement();
    }

    static void XMLCALL characters (void* userData, const XML_Char* s, int length)
    {
        auto& b = self (userData);
        if (b.error.isEmpty() && ! b.open.empty())
            b.text.append (s, (std::size_t) length);
    }

    static void XMLCALL startCData (void* userData)
    {
        self (userData).textHasCData = true;
    }

    static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        self (userData).refuse ("processing instructions are not accepted");
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        self (userData).refuse ("a document type declaration (DOCTYPE) is not accepted");
    }

    static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                           const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        self (userData).refuse ("entity declarations are not accepted");
    }

    static constexpr std::size_t maxDistinctAttributeNames = 10000;

    const XmlLimits& limits;
    const bool mapMarkers;
    XmlVisitor& visitor;
    XML_Parser parser = nullptr;

    std::vector<OpenElement> open;
    bool hadRoot = false;
    std::string text;
    bool textHasCData = false;
    int numNodes = 0;
    std::unordered_set<std::string> attributeNames;
    // The names of the last element's attributes, already counted: most elements of a
    // document repeat the names of the one before.
    std::vector<std::string> lastNames;
    juce::String error;
};

/** Builds the element tree without recursion: the open elements are a stack, children are
    gathered per open element and attached when it closes. */
class TreeBuilder : public XmlVisitor
{
public:
    std::unique_ptr<juce::XmlElement> root;

    void startElement (const char* tag, const XmlAttributeList& attributes) override
    {
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (tag));
        for (int i = 0; i < attributes.size(); ++i)
            element->setAttribute (juce::Identifier (attributes.getName (i)), attributes.getValue (i));
        open.push_back ({ std::move (element), {} });
    }

    void endElement() override
    {
        auto closed = std::move (open.back());
        open.pop_back();

        XmlChildren::appendAll (*closed.element, std::move (closed.children));

        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
    }

    void text (const juce::String& t) override
    {
        open.back().children.emplace_back (juce::XmlElement::createTextElement (t));
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    std::vector<OpenElement> open;
};

juce::String describeSize (std::size_t bytes)
{
    return bytes >= 1024 * 1024 ? juce::String ((juce::int64) (bytes / (1024 * 1024))) + " MB"
                                : juce::String ((juce::int64) bytes) + " bytes";
}

} // namespace

//==============================================================================
juce::String visitXmlSafely (const void* utf8, std::size_t numBytes, XmlVisitor& visitor, const XmlLimits& limits)
{
    if (numBytes > limits.maxBytes || numBytes > (std::size_t) std::numeric_limits<int>::max())
        return "larger than " + describeSize (limits.maxBytes);

    const auto* data = static_cast<const char*> (utf8);
    if (data == nullptr || numBytes == 0)
        return "empty";

    std::string rewritten;
    juce::String error;
    if (! rewriteForbiddenReferences (data, numBytes, rewritten, error))
        return error;

    const bool mapped = ! rewritten.empty();
    SafeReader reader (limits, mapped, visitor);
    return mapped ? reader.read (rewritten.data(), rewritten.size()) : reader.read (data, numBytes);
}

XmlReadResult parseXmlSafely (const void* utf8, std::size_t numBytes, const XmlLimits& limits)
{
    TreeBuilder builder;
    auto error = visitXmlSafely (utf8, numBytes, builder, limits);
    if (error.isNotEmpty())
        return { nullptr, error };
    return { std::move (builder.root), {} };
}

XmlReadResult parseXmlSafely (const juce::String& text, const XmlLimits& limits)
{
    return parseXmlSafely (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

bool readRegularFileSafely (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& data, juce::String& error)
{
    data.reset();

    // Only a regular file: a device or a pipe would never end or would block.
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return (error = "the file cannot be found"), false;
    if (! S_ISREG (info.st_mode))
        return (error = "not a regular file"), false;
    if ((juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return (error = "larger than " + describeSize (maxBytes)), false;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return (error = "the file cannot be read"), false;

    // The file may grow between the check and the read: never read past the limit.
    const auto numRead = in.readIntoMemoryBlock (data, (juce::int64) maxBytes + 1);
    if ((std::size_t) numRead > maxBytes)
    {
        data.reset();
        return (error = "larger than " + describeSize (maxBytes)), false;
    }

    error.clear();
    return true;
}

XmlReadResult parseXmlFileSafely (const juce::File& file, const XmlLimits& limits)
{
    juce::MemoryBlock data;
    juce::String error;
    if (! readRegularFileSafely (file, limits.maxBytes, data, error))
        return { nullptr, error };

    const auto* bytes = static_cast<const char*> (data.getData());
    if (data.getSize() >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                                || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return parseXmlSafely (juce::String::createStringFromData (data.getData(), (int) data.getSize()), limits);

    return parseXmlSafely (data.getData(), data.getSize(), limits);
}

namespace
{
    // copyXmlToBinary's block: a magic number, the text's length, the UTF-8 text and a zero.
    constexpr juce::uint32 storedXmlMagic = 0x21324356;

    bool isStoredXml (const void* data, std::size_t sizeInBytes)
    {
        return data != nullptr && sizeInBytes > 8 && juce::ByteOrder::littleEndianInt (data) == storedXmlMagic;
    }
}

XmlReadResult parseXmlFromBinarySafely (const void* data, int sizeInBytes, const XmlLimits& limits)
{
    if (sizeInBytes < 0 || ! isStoredXml (data, (std::size_t) sizeInBytes))
        return { nullptr, "not a stored XML element" };

    const auto storedLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = (std::size_t) juce::jmin ((juce::uint32) (sizeInBytes - 8), storedLength);
    const auto* text = static_cast<const char*> (data) + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, length));

    return parseXmlSafely (text, zero != nullptr ? (std::size_t) (zero - text) : length, limits);
}

XmlReadResult parseExactXmlFromBinarySafely (const void* data, int sizeInBytes, const XmlLimits& limits)
{
    if (sizeInBytes < 0 || ! isStoredXml (data, (std::size_t) sizeInBytes))
        return { nullptr, "not a stored XML element" };

    // The declared length must be the text's: all there, no zero inside, a zero or the end after.
    const auto available = (std::size_t) sizeInBytes - 8;
    const auto declared = (std::size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    if (declared > available)
        return { nullptr, "the declared length runs past the end" };
    if (std::memchr (text, 0, declared) != nullptr)
        return { nullptr, "the text is shorter than its declared length" };
    if (declared < available && text[declared] != 0)
        return { nullptr, "the text is longer than its declared length" };

    return parseXmlSafely (text, declared, limits);
}

bool makeStoredXmlSafeForJuce (juce::MemoryBlock& state, juce::String& error)
{
    // JUCE's reader takes the same blocks: anything else is none of its business.
    if (! isStoredXml (state.getData(), state.getSize()))
        return true;

    if (state.getSize() > (std::size_t) std::numeric_limits<int>::max())
    {
        error = "larger than " + describeSize ((std::size_t) std::numeric_limits<int>::max());
        return false;
    }

    auto read = parseXmlFromBinarySafely (state.getData(), (int) state.getSize());
    if (! read.wasOk())
    {
        error = read.error;
        return false;
    }

    juce::MemoryBlock rewritten;
    juce::AudioProcessor::copyXmlToBinary (*read.xml, rewritten);

    // Our own text, a bounded tree without a document type or processing instructions: safe
    // for JUCE's parser, which still refuses names its rules do not allow.
    if (juce::AudioProcessor::getXmlFromBinary (rewritten.getData(), (int) rewritten.getSize()) == nullptr)
    {
        error = "it holds names the plug-in host cannot read";
        return false;
    }

    state.swapWith (rewritten);
    return true;
}

std::unique_ptr<juce::XmlElement> getXmlSettingSafely (const juce::PropertySet& settings, juce::StringRef key)
{
    // Through the fallback set too, as PropertySet::getXmlValue reads.
    const auto text = settings.getValue (key);
    if (text.isEmpty())
        return nullptr;
    return parseXmlSafely (text).xml;
}

//==============================================================================
juce::String XmlAttributeList::getValue (int i) const
{
    return textOf (attributes[2 * i + 1], std::strlen (attributes[2 * i + 1]), mapped);
}

int XmlAttributeList::indexOf (const char* name) const noexcept
{
    for (int i = 0; i < numAttributes; ++i)
        if (std::strcmp (attributes[2 * i], name) == 0)
            return i;
    return -1;
}

} // namespace brivota
