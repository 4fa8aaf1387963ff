// "Tessel Test Crash" and "Tessel Test Hang": plug-ins that misbehave as soon as a host makes
// one, which a scan does to describe it. Built twice from this file (BRIVOTA_CRASH_ON_SCAN or
// not); see MisbehavingPlugins.h.

#include <csignal>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/PlainProcessor.h"

namespace
{
class Misbehaving : public brivota::test::PlainProcessor
{
public:
    Misbehaving() : PlainProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
       #if BRIVOTA_CRASH_ON_SCAN
        std::raise (SIGSEGV);
       #else
        // Held until the file named by BRIVOTA_TEST_HANG_RELEASE exists (a minute at most, so a
        // forgotten test leaves nothing behind for long); "<that name>.entered" says it is held,
        // "<that name>.left" that it let go.
        const auto release = juce::SystemStats::getEnvironmentVariable ("BRIVOTA_TEST_HANG_RELEASE", {});
        if (juce::File::isAbsolutePath (release))
            juce::File (release + ".entered").create();

        const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
        while (! (juce::File::isAbsolutePath (release) && juce::File (release).exists())
               && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::Thread::sleep (5);

        if (juce::File::isAbsolutePath (release))
            juce::File (release + ".left").create();
       #endif
    }

    const juce::String getName() const override { return JucePlugin_Name; }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Misbehaving();
}
