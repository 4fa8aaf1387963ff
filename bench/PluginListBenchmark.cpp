// The plug-in list at scale: 5,000 known entries, of which 1,000 are VST3 bundles on disk that
// have not changed since they were listed. Times a scan of those bundles (folder search,
// up-to-date checks and the scanning thread, as a scan from the list manager runs them; no
// binary may be loaded) and the opening of the list manager over the list (construction, the
// first sort and the first picture of the table), without a display.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <thread>

#include "engine/IOPluginFormat.h"
#include "framework/InternalPluginFormat.h"
#include "hosting/BlocksManager.h"
#include "hosting/PluginScan.h"
#include "hosting/VST3PluginFormatEx.h"
#include "BenchSupport.h"

namespace
{
constexpr int numEntries = 5000;
constexpr int numBundles = 1000;

/** The VST3 format, counting the files it is asked to load. */
class CountingVST3Format : public brivota::VST3PluginFormatEx
{
public:
    using VST3PluginFormatEx::VST3PluginFormatEx;

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        ++loads;
        VST3PluginFormatEx::findAllTypesForFile (results, file);
    }

    std::atomic<int> loads { 0 };
};

/** Fabricated bundles and a known list that describes them, with other entries around them. */
struct LargeList
{
    LargeList()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-plugin-list-bench");
        folder.deleteRecursively();
        bundles = folder.getChildFile ("vst3");

        formats.thumbnailMaker.setFolder (folder);
        vst3 = new CountingVST3Format (formats.thumbnailMaker);
        formats.addFormat (vst3);
        formats.addFormat (new brivota::InternalPluginFormat (nullptr));
        formats.addFormat (new brivota::IOPluginFormat (nullptr));

        juce::Array<juce::PluginDescription> all;
        for (int i = 0; i < numEntries; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plug-in " + juce::String (i).paddedLeft ('0', 5);
            d.manufacturerName = "Maker " + juce::String (i % 37);
            d.category = i % 3 == 0 ? "Fx" : "Instrument";
            d.uniqueId = i + 1;
            if (i < numBundles)
            {
                const auto bundle = bundles.getChildFile ("Bundle" + juce::String (i) + ".vst3");
                bundle.createDirectory();
                d.pluginFormatName = "VST3";
                d.fileOrIdentifier = bundle.getFullPathName();
                d.lastFileModTime = bundle.getLastModificationTime();
            }
            else
            {
                d.pluginFormatName = i % 2 == 0 ? "VST3" : "Internal";
                d.fileOrIdentifier = d.pluginFormatName == "VST3" ? "/elsewhere/Other" + juce::String (i) + ".vst3" : d.name;
            }
            all.add (d);
        }

        for (auto& d : all)
            list.addType (d);
    }

    ~LargeList() { folder.deleteRecursively(); }

    juce::File folder, bundles;
    brivota::HostFormatManager formats;
    CountingVST3Format* vst3 = nullptr;
    juce::KnownPluginList list;
};

LargeList& largeList()
{
    static LargeList instance;
    return instance;
}

void scanKnownBundles (benchmark::State& state)
{
    auto& large = largeList();
    const auto pedal = large.folder.getChildFile ("RecentlyCrashedPluginsList");

    for (auto _ : state)
    {
        brivota::PluginScan scan (*large.vst3, pedal);
        scan.prepare (large.list, {}, juce::FileSearchPath (large.bundles.getFullPathName()), true);
        std::thread job ([&scan] { while (scan.scanNextFile()) {} });
        job.join();
        benchmark::DoNotOptimize (scan.takeFoundTypes());
    }

    if (large.vst3->loads.load() != 0)
        state.SkipWithError ("the scan loaded a bundle");
}

void openManager (benchmark::State& state)
{
    auto& large = largeList();
    const auto pedal = large.folder.getChildFile ("RecentlyCrashedPluginsList");
    juce::Random random (7);

    for (auto _ : state)
    {
        state.PauseTiming();
        large.list.sort (juce::KnownPluginList::sortByManufacturer, random.nextBool());
        state.ResumeTiming();

        brivota::BlocksManager manager (large.formats, large.list, pedal, nullptr);
        manager.setSize (640, 480);
        // The sort the header's own update runs next.
        auto& header = manager.getTable().getHeader();
        manager.getTableModel().sortOrderChanged (header.getSortColumnId(), header.isSortedForwards());
        benchmark::DoNotOptimize (manager.createComponentSnapshot (manager.getLocalBounds()));
    }
}

void registerCases()
{
    benchmark::RegisterBenchmark ("pluginlist/scan 1000 known bundles", scanKnownBundles)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark ("pluginlist/open manager", openManager)->Unit (benchmark::kMillisecond)->UseRealTime();
}

void report (const brivota::bench::Times& times)
{
    const auto scan = times.find ("pluginlist/scan 1000 known bundles/real_time");
    const auto open = times.find ("pluginlist/open manager/real_time");
    if (scan == times.end() || open == times.end())
        return;

    std::cout << "\nPlug-in list of " << numEntries << " entries: a scan of " << numBundles
              << " unchanged bundles takes " << std::fixed << std::setprecision (1) << scan->second
              << " ms (target below 1000 ms, plus at most one 20 ms poll), opening the list manager "
              << open->second << " ms (target below 100 ms)\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
