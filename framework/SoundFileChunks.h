#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioFormatReader;
}

namespace brivota
{

/** The most bytes of one frame (a sample of every channel) JUCE's WAV and AIFF readers can
    read: they read whole frames through a buffer this large. */
constexpr int maxSoundFrameBytes = 480 * 3 * 4;

/** Whether the chunks of a RIFF (RIFX, RF64) or IFF (FORM: AIFF, AIFC) sound file fit in its
    bytes. JUCE's WAV and AIFF readers allocate a metadata chunk ("bext", "smpl", "inst",
    "cue ", "INST") at the size its header states, so a lying header would ask for up to 4 GiB;
    the sound data itself may be cut short (the readers read zeros). Other files give true: the
    readers decide. The stream is left at its start. */
bool soundFileChunksFit (juce::InputStream& in);

/** The channel count a RIFF file's "fmt " chunk or an IFF file's "COMM" chunk states, as the
    unsigned 16-bit field it is; -1 when there is none. JUCE's WAV reader builds a channel
    layout one channel at a time from it before anything can check the reader. The stream is
    left at its start. */
int declaredSoundFileChannels (juce::InputStream& in);

/** Whether a reader's frames can be read by JUCE's readers without harm: 1 to 65535 channels
    (the WAV and AIFF readers sign-extend a larger count, which read() turns into a negative
    channel index), 8 to 32 bits, and a frame of at most maxSoundFrameBytes (a larger one makes
    the WAV and AIFF readers loop forever; the AIFF reader divides by a frame of less than one
    byte). */
bool soundReaderReadsSafely (const juce::AudioFormatReader& reader);

} // namespace brivota
