#include "fuzz/FuzzSupport.h"

#include <map>
#include "fuzz/FuzzTarget.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/BuiltInBlocks.h"

namespace brivota::fuzz
{

std::vector<Target>& targets()
{
    static std::vector<Target> all;
    return all;
}

void fail (const juce::String& why)
{
    std::fprintf (stderr, "\n*** fuzz target fault: %s\n", why.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

ScratchSettings::ScratchSettings (const juce::String& name)
{
    prepareJuce();
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.filenameSuffix = "settings";
    options.folderName = scratchFolder().getChildFile (name + "-settings").getFullPathName();
    options.millisecondsBeforeSaving = -1;
    setStorageParameters (options);
}

juce::File scratchFolder()
{
    // Never destroyed: the exit handler below still needs it.
    static const juce::File* folder = []
    {
        auto* f = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("brivota-fuzz-" + juce::String ((int) ::getpid())));
        f->createDirectory();
        // Gone when the process ends normally; a crash leaves it for a look.
        std::atexit ([] { scratchFolder().deleteRecursively(); });
        return f;
    }();
    return *folder;
}

juce::File writeScratchFile (const juce::String& name, const void* data, std::size_t size)
{
    auto f = scratchFolder().getChildFile (name);
    if (! f.replaceWithData (data, size))
        fail ("cannot write " + f.getFullPathName());
    return f;
}

namespace
{
    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
}

void prepareJuce()
{
    static const bool prepared = []
    {
        // Nothing of the user's: settings and caches go to the scratch folder, and no display.
        ::setenv ("HOME", scratchFolder().getFullPathName().toRawUTF8(), 1);
        ::setenv ("DISPLAY", "none", 1);
        juce::initialiseJuce_GUI();
        // JUCE's list of what it deletes at shut-down is a static made with the first such
        // object, and exit() destroys statics in the reverse order of making: made now, it
        // outlasts a fuzzer's exit handler that shuts JUCE down (registered after an input).
        struct FirstDeletedAtShutdown : juce::DeletedAtShutdown {};
        delete new FirstDeletedAtShutdown();
        // What the readers write to the log for a user would drown the fuzzer's own output.
        static SilentLogger silent;
        juce::Logger::setCurrentLogger (&silent);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        return true;
    }();
    (void) prepared;
}

juce::MemoryBlock soundFileBytes (juce::AudioFormat& format, double rate, int channels, int frames, int bits)
{
    juce::AudioBuffer<float> sound (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            sound.setSample (c, i, 0.5f * std::sin (0.07f * (float) (i + 13 * c)));

    juce::MemoryBlock bytes;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            fail ("no writer for " + format.getFormatName());
        stream.release();
        writer->writeFromAudioSampleBuffer (sound, 0, frames);
    }
    return bytes;
}

void runPostedMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

namespace
{
    std::vector<std::function<void()>>& releases()
    {
        // Never destroyed: the exit handler of a fuzzer may still run them.
        static auto* all = new std::vector<std::function<void()>>();
        return *all;
    }
}

void releaseAtTheEnd (std::function<void()> release)
{
    releases().push_back (std::move (release));
}

void releaseKept()
{
    auto& all = releases();
    while (! all.empty())
    {
        auto release = std::move (all.back());
        all.pop_back();
        release();
        // What a document or an editor posted on its way out runs while its targets are there.
        runPostedMessages();
    }
}

void shutdownJuce()
{
    releaseKept();
    // Unloads the hosted plug-in's module (JUCE's VST3 host keeps it in a DeletedAtShutdown).
    juce::shutdownJuce_GUI();
}

void registerEveryBlock (InternalPluginFormat& format)
{
    registerBuiltInBlocks (format);
}

namespace
{
struct EveryBlockFormat
{
    EveryBlockFormat()
    {
        prepareJuce();
        format = std::make_unique<InternalPluginFormat> (nullptr);
        registerEveryBlock (*format);
    }

    std::unique_ptr<InternalPluginFormat> format;
};
} // namespace

InternalPluginFormat& formatWithEveryBlock()
{
    return *kept<EveryBlockFormat>().format;
}

std::unique_ptr<InternalPlugin> createBlock (const juce::String& name)
{
    auto instance = formatWithEveryBlock().createBlock (name, {}, 48000.0, 256);
    auto* block = dynamic_cast<InternalPlugin*> (instance.get());
    if (block == nullptr)
        fail (name + " is no block");
    instance.release();
    return std::unique_ptr<InternalPlugin> (block);
}

juce::String textOfBytes (const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            text += juce::String::charToString ((juce::juce_wchar) data[i]);
    return text;
}

} // namespace brivota::fuzz
