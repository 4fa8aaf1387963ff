// The content root on a device manager: its change routing keeps the graph's MIDI device blocks
// bound to the enabled devices (fake MIDI backend and fake audio device, driven by the test), and
// a graph preset loaded, or a project opened, while the device runs tells the blocks once the
// graph is rebuilt.

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/MainWindowCommands.h"
#include "app/UIRootFixture.h"
#include "blocks/midi_generators/MIDINRPN.h"
#include "blocks/midi_generators/MIDISendMessage.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/IOPluginFormat.h"
#include "engine/FakeDeviceManager.h"
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{

using IO = AudioGraphIOProcessor;
using Bytes = std::vector<juce::uint8>;

class ContentRootDevicesTest : public UIRootFixture
{
protected:
    void SetUp() override
    {
        UIRootFixture::SetUp();

        devices = std::make_unique<FakeDeviceManager> (
            [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                auto* type = new FakeAudioDeviceType ("Fake");
                FakeAudioDeviceSpec out;
                out.name = "Out";
                type->outputs = { out };
                types.add (type);
            },
            [this] (juce::OwnedArray<MidiBackend>& backends)
            {
                midi = new FakeMidiBackend();
                midi->inputNames = { "Keys", "Pads" };
                midi->outputNames = { "Synth", "Drums" };
                backends.add (midi);
            });
        ASSERT_EQ (devices->initialise (0, 2, nullptr, true), "");

        makeRoot (devices.get());
        device = dynamic_cast<FakeAudioDevice*> (devices->getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
    }

    void TearDown() override
    {
        releaseRoot();
        devices.reset();
        UIRootFixture::TearDown();
    }

    NodeID addIO (IO::IODeviceType type, const juce::String& deviceName = {})
    {
        return document().getGraph().addNode (std::make_unique<IO> (type, deviceName))->nodeID;
    }

    IO& io (NodeID id) { return *dynamic_cast<IO*> (node (id)->getProcessor()); }

    void connectMidi (NodeID from, NodeID to)
    {
        AudioProcessorGraph::NodeAndChannel a, b;
        a.nodeID = from;
        a.channel = 4096;
        b.nodeID = to;
        b.channel = 4096;
        ASSERT_TRUE (document().getGraph().addConnection ({ a, b }));
    }

    bool waitUntilRendering()
    {
        auto& graph = document().getGraph();
        return pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000);
    }

    /** The change messages are carried out: the bindings follow. */
    void settle() { pumpMessages (30); }

    std::unique_ptr<FakeDeviceManager> devices;
    FakeMidiBackend* midi = nullptr;
    FakeAudioDevice* device = nullptr;
    const juce::MidiMessage note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
};

//==============================================================================
TEST_F (ContentRootDevicesTest, AnEnabledInputReachesItsBlockAndTheAggregatedBlockUntilItIsDisabled)
{
    const auto keysIn = addIO (IO::midiInputNode, "Keys");
    const auto allIn = addIO (IO::midiInputAggregatedNode);
    const auto synthOut = addIO (IO::midiOutputNode, "Synth");
    const auto drumsOut = addIO (IO::midiOutputNode, "Drums");
    connectMidi (keysIn, synthOut);
    connectMidi (allIn, drumsOut);
    ASSERT_EQ (io (keysIn).getName(), "Keys (in)");
    ASSERT_EQ (io (allIn).getName(), "MIDI Input (aggregated)");

    devices->setMidiOutputEnabled ("Synth", true);
    devices->setMidiOutputEnabled ("Drums", true);
    devices->setMidiInputEnabled ("Keys", true);
    ASSERT_TRUE (waitUntilRendering());
    settle();

    // The device's own block first, then the aggregated one; nothing for the disabled "Pads".
    EXPECT_EQ (devices->getMidiInputCallbacks ("Keys"),
               juce::Array<juce::MidiInputCallback*> ({ &io (keysIn), &io (allIn) }));
    EXPECT_TRUE (devices->getMidiInputCallbacks ("Pads").isEmpty());

    ASSERT_EQ (midi->inject ("Keys", note), 1);
    device->process (512);
    device->process (512);
    EXPECT_EQ (midi->sentTo ("Synth"), std::vector<Bytes> { bytesOf (note) });
    EXPECT_EQ (midi->sentTo ("Drums"), std::vector<Bytes> { bytesOf (note) });

    // Disabled: both callbacks go, the blocks stay.
    devices->setMidiInputEnabled ("Keys", false);
    settle();
    EXPECT_TRUE (devices->getMidiInputCallbacks ("Keys").isEmpty());
    EXPECT_NE (node (keysIn), nullptr);
    EXPECT_NE (node (allIn), nullptr);

    // Enabled again: bound again, once each, however many change messages follow.
    devices->setMidiInputEnabled ("Keys", true);
    settle();
    devices->sendChangeMessage();
    document().sendChangeMessage();
    settle();
    EXPECT_EQ (devices->getMidiInputCallbacks ("Keys"),
               juce::Array<juce::MidiInputCallback*> ({ &io (keysIn), &io (allIn) }));

    // The content root gone, the devices call none of its blocks and tell it nothing more.
    releaseRoot();
    EXPECT_TRUE (devices->getMidiInputCallbacks ("Keys").isEmpty());
    EXPECT_EQ (midi->inject ("Keys", note), 1);
    devices->setMidiInputEnabled ("Pads", true);
    settle();
}

TEST_F (ContentRootDevicesTest, AnOutputEnabledTwiceIsListedOnceAndADisabledOneIsUnboundWhileTheGraphRenders)
{
    const auto keysIn = addIO (IO::midiInputNode, "Keys");
    const auto synthOut = addIO (IO::midiOutputNode, "Synth");
    const auto allOut = addIO (IO::midiOutputAggregatedNode);
    connectMidi (keysIn, synthOut);
    connectMidi (keysIn, allOut);
    ASSERT_EQ (io (synthOut).getName(), "Synth (out)");
    ASSERT_EQ (io (allOut).getName(), "MIDI Output (aggregated)");

    devices->setMidiInputEnabled ("Keys", true);
    devices->setMidiOutputEnabled ("Synth", true);
    devices->setMidiOutputEnabled ("Drums", true);
    ASSERT_TRUE (waitUntilRendering());
    settle();

    auto synth = devices->getEnabledMidiOutput ("Synth");
    const auto drums = devices->getEnabledMidiOutput ("Drums");
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (io (synthOut).getBoundOutput(), synth);
    // In the order of the device list.
    EXPECT_EQ (io (allOut).getAggregatedOutputs(), (std::vector<IO::MidiOutputHandle> { synth, drums }));

    // Every further change message binds again: still listed once.
    devices->setMidiOutputEnabled ("Synth", true);
    devices->sendChangeMessage();
    document().getGraph().sendChangeMessage();
    settle();
    EXPECT_EQ (io (allOut).getAggregatedOutputs(), (std::vector<IO::MidiOutputHandle> { synth, drums }));

    ASSERT_EQ (midi->inject ("Keys", note), 1);
    device->process (512);
    EXPECT_EQ (midi->sentTo ("Synth").size(), 2u);   // its block and the aggregated one
    EXPECT_EQ (midi->sentTo ("Drums").size(), 1u);

    // Disabled while the audio thread renders and notes keep coming: the blocks keep the
    // device open until the change message unbinds them; then it closes, on the message thread.
    synth.reset();   // the test lets go of it too
    std::atomic<bool> rendering { true };
    std::thread audio ([&]
    {
        while (rendering)
        {
            device->process (64);
            std::this_thread::yield();
        }
    });
    const int opensBefore = midi->openOutputCount;
    devices->setMidiOutputEnabled ("Synth", false);
    EXPECT_EQ (midi->openOutputCount.load(), opensBefore);   // still held by the blocks
    for (int i = 0; i < 20; ++i)
    {
        midi->inject ("Keys", note);
        pumpMessages (2);
    }
    const bool closed = pumpUntil ([&] { return midi->openOutputCount == opensBefore - 1; }, 2000);
    rendering = false;
    audio.join();
    ASSERT_TRUE (closed);
    EXPECT_EQ (midi->lastOutputClosedOn, std::this_thread::get_id());

    EXPECT_EQ (io (synthOut).getBoundOutput(), nullptr);
    EXPECT_EQ (io (allOut).getAggregatedOutputs(), (std::vector<IO::MidiOutputHandle> { drums }));
    // A note injected last may still wait for a block the stopped thread never ran.
    device->process (512);
    const auto sentToSynth = midi->sentTo ("Synth").size();
    const auto sentToDrums = midi->sentTo ("Drums").size();
    midi->inject ("Keys", note);
    device->process (512);
    EXPECT_EQ (midi->sentTo ("Synth").size(), sentToSynth);
    EXPECT_EQ (midi->sentTo ("Drums").size(), sentToDrums + 1);
}

TEST_F (ContentRootDevicesTest, AnOutBlockAddedWhileItsDeviceIsEnabledIsBoundAtTheGraphsNextChange)
{
    devices->setMidiOutputEnabled ("Drums", true);
    settle();

    const auto drumsOut = addIO (IO::midiOutputNode, "Drums");
    const auto allOut = addIO (IO::midiOutputAggregatedNode);
    const auto drums = devices->getEnabledMidiOutput ("Drums");
    ASSERT_TRUE (pumpUntil ([&] { return io (drumsOut).getBoundOutput() == drums; }));
    EXPECT_EQ (io (allOut).getAggregatedOutputs(), std::vector<IO::MidiOutputHandle> { drums });

    // A block whose device is not enabled stays unbound; one without a device keeps nothing.
    const auto synthOut = addIO (IO::midiOutputNode, "Synth");
    const auto elsewhere = addIO (IO::midiOutputNode, "Elsewhere");
    settle();
    EXPECT_EQ (io (synthOut).getBoundOutput(), nullptr);
    EXPECT_EQ (io (elsewhere).getBoundOutput(), nullptr);
}

TEST_F (ContentRootDevicesTest, APresetLoadedWhileTheDeviceRunsTellsTheBlocksAfterTheRebuild)
{
    auto watcher = std::make_unique<LoadWatcher>();
    watcher->graph = &document().getGraph();
    auto* watching = watcher.get();
    document().getGraph().addNode (std::move (watcher));
    ASSERT_TRUE (waitUntilRendering());
    root->storeGraphPreset ("one", -1, false);
    addEditorBlock();
    ASSERT_TRUE (waitUntilRendering());

    root->loadGraphPreset (0);
    EXPECT_EQ (watching->calls, 0);
    ASSERT_TRUE (pumpUntil ([&] { return watching->calls == 1; }, 3000));
    EXPECT_TRUE (watching->onMessageThread);
    EXPECT_TRUE (watching->graphRebuilt);
    EXPECT_EQ (document().getGraph().getNumNodes(), 1);
}

/** What the project commands need of a main window, for a content root without one. */
struct WindowlessHost : MainWindowCommands::Host
{
    explicit WindowlessHost (UIRoot& r) : root (r) {}

    juce::ResizableWindow& getHostWindow() override { return window; }
    UIRoot* getContentRoot() override { return &root; }
    void showPluginList() override {}
    void showDeviceSettings() override {}
    void applyDoublePrecision (bool) override {}
    void commandsChanged() override {}

    UIRoot& root;
    juce::ResizableWindow window { "Host", false };
};

TEST_F (ContentRootDevicesTest, AProjectOpenedWithASendOnLoadBlockSendsItsMessageOnceAlsoAfterADeviceRestart)
{
    // The program's device nodes are read back from a project as the main window reads them.
    formats.addFormat (new IOPluginFormat (&appProperties));
    devices->setMidiOutputEnabled ("Synth", true);
    const auto synthOut = addIO (IO::midiOutputNode, "Synth");
    const auto sender = addBlock ("MIDI Send Message");
    {
        auto& block = *dynamic_cast<MIDISendMessage*> (node (sender)->getProcessor());
        *block.status = MIDISendMessage::programChange;
        *block.channel = 5;
        *block.data1 = 9;
        *block.sendOnLoad = true;
    }
    connectMidi (sender, synthOut);
    const auto nrpn = addBlock ("MIDI (N)RPN");
    {
        auto& block = *dynamic_cast<MIDINRPN*> (node (nrpn)->getProcessor());
        *block.channel = 2;
        *block.valueMSB = 2;
        *block.isNRPN = false;
        *block.sendOnLoad = true;
    }
    connectMidi (nrpn, synthOut);
    const auto file = folder.getChildFile ("send-on-load.tqx");
    ASSERT_TRUE (document().saveDocument (file).wasOk());

    // Opened as the File menu opens a project: the document is emptied and read again.
    WindowlessHost host (*root);
    MainWindowCommands commands (host, appProperties, {});
    ASSERT_TRUE (commands.openProject (file));
    MIDISendMessage* loaded = nullptr;
    for (auto* n : document().getGraph().getNodes())
        if (auto* b = dynamic_cast<MIDISendMessage*> (n->getProcessor()))
            loaded = b;
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->data1->get(), 9);
    ASSERT_TRUE (pumpUntil ([&] { return loaded->isSendOnLoadPending(); }, 3000));
    ASSERT_TRUE (waitUntilRendering());

    // The device restarts before the first block: the graph is prepared again.
    devices->closeAudioDevice();
    devices->restartLastAudioDevice();
    device = dynamic_cast<FakeAudioDevice*> (devices->getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (waitUntilRendering());
    settle();

    for (int i = 0; i < 4; ++i)
        device->process (512);
    ASSERT_TRUE (pumpUntil ([&] { return ! midi->sentTo ("Synth").empty(); }));
    for (int i = 0; i < 4; ++i)
        device->process (512);
    pumpMessages (50);
    // Each block's messages once, the (N)RPN's four in their order.
    auto sent = midi->sentTo ("Synth");
    const auto program = std::find (sent.begin(), sent.end(), Bytes { 0xC4, 9 });
    ASSERT_NE (program, sent.end());
    sent.erase (program);
    EXPECT_EQ (sent, (std::vector<Bytes> { { 0xB1, 101, 0 }, { 0xB1, 100, 0 }, { 0xB1, 6, 2 }, { 0xB1, 38, 0 } }));
    EXPECT_FALSE (loaded->isSendOnLoadPending());
}

TEST_F (ContentRootDevicesTest, ARemovedInBlockLosesItsCallbackAndAnUnlistedDisabledOutputIsLetGo)
{
    const auto keysIn = addIO (IO::midiInputNode, "Keys");
    const auto allIn = addIO (IO::midiInputAggregatedNode);
    const auto synthOut = addIO (IO::midiOutputNode, "Synth");
    devices->setMidiInputEnabled ("Keys", true);
    devices->setMidiOutputEnabled ("Synth", true);
    settle();
    ASSERT_EQ (devices->getMidiInputCallbacks ("Keys").size(), 2);
    ASSERT_NE (io (synthOut).getBoundOutput(), nullptr);

    // The block deleted: the device no longer calls it, the aggregated block still hears it.
    auto* aggregated = &io (allIn);
    document().getGraph().removeNode (keysIn);
    settle();
    EXPECT_EQ (devices->getMidiInputCallbacks ("Keys"), juce::Array<juce::MidiInputCallback*> ({ aggregated }));

    // A device that left the system's list and is then switched off: its block keeps it open
    // no longer, although the list does not name it.
    const int openBefore = midi->openOutputCount;
    midi->setDevices ({ "Keys", "Pads" }, { "Drums" });
    devices->setMidiOutputEnabled ("Synth", false);
    settle();
    EXPECT_EQ (io (synthOut).getBoundOutput(), nullptr);
    EXPECT_EQ (midi->openOutputCount.load(), openBefore - 1);
}

} // namespace
} // namespace brivota::test
