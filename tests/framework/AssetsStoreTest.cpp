/*
 * Checks the store of built-in assets: what it lists and in which order, how identifiers lead back
 * to assets, and whether the pictures and click sounds look and sound as their names say. The
 * store is a single shared instance, built on first use and deleted after each test. Pictures are
 * bytes embedded in the program, while clicks are files below a data folder that an environment
 * variable can move. A test that moves the folder therefore sets the variable first and then
 * deletes the instance, so that the next call builds a store for the new folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <framework/AssetsStore.h>
#include <framework/SafeImageFile.h>
#include "BrivotaResources.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace brivota;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{

// Sets BRIVOTA_DATA_DIR for one test and restores it afterwards.
class ScopedDataDir
{
public:
    // The variable belongs to the whole process, so an instance must not outlive its test body.
    // setenv copies its arguments, so the path's text need not live on.
    explicit ScopedDataDir (const juce::String& path)
    {
        // Copied into a string of its own, because the setenv below may invalidate the text getenv
        // points to.
        if (auto* old = std::getenv ("BRIVOTA_DATA_DIR"))
            previous = old;
        ::setenv ("BRIVOTA_DATA_DIR", path.toRawUTF8(), 1);
    }
    ~ScopedDataDir()
    {
        // A variable that did not exist is removed again and not left behind with an empty value;
        // code reading it could tell the two apart.
        if (previous.has_value())
            ::setenv ("BRIVOTA_DATA_DIR", previous->c_str(), 1);
        else
            ::unsetenv ("BRIVOTA_DATA_DIR");
    }

private:
    // No value means that the variable was not set, which differs from set but empty.
    std::optional<std::string> previous;
};

class AssetsStoreTest : public ::testing::Test
{
protected:
    // Runs after the test body, when a ScopedDataDir in it has already put the variable back. The
    // next test builds its own store and inherits no paths from this one.
    void TearDown() override { AssetsStore::deleteInstance(); }
    // Builds the store if there is none, so it also works straight after deleteInstance.
    // References taken from an earlier store are dead by then.
    AssetsStore& store() { return *AssetsStore::getInstance(); }
};

// Standard strings let the matchers compare whole lists and print them readably on failure.
std::vector<std::string> toStd (const juce::StringArray& a)
{
    std::vector<std::string> v;
    for (auto& s : a)
        v.push_back (s.toStdString());
    return v;
}

// The store gives identifiers as var values; their order is kept, so index i still matches index i
// of the names.
std::vector<std::string> toStd (const juce::Array<juce::var>& a)
{
    std::vector<std::string> v;
    for (auto& s : a)
        v.push_back (s.toString().toStdString());
    return v;
}

// An unknown name throws, and so does one that belongs to a click, through the reference cast.
// GoogleTest reports either as a failure of the running test, so callers need no check.
AssetsStore::ImageAsset& imageNamed (AssetsStore& store, const juce::String& name)
{
    for (int i = 0; i < store.getNumAssets(); ++i)
        if (store.getAsset (i)->name == name)
            return dynamic_cast<AssetsStore::ImageAsset&> (*store.getAsset (i));
    throw std::runtime_error ("no asset " + name.toStdString());
}

// Throws std::bad_cast if the asset is backed by a file instead of embedded bytes. The reference
// lives as long as the asset, so no longer than the store.
const AssetsStore::Asset::Embedded& bytesOf (const AssetsStore::ImageAsset& a)
{
    return dynamic_cast<const AssetsStore::Asset::Embedded&> (*a.storage);
}

} // namespace

// The whole list, fixed name by name: 6 clicks and 30 pictures. The order is that of character
// codes, so "Metal (black) 1" comes before "Metal 1", as "(" sorts before "1".
TEST_F (AssetsStoreTest, StoreOrderIsCaseSensitiveNameOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < store().getNumAssets(); ++i)
        names.push_back (store().getAsset (i)->name.toStdString());

    EXPECT_THAT (names, ElementsAreArray ({
        "Click 1", "Click 2", "Click 3", "Click 4", "Click 5", "Click 6",
        "Metal (black) 1", "Metal (black) 2", "Metal (black) 3",
        "Metal (rusty) 1", "Metal (rusty) 2", "Metal (rusty) 3", "Metal (rusty) 4",
        "Metal (rusty) 5", "Metal (rusty) 6", "Metal (rusty) 7", "Metal (rusty) 8",
        "Metal 1", "Metal 2", "Metal 3",
        "Std black", "Std blue", "Std green", "Std lavender", "Std orange", "Std pink", "Std red",
        "Std switch 1", "Std switch 2", "Std switch 3",
        "Std vector 1", "Std vector 2", "Std vector 3", "Std vector 4",
        "Std white", "Vintage VU" }));
}

// A chosen index is looked up in one list and used in the other, so both must have the same order.
// "Std blue" is second among the names and its identifier second among the ids.
TEST_F (AssetsStoreTest, KnobNamesAndIdsShareIndices)
{
    EXPECT_THAT (toStd (store().getImageAssetNames (0)),
                 ElementsAre ("Std black", "Std blue", "Std green", "Std lavender", "Std orange", "Std pink", "Std red", "Std white"));
    EXPECT_THAT (toStd (store().getImageAssetIds (0)),
                 ElementsAre ("5e95c44eee274f148986d4e6d1dbfb9b", "270d1bfc39104534b73d9cf34bc5a580",
                              "cd1722b347d24c5caeadb7f8834685c5", "5e159f26fb37458d8337766f3ffb2cd4",
                              "9eaa687dc8754564b234620efcbb0b74", "e259b635ac514316891ffec101db1b11",
                              "592b11a8cd67409fa7a7c9f34de20374", "7a1695c481a748109bfcf213ae1095f7"));
}

TEST_F (AssetsStoreTest, ListsPerKind)
{
    // One row per kind, with names and ids in matching order. Kind 3 mixes the 14 metal pictures
    // with the 4 vector patterns. The kinds 5 and -1 have no assets and must give empty lists, not
    // an error.
    struct Case { int kind; std::vector<std::string> names; std::vector<std::string> ids; };
    const Case cases[] = {
        { 1, { "Vintage VU" }, { "ec4fe00c97e84152a6f4ebfb1bd159fc" } },
        { 2, { "Std switch 1", "Std switch 2", "Std switch 3" },
             { "5092114ae99d479f953c9602ca668e9d", "76abaf51e0ea41d89520ac2062cac061", "5bb9abd33019481198d85aa512d444da" } },
        { 3, { "Metal (black) 1", "Metal (black) 2", "Metal (black) 3", "Metal (rusty) 1", "Metal (rusty) 2",
               "Metal (rusty) 3", "Metal (rusty) 4", "Metal (rusty) 5", "Metal (rusty) 6", "Metal (rusty) 7",
               "Metal (rusty) 8", "Metal 1", "Metal 2", "Metal 3", "Std vector 1", "Std vector 2", "Std vector 3",
               "Std vector 4" },
             { "be141d4d23474c4790f12a7b3924fef9", "bf60a46f52144b82b83bb2a9555f87d7", "830360f16fb0438e848dccb9e2a2088c",
               "c1386ee549c647b68465258e356932f0", "0f38893d4a194036ab63b326bcf778f4", "67b21a27f6d44e3fabf476cd19dc22a6",
               "e8d76f5f1b024da68e357cc06e5878a4", "4e86cb3dd69142c48c7523dba670bc08", "6399b75e434c4da6b8d677c5e585bcd2",
               "bd0954626ccb49dc8b361e9ac854558f", "36a30b51cc8940d398f01311b96488bf", "e99c4a20c3ce4f30a74b53a7c4167b37",
               "d338ebf5332f4fad89eca60d376ad492", "4c9c5719faf24e3abbb97a98689d3e92", "919afd5bd2f44920ac4349d298024d24",
               "da050d3dc07f4d6d98853149879e3d8d", "63ec7930a1684220adad696345d9d6fa", "8815f17bf6d045c7bdcfb9e1d8a0109d" } },
        { 5, {}, {} },
        { -1, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (toStd (store().getImageAssetNames (c.kind)), c.names);
        EXPECT_EQ (toStd (store().getImageAssetIds (c.kind)), c.ids);
    }
}

// Same order as the names "Click 1" to "Click 6"; later tests rely on index i being click i + 1.
TEST_F (AssetsStoreTest, AudioIdsAreTheClicksInOrder)
{
    EXPECT_THAT (toStd (store().getAudioAssetIds()),
                 ElementsAre ("d19d5212145f4101a2d6bb77e3091929", "50091ab7e31447c68fd8d5853cc9b2fd",
                              "ed269e151b304a8c8f51ad40284fb660", "1547da585f4645329f516ec7263127b3",
                              "1cb838c9a28e4e239f81e7d31eed837b", "778f17d7743544b3bf37933759e43806"));
}

TEST_F (AssetsStoreTest, FindAssetByIdentifier)
{
    // Neither the null identifier nor an unknown one is an error: both simply find nothing.
    EXPECT_EQ (store().findAsset (juce::Uuid::null()), nullptr);
    EXPECT_EQ (store().findAsset (juce::Uuid ("00000000-0000-0000-0000-000000000001")), nullptr);

    auto* blue = store().findAsset (juce::Uuid ("270d1bfc39104534b73d9cf34bc5a580"));
    ASSERT_NE (blue, nullptr);
    EXPECT_EQ (blue->name, "Std blue");
    EXPECT_EQ (blue->type, 0);

    // The same identifier as the last one in the audio list, written in capitals and with dashes.
    // The lookup compares the parsed value, so the spelling does not matter.
    auto* click = store().findAsset (juce::Uuid ("778F17D7-7435-44B3-BF37-933759E43806"));
    ASSERT_NE (click, nullptr);
    EXPECT_EQ (click->name, "Click 6");
    EXPECT_EQ (click->type, 1);
    EXPECT_NE (dynamic_cast<AssetsStore::AudioAsset*> (click), nullptr);

    // Every listed identifier text leads back to an asset of that name.
    for (int kind = 0; kind < 4; ++kind)
    {
        const auto names = store().getImageAssetNames (kind);
        const auto ids = store().getImageAssetIds (kind);
        // Has to hold before names[i] is read inside a loop that runs over the ids.
        ASSERT_EQ (names.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i)
        {
            auto* a = store().findAsset (juce::Uuid (ids[i].toString()));
            ASSERT_NE (a, nullptr) << ids[i].toString();
            EXPECT_EQ (a->name, names[i]);
        }
    }
}

TEST_F (AssetsStoreTest, ImageAssetFieldsAndFormats)
{
    int images = 0;
    for (int i = 0; i < store().getNumAssets(); ++i)
    {
        // The cast gives null for the clicks, which are skipped here.
        auto* image = dynamic_cast<AssetsStore::ImageAsset*> (store().getAsset (i));
        if (image == nullptr)
            continue;
        ++images;
        SCOPED_TRACE (image->name);
        EXPECT_EQ (image->type, 0);
        EXPECT_EQ (image->frameCount, 128);
        EXPECT_EQ (image->stripOrientation, 0);
        // Expected values by name: 1 for the four SVG patterns, 0 for the metal pictures and 2 for
        // knobs, switches and the meter. The value 0 does not tell the encoding: "Metal 1" is PNG
        // data and "Metal 3" is JPEG, as the next test shows.
        const auto expectedFormat = image->name.startsWith ("Std vector") ? 1 : image->name.startsWith ("Metal") ? 0 : 2;
        EXPECT_EQ (image->format, expectedFormat);
        EXPECT_GT (bytesOf (*image).size, 0);
    }
    // 36 assets less 6 clicks. Without this count a loop that met no pictures would pass.
    EXPECT_EQ (images, 30);
}

TEST_F (AssetsStoreTest, PicturesHaveTheirSizesAndPixelFormats)
{
    // The heights follow from frames stacked top to bottom: a knob has 128 frames of 89 pixels, 89
    // * 128 = 11392, and the meter 128 * 128 = 16384. The switches hold two frames, so "Std switch
    // 1" has 82 / 2 = 41 rows in each.
    struct Case { const char* name; int w, h; int pngColourType; /* 6 RGBA, 2 RGB, 0 JPEG */ };
    const Case cases[] = {
        { "Std blue", 89, 11392, 6 }, { "Std red", 89, 11392, 6 }, { "Std green", 89, 11392, 6 },
        { "Std lavender", 89, 11392, 6 }, { "Std orange", 89, 11392, 6 }, { "Std pink", 89, 11392, 6 },
        { "Std black", 89, 11392, 6 }, { "Std white", 89, 11392, 6 }, { "Vintage VU", 128, 16384, 6 },
        { "Std switch 1", 33, 82, 6 }, { "Std switch 2", 85, 80, 6 }, { "Std switch 3", 66, 216, 6 },
        { "Metal (black) 1", 345, 345, 0 }, { "Metal (black) 2", 466, 200, 0 }, { "Metal (black) 3", 509, 339, 0 },
        { "Metal 1", 512, 384, 2 }, { "Metal 2", 512, 384, 2 }, { "Metal 3", 1351, 689, 0 },
        { "Metal (rusty) 1", 626, 417, 0 }, { "Metal (rusty) 2", 640, 480, 0 }, { "Metal (rusty) 3", 1024, 1024, 0 },
        { "Metal (rusty) 4", 533, 800, 0 }, { "Metal (rusty) 5", 900, 600, 0 }, { "Metal (rusty) 6", 3456, 2304, 0 },
        { "Metal (rusty) 7", 2592, 1944, 0 }, { "Metal (rusty) 8", 3456, 2304, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& bytes = bytesOf (imageNamed (store(), c.name));
        const auto* data = static_cast<const juce::uint8*> (bytes.data);
        // The false keeps the stream from copying the data; it reads the asset's own bytes, which
        // outlive it.
        juce::MemoryInputStream in (bytes.data, (size_t) bytes.size, false);

        if (c.pngColourType == 0)
        {
            juce::JPEGImageFormat jpeg;
            EXPECT_TRUE (jpeg.canUnderstand (in));
        }
        else
        {
            // A PNG opens with an 8-byte signature, then the length and type of the header chunk,
            // then width and height up to byte 23. Depth and colour type follow at 24 and 25, so
            // the size is checked before they are read.
            ASSERT_GT (bytes.size, 26);
            EXPECT_EQ (data[1], 'P');
            EXPECT_EQ (data[24], 8);                  // bit depth
            EXPECT_EQ (data[25], c.pngColourType);    // RGBA or RGB
        }

        // The JPEG check has read from the stream, and the decoder needs it from the start.
        in.setPosition (0);
        const auto image = juce::ImageFileFormat::loadFrom (in);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.w);
        EXPECT_EQ (image.getHeight(), c.h);
    }
}

TEST_F (AssetsStoreTest, KnobSkinsHaveTheColourOfTheirName)
{
    // Sample the body of frame 0 between the centre and the pointer.
    struct Case { const char* name; std::function<bool (juce::Colour)> looksRight; };
    // The margins are wide enough to tell neighbouring skins apart, not to fix an exact shade.
    // Lavender also needs brightness, or a dark purple would pass as well.
    const Case cases[] = {
        { "Std blue",     [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 30; } },
        { "Std red",      [] (juce::Colour c) { return c.getRed() > c.getGreen() + 80 && c.getRed() > c.getBlue() + 80; } },
        { "Std green",    [] (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 40; } },
        { "Std orange",   [] (juce::Colour c) { return c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() + 60; } },
        { "Std pink",     [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getBlue() > c.getGreen(); } },
        { "Std lavender", [] (juce::Colour c) { return c.getBlue() > c.getGreen() && c.getRed() > c.getGreen() && c.getPerceivedBrightness() > 0.5f; } },
        { "Std black",    [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.3f; } },
        { "Std white",    [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.8f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& bytes = bytesOf (imageNamed (store(), c.name));
        const auto strip = juce::ImageCache::getFromMemory (bytes.data, bytes.size);
        ASSERT_TRUE (strip.isValid());
        // The centre of an 89 by 89 frame is near (44, 44), so this point lies a little to the
        // right of it and above, on the knob's body.
        const auto body = strip.getPixelAt (54, 40);
        EXPECT_TRUE (c.looksRight (body)) << body.toDisplayString (true);
        EXPECT_EQ (strip.getPixelAt (0, 0).getAlpha(), 0) << "corners are transparent";
        // The pointer moves between the first and the last frame.
        const auto first = strip.getClippedImage ({ 0, 0, 89, 89 });
        // Frame 127 starts at row 89 * 127 = 11303 and ends at 11392, the bottom of the strip.
        const auto last = strip.getClippedImage ({ 0, 89 * 127, 89, 89 });
        int differing = 0;
        for (int y = 0; y < 89; ++y)
            for (int x = 0; x < 89; ++x)
                differing += first.getPixelAt (x, y) != last.getPixelAt (x, y) ? 1 : 0;
        // Out of 89 * 89 = 7921 pixels. A strip that repeated one picture would give 0.
        EXPECT_GT (differing, 50);
    }
}

TEST_F (AssetsStoreTest, VectorPatternsParseAndRender)
{
    // The sizes are whole numbers, so comparing them exactly with the attributes read as double is
    // sound. "Std vector 2" is the one pattern that starts with a byte-order mark.
    struct Case { const char* name; float w, h; bool byteOrderMark; };
    const Case cases[] = { { "Std vector 1", 84, 48, false }, { "Std vector 2", 100, 100, true },
                           { "Std vector 3", 42, 44, false }, { "Std vector 4", 304, 304, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& bytes = bytesOf (imageNamed (store(), c.name));
        const auto* data = static_cast<const juce::uint8*> (bytes.data);
        // The size is tested first, so no byte past the end is read. EF BB BF is the UTF-8
        // byte-order mark.
        const bool hasBom = bytes.size > 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
        EXPECT_EQ (hasBom, c.byteOrderMark);

        // Readers take the text with createStringFromData, which skips a byte-order mark.
        const auto text = juce::String::createStringFromData (bytes.data, bytes.size);
        // For the pattern with a mark this also proves that the mark was skipped; otherwise the
        // text would begin with it.
        EXPECT_TRUE (text.startsWith ("<svg"));
        auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        EXPECT_EQ (xml->getDoubleAttribute ("width"), c.w);
        EXPECT_EQ (xml->getDoubleAttribute ("height"), c.h);
        auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        // The flag singles out "Std vector 2", whose colours are checked here.
        if (c.byteOrderMark)
        {
            // The orange field.
            juce::Image image (juce::Image::ARGB, 100, 100, true);
            juce::Graphics g (image);
            // Pattern and image are both 100 by 100, so one unit of the pattern falls on one pixel
            // and (50, 30) means the same place in both.
            drawable->drawWithin (g, { 0.0f, 0.0f, 100.0f, 100.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
            const auto mid = image.getPixelAt (50, 30);
            EXPECT_GT (mid.getRed(), 200) << mid.toDisplayString (true);
            EXPECT_GT (mid.getRed(), mid.getGreen());
            EXPECT_LT (mid.getBlue(), 120);
        }
    }
}

TEST_F (AssetsStoreTest, ClicksAreFilesOfTheDataFolder)
{
    ScopedDataDir dir ("/tmp/brivota-data-test");
    // Comes after the variable is set, so that the store built by the next store() call uses the
    // new folder.
    AssetsStore::deleteInstance();

    EXPECT_EQ (AssetsStore::getAssetsFolder ("Audio").getFullPathName(), "/tmp/brivota-data-test/Assets/Audio");
    // Index i must lead to file i + 1: index 0 to Click1.wav, index 5 to Click6.wav. Paths alone
    // are compared, so the files need not exist.
    for (int i = 0; i < 6; ++i)
    {
        auto* a = store().findAsset (juce::Uuid (store().getAudioAssetIds()[i].toString()));
        ASSERT_NE (a, nullptr);
        // The cast throws if a click is not backed by a file.
        auto& file = dynamic_cast<AssetsStore::Asset::FileResource&> (*a->storage).file;
        EXPECT_EQ (file.getFullPathName(), "/tmp/brivota-data-test/Assets/Audio/Click" + juce::String (i + 1) + ".wav");
    }
}

TEST_F (AssetsStoreTest, DataFolderDefaultsToTheInstallPrefix)
{
    ScopedDataDir dir ("");
    // Just the end is compared, since what comes before it depends on where the program is to be
    // installed.
    EXPECT_TRUE (AssetsStore::getAssetsFolder ("Audio").getFullPathName().endsWith ("/share/brivota-tessel/Assets/Audio"));
}

TEST_F (AssetsStoreTest, GeneratedClickSoundsAreShortMonoWavs)
{
    // Unlike the path tests above, this one opens the sounds, so the folder has to be the one the
    // build fills.
    ScopedDataDir dir (BRIVOTA_BUILD_DATA_DIR);
    AssetsStore::deleteInstance();

    juce::WavAudioFormat wav;
    for (const auto& id : store().getAudioAssetIds())
    {
        auto* a = store().findAsset (juce::Uuid (id.toString()));
        auto& file = dynamic_cast<AssetsStore::Asset::FileResource&> (*a->storage).file;
        SCOPED_TRACE (file.getFullPathName());
        // The reader takes over the released stream. With true as the second argument the stream
        // is deleted even if no reader can be made, so nothing leaks on failure.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // At 44100 samples a second the two bounds mean longer than about 23 ms and shorter than
        // one second.
        EXPECT_GT (reader->lengthInSamples, 1000);
        EXPECT_LT (reader->lengthInSamples, 44100);

        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        // The largest absolute sample. The last quarter is measured against it further down: with
        // a peak of 0.5 the tail has to stay below 0.05.
        const auto peak = buffer.getMagnitude (0, 0, buffer.getNumSamples());
        EXPECT_GT (peak, 0.3f);
        EXPECT_LE (peak, 1.0f);
        // A click dies away: the tail is much quieter than the onset.
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples() * 3 / 4, buffer.getNumSamples() / 4), peak * 0.1f);
    }
}

TEST_F (AssetsStoreTest, DeletingAndAskingAgainRebuildsTheSameStore)
{
    // Holds copies of names and identifiers, because the assets themselves go away with the store
    // in between.
    std::vector<std::pair<std::string, std::string>> before;
    for (int i = 0; i < store().getNumAssets(); ++i)
        before.emplace_back (store().getAsset (i)->name.toStdString(), store().getAsset (i)->uuid.toString().toStdString());

    auto* first = AssetsStore::getInstance();
    AssetsStore::deleteInstance();
    // Asks without creating; store() here would build a new instance and hide a failed deletion.
    EXPECT_EQ (AssetsStore::getInstanceWithoutCreating(), nullptr);

    std::vector<std::pair<std::string, std::string>> after;
    for (int i = 0; i < store().getNumAssets(); ++i)
        after.emplace_back (store().getAsset (i)->name.toStdString(), store().getAsset (i)->uuid.toString().toStdString());

    // Same order and same identifiers, so an identifier kept from one run of the store still finds
    // its asset in the next.
    EXPECT_EQ (before, after);
    EXPECT_EQ (before.size(), 36u);
    (void) first;
}

TEST_F (AssetsStoreTest, OtherSkinsLookLikeTheirNames)
{
    // Needs the name of a picture made of pixels; the vector patterns are text and do not decode
    // this way.
    auto decode = [&] (const char* name)
    {
        const auto& bytes = bytesOf (imageNamed (store(), name));
        return juce::ImageCache::getFromMemory (bytes.data, bytes.size);
    };
    // The average colour of every seventh pixel in both directions, which is enough to judge a
    // tone and spares reading millions of pixels. The image must have at least one pixel, since
    // the sums are divided by the count.
    auto mean = [] (const juce::Image& image)
    {
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7, ++n)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed(); g += c.getGreen(); b += c.getBlue();
            }
        return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    };
    // Counts the pixels that differ between frames a and b of a strip stacked top to bottom. Pixel
    // (x, y) of frame a lies at row a * frameHeight + y, so for the meter frame 127 starts at row
    // 127 * 128 = 16256.
    auto framesDiffer = [] (const juce::Image& strip, int frameHeight, int a, int b)
    {
        int n = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                n += strip.getPixelAt (x, a * frameHeight + y) != strip.getPixelAt (x, b * frameHeight + y) ? 1 : 0;
        return n;
    };

    // The meter: a cream face whose needle moves.
    const auto vu = decode ("Vintage VU");
    // Frame 0 is 128 by 128, so this point sits just above its middle, on the face.
    const auto face = vu.getPixelAt (64, 58);
    EXPECT_TRUE (face.getRed() > 200 && face.getGreen() > 180 && face.getBlue() > 100 && face.getBlue() < face.getRed())
        << face.toDisplayString (true);
    EXPECT_GT (framesDiffer (vu, 128, 0, 127), 100);

    // Buttons: the off and on frames differ.
    for (auto name : { "Std switch 1", "Std switch 2", "Std switch 3" })
    {
        const auto strip = decode (name);
        // Half the height is one frame: 82 / 2 = 41 rows for "Std switch 1". Frame 0 is compared
        // with frame 1.
        EXPECT_GT (framesDiffer (strip, strip.getHeight() / 2, 0, 1), 20) << name;
    }

    // Display backgrounds: black metal is dark, bare metal light grey, rusty metal brown.
    for (auto name : { "Metal (black) 1", "Metal (black) 2", "Metal (black) 3" })
        EXPECT_LT (mean (decode (name)).getPerceivedBrightness(), 0.3f) << name;
    for (auto name : { "Metal 1", "Metal 2", "Metal 3" })
    {
        // Brightness alone would let a pale colour through, so low saturation is asked for as well
        // to make it grey.
        const auto m = mean (decode (name));
        EXPECT_GT (m.getPerceivedBrightness(), 0.55f) << name;
        EXPECT_LT (m.getSaturation(), 0.1f) << name;
    }
    for (int i = 1; i <= 8; ++i)
    {
        // The joined name is a temporary that lives until the end of this statement, so its raw
        // text stays valid while decode uses it.
        const auto m = mean (decode (("Metal (rusty) " + juce::String (i)).toRawUTF8()));
        // Red above green above blue is what makes the average a brown; the margin of 15 keeps a
        // near grey from passing.
        EXPECT_GT (m.getRed(), m.getGreen() + 15) << i;
        EXPECT_GT (m.getGreen(), m.getBlue()) << i;
    }
}

TEST_F (AssetsStoreTest, EveryBuiltInPictureDecodesThroughTheCheckedDecoderAsJuceDecodesIt)
{
    // The asset store's PNG and JPEG pictures, the tray icon and the splash.
    std::vector<std::tuple<juce::String, const void*, int>> pictures {
        { "tray icon", BrivotaResources::tray_icon_png, BrivotaResources::tray_icon_pngSize },
        { "splash", BrivotaResources::splash_jpg, BrivotaResources::splash_jpgSize },
    };
    for (int i = 0; i < store().getNumAssets(); ++i)
        if (auto* image = dynamic_cast<AssetsStore::ImageAsset*> (store().getAsset (i)); image != nullptr && image->format != 1)
            pictures.emplace_back (image->name, bytesOf (*image).data, bytesOf (*image).size);
    // 30 pictures less the 4 vector patterns, which have format 1 and are no pixel data, plus the
    // tray icon and the splash.
    ASSERT_EQ (pictures.size(), 28u);

    for (const auto& [name, data, size] : pictures)
    {
        SCOPED_TRACE (name);
        // The same bytes go through both decoders, and JUCE's own result is the reference for size
        // and pixels.
        const auto checked = SafeImageFile::decode (data, (size_t) size);
        const auto own = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (checked.isValid());
        // Must hold before the loops below, which use the bounds of one image to read both.
        ASSERT_EQ (checked.getBounds(), own.getBounds());
        // Every pixel of a grid of lines seven apart, both ways.
        int differing = 0;
        // Each seventh row is compared in full. The rows between take every seventh pixel from a
        // start that shifts with the row: row 1 reads x = 3, 10, 17 and row 2 reads 6, 13, 20.
        // That covers about a quarter of the pixels and still touches every column, which keeps a
        // picture of 3456 by 2304 affordable.
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = y % 7 == 0 ? 0 : (y * 3) % 7; x < own.getWidth(); x += y % 7 == 0 ? 1 : 7)
                differing += checked.getPixelAt (x, y).getARGB() != own.getPixelAt (x, y).getARGB() ? 1 : 0;
        // No tolerance, not even for the JPEG pictures: both decoders must agree to the last bit.
        EXPECT_EQ (differing, 0);

        // Built in: decoded once while in use.
        const auto first = SafeImageFile::decodeBuiltIn (data, (size_t) size);
        // The first image is still held at this point, so the second call has to hand out the same
        // pixel data instead of decoding again.
        const auto again = SafeImageFile::decodeBuiltIn (data, (size_t) size);
        EXPECT_EQ (first.getPixelData(), again.getPixelData());
        // Shared data could still be the wrong picture, so the centre pixel is compared with
        // JUCE's result too.
        EXPECT_EQ (first.getPixelAt (first.getWidth() / 2, first.getHeight() / 2), own.getPixelAt (own.getWidth() / 2, own.getHeight() / 2));
    }
}
