/*
 * Converts between raw bytes and spaced hex text and moves that text to and from disk. Reading
 * loads the file into memory and formats it with textOf; writing parses the text with bytesOf,
 * fills a temporary file and swaps it over the target. Failures come back as a juce::Result whose
 * message starts with the full path.
 */
#include "blocks/midi_generators/SysExFile.h"

#include "blocks/midi_transform/HexMessageText.h"
#include "framework/SafeXml.h"

namespace brivota::SysExFile
{

juce::String textOf (const void* data, std::size_t numBytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const juce::uint8*> (data);

    juce::MemoryOutputStream out (numBytes * 3 + 1);
    for (std::size_t i = 0; i < numBytes; ++i)
    {
        // High nibble first: the byte 0xF0 becomes "F0 ", so n bytes give 3n characters, the last
        // one a space.
        const char pair[] = { digits[bytes[i] >> 4], digits[bytes[i] & 0xf], ' ' };
        out.write (pair, sizeof (pair));
    }
    return out.toString();
}

juce::Result read (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock data;
    juce::String error;
    // A failure returns before text is assigned, so the caller keeps its old string.
    if (! readRegularFileSafely (file, maxFileBytes, data, error))
        return juce::Result::fail (file.getFullPathName() + ": " + error);

    text = textOf (data.getData(), data.getSize());
    return juce::Result::ok();
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    const auto bytes = HexMessageText::readUnsignedBytes (text);
    return { bytes.data(), bytes.size() };
}

juce::Result write (const juce::File& file, const juce::String& text)
{
    const auto bytes = bytesOf (text);
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + ": a folder of that name is there");

    juce::TemporaryFile temporary (file);
    {
        // The inner scope closes this stream before the temporary file is moved over the target.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen() || (! bytes.isEmpty() && ! out.write (bytes.getData(), bytes.getSize())))
            return juce::Result::fail (file.getFullPathName() + ": the file cannot be written ("
                                       + out.getStatus().getErrorMessage() + ")");
        // Buffered bytes may reach the disk only here, so the status is checked again afterwards.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail (file.getFullPathName() + ": the file cannot be written ("
                                       + out.getStatus().getErrorMessage() + ")");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (file.getFullPathName() + ": the file cannot be replaced");
    return juce::Result::ok();
}

} // namespace brivota::SysExFile
