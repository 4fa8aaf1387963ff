#include "lua/LuaText.h"

#include <string>

namespace brivota
{
namespace
{
/** The length of the well-formed sequence at s (at most `left` bytes), 0 when there is none. */
std::size_t sequenceLength (const unsigned char* s, std::size_t left) noexcept
{
    const auto c = s[0];
    if (c < 0x80)
        return 1;

    std::size_t length;
    std::uint32_t lowest, cp;
    if ((c & 0xe0) == 0xc0)      { length = 2; lowest = 0x80;    cp = c & 0x1fu; }
    else if ((c & 0xf0) == 0xe0) { length = 3; lowest = 0x800;   cp = c & 0x0fu; }
    else if ((c & 0xf8) == 0xf0) { length = 4; lowest = 0x10000; cp = c & 0x07u; }
    else
        return 0;

    if (length > left)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3fu);
    }
    if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}
} // namespace

juce::String textFromLatin1 (const char* bytes)
{
    if (bytes == nullptr)
        return {};
    juce::String text;
    text.preallocateBytes (std::strlen (bytes) * 2);
    for (auto* s = reinterpret_cast<const unsigned char*> (bytes); *s != 0; ++s)
        text += (juce::juce_wchar) *s;
    return text;
}

bool isWellFormedUtf8 (const char* bytes, std::size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto n = sequenceLength (s + i, numBytes - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

juce::String textFromLua (const char* utf8)
{
    return utf8 != nullptr ? textFromLua (utf8, std::strlen (utf8)) : juce::String();
}

juce::String textFromLua (const char* bytes, std::size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    // Up to the first zero byte.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes)))
        numBytes = (std::size_t) (zero - bytes);

    if (isWellFormedUtf8 (bytes, numBytes))
        return juce::String::fromUTF8 (bytes, (int) numBytes);

    std::string mended;
    mended.reserve (numBytes + 16);
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto n = sequenceLength (s + i, numBytes - i);
        if (n == 0)
        {
            mended += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            mended.append (bytes + i, n);
            i += n;
        }
    }
    return juce::String::fromUTF8 (mended.data(), (int) mended.size());
}

} // namespace brivota
