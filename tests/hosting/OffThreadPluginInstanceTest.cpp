// A plug-in instance used by a worker thread: made, asked and deleted on the message thread,
// the deletion in a later round of the event loop than the one that asked for it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "framework/NonScanningPluginFormat.h"
#include "hosting/OffThreadPluginInstance.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** What the instances saw: on which thread each step ran, and in which round of the loop. */
struct Record
{
    std::atomic<bool> madeOnMessageThread { false }, askedOnMessageThread { false }, deletedOnMessageThread { false };
    std::atomic<bool> deleted { false };
    std::atomic<int> deletedInRound { -1 };
    std::atomic<int>* rounds = nullptr;
};

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

class RecordingInstance : public juce::AudioPluginInstance
{
public:
    explicit RecordingInstance (Record& r) : record (r) { record.madeOnMessageThread = onMessageThread(); }
    ~RecordingInstance() override
    {
        record.deletedOnMessageThread = onMessageThread();
        if (record.rounds != nullptr)
            record.deletedInRound = record.rounds->load();
        record.deleted = true;
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }
    const juce::String getName() const override { return "Recording"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override
    {
        record.askedOnMessageThread = onMessageThread();
        return true;
    }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    Record& record;
};

class RecordingFormat : public NonScanningPluginFormat
{
public:
    explicit RecordingFormat (Record& r) : record (r) {}

    juce::String getName() const override { return "Recording"; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (std::make_unique<RecordingInstance> (record), {});
    }

    Record& record;
};

/** Counts the rounds of the event loop: a descriptor that is always ready is called once in
    each. */
struct RoundCounter
{
    RoundCounter()
    {
        const char byte = 1;
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) == 0 && ::write (fds[1], &byte, 1) == 1)
            juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int) { ++rounds; });
    }
    ~RoundCounter()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }
    int fds[2] { -1, -1 };
    std::atomic<int> rounds { 0 };
};

juce::PluginDescription recordingDescription()
{
    juce::PluginDescription d;
    d.name = "Recording";
    d.pluginFormatName = "Recording";
    d.fileOrIdentifier = "recording";
    return d;
}
} // namespace

TEST (OffThreadPluginInstance, AWorkersInstanceIsMadeAskedAndDeletedOnTheMessageThreadAndGoneWhenItEnds)
{
    Record record;
    RecordingFormat format (record);
    std::atomic<bool> hadEditor { false }, goneAtTheEnd { false }, finished { false };

    juce::Thread::launch ([&]
    {
        {
            OffThreadPluginInstance instance (format, recordingDescription(), 44100.0, 512);
            hadEditor = instance.get() != nullptr && instance.hasEditor();
        }
        goneAtTheEnd = record.deleted.load();
        finished = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return finished.load(); }));
    EXPECT_TRUE (hadEditor);
    EXPECT_TRUE (record.madeOnMessageThread);
    EXPECT_TRUE (record.askedOnMessageThread);
    EXPECT_TRUE (record.deletedOnMessageThread);
    EXPECT_TRUE (goneAtTheEnd) << "the worker waits for the deletion";
}

TEST (OffThreadPluginInstance, TheDeletionComesInALaterRoundOfTheEventLoopThanTheMessageThatAskedForIt)
{
    // A VST3 editor closed in a message and its instance deleted in that same round would free
    // JUCE's run loop before the round calls it: the deletion must wait for the next round.
    Record record;
    RoundCounter counter;
    record.rounds = &counter.rounds;
    RecordingFormat format (record);
    std::unique_ptr<OffThreadPluginInstance> instance;
    std::atomic<bool> made { false }, finished { false };
    juce::Thread::launch ([&]
    {
        instance = std::make_unique<OffThreadPluginInstance> (format, recordingDescription(), 44100.0, 512);
        made = true;
    });
    ASSERT_TRUE (pumpUntil ([&] { return made.load(); }));

    std::atomic<int> askedInRound { -1 };
    juce::MessageManager::callAsync ([&]
    {
        askedInRound = counter.rounds.load();
        juce::Thread::launch ([&]
        {
            instance.reset();
            finished = true;
        });
        // Long enough for the worker to ask before this round ends.
        juce::Thread::sleep (100);
    });

    ASSERT_TRUE (pumpUntil ([&] { return finished.load(); }));
    ASSERT_TRUE (record.deleted);
    EXPECT_GT (record.deletedInRound.load(), askedInRound.load());
    EXPECT_TRUE (record.deletedOnMessageThread);
}
