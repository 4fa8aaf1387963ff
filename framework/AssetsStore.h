#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace brivota
{

/** The built-in skins and click sounds that blocks offer by name. Every asset has a fixed
    identifier, so a project finds the same skin on every installation. The images are
    compiled into the program; the sounds are files of the data folder. Message thread only. */
class AssetsStore
{
public:
    class Asset
    {
    public:
        class AssetStorage
        {
        public:
            virtual ~AssetStorage() = default;
        };

        /** Bytes compiled into the program; not owned. */
        class Embedded : public AssetStorage
        {
        public:
            Embedded (const void* d, int s) : data (d), size (s) {}
            const void* data;
            int size;
        };

        /** A file that is only named here; its first reader finds out whether it exists. */
        class FileResource : public AssetStorage
        {
        public:
            explicit FileResource (const juce::File& f) : file (f) {}
            juce::File file;
        };

        virtual ~Asset() = default;

        juce::String name;
        int type = 0;
        juce::Uuid uuid;
        std::unique_ptr<AssetStorage> storage;

    protected:
        Asset (const juce::Uuid& id, const juce::String& assetName, int assetType)
            : name (assetName), type (assetType), uuid (id) {}

    private:
        JUCE_DECLARE_NON_COPYABLE (Asset)
    };

    enum ImageFormat { stillImage = 0, svgImage = 1, pngFilmstrip = 2 };
    enum ImageKind { knobKind = 0, meterKind = 1, buttonKind = 2, displayKind = 3, anyKind = 4 };

    class ImageAsset : public Asset
    {
    public:
        ImageAsset (const juce::Uuid& id, const juce::String& assetName, int imageFormat,
                    const void* data, int size, int imageKind);

        int format;
        int kind;
        int frameCount = 128;
        int stripOrientation = 0;
    };

    class AudioAsset : public Asset
    {
    public:
        AudioAsset (const juce::Uuid& id, const juce::String& assetName, const juce::File& file);
    };

    AssetsStore();
    ~AssetsStore();

    JUCE_DECLARE_SINGLETON (AssetsStore, false)

    /** <data folder>/Assets/<subFolder>; neither created nor checked. */
    static juce::File getAssetsFolder (const juce::String& subFolder);

    /** Names of the image assets of a kind (and of those for every kind), in store order. */
    juce::StringArray getImageAssetNames (int kind) const;

    /** Identifier texts (32 lower-case hex digits) matching getImageAssetNames index by index. */
    juce::Array<juce::var> getImageAssetIds (int kind) const;

    /** Identifier texts of the sounds, in store order. */
    juce::Array<juce::var> getAudioAssetIds() const;

    /** The asset with this identifier, or nullptr; valid until the store is deleted. */
    Asset* findAsset (const juce::Uuid& id) const;

    int getNumAssets() const noexcept { return assets.size(); }
    Asset* getAsset (int index) const noexcept { return assets[index]; }

    /** How identifiers are written wherever another part shows or stores them. */
    static juce::String idToText (const juce::Uuid& id);

private:
    juce::OwnedArray<Asset> assets;

    JUCE_DECLARE_NON_COPYABLE (AssetsStore)
};

} // namespace brivota
