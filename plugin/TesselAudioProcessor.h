#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/DeviceManager.h"
#include "engine/GraphHolderDocument.h"
#include "framework/SettingsFile.h"
#include "hosting/HostFormatManager.h"

namespace brivota
{

class InternalPluginFormat;
class IOPluginFormat;
class LoadingSplashScreen;

/** The plug-in edition: one complete engine per instance in a host, driven by the host's
    processBlock, with 128 host parameters and the project as the instance's state.

    Settings live in "Brivota Tessel MIDIFX" (the plug-in edition's own settings file), the
    thumbnails in $XDG_DATA_HOME/Brivota Tessel MIDIFX; the data folder is the standalone's.

    Host MIDI and host parameters reach the graph only through its host I/O nodes: the graph's
    MIDI output replaces the host's MIDI at the end of each block.

    Threads: construction, destruction and the state calls on the host's message thread; a
    state call from another thread has its work done on the message thread and waits for it,
    giving up when its thread is told to stop, and so do construction and destruction, without
    giving up; processBlock on the host's audio thread. */
class TesselAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numHostParameters = 128;
    static constexpr const char* versionString = "1.5.2";
    /** The state's element beside the project that holds the host parameters' values, one
        attribute per parameter ("TS0" ...). */
    static constexpr const char* hostParametersTag = "HOSTPARAMETERS";
    /** How long the wait for the rebuilt, prepared graph after a state restore lasts at most. */
    static constexpr int projectLoadedWaitMilliseconds = 30000;

    TesselAudioProcessor();
    /** With the device manager given (a null one makes the real one). */
    explicit TesselAudioProcessor (std::unique_ptr<DeviceManager> devices);
    ~TesselAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tessel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    // The editor is the main window inside the host's window.
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    void startUp();
    void registerParametersAndFormats();
    void restoreAudioDeviceState();
    /** Starts the wait for the rebuilt, prepared graph (a wait still running is ended first);
        then every built-in block hears projectLoaded, on the message thread. */
    void notifyBlocksAfterLoad();
    void shutDown();

    //==============================================================================
    GraphHolderDocument& getDocument() noexcept { return *document; }
    AudioProcessorGraph& getGraph() noexcept { return document->getGraph(); }
    DeviceManager& getDeviceManager() noexcept { return *deviceManager; }
    HostFormatManager& getFormatManager() noexcept { return *formatManager; }
    SettingsFile& getSettingsFile() noexcept { return *settings; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return *commandManager; }
    InternalPluginFormat* getBlockFormat() const noexcept { return blockFormat; }
    IOPluginFormat* getIOFormat() const noexcept { return ioFormat; }

    /** False once the processor is being destroyed: work posted for it checks it first. */
    std::shared_ptr<const std::atomic<bool>> getAliveFlag() const { return alive; }

    /** The thumbnails' base folder of the plug-in edition. */
    static juce::File getThumbnailBaseFolder();

    /** Instances alive in this process; the last one to go empties the shared objects. */
    static int liveInstances;
    /** Shared by every instance of the process: filled by the first editor that opens. */
    static juce::KnownPluginList sharedKnownPluginList;
    static juce::Array<juce::PluginDescription> sharedBlockDescriptions;
    static juce::PopupMenu sharedBlocksMenu;

private:
    class LoadNotifier;
    class GraphEdits;

    /** Makes the parts, on the message thread (the constructor's work). */
    void setUp (std::unique_ptr<DeviceManager> devices);
    /** Ends the parts, in order, on the message thread (the destructor's work). */
    void tearDown();
    void tellBlocksProjectLoaded();
    std::unique_ptr<juce::XmlElement> writeHostParameters() const;
    /** Sets every parameter from the element (one it does not name to 0); the host hears of
        each that changes. */
    void readHostParameters (const juce::XmlElement&);
    /** The project, the presets by the "FilterPresets" rule, then the wait for projectLoaded
        (message thread). */
    void restoreState (const juce::XmlElement& projectXml);

    // A host's thread made it: no splash, which would show on the message thread meanwhile.
    const bool madeOnHostsThread;
    // Message-thread objects, all of them, made and ended there (setUp, tearDown).
    std::unique_ptr<DeviceManager> deviceManager;
    std::unique_ptr<HostFormatManager> formatManager;
    InternalPluginFormat* blockFormat = nullptr;
    IOPluginFormat* ioFormat = nullptr;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<GraphHolderDocument> document;
    juce::AudioBuffer<double> doubleBuffer;
    LoadingSplashScreen* splash = nullptr; // owns itself
    std::unique_ptr<LoadNotifier> loadNotifier;
    std::unique_ptr<GraphEdits> graphEdits;
    // Cleared by the destructor: a posted projectLoaded that arrives later does nothing.
    const std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessor)
};

} // namespace brivota
