// Our JACK audio device on a private dummy server: what it lists and connects, and a server
// that dies under it, beside the MIDI client.
#include "engine/JackAudioDevice.h"
#include "engine/JackMidiClient.h"
#include "JackTestServer.h"
#include "support/OwnProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brivota
{
namespace
{

using test::JackProbeClient;
using test::JackTestServer;
using test::ScopedDefaultJackServer;

/** Counts the device's calls, and where the stop came from. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOuts; ++i)
            juce::FloatVectorOperations::fill (outs[i], 0.25f, numSamples);
        lastIns = numIns;
        lastOuts = numOuts;
        ++blocks;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }

    void audioDeviceStopped() override
    {
        stoppedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++stops;
    }

    void audioDeviceError (const juce::String&) override {}

    std::atomic<int> blocks { 0 }, lastIns { -1 }, lastOuts { -1 }, starts { 0 }, stops { 0 };
    std::atomic<bool> stoppedOnMessageThread { false };
};

class JackAudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK audio tests need a real server";

        juce::String error;
        ASSERT_TRUE (server.start (error)) << error;
        useServer = std::make_unique<ScopedDefaultJackServer> (server.getName());
        probe = std::make_unique<JackProbeClient> (server.getName());
        ASSERT_TRUE (probe->isOpen()) << "jackd said:\n" << server.getLog();
        type.scanForDevices();
    }

    std::unique_ptr<juce::AudioIODevice> openSystem (const char* ins, const char* outs)
    {
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        if (device == nullptr)
            return {};
        juce::BigInteger in, out;
        in.parseString (ins, 2);
        out.parseString (outs, 2);
        const auto openError = device->open (in, out, 48000.0, 512);
        EXPECT_TRUE (openError.isEmpty()) << openError << "\njackd said:\n" << server.getLog();
        return device;
    }

    JackTestServer server;
    std::unique_ptr<ScopedDefaultJackServer> useServer;
    std::unique_ptr<JackProbeClient> probe;
    JackAudioDeviceType type;
};

TEST_F (JackAudioDeviceTest, ListsClientsWithAudioPortsAndPlaysIntoTheChannelsAskedFor)
{
    // The probe has an audio output and only a MIDI input: it can be listened to, not played into.
    EXPECT_EQ (type.getTypeName(), "JACK");
    EXPECT_TRUE (type.getDeviceNames (true).contains ("system"));
    EXPECT_TRUE (type.getDeviceNames (true).contains ("probe"));
    EXPECT_TRUE (type.getDeviceNames (false).contains ("system"));
    EXPECT_FALSE (type.getDeviceNames (false).contains ("probe")) << type.getDeviceNames (false).joinIntoString (", ");
    EXPECT_EQ (type.createDevice ("nobody", "nobody"), nullptr);

    auto device = openSystem ("10", "01");   // the second input, the first output
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), type.getDeviceNames (false).indexOf ("system"));
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), server.getOptions().period);
    EXPECT_EQ (device->getAvailableBufferSizes(), juce::Array<int> { server.getOptions().period });
    EXPECT_EQ (device->getOutputChannelNames(), (juce::StringArray { "playback_1", "playback_2" }));
    // Active are the channels connected, as the server publishes them (from its next cycle on).
    ASSERT_TRUE (test::pumpUntil ([&] { return device->getActiveOutputChannels().toString (2) == "1"
                                                && device->getActiveInputChannels().toString (2) == "10"; }, 5000))
        << device->getActiveInputChannels().toString (2) << " " << device->getActiveOutputChannels().toString (2);
    EXPECT_TRUE (probe->connectionsOf ("system:playback_1").contains ("Tessel Audio:out_1"))
        << probe->connectionsOf ("system:playback_1").joinIntoString (", ");
    EXPECT_TRUE (probe->connectionsOf ("system:playback_2").isEmpty());
    EXPECT_TRUE (probe->connectionsOf ("system:capture_2").contains ("Tessel Audio:in_2"));

    RecordingCallback callback;
    device->start (&callback);
    EXPECT_EQ (callback.starts.load(), 1);
    ASSERT_TRUE (test::pumpUntil ([&] { return callback.blocks.load() > 10; }, 5000)) << "no callbacks";
    EXPECT_EQ (callback.lastIns.load(), 1);
    EXPECT_EQ (callback.lastOuts.load(), 1);

    device->close();
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_FALSE (device->isOpen());
    const int blocksAfterClose = callback.blocks.load();
    ASSERT_TRUE (probe->waitForCycles (3));
    EXPECT_EQ (callback.blocks.load(), blocksAfterClose);
}

// The device manager deletes a device that stopped by itself as soon as it hears of the stop:
// the device must hear of it on the message thread, with JACK's thread done with it.
TEST_F (JackAudioDeviceTest, AServerThatDiesStopsTheDeviceOnceOnTheMessageThreadAndItCanGo)
{
    auto device = openSystem ("0", "11");
    ASSERT_NE (device, nullptr);
    RecordingCallback callback;
    device->start (&callback);
    ASSERT_TRUE (test::pumpUntil ([&] { return callback.blocks.load() > 10; }, 5000)) << "no callbacks";

    probe.reset();
    server.stop();

    // A stopping server may first take the sound card's ports away, which restarts the callback
    // with the channels left; whatever it does, every start ends in one stop.
    auto& jackDevice = dynamic_cast<JackAudioDevice&> (*device);
    ASSERT_TRUE (test::pumpUntil ([&] { return jackDevice.hasLostServer() && ! device->isOpen(); }, 10000))
        << "the device was not stopped";
    EXPECT_TRUE (callback.stoppedOnMessageThread.load());
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.stops.load(), callback.starts.load());

    // Asking it and deleting it right away neither hangs nor crashes.
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_TRUE (device->getOutputChannelNames().isEmpty());
    const int stops = callback.stops.load();
    device.reset();
    test::pumpMessages (50);
    EXPECT_EQ (callback.stops.load(), stops);

    // Nothing is listed without a server.
    type.scanForDevices();
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
}

//==============================================================================
// Two clients of ours on a server that stops: one has closed, the other is still open (the audio
// device's waits for its notification thread, the MIDI client's for the message loop) when a
// scan, a server check, a MIDI reconnect or an audio reopen is due. libjack frees every client
// still open when a client is opened then, and the other client's own close works on freed
// memory: so nothing may be opened until the other has closed too. Each case runs in a process of
// its own, as a crash there must fail that case only.
enum class DueOpen
{
    scan,
    serverCheck,
    midiReconnect,
    audioReopen
};

struct StoppedServerCase
{
    const char* name;
    bool audioClientStaysOpen;   // else the MIDI client does
    DueOpen due;
};

struct StopCounter : MidiBackend::Listener
{
    void midiBackendStopped (MidiBackend&) override { ++stops; }
    int stops = 0;
};

void PrintTo (const StoppedServerCase& c, std::ostream* os) { *os << c.name; }

class JackStoppedServer : public ::testing::TestWithParam<StoppedServerCase>
{
};

/** Opens the audio device on the sound card's outputs and waits until it plays; empty when it does. */
juce::String startPlaying (JackAudioDeviceType& type, std::unique_ptr<juce::AudioIODevice>& device,
                           RecordingCallback& callback)
{
    type.scanForDevices();
    device.reset (type.createDevice ("system", "system"));
    if (device == nullptr)
        return "no device \"system\" among " + type.getDeviceNames (false).joinIntoString (", ");
    const auto openError = device->open ({}, 3, 48000.0, 512);
    if (openError.isNotEmpty())
        return "the device did not open: " + openError;
    device->start (&callback);
    const int before = callback.blocks.load();
    if (! test::pumpUntil ([&] { return callback.blocks.load() > before + 10; }, 10000))
        return "the device does not play";
    return {};
}

/** The case, in its own process: empty when both clients came back without a crash. */
juce::String runStoppedServerCase (const StoppedServerCase& testCase)
{
    JackTestServer server;
    juce::String error;
    if (! server.start (error))
        return error;
    ScopedDefaultJackServer useServer (server.getName());

    JackAudioDeviceType type;
    RecordingCallback callback;
    std::unique_ptr<juce::AudioIODevice> audio;
    StopCounter midiStops;
    JackMidiClient midi ("Tessel", server.getName());
    midi.addListener (&midiStops);
    const auto problem = [&] (const juce::String& what)
    {
        audio.reset();
        midi.removeListener (&midiStops);
        return what + "\njackd said:\n" + server.getLog();
    };

    if (! midi.isRunning())
        return problem ("the MIDI client did not connect");
    if (auto failed = startPlaying (type, audio, callback); failed.isNotEmpty())
        return problem (failed);
    auto* audioDevice = dynamic_cast<JackAudioDevice*> (audio.get());

    server.stop();

    if (testCase.audioClientStaysOpen)
    {
        // The MIDI client closes its client of the stopped server on the message thread; the
        // audio device keeps its own until it is deleted.
        if (! test::pumpUntil ([&] { return midiStops.stops == 1 && audioDevice->hasLostServer(); }, 10000))
            return problem ("the stop was not told");
    }
    else
    {
        // Known on JACK's threads only: the MIDI client closes its client once the message
        // loop runs.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) test::waitLimit (10000);
        while ((midi.getState() != JackMidiClient::State::serverGone || ! audioDevice->hasLostServer())
               && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        if (midi.getState() != JackMidiClient::State::serverGone || ! audioDevice->hasLostServer())
            return problem ("the stop was not seen");
        audio.reset();
    }

    // Due while the other client of the stopped server is open: whatever it opens finds no
    // server.
    switch (testCase.due)
    {
        case DueOpen::scan:
            type.scanForDevices();
            if (! type.getDeviceNames (false).isEmpty())
                return problem ("the scan listed " + type.getDeviceNames (false).joinIntoString (", "));
            break;
        case DueOpen::serverCheck:
            if (JackAudioDeviceType::isServerRunning())
                return problem ("a server was found running");
            break;
        case DueOpen::midiReconnect:
            if (midi.connect())
                return problem ("the MIDI client connected");
            break;
        case DueOpen::audioReopen:
        {
            std::unique_ptr<juce::AudioIODevice> reopened (type.createDevice ("system", "system"));
            if (reopened != nullptr && reopened->open ({}, 3, 48000.0, 512).isEmpty())
                return problem ("an audio device opened");
            break;
        }
    }

    // The other closes.
    if (testCase.audioClientStaysOpen)
        audio.reset();
    else if (! test::pumpUntil ([&] { return midiStops.stops == 1; }, 10000))
        return problem ("the MIDI client did not tell of the stop");

    // Both come back with the server.
    if (! server.start (error))
        return problem (error);
    if (! midi.refresh())
        return problem ("the MIDI client did not connect again");
    if (auto failed = startPlaying (type, audio, callback); failed.isNotEmpty())
        return problem (failed);
    {
        JackProbeClient probe (server.getName());
        if (! probe.isOpen())
            return problem ("the probe did not open");
        if (! test::pumpUntil ([&] { return midi.getInputDeviceNames().contains (probe.midiOutName()); }, 5000))
            return problem ("the MIDI client does not list the probe's port");
        if (! probe.hasClient (JackAudioDeviceType::clientName) || ! probe.hasClient ("Tessel"))
            return problem ("our clients are not on the server");
    }
    audio.reset();
    midi.removeListener (&midiStops);
    return {};
}

TEST_P (JackStoppedServer, NothingIsOpenedUntilTheOtherClientHasClosedAndBothComeBack)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    const auto testCase = GetParam();
    EXPECT_IN_OWN_PROCESS (120, [testCase] { return runStoppedServerCase (testCase); });
}

INSTANTIATE_TEST_SUITE_P (Cases, JackStoppedServer,
                          ::testing::Values (StoppedServerCase { "ScanWhileTheAudioClientIsOpen", true, DueOpen::scan },
                                             StoppedServerCase { "ServerCheckWhileTheAudioClientIsOpen", true, DueOpen::serverCheck },
                                             StoppedServerCase { "MidiReconnectWhileTheAudioClientIsOpen", true, DueOpen::midiReconnect },
                                             StoppedServerCase { "AudioReopenWhileTheMidiClientIsOpen", false, DueOpen::audioReopen },
                                             StoppedServerCase { "ScanWhileTheMidiClientIsOpen", false, DueOpen::scan }),
                          [] (const ::testing::TestParamInfo<StoppedServerCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace brivota
