/*
 * Drives a device manager through fake audio types and a fake MIDI backend, and checks what it
 * opens, reports and writes as saved state. The fixture builds a fresh manager for each test and
 * keeps borrowed pointers to the fakes, so a test can change the hardware behind the manager's
 * back. Recording callbacks note what reaches them. Changes and errors arrive through the message
 * loop, so tests pump messages before they count them. A last test asks a real manager which audio
 * and MIDI types it offers on Linux.
 */
#include "FakeDeviceManager.h"
#include "JackTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include "support/MidiBytes.h"

namespace brivota
{
namespace
{

using test::ChangeCounter;
using test::ErrorRecorder;
using test::FakeAudioDevice;
using test::FakeAudioDeviceSpec;
using test::FakeAudioDeviceType;
using test::FakeDeviceManager;
using test::FakeMidiBackend;
using Bytes = FakeMidiBackend::Bytes;
using test::bytesOf;

// Fields not set here keep the defaults of FakeAudioDeviceSpec. A test that needs other rates or a
// failing open changes the entry in the type's list afterwards.
FakeAudioDeviceSpec spec (const juce::String& name, int channels = 2)
{
    FakeAudioDeviceSpec s;
    s.name = name;
    s.numChannels = channels;
    return s;
}

// The tests compare whole states as one string, so the order of attributes and children counts
// too. A null state becomes "(none)", which makes the comparison fail with a readable message
// instead of a crash.
juce::String text (const juce::XmlElement* xml)
{
    return xml == nullptr ? juce::String ("(none)")
                          : xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

// Messages may be injected on one thread while the test reads on another, so both lists are filled
// under the lock. Messages are kept as raw bytes, which can be compared with ==.
struct RecordingDeviceCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> sl (lock);
        received.push_back (bytesOf (m));
        sources.push_back (source);
    }

    // Returns a copy, so the caller can compare it at leisure while more messages arrive.
    std::vector<Bytes> get() const
    {
        std::lock_guard<std::mutex> sl (lock);
        return received;
    }

    // Takes the lock through get(), so it must not be called with the lock held: std::mutex is not
    // recursive.
    size_t count() const { return get().size(); }

    // Mutable because the const get() has to lock it.
    mutable std::mutex lock;
    std::vector<Bytes> received;
    // Filled in the same locked step as received, so equal indexes belong to the same message.
    // There is no locked getter: read it after the injecting thread has been joined.
    std::vector<juce::MidiInput*> sources;
};

// Renders a constant, so the sum of several callbacks shows which of them ran. Start, stop and
// error calls go to a log that several callbacks can share, which makes the order between them
// visible.
struct RecordingAudioCallback : juce::AudioIODeviceCallback
{
    RecordingAudioCallback (const std::string& n, float v, std::vector<std::string>& l) : name (n), value (v), log (l) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // Overwrites the buffers instead of adding to them, so a mixed result must come from the
        // manager.
        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::fill (outs[c], value, numSamples);
        // Counted before the sleep. The sleep happens inside the callback, so it makes the block
        // take longer than its audio lasts.
        ++blocks;
        if (sleepMs > 0)
            juce::Thread::sleep (sleepMs);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { log.push_back (name + " start"); }
    void audioDeviceStopped() override                          { log.push_back (name + " stop"); }
    void audioDeviceError (const juce::String& e) override       { log.push_back (name + " error " + e.toStdString()); }

    std::string name;
    float value;
    // A reference: the vector has to outlive the callback, which is why tests declare the log
    // first.
    std::vector<std::string>& log;
    int blocks = 0;
    int sleepMs = 0;
};

//==============================================================================
class DeviceManagerTest : public ::testing::Test
{
protected:
    // Goes through rebuild() so that tests looping over cases can return to exactly this starting
    // point.
    void SetUp() override { rebuild(); }

    // Runs after the test body's locals are gone. Callbacks and listeners that live on the stack
    // must therefore be removed by the test itself or by their own destructors.
    void TearDown() override { manager.reset(); }

    /** A fresh manager: type "Fake" with three outputs and inputs, type "Other" with one each,
        MIDI inputs "Keys", "Pads", "Spare" and outputs "Synth", "Drums". */
    void rebuild()
    {
        // Deletes the old manager before the new one is built. With the assignment alone, both
        // would exist for a moment. From here until the factories run, the three raw pointers are
        // stale.
        manager.reset();
        manager = std::make_unique<FakeDeviceManager> (
            [this] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                // The array owns the type once it is added. The fixture keeps a plain pointer for
                // changing the lists later, and must not delete it.
                fake = new FakeAudioDeviceType ("Fake");
                // Positions matter: tests reach "Out A" as outputs[0] and "Out B" as outputs[1].
                // "Duplex" is in both lists, so one name can serve both directions.
                fake->outputs = { spec ("Out A"), spec ("Out B"), spec ("Duplex") };
                // "In A" has four channels, which leaves room for a mask with a gap such as 101,
                // and shows that asking for two channels does not open all four.
                fake->inputs = { spec ("In A", 4), spec ("In B"), spec ("Duplex") };
                types.add (fake);

                other = new FakeAudioDeviceType ("Other");
                other->outputs = { spec ("Other Out") };
                other->inputs = { spec ("Other In") };
                types.add (other);
            },
            [this] (juce::OwnedArray<MidiBackend>& backends)
            {
                midi = new FakeMidiBackend();
                midi->inputNames = { "Keys", "Pads", "Spare" };
                midi->outputNames = { "Synth", "Drums" };
                backends.add (midi);
            });

        // Tests use fake, other and midi straight after rebuild(), so both factories must have run
        // by the end of it.
        manager->scanDevicesIfNeeded();
        manager->getMidiBackends();
    }

    // Looked up anew at each call because the manager replaces the device when it reopens. Null
    // means no device is open, or one that is not a fake, so a test that asserts non-null covers
    // both.
    FakeAudioDevice* device() const { return dynamic_cast<FakeAudioDevice*> (manager->getCurrentAudioDevice()); }

    // Gives null for text that is not XML. The empty string is used that way, to stand for no
    // saved state.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& s) { return juce::parseXML (s); }

    std::unique_ptr<FakeDeviceManager> manager;
    // Borrowed from the manager's lists and renewed by each rebuild(); a copy taken before a
    // rebuild must not be used after it.
    FakeAudioDeviceType* fake = nullptr;
    FakeAudioDeviceType* other = nullptr;
    FakeMidiBackend* midi = nullptr;
};

//==============================================================================
// Audio set-up and restoring.

TEST_F (DeviceManagerTest, WithoutSavedStateTheDefaultDevicesOfTheFirstTypeOpen)
{
    // The second text is well-formed but has the wrong root tag. It must count as no saved state
    // at all: neither its type "Other" nor its input "Keys" may take effect.
    for (const char* saved : { "", "<OTHERSETUP deviceType=\"Other\" audioOutputDeviceName=\"Other Out\"><MIDIINPUT name=\"Keys\"/></OTHERSETUP>" })
    {
        SCOPED_TRACE (saved);
        rebuild();
        // Index 1 makes "Out B" the default, which tells asking for the default apart from taking
        // the first in the list.
        fake->defaultOutputIndex = 1;
        auto xml = parse (saved);

        EXPECT_EQ (manager->initialise (2, 2, xml.get(), true), "");

        ASSERT_NE (device(), nullptr);
        EXPECT_EQ (manager->getCurrentAudioDeviceType(), "Fake");
        EXPECT_EQ (fake->lastOutputName, "Out B");
        EXPECT_EQ (fake->lastInputName, "In A");
        EXPECT_EQ (manager->getAudioDeviceSetup().sampleRate, 44100.0);   // lowest offered from 44100 on
        EXPECT_EQ (manager->getAudioDeviceSetup().bufferSize, 512);       // the device's default
        EXPECT_FALSE (manager->isMidiInputEnabled ("Keys"));
        // Opening defaults is not a choice of the user, so nothing is there to be saved.
        EXPECT_EQ (manager->createStateXml(), nullptr);
    }
}

// Each case sets what is asked for, what the device offers and the rate it already runs at, then
// checks both the values handed to the device and those the manager reports.
TEST_F (DeviceManagerTest, SampleRateAndBufferSizeAreChosenByTheRules)
{
    struct Case
    {
        double requested;
        juce::Array<double> offered;
        double deviceRateBeforeOpen;
        double expectedRate;
        int requestedBuffer, expectedBuffer;
    };

    // In the second case 22050 is not offered and the device's 96000 wins, though the lowest rate
    // from 44100 on would be 44100. In the third the list is unsorted: the first rate from 44100
    // on is 96000, but 48000 is lower and is taken. In the last nothing reaches 44100, so the
    // first entry, 8000, is used.
    const Case cases[] = {
        { 48000.0, { 44100.0, 48000.0, 96000.0 }, 0.0, 48000.0, 256, 256 },      // requested and offered
        { 22050.0, { 44100.0, 48000.0, 96000.0 }, 96000.0, 96000.0, 300, 512 },  // device's own rate; default buffer
        { 0.0, { 22050.0, 96000.0, 48000.0 }, 0.0, 48000.0, 0, 512 },           // lowest from 44100 on
        { 0.0, { 8000.0, 22050.0 }, 0.0, 8000.0, 64, 64 },                       // else the first offered
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requested) + " -> " + juce::String (c.expectedRate));
        rebuild();
        // Has to happen before the device is opened. The rebuild() above restores the stock lists,
        // so one case does not leak into the next.
        fake->outputs[0].sampleRates = c.offered;
        fake->outputs[0].currentRateBeforeOpen = c.deviceRateBeforeOpen;

        DeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Out A";
        setup.sampleRate = c.requested;
        setup.bufferSize = c.requestedBuffer;
        EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), "");

        ASSERT_NE (device(), nullptr);
        EXPECT_EQ (device()->requestedRate, c.expectedRate);
        EXPECT_EQ (device()->requestedBufferSize, c.expectedBuffer);
        EXPECT_EQ (manager->getAudioDeviceSetup().sampleRate, c.expectedRate);
        EXPECT_EQ (manager->getAudioDeviceSetup().bufferSize, c.expectedBuffer);
    }
}

// Covers the full form of the state: attributes in a fixed order, channel masks, and MIDI names
// with the devices that are present before those that are absent.
TEST_F (DeviceManagerTest, StateIsWrittenInOrderWithMasksAndRememberedNames)
{
    // "KEYS" is carried by the present device "Keys" (ignoring case), so it is not written as
    // absent; it does not enable "Keys" either (names match exactly).
    auto saved = parse ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\">"
                        "<MIDIINPUT name=\"Gone In\"/><MIDIINPUT name=\"Pads\"/><MIDIINPUT name=\"KEYS\"/>"
                        "<MIDIOUTPUT name=\"Drums\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");
    // No fallback is wanted here, so an empty result proves that the saved device itself opened.
    ASSERT_EQ (manager->initialiseFromXML (*saved, false), "");
    EXPECT_TRUE (manager->isMidiInputEnabled ("Pads"));
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys"));

    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Out A";
    setup.inputDeviceName = "In A";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    // With the default flag off, the mask below is what counts, and it is written to the state.
    // With defaults in use the masks are left out, as the next test shows.
    setup.useDefaultInputChannels = false;
    // Bits 0 and 2 are the first and third channels. Written in base 2 with the highest bit first,
    // they give "101".
    setup.inputChannels.setBit (0);
    setup.inputChannels.setBit (2);
    setup.useDefaultOutputChannels = false;
    // Sets two bits from bit 0, giving "11". That equals what two default channels would give, yet
    // it is written because the default flag is off.
    setup.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");
    manager->setMidiInputEnabled ("Keys", true);

    // "Pads" stands before "Keys" because it was enabled first, although the backend lists "Keys"
    // first. "Gone In" follows, being absent. The buffer size is written because 256 differs from
    // the device's default of 512.
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\" audioInputDeviceName=\"In A\""
               " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\" audioDeviceInChans=\"101\""
               " audioDeviceOutChans=\"11\">"
               "<MIDIINPUT name=\"Pads\"/><MIDIINPUT name=\"Keys\"/><MIDIINPUT name=\"Gone In\"/>"
               "<MIDIOUTPUT name=\"Drums\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");
    // The written mask must also be the one the device was really opened with.
    EXPECT_EQ (device()->getActiveInputChannels().toString (2), "101");
}

TEST_F (DeviceManagerTest, DefaultChannelsAndBufferSizeAreLeftOutOfTheState)
{
    // The lower-case root tag is accepted, and the state comes back with it in capitals. The saved
    // buffer size equals the device's default, so it is dropped when writing.
    auto saved = parse ("<devicesetup deviceType=\"Fake\" audioOutputDeviceName=\"Out A\" audioInputDeviceName=\"In A\""
                        " audioDeviceRate=\"96000\" audioDeviceBufferSize=\"512\"/>");
    ASSERT_EQ (manager->initialise (2, 2, saved.get(), false), "");

    ASSERT_NE (device(), nullptr);
    // "In A" has four channels, but two were asked for, so bits 0 and 1 are active and not all
    // four.
    EXPECT_EQ (device()->getActiveInputChannels().toString (2), "11");
    EXPECT_EQ (device()->getActiveOutputChannels().toString (2), "11");
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\" audioInputDeviceName=\"In A\""
               " audioDeviceRate=\"96000.0\"/>");
}

TEST_F (DeviceManagerTest, AudioDeviceNameOverridesBothDirections)
{
    // The separate names differ both from "Duplex" and from the defaults, so a wrong winner would
    // show.
    auto saved = parse ("<DEVICESETUP deviceType=\"Fake\" audioDeviceName=\"Duplex\""
                        " audioOutputDeviceName=\"Out B\" audioInputDeviceName=\"In B\"/>");
    ASSERT_EQ (manager->initialiseFromXML (*saved, true), "");

    // These are the names the type was asked to open; the two checks after them cover what the
    // manager reports.
    EXPECT_EQ (fake->lastOutputName, "Duplex");
    EXPECT_EQ (fake->lastInputName, "Duplex");
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Duplex");
    EXPECT_EQ (manager->getAudioDeviceSetup().inputDeviceName, "Duplex");
}

TEST_F (DeviceManagerTest, UnknownTypeIsFoundFromTheSavedDeviceNames)
{
    struct Case { const char* type; const char* output; const char* expectedType; };
    // The first two cases name a type that does not exist. The third is the plain case, where the
    // saved type is there and is simply used.
    const Case cases[] = {
        { "Removed", "Other Out", "Other" },   // the type that lists the device
        { "Removed", "Nowhere", "Fake" },      // else the first type
        { "Other", "Other Out", "Other" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type + juce::String ("/") + c.output);
        rebuild();
        juce::XmlElement saved ("DEVICESETUP");
        saved.setAttribute ("deviceType", c.type);
        saved.setAttribute ("audioOutputDeviceName", c.output);
        // The returned error is ignored on purpose: "Nowhere" cannot be opened, but the type must
        // still have been settled.
        manager->initialiseFromXML (saved, false);
        EXPECT_EQ (manager->getCurrentAudioDeviceType(), c.expectedType);
    }
}

TEST_F (DeviceManagerTest, MissingSavedDeviceFallsBackToTheDefaultAndStillRestoresMidi)
{
    auto saved = parse ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Gone Out\" audioInputDeviceName=\"\">"
                        "<MIDIINPUT name=\"Keys\"/><MIDIOUTPUT name=\"Synth\"/></DEVICESETUP>");

    // Without the fallback the error comes back and nothing is open.
    EXPECT_EQ (manager->initialiseFromXML (*saved, false), "No such device: Gone Out");
    // MIDI is restored even though the audio part failed; one missing sound card must not cost the
    // user the MIDI devices.
    EXPECT_EQ (device(), nullptr);
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys"));
    EXPECT_TRUE (manager->isMidiOutputEnabled ("Synth"));

    // Needed so that the enabled MIDI devices checked below come from the second restore and not
    // from the first.
    rebuild();
    EXPECT_EQ (manager->initialiseFromXML (*saved, true), "");
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getName(), "Out A");
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys"));
    EXPECT_TRUE (manager->isMidiOutputEnabled ("Synth"));
}

TEST_F (DeviceManagerTest, OpenErrorsAreReportedAndLeaveNoDevice)
{
    // The change in prepare is applied to the fake after a first device has opened, so each
    // failure happens while switching away from a working device.
    struct Case
    {
        std::function<void (FakeAudioDeviceType&)> prepare;
        juce::String input;
        juce::String expected;
    };

    // outputs[1] is "Out B", the device each case asks for. The first case gives no text of its
    // own and gets the general message; the next two must pass the device's text on unchanged. In
    // the last the output is fine, and the missing input alone makes the whole setup fail.
    const Case cases[] = {
        { [] (FakeAudioDeviceType& t) { t.outputs[1].failToCreate = true; }, {},
          "Can't open the audio device!\n\nThis may be because another application is currently using the same "
          "device - if so, you should close any other applications and try again!" },
        { [] (FakeAudioDeviceType& t) { t.outputs[1].createError = "device busy"; }, {}, "device busy" },
        { [] (FakeAudioDeviceType& t) { t.outputs[1].openError = "bad format"; }, {}, "bad format" },
        { [] (FakeAudioDeviceType&) {}, "Gone In", "No such device: Gone In" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        rebuild();
        // Opens the defaults first. The checks below then show that a failed switch closes the old
        // device too, and does not go back to it.
        ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
        c.prepare (*fake);

        DeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Out B";
        setup.inputDeviceName = c.input;
        EXPECT_EQ (manager->setAudioDeviceSetup (setup, true), c.expected);
        EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
        // Counts device objects of this type that still exist, so a device that was created but
        // failed to open must have been deleted as well.
        EXPECT_EQ (fake->liveDevices, 0);
        // Unlike closeAudioDevice(), which keeps the names for a later restart, a failed choice
        // leaves both names empty.
        EXPECT_TRUE (manager->getAudioDeviceSetup().outputDeviceName.isEmpty());
        EXPECT_TRUE (manager->getAudioDeviceSetup().inputDeviceName.isEmpty());
    }
}

TEST_F (DeviceManagerTest, ChoosingNoDeviceClosesItAndWritesTheState)
{
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
    ASSERT_NE (device(), nullptr);

    // Both names are empty, which asks for no device. That is a choice too: the state is written
    // with empty names, where a first start with defaults has no state at all.
    DeviceManager::AudioDeviceSetup none;
    EXPECT_EQ (manager->setAudioDeviceSetup (none, true), "");
    EXPECT_EQ (device(), nullptr);
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"\" audioInputDeviceName=\"\"/>");
}

TEST_F (DeviceManagerTest, TypeSwitchOpensTheNewTypesDefaultsPromptlyAndComesBack)
{
    ChangeCounter changes (*manager);
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
    // Delivers the messages left over from opening, so that they are not counted as coming from
    // the type switch.
    test::pumpMessages (20);
    const int before = changes.count;

    // Times the call alone, without the message pumping that follows.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager->setCurrentAudioDeviceType ("Other");
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (took, 500.0) << "the message thread waited on a type switch";
    EXPECT_EQ (manager->getCurrentAudioDeviceType(), "Other");
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getName(), "Other Out");
    // The device of the old type must be deleted, not just stopped, once the new type has taken
    // over.
    EXPECT_EQ (fake->liveDevices, 0);
    EXPECT_EQ (manager->createStateXml()->getStringAttribute ("deviceType"), "Other");
    test::pumpMessages (20);
    EXPECT_GT (changes.count, before);

    manager->setCurrentAudioDeviceType ("Fake");
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getName(), "Out A");

    // The same type again changes nothing.
    auto* current = device();
    // Comparing the pointers shows that the open device was left alone and not closed and opened
    // again.
    manager->setCurrentAudioDeviceType ("Fake");
    EXPECT_EQ (device(), current);
}

TEST_F (DeviceManagerTest, CloseKeepsTheNamesAndRestartReopensWithoutWritingState)
{
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
    manager->closeAudioDevice();

    EXPECT_EQ (device(), nullptr);
    // The kept name is what restartLastAudioDevice() needs to find the device again.
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Out A");

    manager->restartLastAudioDevice();
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getName(), "Out A");
    EXPECT_TRUE (device()->isPlaying());
    // The device was opened by default and then merely closed and restarted, so there is still no
    // user choice to write.
    EXPECT_EQ (manager->createStateXml(), nullptr);
}

TEST_F (DeviceManagerTest, DeviceListChangeReadsTheSetupBackAndTellsListeners)
{
    ChangeCounter changes (*manager);
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
    test::pumpMessages (20);
    // Taken after pumping, so the message from the first opening is already counted. One list
    // change must then add exactly one.
    const int before = changes.count;

    fake->notifyDeviceListChanged();
    test::pumpMessages (20);
    EXPECT_EQ (changes.count, before + 1);
}

//==============================================================================
// Audio callbacks, load and meters.

TEST_F (DeviceManagerTest, FirstCallbackRendersAndLaterOnesAreMixedIn)
{
    std::vector<std::string> log;
    // The two values add up to 0.75, a sum that neither value gives alone, nor a doubled "a",
    // which would make 1.0.
    RecordingAudioCallback a ("a", 0.25f, log), b ("b", 0.5f, log);
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");

    // The fake fills its output with 123 before each block, so zeros prove that the manager clears
    // the buffers when no callback is registered.
    auto silent = device()->process (16);
    ASSERT_EQ (silent.size(), 2u);
    for (auto& ch : silent)
        for (auto s : ch)
            ASSERT_EQ (s, 0.0f);

    manager->addAudioCallback (&a);
    manager->addAudioCallback (&b);
    manager->addAudioCallback (&a);   // already there
    // The device is already running, so each callback hears about its start while it is being
    // added. The second attempt to add "a" must not start it again.
    EXPECT_EQ (log, (std::vector<std::string> { "a start", "b start" }));

    for (auto& ch : device()->process (16))
        for (auto s : ch)
            ASSERT_FLOAT_EQ (s, 0.75f);
    // The silent block above came before "a" was added, and the second add had no effect, so it
    // has rendered one block.
    EXPECT_EQ (a.blocks, 1);

    // Restart: about-to-start from the last registered to the first.
    log.clear();
    // The restart makes the order visible: closing stops "b" before "a", and reopening starts them
    // in the same order, last registered first.
    manager->closeAudioDevice();
    manager->restartLastAudioDevice();
    EXPECT_EQ (log, (std::vector<std::string> { "b stop", "a stop", "b start", "a start" }));

    device()->reportError ("glitch");
    // "a" hears of the error last, although it was registered first.
    EXPECT_EQ (log.back(), "a error glitch");

    log.clear();
    manager->removeAudioCallback (&a);
    EXPECT_EQ (log, (std::vector<std::string> { "a stop" }));
    // With "a" gone, "b" becomes the callback that renders straight into the output. Leftovers
    // from "a" or the fill value would show here.
    for (auto& ch : device()->process (16))
        for (auto s : ch)
            ASSERT_FLOAT_EQ (s, 0.5f);
    // The callback is on the stack and the manager outlives it, so it has to be taken out before
    // the test ends.
    manager->removeAudioCallback (&b);
}

TEST_F (DeviceManagerTest, LevelMetersFollowTheSignalOnlyWhileHeld)
{
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");

    // Feeds 64 input samples of 0.5 while nobody holds a getter; the level read next must not have
    // seen them.
    device()->process (64, 0.5f);
    EXPECT_EQ (manager->getInputLevelGetter()->getCurrentLevel(), 0.0) << "measured while nobody held the meter";

    // Measuring starts with these two getters and lasts while they are held, so they are kept in
    // variables for the rest of the test.
    auto in = manager->getInputLevelGetter();
    auto out = manager->getOutputLevelGetter();
    std::vector<std::string> log;
    // Negative on purpose: the meter follows the magnitude, so the output level below is expected
    // near 0.25.
    RecordingAudioCallback cb ("cb", -0.25f, log);
    manager->addAudioCallback (&cb);

    // A steady signal: every sample that is not above the level decays it once, the next one
    // lifts it again. The output is measured as rendered (the fake device fills its output
    // buffers with 123 before the callback).
    device()->process (64, 0.5f);
    // Sample 1 lifts the level from 0 to 0.5, sample 2 is not above it and decays it to 0.49996,
    // sample 3 lifts it again. Sample 64 is even, so the block ends just after a decay; a block of
    // odd length would end at 0.5.
    EXPECT_FLOAT_EQ ((float) in->getCurrentLevel(), 0.5f * 0.99992f);
    EXPECT_FLOAT_EQ ((float) out->getCurrentLevel(), 0.25f * 0.99992f);

    // No channels: 0.
    manager->removeAudioCallback (&cb);
    // With no input device there are no input channels, and the input meter has to fall to 0 at
    // once instead of keeping its last value.
    DeviceManager::AudioDeviceSetup outputOnly;
    outputOnly.outputDeviceName = "Out B";
    ASSERT_EQ (manager->setAudioDeviceSetup (outputOnly, true), "");
    device()->process (64, 0.5f);
    EXPECT_EQ (in->getCurrentLevel(), 0.0);
    // Put back so that the output level is lifted again, which gives the decay below something to
    // start from.
    manager->addAudioCallback (&cb);
    device()->process (64, 0.5f);

    // Decays by 0.99992 per sample below the level, and to 0 from 0.001 down.
    cb.value = 0.0f;
    const double before = out->getCurrentLevel();
    device()->process (1000, 0.0f);
    // Multiplies in float, one step per sample, so that rounding builds up as it does in the
    // meter; a single power in double could differ in the last digits. After 1000 steps the level
    // is still about 0.23, far above the cut-off.
    float expected = (float) before;
    for (int i = 0; i < 1000; ++i)
        expected *= 0.99992f;
    EXPECT_FLOAT_EQ ((float) out->getCurrentLevel(), expected);
    // From about 0.23 down to 0.001 takes some 68000 samples, so 100000 is enough to reach the
    // cut-off, after which the level must be exactly 0.
    device()->process (100000, 0.0f);
    EXPECT_EQ (out->getCurrentLevel(), 0.0);

    manager->removeAudioCallback (&cb);
}

TEST_F (DeviceManagerTest, SlowCallbacksCountAsOverrunsAndRaiseTheLoad)
{
    std::vector<std::string> log;
    RecordingAudioCallback cb ("cb", 0.0f, log);
    ASSERT_EQ (manager->initialise (2, 2, nullptr, false), "");
    manager->addAudioCallback (&cb);

    // A callback that does no more than fill the buffers stays well within its time, so this block
    // is not an overrun.
    device()->process (512);
    EXPECT_EQ (manager->getXRunCount(), 0);

    cb.sleepMs = 30;   // a 512-sample block at 44100 lasts 11.6 ms
    device()->process (512);
    EXPECT_EQ (manager->getXRunCount(), 1);
    // A 30 ms callback in an 11.6 ms block is about 2.6 times the time available. The bound is set
    // far lower, so it does not depend on how the load is averaged.
    EXPECT_GT (manager->getCpuUsage(), 0.2);

    manager->closeAudioDevice();
    // Closing resets the load, and the restart below begins a new overrun count, so old figures
    // are not blamed on a newly opened device.
    EXPECT_EQ (manager->getCpuUsage(), 0.0);
    manager->restartLastAudioDevice();
    EXPECT_EQ (manager->getXRunCount(), 0);
    manager->removeAudioCallback (&cb);
}

//==============================================================================
// MIDI devices.

TEST_F (DeviceManagerTest, EnablingTwiceSendsNoChange)
{
    {
        // Gone before rebuild() deletes the manager it listens to.
        ChangeCounter changes (*manager);

        manager->setMidiOutputEnabled ("Synth", true, true);
        test::pumpMessages (20);
        EXPECT_EQ (changes.count, 1);
        // Counts real opens in the backend, which shows that the second call leaves the open
        // device alone and does not reopen it.
        EXPECT_EQ (midi->outputOpens.load(), 1);

        manager->setMidiOutputEnabled ("Synth", true, true);
        manager->setMidiInputEnabled ("Keys", false, true);   // already disabled
        test::pumpMessages (20);
        EXPECT_EQ (changes.count, 1);
        EXPECT_EQ (midi->outputOpens.load(), 1);
    }

    // Without update state: no state and no message.
    rebuild();
    // The first counter listened to the old manager; this one belongs to the manager that
    // rebuild() has just made.
    ChangeCounter quiet (*manager);
    manager->setMidiInputEnabled ("Keys", true, false);
    test::pumpMessages (20);
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys"));
    EXPECT_EQ (quiet.count, 0);
    EXPECT_EQ (manager->createStateXml(), nullptr);
}

TEST_F (DeviceManagerTest, DevicesThatCannotOpenStayDisabledButAreReported)
{
    ChangeCounter changes (*manager);
    // Two devices are listed but refuse to open, and "Absent" is not listed at all. The manager
    // must treat both kinds of failure alike.
    midi->failingOpens = { "Pads", "Drums" };

    manager->setMidiInputEnabled ("Pads", true);
    manager->setMidiOutputEnabled ("Drums", true);
    manager->setMidiInputEnabled ("Absent", true);

    EXPECT_FALSE (manager->isMidiInputEnabled ("Pads"));
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Drums"));
    EXPECT_FALSE (manager->isMidiInputEnabled ("Absent"));
    test::pumpMessages (20);
    EXPECT_EQ (changes.count, 1);   // sent all the same (coalesced)
    // The wish counts as a change to the state even though none of the three devices opened.
    EXPECT_NE (manager->createStateXml(), nullptr);
}

TEST_F (DeviceManagerTest, RestoringTwiceReplacesTheRememberedLists)
{
    // There are no audio attributes here, so the test is about the MIDI lists alone. Each list
    // holds a present and an absent device, apart from the outputs of the second state, where just
    // an absent one is named.
    auto first = parse ("<DEVICESETUP><MIDIINPUT name=\"Keys\"/><MIDIINPUT name=\"Gone 1\"/>"
                        "<MIDIOUTPUT name=\"Synth\"/><MIDIOUTPUT name=\"Gone 2\"/></DEVICESETUP>");
    auto second = parse ("<DEVICESETUP><MIDIINPUT name=\"Pads\"/><MIDIINPUT name=\"Gone 3\"/>"
                         "<MIDIOUTPUT name=\"Gone 4\"/></DEVICESETUP>");

    manager->initialiseFromXML (*first, false);
    // The remembered names include devices that are present as well as absent ones, in the order
    // in which they were saved.
    EXPECT_EQ (manager->getRememberedMidiInputNames(), (juce::StringArray { "Keys", "Gone 1" }));

    manager->initialiseFromXML (*second, false);
    EXPECT_EQ (manager->getRememberedMidiInputNames(), (juce::StringArray { "Pads", "Gone 3" }));
    EXPECT_EQ (manager->getRememberedMidiOutputNames(), (juce::StringArray { "Gone 4" }));
    // "Keys" is open from the first restore. Not being in the second one must close it, not just
    // drop it from the remembered list.
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys"));
    EXPECT_TRUE (manager->isMidiInputEnabled ("Pads"));
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Synth"));

    const auto state = manager->createStateXml();
    ASSERT_NE (state, nullptr);
    juce::StringArray written;
    for (auto* c : state->getChildIterator())
        written.add (c->getTagName() + ":" + c->getStringAttribute ("name"));
    // No name from the first state may turn up here, which would happen if the second restore
    // added to the lists instead of replacing them.
    EXPECT_EQ (written, (juce::StringArray { "MIDIINPUT:Pads", "MIDIINPUT:Gone 3", "MIDIOUTPUT:Gone 4" }));
}

TEST_F (DeviceManagerTest, TwoSavedInputsOnePresentKeepsBothEnabledFirst)
{
    // The absent device is saved first, yet the written state has "Keys" first, because present
    // devices are written before absent ones.
    auto saved = parse ("<DEVICESETUP><MIDIINPUT name=\"Unplugged\"/><MIDIINPUT name=\"Keys\"/></DEVICESETUP>");
    manager->initialiseFromXML (*saved, false);

    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys"));
    const auto state = manager->createStateXml();
    ASSERT_EQ (state->getNumChildElements(), 2);
    EXPECT_EQ (state->getChildElement (0)->getStringAttribute ("name"), "Keys");
    EXPECT_EQ (state->getChildElement (1)->getStringAttribute ("name"), "Unplugged");

    // Plugged in again at the next start: enabled again.
    midi->inputNames.add ("Unplugged");
    rebuild();
    // rebuild() makes a new backend with the stock names, so the plugged-in device must be added
    // to that one. The saved state is separate XML and outlives the manager that wrote it.
    midi->inputNames.add ("Unplugged");
    manager->initialiseFromXML (*state, false);
    EXPECT_TRUE (manager->isMidiInputEnabled ("Unplugged"));
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys"));
}

TEST_F (DeviceManagerTest, MidiIsDispatchedByNameWithAllForEmptyAndActiveSensingDropped)
{
    // The inputs have to be enabled before callbacks are added for them, since a callback for a
    // disabled input is not registered.
    manager->setMidiInputEnabled ("Keys", true);
    manager->setMidiInputEnabled ("Pads", true);

    RecordingDeviceCallback keys, pads, all;
    manager->addMidiInputCallback ("Keys", &keys);
    manager->addMidiInputCallback ("Keys", &keys);   // the same pair once
    manager->addMidiInputCallback ("Pads", &pads);
    // An empty name subscribes to the messages of both inputs.
    manager->addMidiInputCallback ("", &all);

    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    const auto cc = juce::MidiMessage::controllerEvent (3, 7, 90);
    // Sends from a second thread, so callbacks do not run on the thread that registered them. The
    // join makes it fine to read the unlocked sources list afterwards.
    std::thread midiThread ([&]
    {
        midi->inject ("Keys", noteOn);
        // 0xFE is the active sensing status byte, which devices send again and again to show they
        // are alive. Neither the named callbacks nor the one for all inputs may see it.
        midi->inject ("Keys", juce::MidiMessage (0xFE));
        midi->inject ("Pads", cc);
        midi->inject ("Pads", juce::MidiMessage (0xFE));
    });
    midiThread.join();

    EXPECT_EQ (keys.get(), (std::vector<Bytes> { bytesOf (noteOn) }));
    EXPECT_EQ (pads.get(), (std::vector<Bytes> { bytesOf (cc) }));
    // The order can be checked because a single thread sent both messages, one after the other.
    EXPECT_EQ (all.get(), (std::vector<Bytes> { bytesOf (noteOn), bytesOf (cc) }));
    // Receivers are not given the device a message came from; code that needs to tell inputs apart
    // has to register by name.
    for (auto* s : all.sources)
        EXPECT_EQ (s, nullptr);

    // Removing with no callback removes every callback of that name only.
    manager->removeMidiInputCallback ("Keys", nullptr);
    midi->inject ("Keys", noteOn);
    EXPECT_EQ (keys.count(), 1u);
    // Two messages from before and this one: removing by the name "Keys" leaves the callback with
    // the empty name in place.
    EXPECT_EQ (all.count(), 3u);

    manager->removeMidiInputCallback ("", &all);
    manager->removeMidiInputCallback ("Pads", &pads);
}

TEST_F (DeviceManagerTest, CallbackForADisabledInputIsNotRegistered)
{
    RecordingDeviceCallback spare;
    // "Spare" is still disabled, so this call has no effect. Enabling the input afterwards does
    // not bring the callback to life; it has to be added again.
    manager->addMidiInputCallback ("Spare", &spare);
    manager->setMidiInputEnabled ("Spare", true);
    midi->inject ("Spare", juce::MidiMessage::noteOn (1, 1, 1.0f));
    EXPECT_EQ (spare.count(), 0u);

    manager->addMidiInputCallback ("Spare", &spare);
    midi->inject ("Spare", juce::MidiMessage::noteOn (1, 1, 1.0f));
    EXPECT_EQ (spare.count(), 1u);

    // Disabling closes the device: nothing more arrives.
    manager->setMidiInputEnabled ("Spare", false);
    EXPECT_EQ (midi->openInputsNamed ("Spare"), 0);
    // With the input closed there is nothing for the backend to deliver to, hence 0.
    EXPECT_EQ (midi->inject ("Spare", juce::MidiMessage::noteOn (1, 1, 1.0f)), 0);
    manager->removeMidiInputCallback ("Spare", &spare);
}

// Removes a callback in the middle of a stream of messages. Once removeMidiInputCallback() has
// returned, the caller may delete the callback, so no call may still be running or come later.
TEST_F (DeviceManagerTest, RemovedCallbackIsNeverCalledAgainWhileMidiArrives)
{
    manager->setMidiInputEnabled ("Keys", true);
    RecordingDeviceCallback cb;
    manager->addMidiInputCallback ("Keys", &cb);

    std::atomic<bool> stop { false };
    std::thread midiThread ([&]
    {
        while (! stop)
            midi->inject ("Keys", juce::MidiMessage::noteOn (1, 60, 1.0f));
    });

    // Waits until messages really flow, so the removal meets a busy MIDI thread and not one that
    // has yet to start.
    while (cb.count() < 100)
        std::this_thread::yield();

    manager->removeMidiInputCallback ("Keys", &cb);
    // Read straight after the removal: a call still on its way at that moment would raise the
    // count during the next 30 ms, while injection goes on.
    const auto after = cb.count();
    juce::Thread::sleep (30);
    stop = true;
    // The thread uses stop and the backend, so it must be joined before the test ends; destroying
    // a thread that is still joinable terminates the program.
    midiThread.join();
    EXPECT_EQ (cb.count(), after);
}

TEST_F (DeviceManagerTest, SeveralOutputsOpenAtOnceAndEachGetsItsMessages)
{
    manager->setMidiOutputEnabled ("Synth", true);
    manager->setMidiOutputEnabled ("Drums", true);

    auto synth = manager->getEnabledMidiOutput ("Synth");
    auto drums = manager->getEnabledMidiOutput ("Drums");
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (drums, nullptr);
    // A name that is not enabled gives null, so callers have to check before sending.
    EXPECT_EQ (manager->getEnabledMidiOutput ("Nope"), nullptr);
    EXPECT_EQ (synth->getName(), "Synth");

    // The two messages differ in kind and channel, so one sent to the wrong output would be
    // noticed.
    const auto a = juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90);
    const auto b = juce::MidiMessage::programChange (10, 5);
    EXPECT_TRUE (synth->sendMessageNow (a));
    EXPECT_TRUE (drums->sendMessageNow (b));
    EXPECT_EQ (midi->sentTo ("Synth"), (std::vector<Bytes> { bytesOf (a) }));
    EXPECT_EQ (midi->sentTo ("Drums"), (std::vector<Bytes> { bytesOf (b) }));

    // Lets go of the outputs before TearDown() deletes the manager that handed them out.
    synth.reset();
    drums.reset();
}

// The manager and its callers share ownership of an output. Disabling gives up the manager's
// share; the device closes when the last holder lets go.
TEST_F (DeviceManagerTest, DisabledOutputStaysUsableForItsHolderAndClosesWhenReleased)
{
    manager->setMidiOutputEnabled ("Synth", true);
    auto held = manager->getEnabledMidiOutput ("Synth");
    ASSERT_NE (held, nullptr);

    manager->setMidiOutputEnabled ("Synth", false);
    // Disabling takes effect at once for new requests, even while the old holder keeps the device
    // open.
    EXPECT_EQ (manager->getEnabledMidiOutput ("Synth"), nullptr);
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Synth"));
    EXPECT_EQ (midi->openOutputCount.load(), 1) << "closed while a node still held it";
    EXPECT_TRUE (held->sendMessageNow (juce::MidiMessage::noteOff (1, 60)));

    held.reset();
    // Checked without pumping messages: when the last holder lets go on the message thread, the
    // device closes right there.
    EXPECT_EQ (midi->openOutputCount.load(), 0) << "the device was not released";
}

TEST_F (DeviceManagerTest, OutputReleasedOnAnotherThreadClosesOnTheMessageThread)
{
    manager->setMidiOutputEnabled ("Drums", true);
    auto held = manager->getEnabledMidiOutput ("Drums");
    manager->setMidiOutputEnabled ("Drums", false);

    // The output is already disabled, so this thread drops the last reference. The close must not
    // run here but be passed on to the message thread.
    std::thread audioThread ([&] { held.reset(); });
    audioThread.join();

    // The close waits in the message queue, so the loop has to run before the count can fall to 0.
    // The test's own thread plays the message thread, as the next check confirms.
    EXPECT_TRUE (test::pumpUntil ([&] { return midi->openOutputCount.load() == 0; }, 2000));
    EXPECT_EQ (midi->lastOutputClosedOn, std::this_thread::get_id());
}

//==============================================================================
// Keeping a stored setup that failed to open.

TEST_F (DeviceManagerTest, SavedAudioSetupSurvivesAFailedOpenUntilAnotherIsChosen)
{
    auto saved = parse ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"USB Box\" audioInputDeviceName=\"USB Box\""
                        " audioDeviceRate=\"96000.0\" audioDeviceOutChans=\"1111\"><MIDIINPUT name=\"Keys\"/></DEVICESETUP>");
    // "USB Box" is not listed, so the fallback opens the default device. What is open and what the
    // user wants now differ, and the state has to keep the second.
    ASSERT_EQ (manager->initialiseFromXML (*saved, true), "");
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (device()->getName(), "Out A");

    // Restoring the MIDI devices and a later MIDI change rewrite the state: the audio part
    // still names the device the user chose.
    manager->setMidiInputEnabled ("Pads", true);
    // The mask "1111" is kept as saved, although "Out A", which is really open, has two channels.
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"USB Box\" audioInputDeviceName=\"USB Box\""
               " audioDeviceRate=\"96000.0\" audioDeviceOutChans=\"1111\">"
               "<MIDIINPUT name=\"Keys\"/><MIDIINPUT name=\"Pads\"/></DEVICESETUP>");

    juce::PropertySet settings;
    // Checks the stored copy as well: the next start reads this value, and naming "Out A" in it
    // would lose the user's device for good.
    manager->saveState (settings);
    auto stored = settings.getXmlValue ("audioDeviceState");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "USB Box");

    // An explicit choice replaces it.
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Out B";
    ASSERT_EQ (manager->setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (manager->createStateXml()->getStringAttribute ("audioOutputDeviceName"), "Out B");
}

TEST_F (DeviceManagerTest, RestoreKeepsAbsentDevicesWhenNothingElseChanges)
{
    // Only one saved device is present: the restore itself rewrites the state, and the absent
    // ones must be in it.
    auto saved = parse ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\">"
                        "<MIDIINPUT name=\"Keys\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");
    ASSERT_EQ (manager->initialiseFromXML (*saved, false), "");
    // The rate is written although none was saved: 44100 is what the rule for a missing rate
    // picks. The buffer size is the device's default and the channels are defaults, so neither
    // appears.
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\" audioInputDeviceName=\"\""
               " audioDeviceRate=\"44100.0\"><MIDIINPUT name=\"Keys\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");

    // No saved MIDI device present at all.
    rebuild();
    auto allGone = parse ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\">"
                          "<MIDIINPUT name=\"Gone In\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");
    // Here the restore opens no MIDI device, so the names can reach the state just from the
    // remembered lists.
    ASSERT_EQ (manager->initialiseFromXML (*allGone, false), "");
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out A\" audioInputDeviceName=\"\""
               " audioDeviceRate=\"44100.0\"><MIDIINPUT name=\"Gone In\"/><MIDIOUTPUT name=\"Gone Out\"/></DEVICESETUP>");
}

TEST_F (DeviceManagerTest, SavedSetupOfAFailedOpenIsWrittenWithTheStatesAttributesOnly)
{
    // Uses the single device name, a different attribute order and an attribute the state does not
    // know.
    auto saved = parse ("<DEVICESETUP audioDeviceBufferSize=\"256\" audioDeviceName=\"USB Box\" deviceType=\"Fake\""
                        " somethingElse=\"x\"/>");
    ASSERT_EQ (manager->initialiseFromXML (*saved, true), "");
    // The saved element is not copied as it stands. The single name is written out for both
    // directions, the attributes take their usual order, and the unknown one is dropped.
    EXPECT_EQ (text (manager->createStateXml().get()),
               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"USB Box\" audioInputDeviceName=\"USB Box\""
               " audioDeviceBufferSize=\"256\"/>");
}

TEST_F (DeviceManagerTest, SavedDeviceNamesMatchIgnoringCaseAndSpaces)
{
    // The type is unknown, so the device name decides. It must match "Other Out" despite the lower
    // case and the spaces around it; MIDI inputs, by contrast, are enabled by exact name.
    auto saved = parse ("<DEVICESETUP deviceType=\"Removed\" audioOutputDeviceName=\" other out \"/>");
    // Compares the first 15 characters, which is the length of "No such device:", so the check
    // does not depend on which name the error goes on to give.
    EXPECT_NE (manager->initialiseFromXML (*saved, false).substring (0, 15), "No such device:");
    EXPECT_EQ (manager->getCurrentAudioDeviceType(), "Other");
}

TEST_F (DeviceManagerTest, SavingWithoutStateKeepsTheStoredOne)
{
    juce::PropertySet settings;
    settings.setValue ("audioDeviceState", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"USB Box\"/>");

    // Starts on default devices, so there is no state of its own to write.
    ASSERT_EQ (manager->initialise (2, 2, nullptr, true), "");
    ASSERT_EQ (manager->createStateXml(), nullptr);
    // Having no state must not be taken for an empty one: saving has to leave the stored value as
    // it is, neither removing nor replacing it.
    manager->saveState (settings);

    EXPECT_EQ (settings.getValue ("audioDeviceState"), "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"USB Box\"/>");
}

//==============================================================================
// Devices that come and go.

TEST_F (DeviceManagerTest, WantedDevicesOpenWhenTheyAppearAndDevicesSwitchedOffStayOff)
{
    // Saved, absent at start: opened as soon as the backend lists them, and listeners told.
    auto saved = parse ("<DEVICESETUP><MIDIINPUT name=\"Bridge\"/><MIDIOUTPUT name=\"Sampler\"/></DEVICESETUP>");
    manager->initialiseFromXML (*saved, false);
    EXPECT_FALSE (manager->isMidiInputEnabled ("Bridge"));
    ChangeCounter changes (*manager);

    midi->setDevices ({ "Keys", "Pads", "Spare", "Bridge" }, { "Synth", "Drums", "Sampler" });
    // Checked before any messages are pumped: the devices are opened while the backend reports its
    // new list, and just the notice to listeners comes later.
    EXPECT_TRUE (manager->isMidiInputEnabled ("Bridge"));
    EXPECT_TRUE (manager->isMidiOutputEnabled ("Sampler"));
    EXPECT_EQ (midi->openInputsNamed ("Bridge"), 1);
    test::pumpMessages (20);
    EXPECT_GE (changes.count, 1);

    // Gone again: still enabled, named once in the state.
    midi->setDevices ({ "Keys" }, { "Synth" });
    // A vanished device stays enabled, and it is also a remembered name. The state must merge the
    // two and name it once.
    EXPECT_TRUE (manager->isMidiInputEnabled ("Bridge"));
    juce::StringArray written;
    const auto state = manager->createStateXml();
    for (auto* c : state->getChildIterator())
        written.add (c->getTagName() + ":" + c->getStringAttribute ("name"));
    EXPECT_EQ (written, (juce::StringArray { "MIDIINPUT:Bridge", "MIDIOUTPUT:Sampler" }));

    // Switched off by the user: it stays off when it comes back, and leaves the state.
    midi->setDevices ({ "Keys", "Bridge" }, { "Synth", "Sampler" });
    // Leaving out the third argument makes this the user's own decision, so the name is forgotten.
    // It is done while the device is present, and the list is then changed twice to let it go and
    // return.
    manager->setMidiInputEnabled ("Bridge", false);
    midi->setDevices ({ "Keys" }, { "Synth", "Sampler" });
    midi->setDevices ({ "Keys", "Bridge" }, { "Synth", "Sampler" });
    EXPECT_FALSE (manager->isMidiInputEnabled ("Bridge"));
    EXPECT_FALSE (manager->createStateXml()->toString().contains ("Bridge"));

    // The shut-down switches everything off without forgetting it.
    manager->setMidiOutputEnabled ("Sampler", false, false);
    midi->setDevices ({ "Keys" }, { "Synth" });
    midi->setDevices ({ "Keys" }, { "Synth", "Sampler" });
    EXPECT_TRUE (manager->isMidiOutputEnabled ("Sampler"));
}

// Here the whole backend fails, not a single device. Its devices count as disabled until it
// returns, but remain wanted, and the manager keeps trying to reach it.
TEST_F (DeviceManagerTest, ABackendThatStopsIsToldOnceAndItsDevicesOpenAgainAsTheyWere)
{
    std::vector<std::string> log;
    RecordingAudioCallback callback ("cb", 0.0f, log);
    // Registered so that the error can be seen on this path too: the loss is reported to audio
    // callbacks as well as to error listeners.
    manager->addAudioCallback (&callback);
    ErrorRecorder errors (*manager);
    manager->setMidiInputEnabled ("Keys", true);
    manager->setMidiOutputEnabled ("Synth", true);
    // Held through the outage, so that an output that belongs to the dead backend still exists
    // when the new one is opened.
    auto held = manager->getEnabledMidiOutput ("Synth");

    midi->stopByItself();
    // Unlike a device that merely leaves the list, which stays enabled, devices of a stopped
    // backend are reported as disabled at once.
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys"));
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Synth"));
    EXPECT_EQ (midi->openInputsNamed ("Keys"), 0);
    EXPECT_TRUE (manager->isWaitingForLostDevices());
    // Still what the user wants: written in the state.
    EXPECT_TRUE (manager->createStateXml()->toString().contains ("Keys"));

    // Tried again a few times a second; told once however long it takes.
    const int refreshes = midi->refreshCount;
    test::pumpMessages (700);
    // At least two more attempts within 700 ms, while the checks below allow a single message for
    // the whole outage.
    EXPECT_GE (midi->refreshCount, refreshes + 2);
    ASSERT_EQ (errors.messages.size(), 1);
    EXPECT_TRUE (errors.messages[0].contains ("Fake server has stopped")) << errors.messages[0];
    EXPECT_EQ (std::count (log.begin(), log.end(), "cb error " + errors.messages[0].toStdString()), 1);

    // From now on the fake is there again at the next refresh, so the manager has to recover by
    // its own retries without another call from the test.
    midi->comesBackOnRefresh = true;
    ASSERT_TRUE (test::pumpUntil ([&] { return manager->isMidiInputEnabled ("Keys") && manager->isMidiOutputEnabled ("Synth"); }, 2000));
    EXPECT_FALSE (manager->isWaitingForLostDevices());
    // The old output is still held, so its address cannot have been used again: a different
    // pointer really means a newly opened device.
    EXPECT_NE (manager->getEnabledMidiOutput ("Synth"), held);

    // A second outage is told again.
    held.reset();
    midi->comesBackOnRefresh = false;
    // The recovery in between must have reset the reporting, or this second outage would pass in
    // silence.
    midi->stopByItself();
    test::pumpMessages (50);
    EXPECT_EQ (errors.messages.size(), 2);

    manager->removeAudioCallback (&callback);
}

TEST_F (DeviceManagerTest, AnAudioDeviceThatStopsByItselfIsToldOnceAndOpensAgainWhenItIsBack)
{
    ErrorRecorder errors (*manager);
    // No inputs are asked for, so the test depends on "Out A" alone.
    ASSERT_EQ (manager->initialise (0, 2, nullptr, false), "");
    ASSERT_NE (device(), nullptr);
    ASSERT_EQ (device()->getName(), "Out A");

    // Stops and closed as asked: nothing to tell.
    manager->closeAudioDevice();
    manager->restartLastAudioDevice();
    ASSERT_NE (device(), nullptr);
    test::pumpMessages (50);
    EXPECT_TRUE (errors.messages.isEmpty());

    // Unplugged: the device stops by itself and is gone from the list.
    fake->outputs.erase (fake->outputs.begin());
    // Stops the device directly, without the manager, the way an unplugged one would. The list was
    // changed first, so an attempt to reopen does not find it.
    device()->stop();
    ASSERT_TRUE (test::pumpUntil ([&] { return manager->getCurrentAudioDevice() == nullptr; }));
    // Gives the retries time to run and fail; they must not add further messages.
    test::pumpMessages (600);
    ASSERT_EQ (errors.messages.size(), 1);
    EXPECT_TRUE (errors.messages[0].contains ("\"Out A\" has stopped")) << errors.messages[0];
    // The name is kept although "Out B" could be opened: the manager waits for the lost device and
    // does not settle for another.
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "Out A");

    // Plugged in again: opened as it was.
    fake->outputs.insert (fake->outputs.begin(), spec ("Out A"));
    ASSERT_TRUE (test::pumpUntil ([&] { return device() != nullptr && device()->isPlaying(); }, 2000));
    EXPECT_EQ (device()->getName(), "Out A");
    EXPECT_FALSE (manager->isWaitingForLostDevices());
    // Getting the device back is not reported as an error.
    EXPECT_EQ (errors.messages.size(), 1);

}

TEST_F (DeviceManagerTest, ErrorsTheDeviceReportsReachTheListenersOnTheMessageThread)
{
    ErrorRecorder errors (*manager);
    ASSERT_EQ (manager->initialise (0, 2, nullptr, false), "");

    // Reports the same error twice from a thread that is not the message thread.
    std::thread deviceThread ([this] { device()->reportError ("overload"); device()->reportError ("overload"); });
    deviceThread.join();
    // The reports have been made, but listeners hear nothing until the message loop runs on this
    // thread.
    EXPECT_TRUE (errors.messages.isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! errors.messages.isEmpty(); }));
    test::pumpMessages (20);
    // Both reports were waiting with the same text, so they reach the listener as one.
    EXPECT_EQ (errors.messages, (juce::StringArray { "overload" }));
}

} // namespace
} // namespace brivota

namespace brivota
{
namespace
{

TEST (DeviceManagerOnLinux, OffersAlsaAndJackForAudioAndMidi)
{
    // No JACK server runs: a first start opens ALSA (DeviceManagerJackFirstStart has one run).
    test::ScopedDefaultJackServer noServer (test::JackTestServer::uniqueServerName());
    // Built after the JACK server name is replaced, and destroyed before it is put back, so the
    // manager never meets a server that happens to run on the machine.
    DeviceManager manager;

    juce::StringArray audioTypes;
    for (auto* t : manager.getAvailableDeviceTypes())
        audioTypes.add (t->getTypeName());
    // The order counts as well as the names: ALSA comes first and is the type in use when no JACK
    // server is found.
    EXPECT_EQ (audioTypes, (juce::StringArray { "ALSA", "JACK" }));
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");

    juce::StringArray midiTypes;
    for (auto* b : manager.getMidiBackends())
        midiTypes.add (b->getTypeName());
    EXPECT_EQ (midiTypes, (juce::StringArray { "ALSA", "JACK" }));
}

} // namespace
} // namespace brivota
