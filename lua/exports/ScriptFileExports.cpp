// The exported functions that open files a script names: images and sound files. A path is
// joined to the Lua data folder (an absolute one stays as it is); what the file holds comes
// from outside, so it is decoded by the safe image decoder, and a sound file is opened only
// when it is a regular file whose chunks fit in it.
#include <sys/stat.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "framework/SafeImageFile.h"
#include "framework/SoundFileChunks.h"
#include "lua/LuaFolder.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptImages.h"
#include "lua/exports/ScriptRefusals.h"

namespace
{
juce::File inLuaFolder (const char* path)
{
    return brivota::LuaFolder::getInstance().getFolder().getChildFile (juce::String::fromUTF8 (path));
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** A reader for the file, or null. A pipe or a device is never opened (it would block or never
    end), nor a file whose chunk sizes lie (the readers would allocate what they claim). */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    {
        // Every channel needs a byte of a frame at least: more than maxSoundFrameBytes cannot be read,
        // and JUCE's WAV reader would lay them out one by one before the checks below.
        juce::BufferedInputStream buffered (stream.get(), 4096, false);
        if (! brivota::soundFileChunksFit (buffered) || brivota::declaredSoundFileChannels (buffered) > brivota::maxSoundFrameBytes)
            return nullptr;
    }
    if (! stream->setPosition (0))
        return nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr || ! brivota::soundReaderReadsSafely (*reader))
        return nullptr;
    return reader;
}

juce::AudioFormatReader* readerOf (const tessel_ReaderRecord* record) noexcept
{
    return record != nullptr ? static_cast<juce::AudioFormatReader*> (record->reader) : nullptr;
}
} // namespace

//==============================================================================
void* ImageFileFormat_loadFrom2 (const char* path)
{
    if (path == nullptr)
        return new juce::Image();
    const auto file = inLuaFolder (path);
    const auto image = file.existsAsFile() ? brivota::SafeImageFile::load (file) : juce::Image();
    if (! image.isValid())
        return new juce::Image();
    // Its size is known once it is decoded (within the decoder's bounds): counted then.
    auto charge = brivota::scriptexports::chargeForImage ("ImageFileFormat_loadFrom2", image.getFormat(), image.getWidth(), image.getHeight());
    if (charge == nullptr)
        return nullptr;
    return brivota::scriptexports::handOver ("ImageFileFormat_loadFrom2", image, std::move (charge));
}

//==============================================================================
tessel_ReaderRecord* AudioFormatReader_new (tessel_ReaderRecord* result, const char* path)
{
    if (result == nullptr)
        return nullptr;
    *result = {};
    if (path == nullptr)
        return result;

    auto file = inLuaFolder (path);
    if (! file.existsAsFile())
        file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));

    auto reader = openReader (file);
    if (reader == nullptr)
        return result;

    result->sampleRate = reader->sampleRate;
    result->bitsPerSample = reader->bitsPerSample;
    result->lengthInSamples = reader->lengthInSamples;
    result->numChannels = reader->numChannels;
    result->usesFloatingPointData = reader->usesFloatingPointData;
    result->reader = reader.release();
    return result;
}

bool AudioFormatReader_read (tessel_ReaderRecord* record, int* const* destChannels, int numDestChannels,
                             int64_t startSampleInSource, int numSamplesToRead, bool fillLeftoverChannelsWithCopies)
{
    auto* reader = readerOf (record);
    if (reader == nullptr || destChannels == nullptr || numDestChannels < 0 || numSamplesToRead < 0)
        return false;
    // JUCE narrows what is left of the file from the start to an int: a start far past the end
    // turns into a count that writes past the channels.
    if (startSampleInSource > reader->lengthInSamples)
    {
        brivota::scriptexports::refuse ("AudioFormatReader_read", "sample %lld is past the end of the file (%lld samples)",
                                        (long long) startSampleInSource, (long long) reader->lengthInSamples);
        return false;
    }
    if (startSampleInSource < -(int64_t) numSamplesToRead)
    {
        brivota::scriptexports::refuse ("AudioFormatReader_read", "sample %lld is before the start of the file by more than the %d samples asked for",
                                        (long long) startSampleInSource, numSamplesToRead);
        return false;
    }
    return reader->read (destChannels, numDestChannels, startSampleInSource, numSamplesToRead, fillLeftoverChannelsWithCopies);
}

void AudioFormatReader_delete (tessel_ReaderRecord* record)
{
    if (record == nullptr)
        return;
    delete readerOf (record);
    // The record stays the script's: it no longer names a reader it could delete twice.
    *record = {};
}
