// The built-in pictures (the asset store's skins and backgrounds, the tray icon and the splash)
// decoded once each by JUCE's own loaders and by the checked decoder the program uses for them,
// with the time of a block list's thumbnail: the cost of decoding them checked.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <BrivotaResources.h>

#include "framework/AssetsStore.h"
#include "framework/SafeImageFile.h"
#include "BenchSupport.h"

namespace
{
// The bytes aren't owned: data points into the linked resources, an asset's storage or the static
// thumbnail in pictures(), and must outlive each use of the struct.
struct Picture
{
    std::string name;
    const void* data;
    size_t size;
};

/** A thumbnail as the thumbnail maker writes one: 320 x 160, JPEG at the highest quality. */
juce::MemoryBlock thumbnailBytes()
{
    juce::Image image (juce::Image::RGB, 1600, 800, true);
    {
        // The inner scope ends the Graphics before the image is read for rescaling, so the drawing
        // is complete by then.
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 1600, 800, false));
        g.fillAll();
    }
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    jpeg.writeImageToStream (image.rescaled (320, 160), out);
    // The stream grows its block in larger steps than it needs. Flushing trims the block to the
    // bytes written, so getSize() gives the JPEG's real length.
    out.flush();
    return bytes;
}

const std::vector<Picture>& pictures()
{
    // Built on the first call and unchanged afterwards. registerCases() hands out pointers to the
    // elements, which a later growth of the vector would break.
    static const auto all = []
    {
        std::vector<Picture> list { { "tray icon", BrivotaResources::tray_icon_png, (size_t) BrivotaResources::tray_icon_pngSize },
                                    { "splash", BrivotaResources::splash_jpg, (size_t) BrivotaResources::splash_jpgSize } };
        auto& store = *brivota::AssetsStore::getInstance();
        // An asset joins the list only if it is an image, its format is not 1 and its storage is
        // the embedded kind, which has the pointer and size both decoders take.
        for (int i = 0; i < store.getNumAssets(); ++i)
            if (auto* image = dynamic_cast<brivota::AssetsStore::ImageAsset*> (store.getAsset (i)); image != nullptr && image->format != 1)
                if (auto* embedded = dynamic_cast<brivota::AssetsStore::Asset::Embedded*> (image->storage.get()))
                    list.push_back ({ image->name.toStdString(), embedded->data, (size_t) embedded->size });

        // Static because the list keeps only a pointer to these bytes, which have to outlive the
        // lambda.
        static const auto thumbnail = thumbnailBytes();
        list.push_back ({ "thumbnail 320 x 160", thumbnail.getData(), thumbnail.getSize() });
        return list;
    }();
    return all;
}

// Registration and report both build their names here, so the lookup finds what was registered,
// such as "images/checked/splash".
std::string caseName (bool checked, const Picture& p)
{
    return std::string ("images/") + (checked ? "checked/" : "juce/") + p.name;
}

void decode (benchmark::State& state, bool checked, const Picture* p)
{
    for (auto _ : state)
    {
        const auto image = checked ? brivota::SafeImageFile::decode (p->data, p->size)
                                   : juce::ImageFileFormat::loadFrom (p->data, p->size);
        // A failed decode would otherwise be timed as a very fast one.
        if (! image.isValid())
        {
            state.SkipWithError ("no picture");
            break;
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void registerCases()
{
    for (const auto& p : pictures())
        for (const bool checked : { false, true })
            benchmark::RegisterBenchmark (caseName (checked, p).c_str(), decode, checked, &p)
                ->Unit (benchmark::kMillisecond)->UseRealTime();
}

void report (const brivota::bench::Times& times)
{
    double ownTotal = 0.0, checkedTotal = 0.0;
    bool header = false;
    for (const auto& p : pictures())
    {
        // UseRealTime() makes the library add "/real_time" to the case's name, so the key needs it
        // too.
        const auto own = times.find (caseName (false, p) + "/real_time");
        const auto checked = times.find (caseName (true, p) + "/real_time");
        // A ratio needs both times; a picture with only one of its two cases run gets no row.
        if (own == times.end() || checked == times.end())
            continue;
        if (! header)
            std::cout << "\nBuilt-in pictures decoded once: JUCE's loader, the checked decoder (ms), ratio\n";
        header = true;
        std::cout << std::left << std::setw (22) << p.name << std::right << std::fixed << std::setprecision (3) << std::setw (10)
                  << own->second << std::setw (10) << checked->second << std::setprecision (2) << std::setw (8)
                  << checked->second / own->second << "\n";
        // rfind from position 0 is a prefix test. The thumbnail gets its own row but stays out of
        // the "all built-in" sums, since it isn't a built-in picture.
        if (p.name.rfind ("thumbnail", 0) != 0)
        {
            ownTotal += own->second;
            checkedTotal += checked->second;
        }
    }
    if (header)
        std::cout << std::left << std::setw (22) << "all built-in" << std::right << std::fixed << std::setprecision (3) << std::setw (10)
                  << ownTotal << std::setw (10) << checkedTotal << std::setprecision (2) << std::setw (8) << checkedTotal / ownTotal << "\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
