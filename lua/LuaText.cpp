/*
 * Turns zero-terminated or counted bytes into JUCE strings, reading them either as Latin-1 or as
 * UTF-8 with malformed bytes replaced.
 */
#include "lua/LuaText.h"

#include <string>

namespace brivota
{
juce::String textFromLatin1 (const char* bytes)
{
    if (bytes == nullptr)
        return {};
    juce::String text;
    // Characters 128 to 255 take two bytes each in UTF-8, so twice the length is enough.
    text.preallocateBytes (std::strlen (bytes) * 2);
    for (auto* s = reinterpret_cast<const unsigned char*> (bytes); *s != 0; ++s)
        text += (juce::juce_wchar) *s;
    return text;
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
        const auto n = wellFormedUtf8SequenceLength (s + i, numBytes - i);
        // Only one byte is skipped, so reading resumes at the very next one: E2 82 41 gives two
        // replacement characters and then "A", not a lost letter.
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
