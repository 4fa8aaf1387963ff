/*
 * Fills one store with the built-in images and click sounds as it is constructed, then answers
 * lookups from it. Images come from a table of embedded bytes and sounds from named files in the
 * data folder; both end up in a single array sorted by name. The list getters walk that array in
 * order and filter it, while findAsset searches it by identifier. No lookup changes the array, so
 * list positions and returned pointers hold for as long as the store does.
 */
#include "AssetsStore.h"

#include "DataFolder.h"

#include <BrivotaResources.h>

namespace brivota
{

// The 0 passed to the base is the type value that marks an image, which keeps it out of
// getAudioAssetIds. Frame count and strip orientation keep their defaults of 128 and 0, since the
// table has no columns for them.
AssetsStore::ImageAsset::ImageAsset (const juce::Uuid& id, const juce::String& assetName, int imageFormat,
                                     const void* data, int size, int imageKind)
    : Asset (id, assetName, 0), format (imageFormat), kind (imageKind)
{
    // Only the pointer and size are kept and nothing is decoded here, so the bytes must outlive
    // the asset.
    storage = std::make_unique<Embedded> (data, size);
}

// The type value 1 is what getAudioAssetIds selects by, so the two must change together.
AssetsStore::AudioAsset::AudioAsset (const juce::Uuid& id, const juce::String& assetName, const juce::File& file)
    : Asset (id, assetName, 1)
{
    storage = std::make_unique<FileResource> (file);
}

// Defines the static instance the header declares, so it belongs in exactly one source file. The
// false given in the header lets the store be created again after it was deleted.
JUCE_IMPLEMENT_SINGLETON (AssetsStore)

AssetsStore::AssetsStore()
{
    struct ImageEntry { const char* name; const char* id; int format; const char* data; int size; int kind; };
    using namespace BrivotaResources;

    // A row may be renamed or moved freely, but its identifier must stay, since projects find the
    // skin by it. A new row needs an identifier no other asset has.
    const ImageEntry images[] = {
        { "Std blue",         "270D1BFC-3910-4534-B73D-9CF34BC5A580", pngFilmstrip, knob_blue_png,        knob_blue_pngSize,        knobKind },
        { "Std red",          "592B11A8-CD67-409F-A7A7-C9F34DE20374", pngFilmstrip, knob_red_png,         knob_red_pngSize,         knobKind },
        { "Std green",        "CD1722B3-47D2-4C5C-AEAD-B7F8834685C5", pngFilmstrip, knob_green_png,       knob_green_pngSize,       knobKind },
        { "Std lavender",     "5E159F26-FB37-458D-8337-766F3FFB2CD4", pngFilmstrip, knob_lavender_png,    knob_lavender_pngSize,    knobKind },
        { "Std orange",       "9EAA687D-C875-4564-B234-620EFCBB0B74", pngFilmstrip, knob_orange_png,      knob_orange_pngSize,      knobKind },
        { "Std pink",         "E259B635-AC51-4316-891F-FEC101DB1B11", pngFilmstrip, knob_pink_png,        knob_pink_pngSize,        knobKind },
        { "Std black",        "5E95C44E-EE27-4F14-8986-D4E6D1DBFB9B", pngFilmstrip, knob_black_png,       knob_black_pngSize,       knobKind },
        { "Std white",        "7A1695C4-81A7-4810-9BFC-F213AE1095F7", pngFilmstrip, knob_white_png,       knob_white_pngSize,       knobKind },
        { "Vintage VU",       "EC4FE00C-97E8-4152-A6F4-EBFB1BD159FC", pngFilmstrip, meter_vintage_vu_png, meter_vintage_vu_pngSize, meterKind },
        { "Std switch 1",     "5092114A-E99D-479F-953C-9602CA668E9D", pngFilmstrip, switch_1_png,         switch_1_pngSize,         buttonKind },
        { "Std switch 2",     "76ABAF51-E0EA-41D8-9520-AC2062CAC061", pngFilmstrip, switch_2_png,         switch_2_pngSize,         buttonKind },
        { "Std switch 3",     "5BB9ABD3-3019-4811-98D8-5AA512D444DA", pngFilmstrip, switch_3_png,         switch_3_pngSize,         buttonKind },
        { "Metal (black) 1",  "BE141D4D-2347-4C47-90F1-2A7B3924FEF9", stillImage,   metal_black_1_jpg,    metal_black_1_jpgSize,    displayKind },
        { "Metal (black) 2",  "BF60A46F-5214-4B82-B83B-B2A9555F87D7", stillImage,   metal_black_2_jpg,    metal_black_2_jpgSize,    displayKind },
        { "Metal (black) 3",  "830360F1-6FB0-438E-848D-CCB9E2A2088C", stillImage,   metal_black_3_jpg,    metal_black_3_jpgSize,    displayKind },
        { "Metal 1",          "E99C4A20-C3CE-4F30-A74B-53A7C4167B37", stillImage,   metal_1_png,          metal_1_pngSize,          displayKind },
        { "Metal 2",          "D338EBF5-332F-4FAD-89EC-A60D376AD492", stillImage,   metal_2_png,          metal_2_pngSize,          displayKind },
        { "Metal 3",          "4C9C5719-FAF2-4E3A-BBB9-7A98689D3E92", stillImage,   metal_3_jpg,          metal_3_jpgSize,          displayKind },
        { "Metal (rusty) 1",  "C1386EE5-49C6-47B6-8465-258E356932F0", stillImage,   metal_rusty_1_jpg,    metal_rusty_1_jpgSize,    displayKind },
        { "Metal (rusty) 2",  "0F38893D-4A19-4036-AB63-B326BCF778F4", stillImage,   metal_rusty_2_jpg,    metal_rusty_2_jpgSize,    displayKind },
        { "Metal (rusty) 3",  "67B21A27-F6D4-4E3F-ABF4-76CD19DC22A6", stillImage,   metal_rusty_3_jpg,    metal_rusty_3_jpgSize,    displayKind },
        { "Metal (rusty) 4",  "E8D76F5F-1B02-4DA6-8E35-7CC06E5878A4", stillImage,   metal_rusty_4_jpg,    metal_rusty_4_jpgSize,    displayKind },
        { "Metal (rusty) 5",  "4E86CB3D-D691-42C4-8C75-23DBA670BC08", stillImage,   metal_rusty_5_jpg,    metal_rusty_5_jpgSize,    displayKind },
        { "Metal (rusty) 6",  "6399B75E-434C-4DA6-B8D6-77C5E585BCD2", stillImage,   metal_rusty_6_jpg,    metal_rusty_6_jpgSize,    displayKind },
        { "Metal (rusty) 7",  "BD095462-6CCB-49DC-8B36-1E9AC854558F", stillImage,   metal_rusty_7_jpg,    metal_rusty_7_jpgSize,    displayKind },
        { "Metal (rusty) 8",  "36A30B51-CC89-40D3-98F0-1311B96488BF", stillImage,   metal_rusty_8_jpg,    metal_rusty_8_jpgSize,    displayKind },
        { "Std vector 1",     "919AFD5B-D2F4-4920-AC43-49D298024D24", svgImage,     vector_1_svg,         vector_1_svgSize,         displayKind },
        { "Std vector 2",     "DA050D3D-C07F-4D6D-9885-3149879E3D8D", svgImage,     vector_2_svg,         vector_2_svgSize,         displayKind },
        { "Std vector 3",     "63EC7930-A168-4220-ADAD-696345D9D6FA", svgImage,     vector_3_svg,         vector_3_svgSize,         displayKind },
        { "Std vector 4",     "8815F17B-F6D0-45C7-BDCF-B9E1D8A0109D", svgImage,     vector_4_svg,         vector_4_svgSize,         displayKind },
    };

    // The array owns each asset from here on.
    for (const auto& e : images)
        assets.add (new ImageAsset (juce::Uuid (e.id), e.name, e.format, e.data, e.size, e.kind));

    // An identifier is tied to its sound by position: the first belongs to "Click 1" and
    // Click1.wav. Reordering them would make saved projects play another click.
    const char* const clickIds[] = {
        "D19D5212-145F-4101-A2D6-BB77E3091929", "50091AB7-E314-47C6-8FD8-D5853CC9B2FD",
        "ED269E15-1B30-4A8C-8F51-AD40284FB660", "1547DA58-5F46-4532-9F51-6EC7263127B3",
        "1CB838C9-A28E-4E23-9F81-E7D31EED837B", "778F17D7-7435-44B3-BF37-933759E43806",
    };
    const auto audioFolder = getAssetsFolder ("Audio");
    // The bound must equal the number of identifiers above. The display name has a space and the
    // file name has none: i = 2 gives "Click 3" and Click3.wav.
    for (int i = 0; i < 6; ++i)
        assets.add (new AudioAsset (juce::Uuid (clickIds[i]), "Click " + juce::String (i + 1),
                                    audioFolder.getChildFile ("Click" + juce::String (i + 1) + ".wav")));

    // Case-sensitive code-point order, so "(" comes before the digits.
    std::stable_sort (assets.begin(), assets.end(),
                      [] (const Asset* a, const Asset* b) { return a->name.compare (b->name) < 0; });
}

AssetsStore::~AssetsStore()
{
    // Resets the static instance pointer, which would otherwise still point to the deleted store.
    clearSingletonInstance();
}

juce::File AssetsStore::getAssetsFolder (const juce::String& subFolder)
{
    return getDataFolder().getChildFile ("Assets").getChildFile (subFolder);
}

juce::String AssetsStore::idToText (const juce::Uuid& id)
{
    // A group size of 0 leaves out spaces, and raw bytes carry no dashes:
    // "270D1BFC-3910-4534-B73D-9CF34BC5A580" becomes "270d1bfc39104534b73d9cf34bc5a580".
    return juce::String::toHexString (id.getRawData(), 16, 0);
}

juce::StringArray AssetsStore::getImageAssetNames (int kind) const
{
    juce::StringArray names;
    // The cast skips sounds, which have no kind. Asking for knobKind gives eight names starting
    // with "Std black"; asking for anyKind matches only images marked anyKind, not all of them.
    for (auto* a : assets)
        if (auto* image = dynamic_cast<ImageAsset*> (a))
            if (image->kind == kind || image->kind == anyKind)
                names.add (image->name);
    return names;
}

juce::Array<juce::var> AssetsStore::getImageAssetIds (int kind) const
{
    juce::Array<juce::var> ids;
    // This filter must stay the same as in getImageAssetNames, or a chosen name would yield
    // another image's identifier.
    for (auto* a : assets)
        if (auto* image = dynamic_cast<ImageAsset*> (a))
            if (image->kind == kind || image->kind == anyKind)
                ids.add (idToText (image->uuid));
    return ids;
}

juce::Array<juce::var> AssetsStore::getAudioAssetIds() const
{
    juce::Array<juce::var> ids;
    for (auto* a : assets)
        if (a->type == 1)
            ids.add (idToText (a->uuid));
    return ids;
}

AssetsStore::Asset* AssetsStore::findAsset (const juce::Uuid& id) const
{
    // A linear search over images and sounds alike; with a duplicate identifier, the asset earlier
    // in name order would win.
    for (auto* a : assets)
        if (a->uuid == id)
            return a;
    return nullptr;
}

} // namespace brivota
