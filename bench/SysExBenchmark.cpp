// The "MIDI SysEx Operator": a 64 KiB SysEx arriving at its input in every 64-sample block at
// 48 kHz (its bytes copied into the input buffer, as a graph's copy hands them over), captured
// and passed thru, against the block's time budget (allocations counted); and
// a 1 MiB .syx file imported into its editor until the text is shown and parsed.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "blocks/midi_generators/MIDISysExEditor.h"
#include "blocks/midi_generators/SysExFile.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace brivota;

const char* const captureName = "generators/MIDI SysEx Operator, 64 KiB SysEx captured";
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int sysExBytes = 65000;   // about 64 KiB: JUCE miscounts a buffer holding one event of 65535

void capture (benchmark::State& state)
{
    MIDISysEx block;
    block.prepareToPlay (sampleRate, blockSize);

    std::vector<juce::uint8> bytes ((size_t) sysExBytes, 0x22);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    const juce::MidiMessage message (bytes.data(), (int) bytes.size());

    test::PortBuffers midi (2);
    juce::AudioBuffer<float> audio (0, blockSize);
    const juce::Array<ValueEventBuffer*> noValues;

    // The input arrives as the graph hands it over: the buffer's bytes, copied whole (the
    // sender's addEvent, which scans the 64 KiB for its end byte, is the sender's work).
    juce::MidiBuffer arriving;
    arriving.addEvent (message, 0);
    for (auto* b : { &midi[0], &midi[1] })
        b->ensureSize ((size_t) arriving.data.size());

    const auto processBlock = [&]
    {
        midi[0].data.clearQuick();
        midi[0].data.addArray (arriving.data.begin(), arriving.data.size());
        midi[1].data.clearQuick();
        block.processPorts (audio, midi.getList(), noValues);
    };
    for (int i = 0; i < 10; ++i)
        processBlock();
    block.takeCaptured();

    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 4; ++i)
            processBlock();
        if (counter.getCount() != 0)
            state.SkipWithError ("capturing allocated");
    }
    block.takeCaptured();

    // The store holds 15 of them: the editor's taking is not timed.
    int sinceTaken = 0;
    for (auto _ : state)
    {
        processBlock();
        if (++sinceTaken == 15)
        {
            state.PauseTiming();
            block.takeCaptured();
            sinceTaken = 0;
            state.ResumeTiming();
        }
    }

    if (midi[1].getNumEvents() != 1 || block.getNumCapturesDropped() != 0)
        state.SkipWithError ("not captured and passed thru");
}

void importMegabyte (benchmark::State& state)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-sysex-bench.syx");
    juce::MemoryBlock data (SysExFile::maxFileBytes, true);
    data[0] = (char) 0xF0;
    data[data.getSize() - 1] = (char) 0xF7;
    file.replaceWithData (data.getData(), data.getSize());

    MIDISysEx block;
    MIDISysEx::MIDISysExEditor editor (block);
    for (auto _ : state)
    {
        editor.getTextField().clear();
        editor.importFile (file);
        // The change notice the field posts, handled here.
        editor.textEditorTextChanged (editor.getTextField());
    }

    if (block.getCurrentMessage().size() != SysExFile::maxFileBytes)
        state.SkipWithError ("the file's bytes are not the message");
    file.deleteFile();
}

const bool addedCapture = brivota::bench::addBudgetCase ({ captureName, capture,
                                                           "MIDI SysEx Operator: a 64 KiB SysEx captured and passed thru per ",
                                                           "MIDI SysEx Operator", blockSize, sampleRate, 2 });

void registerImport()
{
    benchmark::RegisterBenchmark ("generators/MIDI SysEx Operator: import a 1 MiB .syx file", importMegabyte)
        ->Unit (benchmark::kMillisecond)->Iterations (3);
}

const bool addedImport = brivota::bench::addSection ({ registerImport, {} });
} // namespace
