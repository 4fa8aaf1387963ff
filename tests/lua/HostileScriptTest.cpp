// The table of hostile scripts (HostileScripts.h), each row in a "LUA Script" block of a process
// of its own while a render thread processes the block: the script ends stopped, or its call
// refused, the log says why, and the render thread goes on passing audio and MIDI.

#include "HostileScripts.h"
#include "LuaBlockFixture.h"

#include <atomic>
#include <chrono>
#include <pthread.h>

#include "support/IsolatedRun.h"

namespace brivota::test
{
namespace
{

constexpr const char* rowVariable = "BRIVOTA_HOSTILE_SCRIPT_ROW";
constexpr int inputNote = 60;
constexpr float inputLevel = 0.25f;

/** A block processed over and over on a thread of its own, one note-on and a level in each
    block, as the graph hands them; what came out of the last block is kept. The thread's stack
    is as small as JACK gives its process thread (512 KB; more where a sanitizer's frames are
    larger). */
class RenderThread
{
public:
#if BRIVOTA_SANITIZED
    static constexpr std::size_t stackBytes = std::size_t (4) << 20;
#else
    static constexpr std::size_t stackBytes = std::size_t (512) << 10;
#endif

    explicit RenderThread (LuaScriptProcessor& b) : block (b)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, stackBytes);
        started = pthread_create (&thread, &attributes, [] (void* self) -> void*
        {
            static_cast<RenderThread*> (self)->run();
            return nullptr;
        }, this) == 0;
        pthread_attr_destroy (&attributes);
    }

    ~RenderThread()
    {
        stop = true;
        if (started)
            pthread_join (thread, nullptr);
    }

    bool isRunning() const { return started; }

    /** The next block carries a value on the "ParamVal" input (index 0). */
    void sendParameterValue() { parameterValuePending = true; }

    int getNumBlocks() const { return numBlocks.load(); }
    int getLastNote() const { return lastNote.load(); }
    float getLastLevel() const { return lastLevel.load(); }
    /** The longest the block held the thread in one call. */
    std::chrono::milliseconds getLongestBlock() const { return std::chrono::milliseconds (longestBlockMs.load()); }

private:
    void run()
    {
        BlockPorts ports;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ports.audio.getWritePointer (c), inputLevel, ports.audio.getNumSamples());
            ports.midi.clear();
            ports.midi.addEvent (juce::MidiMessage::noteOn (1, inputNote, (juce::uint8) 100), 0);
            ports.clearValues();
            if (parameterValuePending.exchange (false))
                ports.values[1].add (0.5, 0.0);

            const auto start = std::chrono::steady_clock::now();
            ports.process (block);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
            longestBlockMs = std::max (longestBlockMs.load(), (long long) took.count());

            int note = -1;
            for (const auto meta : ports.midi)
                if (meta.getMessage().isNoteOn())
                    note = meta.getMessage().getNoteNumber();
            lastNote = note;
            lastLevel = ports.audio.getSample (1, ports.audio.getNumSamples() - 1);
            ++numBlocks;
            // Paced a little, as a device would be; nothing waits on it.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    LuaScriptProcessor& block;
    pthread_t thread {};
    bool started = false;
    std::atomic<long long> longestBlockMs { 0 };
    std::atomic<bool> stop { false }, parameterValuePending { false };
    std::atomic<int> numBlocks { 0 }, lastNote { -1 };
    std::atomic<float> lastLevel { 0.0f };
};

using HostileScriptTest = LuaBlockTest;

/** One row, in this process. */
void runRow (const HostileScript& row, const std::function<std::unique_ptr<LuaScriptProcessor>()>& makeBlock)
{
    SCOPED_TRACE (row.name);
    const ShortSoundFile wav;
    ASSERT_TRUE (wav.wasWritten());
    const auto script = hostileScriptText (row, wav.get());

    auto block = makeBlock();
    auto& host = block->getHost();
    // A row that nests is stopped by the depth, not by the time a slow checked build takes to
    // get there.
    const bool nests = juce::String (row.logged).contains ("nested more than");
    if (row.messageBudgetMs > 0 || nests)
        host.setBudgets (nests ? std::chrono::milliseconds (2000) : LuaScriptHost::audioBudget,
                         row.messageBudgetMs > 0 ? std::chrono::milliseconds (row.messageBudgetMs) : LuaScriptHost::messageBudget);
    const bool compiledFirst = row.trigger != HostileScript::Trigger::compile;
    // Before the hostile compile, a script that transposes: the render thread sees it run.
    ASSERT_TRUE (block->compileScript (compiledFirst ? script : juce::String (hostileScriptHead)))
        << logLines (host).joinIntoString ("\n");

    RenderThread render (*block);
    ASSERT_TRUE (render.isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return render.getNumBlocks() > 25; }, 10000));
    limitAddressSpaceGrowth (std::size_t (1) << 30);
    if (row.trigger != HostileScript::Trigger::twentiethBlock)
    {
        EXPECT_EQ (render.getLastNote(), inputNote + 12) << "the script transposes before it is set off";
    }

    const int blocksBefore = render.getNumBlocks();
    switch (row.trigger)
    {
        case HostileScript::Trigger::twentiethBlock:
            break;
        case HostileScript::Trigger::parameterInput:
            render.sendParameterValue();
            break;
        case HostileScript::Trigger::hostParameter:
            block->setParameter (0, 0.3f);
            break;
        case HostileScript::Trigger::paint:
        {
            // Painted again as long as it paints, as a panel that asks for its next paint is.
            juce::Image image (juce::Image::RGB, 32, 32, true);
            juce::Graphics g (image);
            int paints = 0;
            while (paints < 1000 && host.guiPaint (g))
                ++paints;
            EXPECT_LT (paints, 1000);
            break;
        }
        case HostileScript::Trigger::compile:
            EXPECT_EQ (block->compileScript (script), row.outcome != HostileScript::Outcome::stopped);
            break;
        case HostileScript::Trigger::compileWithItsBlockSelected:
            FAIL() << "the lua layer has no main window";
    }
    // Held by a call on the message thread for two seconds, the render thread went on.
    if (row.trigger == HostileScript::Trigger::paint)
    {
        EXPECT_GT (render.getNumBlocks(), blocksBefore);
    }

    // The log says why.
    EXPECT_TRUE (pumpUntil ([&] { return host.getLog().contains (row.logged); }, 20000)) << host.getLog();
    if (row.outcome == HostileScript::Outcome::stopped)
    {
        EXPECT_FALSE (host.isReady());
        EXPECT_TRUE (host.getLog().contains ("script stopped")) << host.getLog();
    }
    else
    {
        EXPECT_TRUE (host.isReady()) << host.getLog();
        EXPECT_FALSE (host.getLog().contains ("script stopped")) << host.getLog();
    }
    // One line for one stop, however deep the calls were.
    EXPECT_EQ (host.getLog().indexOf (row.logged), host.getLog().lastIndexOf (row.logged)) << host.getLog();

    // Audio and MIDI keep flowing: passed as they came once stopped, still transposed by a script
    // whose call was refused.
    const int blocksAtLog = render.getNumBlocks();
    EXPECT_TRUE (pumpUntil ([&] { return render.getNumBlocks() > blocksAtLog + 20; }, 10000));
    EXPECT_EQ (render.getLastNote(), row.outcome == HostileScript::Outcome::stopped ? inputNote : inputNote + 12);
    EXPECT_EQ (render.getLastLevel(), inputLevel);
    // However the script spent its time, the render thread was never held for long: a stop
    // comes within a few of its 5 ms.
    EXPECT_LT (render.getLongestBlock(), std::chrono::milliseconds (waitLimit (1000)));
}

TEST_F (HostileScriptTest, EachEndsStoppedOrRefusedWithTheLogSayingWhyAndAudioFlowing)
{
    const auto rowText = environmentValue (rowVariable);
    if (rowText.isNotEmpty())
    {
        const int index = rowText.getIntValue();
        ASSERT_TRUE (juce::isPositiveAndBelow (index, (int) std::size (hostileScripts)));
        runRow (hostileScripts[index], [this] { return makeBlock(); });
        return;
    }

    for (int i = 0; i < (int) std::size (hostileScripts); ++i)
    {
        // Those rows run in the program's window (tests/app).
        if (needsMainWindow (hostileScripts[i]))
            continue;
        const auto run = runTestInChildProcess ("HostileScriptTest.EachEndsStoppedOrRefusedWithTheLogSayingWhyAndAudioFlowing",
                                                rowVariable, juce::String (i), 60000);
        EXPECT_TRUE (run.passed) << hostileScripts[i].name << ": " << run.ending << "\n" << run.output.getLastCharacters (6000);
    }
}

} // namespace
} // namespace brivota::test
