#include "plugin/TesselAudioProcessor.h"

#include <array>
#include <charconv>
#include <cmath>

#include "app/BuiltInBlocks.h"
#include "app/LoadingSplashScreen.h"
#include "engine/IOPluginFormat.h"
#include "framework/DataFolder.h"
#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SafeXml.h"
#include "plugin/HostThreadLock.h"
#include "plugin/MainHostWindow.h"
#include "plugin/PluginSettingsKeys.h"
#include "hosting/VST3PluginFormatEx.h"

namespace brivota
{

int TesselAudioProcessor::liveInstances = 0;
juce::KnownPluginList TesselAudioProcessor::sharedKnownPluginList;
juce::Array<juce::PluginDescription> TesselAudioProcessor::sharedBlockDescriptions;
juce::PopupMenu TesselAudioProcessor::sharedBlocksMenu;

//==============================================================================
/** Waits, off the message thread, until the graph is rebuilt and prepared, then posts
    projectLoaded to the message thread. The wait is bounded, and the processor's destructor
    (or the next restore) ends it and joins the thread. */
class TesselAudioProcessor::LoadNotifier : public juce::Thread
{
public:
    explicit LoadNotifier (TesselAudioProcessor& p) : juce::Thread ("Tessel project loaded"), owner (p) {}
    ~LoadNotifier() override { stopThread (-1); }

    void run() override
    {
        auto& graph = owner.getGraph();
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) projectLoadedWaitMilliseconds;

        while (graph.getPendingTopologyChanges() > 0 || ! graph.isGraphPrepared())
        {
            if (threadShouldExit() || juce::Time::getMillisecondCounter() >= giveUpAt)
                return;
            wait (22);
        }

        juce::MessageManager::callAsync ([alive = owner.alive, &o = owner]
        {
            if (alive->load())
                o.tellBlocksProjectLoaded();
        });
    }

private:
    TesselAudioProcessor& owner;
};

//==============================================================================
/** The graph's edits of the host parameters made off the message thread (its "Parameters Output
    (to host)" nodes wrap each move in a gesture), made again there. JUCE's VST3 wrapper tells its
    controller and the host of an edit only on the message thread; from another thread the value
    leaves only as the block's output parameter change, which a host may hand to the controller
    without ever reading it itself.

    The audio thread only counts the edits and keeps the last value, per parameter. At each tick
    a timer of the message thread tells the host the latest value of every parameter the graph
    edited since the last tick, while the parameter still holds it (a later move of the host is
    left alone): however often the graph writes, the host reads a value at most a tick old.

    A host hands a told value back to the processor some blocks later, as a move of its own.
    When the graph has written again meanwhile, that late echo would undo the graph's newer
    value: the newer value is put back before the graph runs, and told at the next tick. */
class TesselAudioProcessor::GraphEdits : public juce::AudioProcessorListener,
                                         private juce::Timer
{
public:
    explicit GraphEdits (TesselAudioProcessor& p) : owner (p) {}

    /** Message thread. */
    void start()
    {
        owner.addListener (this);
        startTimer (intervalMs);
    }

    /** Message thread; the audio thread may still call takeBackUndoneValues. */
    void stop()
    {
        stopTimer();
        owner.removeListener (this);
    }

    /** Audio thread, before the graph runs. */
    void takeBackUndoneValues() noexcept
    {
        if (! anyUndone.exchange (false, std::memory_order_acquire))
            return;
        const auto& parameters = owner.getParameters();
        for (int i = 0; i < numHostParameters && i < parameters.size(); ++i)
        {
            auto& edit = edits[(size_t) i];
            if (! edit.undone.exchange (false, std::memory_order_acquire))
                continue;
            parameters.getUnchecked (i)->setValue (edit.value.load (std::memory_order_relaxed));
            edit.count.fetch_add (1, std::memory_order_release);
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gesture = { this, index };
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gesture = {};
        if (! isHostParameter (index) || juce::MessageManager::existsAndIsCurrentThread())
            return;
        auto& edit = edits[(size_t) index];
        edit.value.store (owner.getParameters().getUnchecked (index)->getValue(), std::memory_order_relaxed);
        edit.count.fetch_add (1, std::memory_order_release);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Inside a gesture: the graph's edit, or this timer's telling. Outside: the host's move,
        // which may be the echo of the value told last, once and soon after.
        if (! isHostParameter (index) || (gesture.owner == this && gesture.index == index))
            return;
        auto& edit = edits[(size_t) index];
        const auto now = juce::Time::getMillisecondCounter();
        for (auto& told : edit.told)
        {
            const auto at = told.at.load (std::memory_order_acquire);
            if (at == 0 || now - at > echoWindowMs || told.value.load (std::memory_order_relaxed) != value)
                continue;
            told.at.store (0, std::memory_order_relaxed);
            if (value != edit.value.load (std::memory_order_relaxed))
            {
                edit.undone.store (true, std::memory_order_release);
                anyUndone.store (true, std::memory_order_release);
            }
            return;
        }
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    static constexpr int intervalMs = 30;
    // Longer than a host's largest block: the echo comes with one of its next blocks.
    static constexpr juce::uint32 echoWindowMs = 250;

    /** A value told the host, and when (0: its echo came, or none is awaited). */
    struct Told
    {
        std::atomic<float> value { 0.0f };
        std::atomic<juce::uint32> at { 0 };
    };

    struct Edit
    {
        std::atomic<juce::uint32> count { 0 };
        std::atomic<float> value { 0.0f };
        // The last few told: a host may hand back each of them rather than its latest.
        std::array<Told, 4> told;
        std::atomic<bool> undone { false };
        // Message thread only.
        juce::uint32 seen = 0;
        size_t nextTold = 0;
    };

    /** The gesture under way on this thread. */
    struct Gesture
    {
        const GraphEdits* owner = nullptr;
        int index = -1;
    };
    static thread_local Gesture gesture;

    bool isHostParameter (int index) const noexcept
    {
        return index >= 0 && index < numHostParameters && index < owner.getParameters().size();
    }

    void timerCallback() override
    {
        const auto& parameters = owner.getParameters();
        for (int i = 0; i < numHostParameters && i < parameters.size(); ++i)
        {
            auto& edit = edits[(size_t) i];
            const auto count = edit.count.load (std::memory_order_acquire);
            if (count == edit.seen)
                continue;
            edit.seen = count;

            auto* parameter = parameters.getUnchecked (i);
            const auto value = edit.value.load (std::memory_order_relaxed);
            if (parameter->getValue() != value)
                continue;
            auto& told = edit.told[edit.nextTold];
            edit.nextTold = (edit.nextTold + 1) % edit.told.size();
            told.value.store (value, std::memory_order_relaxed);
            told.at.store (juce::Time::getMillisecondCounter() | 1u, std::memory_order_release);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }

    TesselAudioProcessor& owner;
    std::array<Edit, numHostParameters> edits;
    std::atomic<bool> anyUndone { false };
};

thread_local TesselAudioProcessor::GraphEdits::Gesture TesselAudioProcessor::GraphEdits::gesture;

//==============================================================================
TesselAudioProcessor::TesselAudioProcessor() : TesselAudioProcessor (nullptr)
{
}

TesselAudioProcessor::TesselAudioProcessor (std::unique_ptr<DeviceManager> devices)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      madeOnHostsThread (! juce::MessageManager::existsAndIsCurrentThread())
{
    // Hosts may make the instance on a thread of their own too: the parts register listeners,
    // start timers and open the JACK client of the message thread, so they are made there.
    plugin::runOnMessageThreadForHostsThread ([this, &devices] { setUp (std::move (devices)); });
}

void TesselAudioProcessor::setUp (std::unique_ptr<DeviceManager> devices)
{
    deviceManager = devices != nullptr ? std::move (devices) : std::make_unique<DeviceManager>();
    formatManager = std::make_unique<HostFormatManager>();
    settings = std::make_unique<SettingsFile> (juce::String (SettingsFile::pluginApplicationName));
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    document = std::make_unique<GraphHolderDocument> (*formatManager, *commandManager, settings->getApplicationProperties());
    ++liveInstances;
    formatManager->thumbnailBaseFolder = getThumbnailBaseFolder();
    formatManager->thumbnailMaker.setFolder (formatManager->thumbnailBaseFolder);
    startUp();
    graphEdits = std::make_unique<GraphEdits> (*this);
    graphEdits->start();
}

TesselAudioProcessor::~TesselAudioProcessor()
{
    // Hosts may delete the instance on a thread of their own while the message thread runs the
    // instance's timers (its blocks', its graph's, its settings'...) and the work it posted:
    // the parts end there, between two of them, as when a host deletes it on its message thread.
    // Not under the message thread's lock: hosted plug-ins go through the message thread.
    plugin::runOnMessageThreadForHostsThread ([this] { tearDown(); });
}

void TesselAudioProcessor::tearDown()
{
    // Kept to the end: a host's audio thread may still be in processBlock.
    graphEdits->stop();
    // A task already posted for the instance (a thumbnail, a project's loading) finds it gone.
    alive->store (false);
    shutDown();
    loadNotifier.reset();

    if (--liveInstances == 0)
    {
        sharedKnownPluginList.clear();
        sharedBlocksMenu = juce::PopupMenu();
        sharedBlockDescriptions.clear();
        sharedBlockDescriptions.minimiseStorageOverheads();
    }

    // The graph's nodes go before the formats that made them.
    document.reset();
    commandManager.reset();
    settings.reset();
    formatManager.reset();
    deviceManager.reset();
}

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
    return new plugin::MainHostWindow (*this);
}

juce::File TesselAudioProcessor::getThumbnailBaseFolder()
{
    return getUserDataFolder().getChildFile (SettingsFile::pluginApplicationName);
}

//==============================================================================
void TesselAudioProcessor::startUp()
{
    auto& user = settings->getUserSettings();

    // A splash needs a screen and the message thread: a host without a screen (or a test), or
    // one that makes the instance on a thread of its own (the bundle's JUCE runs its own message
    // thread), starts without it.
    if (! madeOnHostsThread && juce::MessageManager::existsAndIsCurrentThread()
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        splash = LoadingSplashScreen::showIfWanted (user, SettingsFile::applicationName);

    const auto say = [this] (const juce::String& text)
    {
        if (splash != nullptr)
            splash->setMessage (text);
    };

    say (juce::String ("Initialising Brivota Tessel v") + versionString);
    say ("Configuring MIDI engine...");
    // Storage access needs no permission on Linux.
    restoreAudioDeviceState();
    // The MIDI backends (the JACK client among them) belong to the message thread: made here,
    // not by their first reader, which may be the editor's start-up thread.
    deviceManager->getMidiBackends();

    say ("Creating objects...");
    say ("Loading plugins...");
    registerParametersAndFormats();

    say ("Setting global properties...");
    // The player holds no processor here and only records the choice; prepareToPlay decides.
    document->getPlayer().setDoublePrecisionProcessing (settings::pluginDoublePrecisionProcessing.get (user));

    say ("Loading plugin thumbs...");
    say ("Done");
    if (splash != nullptr)
    {
        splash->deleteAfterDelay (juce::RelativeTime::seconds (0.0), false);
        splash = nullptr;
    }
}

void TesselAudioProcessor::registerParametersAndFormats()
{
    for (int i = 0; i < numHostParameters; ++i)
        addParameter (new juce::AudioParameterFloat (juce::ParameterID ("TS" + juce::String (i), 1),
                                                     "TS Parameter " + juce::String (i), 0.0f, 1.0f, 0.0f));

    // No VST (2) host on Linux: VST3, the blocks, the I/O nodes.
    formatManager->addFormat (new VST3PluginFormatEx (formatManager->thumbnailMaker));

    blockFormat = new InternalPluginFormat (&settings->getApplicationProperties());
    registerBuiltInBlocks (*blockFormat);
    formatManager->addFormat (blockFormat);

    ioFormat = new IOPluginFormat (&settings->getApplicationProperties(), &getParameters());
    formatManager->addFormat (ioFormat);
}

void TesselAudioProcessor::restoreAudioDeviceState()
{
    auto& user = settings->getUserSettings();
    // An empty value (older editors stored one when nothing was chosen) counts as missing.
    const auto stored = user.getValue (settings::pluginAudioDeviceState.name);
    const auto saved = stored.trim().isNotEmpty() ? settings::pluginAudioDeviceState.get (user)
                                                  : settings::audioDeviceState.get (user);

    deviceManager->scanDevicesIfNeeded();
    // Audio comes from the host: no device channels are asked for.
    deviceManager->setNumChannelsNeeded (0, 0);

    // Without a saved state nothing opens, and nobody is told.
    if (saved != nullptr && saved->hasTagName ("DEVICESETUP"))
        deviceManager->initialiseFromXML (*saved, true);
}

//==============================================================================
void TesselAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    auto& graph = getGraph();
    graph.setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const bool useDouble = graph.supportsDoublePrecisionProcessing()
                        && settings::pluginDoublePrecisionProcessing.get (settings->getUserSettings());
    const auto precision = useDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision;
    // The nodes take a new precision only when prepared again, as the player does it.
    if (precision != graph.getProcessingPrecision())
        graph.releaseResources();
    graph.setProcessingPrecision (precision);

    graph.setPlayHead (getPlayHead());
    graph.prepareToPlay (sampleRate, samplesPerBlock);
}

void TesselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& graph = getGraph();
    const int numSamples = buffer.getNumSamples();

    if (graph.isSuspended())
    {
        // As JUCE's bypass: inputs pass, the outputs beyond them are silent, MIDI stays.
        for (int c = getMainBusNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
            buffer.clear (c, 0, numSamples);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    graphEdits->takeBackUndoneValues();

    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    if (graph.isUsingDoublePrecision())
    {
        const int numChannels = buffer.getNumChannels();
        // Grows only when the host's block size or channel count does.
        doubleBuffer.setSize (numChannels, numSamples, false, false, true);
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* from = buffer.getReadPointer (c);
            auto* to = doubleBuffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                to[i] = (double) from[i];
        }

        graph.processBlock (doubleBuffer, midi);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* from = doubleBuffer.getReadPointer (c);
            auto* to = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                to[i] = (float) from[i];
        }
    }
    else
    {
        graph.processBlock (buffer, midi);
    }
}

//==============================================================================
void TesselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // "TABS" is kept current in the document on the message thread: nothing here needs it.
    auto xml = [this]
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            return document->createXml();

        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
        return lock.lockWasGained() ? document->createXml() : std::unique_ptr<juce::XmlElement>();
    }();

    if (xml == nullptr)
        return;

    // A host restores the state but not always every parameter: the values go with the project.
    xml->addChildElement (writeHostParameters().release());
    copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> TesselAudioProcessor::writeHostParameters() const
{
    auto element = std::make_unique<juce::XmlElement> (hostParametersTag);
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The shortest text that reads back as the same float, whatever the host's locale.
        char text[32] = {};
        const auto written = std::to_chars (text, text + sizeof (text) - 1, parameters.getUnchecked (i)->getValue());
        element->setAttribute ("TS" + juce::String (i), juce::String (text, (size_t) (written.ptr - text)));
    }
    return element;
}

void TesselAudioProcessor::readHostParameters (const juce::XmlElement& element)
{
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        // A value missing from the set is the default one; one that is no number is left alone.
        const auto text = element.getStringAttribute ("TS" + juce::String (i), "0").trim();
        float value = 0.0f;
        const auto* begin = text.toRawUTF8();
        const auto* end = begin + text.getNumBytesAsUTF8();
        const auto read = std::from_chars (begin, end, value);
        if (read.ec != std::errc() || read.ptr != end || ! std::isfinite (value))
            continue;

        auto* parameter = parameters.getUnchecked (i);
        value = juce::jlimit (0.0f, 1.0f, value);
        if (parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
    }
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob from the host is outside input: read by the safe reader, ignored when it is not a
    // project exactly as this processor writes it (JUCE's reader refuses other lengths too).
    auto read = parseExactXmlFromBinarySafely (data, sizeInBytes);
    if (! read.wasOk() || ! read.xml->hasTagName ("FILTERGRAPH"))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        restoreState (*read.xml);
        return;
    }

    // A host's other thread: the graph and the document are the message thread's, which may
    // have to create plug-ins for the project (JUCE does that on the message thread, so the
    // message-manager lock cannot be held meanwhile). The restore runs there; this thread waits
    // for it, and gives up (the restore is not made when it has not begun) when told to stop.
    struct PendingRestore
    {
        std::unique_ptr<juce::XmlElement> xml;
        juce::WaitableEvent done;
        std::atomic<bool> cancelled { false };
    };
    auto pending = std::make_shared<PendingRestore>();
    pending->xml = std::move (read.xml);

    juce::MessageManager::callAsync ([pending, alive = alive, this]
    {
        if (! pending->cancelled.load() && alive->load())
            restoreState (*pending->xml);
        pending->done.signal();
    });

    auto* thread = juce::Thread::getCurrentThread();
    while (! pending->done.wait (20))
    {
        if (thread != nullptr && thread->threadShouldExit())
        {
            pending->cancelled = true;
            return;
        }
    }
}

void TesselAudioProcessor::restoreState (const juce::XmlElement& xml)
{
    document->updateFromXml (xml);

    // An older state has no values: the parameters stay as they are.
    if (auto* values = xml.getChildByName (hostParametersTag))
        readHostParameters (*values);

    if (auto* stored = xml.getChildByName ("FilterPresets"))
    {
        document->getPresets().readFromXml (*stored);
        document->getPresets().sendChangeMessage();
    }

    notifyBlocksAfterLoad();
}

void TesselAudioProcessor::notifyBlocksAfterLoad()
{
    // Only the last restore's wait matters.
    loadNotifier.reset();
    loadNotifier = std::make_unique<LoadNotifier> (*this);
    loadNotifier->startThread();
}

void TesselAudioProcessor::tellBlocksProjectLoaded()
{
    for (auto* node : getGraph().getNodes())
        if (auto* block = dynamic_cast<InternalPlugin*> (node->getProcessor()))
            block->projectLoaded();
}

//==============================================================================
void TesselAudioProcessor::shutDown()
{
    auto& graph = getGraph();
    graph.suspendProcessing (true);

    auto& player = document->getPlayer();
    deviceManager->removeMidiInputCallback ({}, &player);

    for (const auto& name : deviceManager->getMidiInputDeviceNames())
    {
        deviceManager->setMidiInputEnabled (name, false);
        deviceManager->removeMidiInputCallback (name, nullptr);
    }

    for (const auto& name : deviceManager->getMidiOutputDeviceNames())
        deviceManager->setMidiOutputEnabled (name, false);

    player.setProcessor (nullptr);
}

} // namespace brivota
