// The block list of the side panel at scale: 5,000 known entries (built-in blocks, instruments
// and effects), one in ten with a thumbnail file. Times the model's first rebuild (copy, groups,
// sorts, thumbnail files looked up, filter and the list's update), one keystroke of a search
// (filter and the list's update) and painting the rows on show, without a display.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "hosting/PluginListBoxModel.h"
#include "BenchSupport.h"

namespace
{
constexpr int numEntries = 5000;

struct LargeBlockList
{
    LargeBlockList()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-block-list-bench");
        folder.deleteRecursively();
        formats.thumbnailMaker.setFolder (folder);

        juce::Image picture (juce::Image::RGB, 400, 300, true);
        {
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, 400, 300, false));
            g.fillAll();
        }

        juce::Random random (42);
        for (int i = 0; i < numEntries; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plug-in " + juce::String (random.nextInt (100000)).paddedLeft ('0', 5);
            d.manufacturerName = "Maker " + juce::String (i % 37);
            d.category = i % 3 == 0 ? "Fx" : "Instrument";
            d.isInstrument = i % 3 != 0;
            d.pluginFormatName = i % 50 == 0 ? "Internal" : "VST3";
            d.fileOrIdentifier = d.pluginFormatName == "VST3" ? "/usr/lib/vst3/Bundle" + juce::String (i) + ".vst3" : d.name;
            d.uniqueId = i + 1;
            d.descriptiveName = d.name;
            list.addType (d);

            if (i % 10 == 0)
                brivota::ThumbnailMaker::writeThumbnail (picture, formats.thumbnailMaker.getPluginThumbnailFile (d.createIdentifierString()));
        }

        box.setBounds (0, 0, 300, 1000);
        box.setVisible (true);
        box.setRowHeight (128);
    }

    ~LargeBlockList() { folder.deleteRecursively(); }

    juce::File folder;
    brivota::HostFormatManager formats;
    juce::KnownPluginList list;
    brivota::ListBoxVarHeight box;
};

LargeBlockList& large()
{
    static LargeBlockList instance;
    return instance;
}

void firstRebuild (benchmark::State& state)
{
    auto& l = large();
    for (auto _ : state)
    {
        brivota::PluginListBoxModel model (l.box, l.list, &l.formats);
        l.box.setModel (&model);
        // The change message the main window makes the known list send.
        model.changeListenerCallback (&l.list);
        benchmark::DoNotOptimize (model.getNumRows());
        state.PauseTiming();
        l.box.setModel (nullptr);
        state.ResumeTiming();
    }
}

void searchKeystroke (benchmark::State& state)
{
    auto& l = large();
    brivota::PluginListBoxModel model (l.box, l.list, &l.formats);
    l.box.setModel (&model);
    model.changeListenerCallback (&l.list);

    // Typing "maker 3" and deleting it again, one key at a time.
    const juce::String word ("maker 3");
    juce::StringArray keystrokes;
    for (int n = 1; n <= word.length(); ++n)
        keystrokes.add (word.substring (0, n));
    for (int n = word.length() - 1; n >= 0; --n)
        keystrokes.add (word.substring (0, n));

    int next = 0;
    for (auto _ : state)
    {
        model.setSearchText (keystrokes[next]);
        next = (next + 1) % keystrokes.size();
        benchmark::DoNotOptimize (model.getNumRows());
    }
    l.box.setModel (nullptr);
}

void paintRows (benchmark::State& state)
{
    auto& l = large();
    brivota::PluginListBoxModel model (l.box, l.list, &l.formats);
    l.box.setModel (&model);
    model.changeListenerCallback (&l.list);
    // Rows with thumbnails first, so that the rows on show have pictures to draw.
    model.setSearchText ("");
    juce::Image image (juce::Image::ARGB, 300, 1000, true);
    {
        juce::Graphics g (image);
        l.box.paintEntireComponent (g, false);   // the pictures read and scaled once
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        l.box.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (150, 100));
    }
    l.box.setModel (nullptr);
}

void registerCases()
{
    benchmark::RegisterBenchmark ("blocklist/first rebuild", firstRebuild)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark ("blocklist/search keystroke", searchKeystroke)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark ("blocklist/paint rows on show", paintRows)->Unit (benchmark::kMillisecond)->UseRealTime();
}

void report (const brivota::bench::Times& times)
{
    const auto rebuild = times.find ("blocklist/first rebuild/real_time");
    const auto search = times.find ("blocklist/search keystroke/real_time");
    const auto paint = times.find ("blocklist/paint rows on show/real_time");
    if (rebuild == times.end() || search == times.end() || paint == times.end())
        return;

    std::cout << "\nBlock list of " << numEntries << " entries: first rebuild " << std::fixed << std::setprecision (2)
              << rebuild->second << " ms (target below 100 ms), one search keystroke " << search->second
              << " ms (target below 5 ms), painting the 8 rows on show " << paint->second << " ms\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
