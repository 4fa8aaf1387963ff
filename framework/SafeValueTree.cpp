/*
 * Rebuilds a juce::ValueTree from its binary form, checking sizes, counts and texts against the
 * data and the given limits. readValueTreeSafely turns away empty or oversized input, then one
 * Reader walks the bytes recursively: readTree takes a type, properties and children, readVar a
 * value, and both advance the same position. The first failure is latched with its reason and
 * stops the loops above it, so the caller gets a complete tree, or an invalid one and the reason.
 */
#include "framework/SafeValueTree.h"

#include "framework/WellFormedUtf8.h"

#include <string>
#include <unordered_set>

namespace brivota
{
namespace
{
// The markers juce::var::writeToStream puts before a value.
enum VarMarker
{
    // These numbers are the bytes in stored data, so they cannot be renumbered. markerUndefined
    // has no case in readVar and reads as a void var through the default.
    markerInt = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

// Good for one read of one buffer: position, the node total, the names and a failure all persist.
// The buffer and the limits are borrowed and must outlive the reader.
class Reader
{
public:
    Reader (const juce::uint8* d, std::size_t n, const ValueTreeLimits& l) : data (d), size (n), limits (l), maxDepth (l.maxDepth) {}

    juce::ValueTree readTree (int depth)
    {
        // The root has depth 0, so a maxDepth of 2 allows three levels of trees.
        if (depth > maxDepth)
            return refuse ("nested more than " + juce::String (maxDepth) + " levels");

        const auto type = readName();
        if (failed || type.isEmpty())
            return refuse ("no tree type");
        if (! countNodes (1))
            return {};

        juce::ValueTree tree { juce::Identifier (type) };
        // A property or child takes at least two bytes, which caps the count before any loop. A
        // failed count comes back as 0, so neither loop runs and the last line returns an invalid
        // tree.
        const int numProperties = readCount (2);
        if (numProperties > limits.maxPropertiesPerTree)
            return refuse ("a tree with more than " + juce::String (limits.maxPropertiesPerTree) + " properties");
        if (! countNodes (numProperties))
            return {};

        // Each property is set by a search of those before it: the bound above keeps that
        // search short, so the whole read stays in proportion to the data.
        for (int i = 0; i < numProperties && ! failed; ++i)
        {
            const auto name = readName();
            if (failed)
                return {};
            if (name.isEmpty())
                return refuse ("a property without a name");
            const auto value = readVar (depth);
            // A repeated name replaces the earlier value, though both were counted as nodes.
            if (! failed)
                tree.setProperty (juce::Identifier (name), value, nullptr);
        }

        // Not counted as nodes here: each child counts itself on entering readTree.
        const int numChildren = readCount (2);
        for (int i = 0; i < numChildren && ! failed; ++i)
        {
            auto child = readTree (depth + 1);
            if (! failed)
                tree.appendChild (child, nullptr);
        }
        return failed ? juce::ValueTree() : tree;
    }

    bool failed = false;
    juce::String error;

private:
    // Keeps the first reason only, so callers may report again on the way out without hiding the
    // real cause.
    void fail (const juce::String& why)
    {
        if (! failed)
            error = why;
        failed = true;
    }

    juce::ValueTree refuse (const juce::String& why)
    {
        fail (why);
        return {};
    }

    // Position never passes size; otherwise this unsigned difference would wrap to a huge number.
    std::size_t left() const noexcept { return size - position; }

    // Adds to a total for the whole read. Properties and array elements are added before their
    // loop, so an excessive count is refused before any of them is read.
    bool countNodes (int n)
    {
        numNodes += n;
        if (numNodes <= (juce::int64) limits.maxNodes)
            return true;
        fail ("more than " + juce::String (limits.maxNodes) + " trees, properties and values");
        return false;
    }

    /** A tree type or property name: kept by JUCE for the program's life once it is a name, so
        only so many different ones are taken. */
    juce::String readName()
    {
        const auto start = position;
        const auto name = readString();
        if (failed)
            return {};

        // The bytes read, less their terminating zero.
        const std::string bytes (reinterpret_cast<const char*> (data + start), position - start - 1);
        // Tree types and property names share this set, and a repeated name costs nothing. The
        // limit is tested before the name is handed back, so a refused one never becomes an
        // Identifier.
        if (names.count (bytes) == 0)
        {
            if ((int) names.size() >= limits.maxDistinctNames)
            {
                fail ("more than " + juce::String (limits.maxDistinctNames) + " different names");
                return {};
            }
            names.insert (bytes);
        }
        return name;
    }

    bool need (std::size_t n)
    {
        if (failed || left() < n)
        {
            fail ("the data ends too early");
            return false;
        }
        return true;
    }

    juce::String readString()
    {
        // Text up to its terminating zero, which must be there.
        const auto* start = data + position;
        // Searches only the bytes left; with none left it finds nothing and the text is refused.
        const auto* end = static_cast<const juce::uint8*> (std::memchr (start, 0, left()));
        if (failed || end == nullptr)
        {
            fail ("a text without its end");
            return {};
        }
        position += (std::size_t) (end - start) + 1;
        return textOf (start, (std::size_t) (end - start));
    }

    /** Text JUCE wrote is well-formed UTF-8; other bytes would read as other text each time
        the tree is written and read again, so they are refused. */
    juce::String textOf (const juce::uint8* start, std::size_t length)
    {
        const auto* text = reinterpret_cast<const char*> (start);
        if (! isWellFormedUtf8 (text, length))
        {
            fail ("a text that is not UTF-8");
            return {};
        }
        return juce::String::fromUTF8 (text, (int) length);
    }

    /** juce::InputStream::readCompressedInt's form: a size byte (0x80 = negative), then up to
        four bytes, low first. */
    int readCompressedInt()
    {
        // The bytes 02 2C 01 give 44 + 256 = 300, and 82 2C 01 gives -300. A size byte of 0 is the
        // number 0.
        if (! need (1))
            return 0;
        const juce::uint8 sizeByte = data[position++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || ! need ((std::size_t) numBytes))
            { fail ("a malformed number"); return 0; }
        juce::uint32 v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (juce::uint32) data[position++] << (8 * i);
        const int n = (int) v;
        return (sizeByte & 0x80) != 0 ? -n : n;
    }

    /** A count of items of at least minBytesEach bytes each: never more than the bytes left hold. */
    int readCount (std::size_t minBytesEach)
    {
        const int n = readCompressedInt();
        if (failed)
            return 0;
        // The sign is tested first, as the cast would make a negative count huge. With 10 bytes
        // left and 2 bytes each, at most 5 items pass.
        if (n < 0 || (std::size_t) n > left() / minBytesEach)
            { fail ("a count larger than the data"); return 0; }
        return n;
    }

    juce::var readVar (int depth)
    {
        const int numBytes = readCompressedInt();
        if (failed)
            return {};
        // A size of zero is a void value with nothing after it.
        if (numBytes <= 0)
            return {};
        // Covers the marker and the payload together, so the cases below need only compare
        // numBytes, which includes the marker: 1 + 4 for an int, 1 + 8 for a double or int64.
        if (! need ((std::size_t) numBytes))
            return {};

        const std::size_t end = position + (std::size_t) numBytes;
        const juce::uint8 marker = data[position++];
        const auto* p = data + position;
        juce::var result;

        switch (marker)
        {
            case markerInt:
                if (numBytes < 5) { fail ("a short number"); return {}; }
                result = (int) juce::ByteOrder::littleEndianInt (p);
                break;
            case markerTrue: result = true; break;
            case markerFalse: result = false; break;
            case markerDouble:
                if (numBytes < 9) { fail ("a short number"); return {}; }
                {
                    auto bits = juce::ByteOrder::littleEndianInt64 (p);
                    double d;
                    std::memcpy (&d, &bits, sizeof (d));
                    result = d;
                }
                break;
            case markerString:
                // As JUCE's reader: the bytes up to the first zero.
                {
                    const auto* zero = static_cast<const juce::uint8*> (std::memchr (p, 0, (std::size_t) numBytes - 1));
                    const auto length = zero != nullptr ? (std::size_t) (zero - p) : (std::size_t) numBytes - 1;
                    result = textOf (p, length);
                    if (failed)
                        return {};
                }
                break;
            case markerInt64:
                if (numBytes < 9) { fail ("a short number"); return {}; }
                result = (juce::int64) juce::ByteOrder::littleEndianInt64 (p);
                break;
            case markerBinary:
                result = juce::MemoryBlock (p, (std::size_t) numBytes - 1);
                break;
            // Arrays and trees share one depth limit, since elements are read a level below their
            // holder.
            case markerArray:
            {
                // The elements follow the marker; JUCE does not bound them by the stated size.
                if (depth + 1 > maxDepth)
                    { fail ("nested more than " + juce::String (maxDepth) + " levels"); return {}; }
                // An element may be a single size byte of 0, hence a minimum of 1.
                const int count = readCount (1);
                if (! countNodes (count))
                    return {};
                juce::Array<juce::var> elements;
                for (int i = 0; i < count && ! failed; ++i)
                    elements.add (readVar (depth + 1));
                // Leaves without the jump to end below: reading the elements has already moved
                // position to the next item.
                return failed ? juce::var() : juce::var (elements);
            }
            default:
                break;
        }

        // Moves by the stated size, not by what was used: an int stated as 9 bytes uses 5 and
        // skips 4. An unknown marker is skipped the same way and gives a void value.
        position = end;
        return result;
    }

    const juce::uint8* data;
    std::size_t size;
    std::size_t position = 0;
    const ValueTreeLimits& limits;
    const int maxDepth;
    juce::int64 numNodes = 0;
    std::unordered_set<std::string> names;
};
} // namespace

juce::ValueTree readValueTreeSafely (const void* data, std::size_t numBytes, juce::String& error, const ValueTreeLimits& limits)
{
    // Cleared first, so that after success no reason from an earlier call remains.
    error = {};
    if (data == nullptr || numBytes == 0)
    {
        error = "no data";
        return {};
    }
    if (numBytes > limits.maxBytes)
    {
        error = "more than " + juce::String ((juce::int64) limits.maxBytes) + " bytes";
        return {};
    }

    Reader reader (static_cast<const juce::uint8*> (data), numBytes, limits);
    auto tree = reader.readTree (0);
    // The reader's flag decides, not the tree.
    if (reader.failed)
    {
        error = reader.error;
        return {};
    }
    return tree;
}

} // namespace brivota
