#pragma once

#include <functional>
#include <utility>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"
#include "fuzz/FuzzTarget.h"

namespace brivota::fuzz
{

/** Makes the calling thread JUCE's message thread, once, with a private home folder. */
void prepareJuce();

/** A short sine sound written by the format, for seeds. */
juce::MemoryBlock soundFileBytes (juce::AudioFormat& format, double rate, int channels, int frames, int bits);

/** Runs what the last input posted, so nothing piles up from one input to the next. */
void runPostedMessages();

/** Has releaseKept() call the function: the last handed over is released first. */
void releaseAtTheEnd (std::function<void()> release);

/** Releases what the targets keep from one input to the next (their sessions, then the
    documents' environment), the last made first, and runs what that posted. After it no
    instance of the hosted plug-in is left: its JUCE threads have stopped, and JUCE may unload
    its module (which it does at shut-down, with instances or not). */
void releaseKept();

/** releaseKept(), then JUCE shut down: the end of a program that prepared JUCE with
    prepareJuce() and owns nothing else of it (libFuzzer's exit, the seed writer). */
void shutdownJuce();

/** One Thing, made on first use and kept until releaseKept(), which destroys it before what
    its constructor made kept (the environment a session is made over). */
template <typename Thing>
Thing& kept()
{
    static Thing* thing = nullptr;
    if (thing == nullptr)
    {
        thing = new Thing();
        releaseAtTheEnd ([] { delete std::exchange (thing, nullptr); });
    }
    return *thing;
}

/** A folder of this process for the files a reader is handed. */
juce::File scratchFolder();

/** A settings file of its own in the scratch folder, saved at once when asked: the readers
    of libraries in the settings check that their change reached the file. Keep one with
    kept(), under a type that names it. */
class ScratchSettings : public juce::ApplicationProperties
{
public:
    explicit ScratchSettings (const juce::String& name);
};

/** Writes the bytes to a file in the scratch folder and returns it. */
juce::File writeScratchFile (const juce::String& name, const void* data, std::size_t size);

/** Every block class of the catalogue that is built, registered into the format. A new block
    layer adds its registration here. */
void registerEveryBlock (InternalPluginFormat& format);

/** The block factory with every block registered, made once (JUCE prepared first) and kept
    (see kept()). */
InternalPluginFormat& formatWithEveryBlock();

/** A block made by that factory from its display name, as a project makes one (48 kHz, 256
    samples); stops the process when the name makes no block. */
std::unique_ptr<InternalPlugin> createBlock (const juce::String& name);

/** createBlock as the class expected, prepared to play (48 kHz, 256 samples); stops the process
    when the name makes another class. */
template <typename Block>
std::unique_ptr<Block> createPreparedBlock (const juce::String& name)
{
    auto made = createBlock (name);
    auto* block = dynamic_cast<Block*> (made.get());
    if (block == nullptr)
        fail (name + " is not the block expected");
    made.release();
    block->prepareToPlay (48000.0, 256);
    return std::unique_ptr<Block> (block);
}

/** Fuzzed bytes as a text a user could have typed or pasted: valid UTF-8 as it stands, other
    bytes each as one character (NUL left out). */
juce::String textOfBytes (const std::uint8_t* data, std::size_t size);

} // namespace brivota::fuzz
