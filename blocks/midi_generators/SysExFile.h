#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** ".syx" files: the bytes of SysEx messages one after another, nothing else. Imported as the
    editor's hex text, exported from it. Message thread. */
namespace SysExFile
{
    /** Files larger than this are refused: they could not be shown or sent anyway. */
    constexpr std::size_t maxFileBytes = 1u << 20;

    /** The bytes of a file as text, each "%02X " (an empty file gives an empty text). Only a
        regular file of at most maxFileBytes, read in one go; anything else fails, the reason
        naming the file. */
    juce::Result read (const juce::File& file, juce::String& text);

    /** The bytes of a text: each non-empty piece read as the SysEx texts are. */
    juce::MemoryBlock bytesOf (const juce::String& text);

    /** Writes the text's bytes through a temporary file renamed over the target, so that a
        failure leaves any file there as it was; the reason names the file. */
    juce::Result write (const juce::File& file, const juce::String& text);

    /** Text of bytes as read () makes it. */
    juce::String textOf (const void* data, std::size_t numBytes);
}

} // namespace brivota
