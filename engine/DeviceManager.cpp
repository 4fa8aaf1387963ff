/*
 * Opens and runs one audio device and the enabled MIDI inputs and outputs, mixes the registered
 * audio callbacks into that device and passes incoming MIDI on to the registered receivers.
 * Devices, device types and MIDI backends report to one handler object, which forwards to the
 * manager; an unrequested stop and device errors are put off to the message thread. A chosen setup
 * goes through setAudioDeviceSetup, which opens the device and, on success, rewrites the XML state
 * that a later start restores. After a loss, a timer reopens what was in use. Audio callbacks and
 * MIDI receivers have separate locks, and the handler must outlive the devices, inputs and
 * backends that call it.
 */
#include "engine/DeviceManager.h"
#include "engine/AlsaMidiBackend.h"
#include "engine/JackAudioDevice.h"
#include "engine/JackMidiClient.h"

namespace brivota
{

//==============================================================================
class DeviceManager::CallbackHandler : public juce::AudioIODeviceCallback,
                                       public juce::AudioIODeviceType::Listener,
                                       public MidiBackend::InputCallback,
                                       public MidiBackend::Listener,
                                       private juce::AsyncUpdater
{
public:
    // One object is handed to the audio device, the device types, the MIDI backends and the opened
    // MIDI inputs, so the manager itself need not expose these interfaces. It must stay alive
    // until all of them have been closed or have dropped it as a listener.
    explicit CallbackHandler (DeviceManager& m) : owner (m) {}

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs,
                                           int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        owner.audioDeviceIOCallback (ins, numIns, outs, numOuts, numSamples, context);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { owner.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override                                 { owner.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override       { owner.audioDeviceError (message); }
    void audioDeviceListChanged() override                             { owner.audioDeviceListChanged(); }

    void handleIncomingMidiMessage (const juce::String& deviceName, const juce::MidiMessage& message) override
    {
        // A null stamp tells the manager that the arrival frame is unknown, so each receiver gets
        // the plain JUCE call.
        owner.handleIncomingMidiMessage (deviceName, message, nullptr);
    }

    void handleIncomingMidiMessageAtFrame (const juce::String& deviceName, const juce::MidiMessage& message,
                                           MidiFrameStamp arrival) override
    {
        // The pointer refers to this call's own parameter and is valid just until the call
        // returns; the manager must not keep it.
        owner.handleIncomingMidiMessage (deviceName, message, &arrival);
    }

    void midiDevicesChanged (MidiBackend&) override      { owner.midiDevicesChanged(); }
    void midiBackendStopped (MidiBackend& b) override    { owner.midiBackendStopped (b); }

    /** Any thread: the device stopped without being asked to; looked at on the message thread. */
    void deviceStopped() { triggerAsyncUpdate(); }

    // Withdraws a queued stop notice, which would otherwise be left to run for an object being
    // destroyed.
    ~CallbackHandler() override { cancelPendingUpdate(); }

private:
    // Several triggers may collapse into one call, and the device may have changed since, so the
    // manager looks at its present state instead of relying on the notice.
    void handleAsyncUpdate() override { owner.audioDeviceStoppedByItself(); }

    DeviceManager& owner;
};

/** While devices that stopped by themselves are waited for: tries, a few times a second, to
    open them again. */
class DeviceManager::LostDeviceWatcher : private juce::Timer
{
public:
    explicit LostDeviceWatcher (DeviceManager& m) : owner (m) {}
    ~LostDeviceWatcher() override { stopTimer(); }

    void watch()
    {
        // Starting a running timer again would begin its interval anew, so repeated losses leave
        // the ticks as they are. At 250 ms there are about four tries a second.
        if (! isTimerRunning())
            startTimer (250);
    }

    void stop() { stopTimer(); }

private:
    void timerCallback() override { owner.watchLostDevices(); }

    DeviceManager& owner;
};

/** Hands the errors the devices report, on whatever thread, to the error listeners on the
    message thread. */
class DeviceManager::ErrorNotifier : private juce::AsyncUpdater
{
public:
    explicit ErrorNotifier (DeviceManager& m) : owner (m) {}
    ~ErrorNotifier() override { cancelPendingUpdate(); }

    // The text is queued under the lock and the update is triggered after the lock is released. A
    // message is dropped as a repeat only while an equal one is still waiting; once that batch is
    // delivered, the same text is reported again.
    void post (const juce::String& message)
    {
        {
            const juce::ScopedLock sl (lock);
            // A device that repeats itself is told once.
            if (pending.contains (message))
                return;
            pending.add (message);
        }
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        juce::StringArray messages;
        {
            // The whole batch is taken in one swap, so the listeners run without the lock and a
            // thread that posts meanwhile does not wait for them.
            const juce::ScopedLock sl (lock);
            messages.swapWith (pending);
        }
        for (auto& m : messages)
            owner.errorListeners.call ([&m] (ErrorListener& l) { l.deviceErrorReported (m); });
    }

    DeviceManager& owner;
    juce::CriticalSection lock;
    juce::StringArray pending;
};

// An open MIDI input, closed when this record is erased. The backend pointer is not owned; it
// serves to find the inputs that go down with a backend, so the records must be gone before the
// backends are deleted. Records are built by position, so the order of the members matters.
struct DeviceManager::EnabledInput
{
    juce::String name;
    std::unique_ptr<MidiBackend::Input> input;
    MidiBackend* backend;
};

// Like an enabled input, except that the output is shared: whoever got it from
// getEnabledMidiOutput keeps it open after this record has been erased.
struct DeviceManager::EnabledOutput
{
    juce::String name;
    std::shared_ptr<MidiBackend::Output> output;
    MidiBackend* backend;
};

//==============================================================================
void DeviceManager::LevelMeter::updateLevel (const float* const* channelData, int numChannels,
                                             int numSamples) noexcept
{
    // With no second reference nobody is reading the meter, so the work is skipped and the level
    // keeps its last value.
    if (getReferenceCount() <= 1)
        return;

    // The loop works on a local copy and stores the result once at the end, so a reader on another
    // thread sees one finished value per block.
    auto localLevel = level.load();

    if (numChannels > 0)
    {
        for (int j = 0; j < numSamples; ++j)
        {
            float s = 0;
            for (int i = 0; i < numChannels; ++i)
                if (channelData[i] != nullptr)
                    s += std::abs (channelData[i][j]);

            // The level is the mean of the absolute values over the channels, where a null channel
            // counts as silent: 0.6 on one channel and a null second channel give 0.3.
            s /= (float) numChannels;

            // A louder sample is taken at once, otherwise the level decays a little with each
            // sample. From 1.0 it takes about 86,000 quieter samples to come down to 0.001, where
            // it is set to zero instead of shrinking on.
            if (s > localLevel)
                localLevel = s;
            else if (localLevel > 0.001f)
                localLevel *= 0.99992f;
            else
                localLevel = 0;
        }
    }
    else
    {
        localLevel = 0;
    }

    level = localLevel;
}

//==============================================================================
DeviceManager::DeviceManager()
    : callbackHandler (std::make_unique<CallbackHandler> (*this)),
      lostDeviceWatcher (std::make_unique<LostDeviceWatcher> (*this)),
      errorNotifier (std::make_unique<ErrorNotifier> (*this))
{
}

// The order of the steps matters. Whatever can still call the manager is shut down first, and the
// handler those calls arrive at is deleted last.
DeviceManager::~DeviceManager()
{
    // The watcher goes first, so that no timer tick can reopen a device during the shut-down.
    lostDeviceWatcher.reset();
    // Set before the device is deleted, so that the stop this causes is not taken for one the
    // device made by itself.
    stopRequested = true;
    currentAudioDevice.reset();

    {
        // The inputs are still open here and may be dispatching on their own threads, hence the
        // lock.
        const juce::ScopedLock sl (midiCallbackLock);
        midiCallbacks.clear();
    }

    // Inputs and outputs are handles of the backends: they go first.
    enabledMidiInputs.clear();
    for (auto& o : enabledMidiOutputs)
        jassert (o->output.use_count() == 1); // a holder kept an output past the manager's life
    enabledMidiOutputs.clear();

    for (auto* t : availableDeviceTypes)
        t->removeListener (callbackHandler.get());

    // The clock source points into the backend list, so it is cleared before the backends are
    // deleted.
    clockSource = nullptr;
    for (auto* b : midiBackends)
        b->removeListener (callbackHandler.get());
    midiBackends.clear();
    errorNotifier.reset();
    callbackHandler.reset();
}

//==============================================================================
void DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // Ours, not JUCE's: JUCE's closes itself on JACK's thread when the server dies.
    auto jack = std::make_unique<JackAudioDeviceType>();
    auto alsa = std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());

    // The first type is the one a first start opens: JACK while a server runs (whoever runs one
    // plays through it, and it holds the sound card), ALSA otherwise.
    if (JackAudioDeviceType::isServerRunning())
    {
        types.add (jack.release());
        types.add (alsa.release());
    }
    else
    {
        // A null type may be in the list as well; addAudioDeviceType passes over it.
        types.add (alsa.release());
        types.add (jack.release());
    }
}

void DeviceManager::createMidiBackends (juce::OwnedArray<MidiBackend>& backends)
{
    // The order decides which backend wins when two list a port of the same name:
    // setMidiInputEnabled and setMidiOutputEnabled use the first running one that has it.
    backends.add (new AlsaMidiBackend());
    backends.add (new JackMidiClient ("Tessel"));
}

void DeviceManager::addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return;

    // The two arrays run in parallel: the setup at index i is the last one that worked for the
    // type at index i. Types must therefore be added here and nowhere else.
    jassert (lastDeviceTypeConfigs.size() == availableDeviceTypes.size());
    availableDeviceTypes.add (type.release());
    lastDeviceTypeConfigs.add (new AudioDeviceSetup());
    availableDeviceTypes.getLast()->addListener (callbackHandler.get());
}

void DeviceManager::createDeviceTypesIfNeeded()
{
    // Does nothing once there are types, so the callers need not know who comes first.
    if (availableDeviceTypes.size() > 0)
        return;

    juce::OwnedArray<juce::AudioIODeviceType> types;
    createAudioDeviceTypes (types);

    for (auto* t : types)
        addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (t));
    // Each type now belongs to availableDeviceTypes. Clearing without deleting makes the temporary
    // list forget them; otherwise they would be deleted twice.
    types.clear (false);

    if (auto* first = availableDeviceTypes.getFirst())
        currentDeviceType = first->getTypeName();
}

void DeviceManager::createMidiBackendsIfNeeded()
{
    if (midiBackendsCreated)
        return;
    // A flag is used instead of the size of the list, so that a createMidiBackends that yields
    // nothing is not asked again. It is set before the work, so a call that comes in meanwhile
    // returns at once.
    midiBackendsCreated = true;

    juce::OwnedArray<MidiBackend> created;
    createMidiBackends (created);
    for (auto* b : created)
    {
        if (b != nullptr)
        {
            midiBackends.add (b);
            b->addListener (callbackHandler.get());
        }
    }
    // The backends now belong to midiBackends, so the temporary list lets go of them without
    // deleting them.
    created.clear (false);

    // A device that started before the backends existed is placed on their clock from now on.
    if (currentAudioDevice != nullptr && currentAudioDevice->isPlaying())
        clockSource = findClockSourceFor (currentAudioDevice->getTypeName());
}

// Returns the first backend whose clock the audio device type shares, or null when there is none
// or the backends have not been created yet. The result is not owned and becomes invalid with the
// backend list.
MidiBackend* DeviceManager::findClockSourceFor (const juce::String& audioDeviceTypeName) const
{
    for (auto* b : midiBackends)
        if (b->sharesClockWithAudioDeviceType (audioDeviceTypeName))
            return b;
    return nullptr;
}

const juce::OwnedArray<juce::AudioIODeviceType>& DeviceManager::getAvailableDeviceTypes()
{
    scanDevicesIfNeeded();
    return availableDeviceTypes;
}

void DeviceManager::scanDevicesIfNeeded()
{
    // While the flag is down, later calls cost nothing and see the lists of the earlier scan. That
    // is why watchLostDevices scans its type directly.
    if (! listNeedsScanning)
        return;

    listNeedsScanning = false;
    createDeviceTypesIfNeeded();
    for (auto* type : availableDeviceTypes)
        type->scanForDevices();
}

juce::AudioIODeviceType* DeviceManager::findType (const juce::String& typeName) const
{
    for (auto* type : availableDeviceTypes)
        if (type->getTypeName() == typeName)
            return type;
    return nullptr;
}

namespace
{
// Saved names match their device trimmed and ignoring case.
bool deviceListContains (juce::AudioIODeviceType& type, bool isInput, const juce::String& name)
{
    // The flag given to getDeviceNames selects input names when true and output names when false.
    // A saved "Line Out " thus matches a device listed as "line out".
    for (auto& deviceName : type.getDeviceNames (isInput))
        if (deviceName.trim().equalsIgnoreCase (name.trim()))
            return true;
    return false;
}
} // namespace

juce::AudioIODeviceType* DeviceManager::findType (const juce::String& inputName,
                                                  const juce::String& outputName) const
{
    // One matching direction is enough, and an empty name matches nothing. When several types list
    // the name, the earlier one in the list is taken.
    for (auto* type : availableDeviceTypes)
        if ((inputName.isNotEmpty() && deviceListContains (*type, true, inputName))
            || (outputName.isNotEmpty() && deviceListContains (*type, false, outputName)))
            return type;
    return nullptr;
}

// Falls back to the first type when the current name is unknown, so null comes back only when
// there are no types at all.
juce::AudioIODeviceType* DeviceManager::getCurrentDeviceTypeObject() const
{
    if (auto* t = findType (currentDeviceType))
        return t;
    return availableDeviceTypes.getFirst();
}

// A need of zero channels switches a direction off: setAudioDeviceSetup then ignores the device
// name given for it, and no default name is filled in. The counts take effect at the next setup,
// not on a device that is already open.
void DeviceManager::setNumChannelsNeeded (int numInputs, int numOutputs)
{
    numInputChansNeeded = numInputs;
    numOutputChansNeeded = numOutputs;
}

//==============================================================================
juce::String DeviceManager::initialise (int numInputChannelsNeeded, int numOutputChannelsNeeded,
                                        const juce::XmlElement* xml, bool selectDefaultDeviceOnFailure,
                                        const juce::String& preferredDefaultDeviceName,
                                        const AudioDeviceSetup* preferredSetupOptions)
{
    scanDevicesIfNeeded();
    // The counts are stored before anything is opened, because the default names and default
    // channels are both derived from them.
    setNumChannelsNeeded (numInputChannelsNeeded, numOutputChannelsNeeded);

    // Anything but a DEVICESETUP element is treated like no saved state and leads to the default
    // device.
    if (xml != nullptr && xml->getTagName().equalsIgnoreCase ("DEVICESETUP"))
        return initialiseFromXML (*xml, selectDefaultDeviceOnFailure, preferredDefaultDeviceName,
                                  preferredSetupOptions);

    return initialiseDefault (preferredDefaultDeviceName, preferredSetupOptions);
}

juce::String DeviceManager::initialiseDefault (const juce::String& preferredDefaultDeviceName,
                                               const AudioDeviceSetup* preferredSetupOptions)
{
    scanDevicesIfNeeded();
    AudioDeviceSetup setup;

    // A preferred setup takes precedence over a preferred name, which is then not looked at.
    if (preferredSetupOptions != nullptr)
    {
        setup = *preferredSetupOptions;
    }
    else if (preferredDefaultDeviceName.isNotEmpty())
    {
        for (auto* type : availableDeviceTypes)
        {
            // The preferred name may hold wildcards and is compared ignoring case: "*usb*" finds
            // "My USB Output". The first match in a type's list is taken.
            for (auto& out : type->getDeviceNames (false))
                if (out.matchesWildcard (preferredDefaultDeviceName, true))
                {
                    setup.outputDeviceName = out;
                    break;
                }

            for (auto& in : type->getDeviceNames (true))
                if (in.matchesWildcard (preferredDefaultDeviceName, true))
                {
                    setup.inputDeviceName = in;
                    break;
                }
        }
    }

    // Fills in just those names that are still empty and whose direction needs channels.
    insertDefaultDeviceNames (setup);
    // Not treated as a choice, so opening a default does not rewrite the saved state.
    return setAudioDeviceSetup (setup, false);
}

juce::String DeviceManager::initialiseFromXML (const juce::XmlElement& xml, bool selectDefaultDeviceOnFailure,
                                               const juce::String& preferredDefaultDeviceName,
                                               const AudioDeviceSetup* preferredSetupOptions)
{
    scanDevicesIfNeeded();
    // The state is copied before anything is opened, so createStateXml has the restored settings
    // to return even if no later step rewrites them.
    lastExplicitSettings = std::make_unique<juce::XmlElement> (xml);
    forgetSavedAudioState();

    AudioDeviceSetup setup;
    // The preferred setup is a base here: its buffer size and sample rate hold when the XML has
    // none, while its device names and channels are replaced below in any case.
    if (preferredSetupOptions != nullptr)
        setup = *preferredSetupOptions;

    // One shared attribute stands for both directions; the two separate ones are read only when it
    // is missing or empty.
    const auto sharedName = xml.getStringAttribute ("audioDeviceName");
    if (sharedName.isNotEmpty())
    {
        setup.inputDeviceName = setup.outputDeviceName = sharedName;
    }
    else
    {
        setup.inputDeviceName = xml.getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = xml.getStringAttribute ("audioOutputDeviceName");
    }

    currentDeviceType = xml.getStringAttribute ("deviceType");
    // The saved type may not exist here. Then the type that lists one of the saved devices is
    // taken, and failing that the first one, so that the saved names still have a chance to open.
    if (findType (currentDeviceType) == nullptr)
    {
        if (auto* type = findType (setup.inputDeviceName, setup.outputDeviceName))
            currentDeviceType = type->getTypeName();
        else if (auto* first = availableDeviceTypes.getFirst())
            currentDeviceType = first->getTypeName();
    }

    setup.bufferSize = xml.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = xml.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);

    // The channel sets are binary text with channel 0 at the right end: "11" selects channels 0
    // and 1, "101" channels 0 and 2. A missing attribute also sets the default flag, and then a
    // newly created device gets the first channels up to the number needed.
    setup.inputChannels.parseString (xml.getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (xml.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = ! xml.hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = ! xml.hasAttribute ("audioDeviceOutChans");

    // The remembered MIDI names are known before anything rewrites the state, so that every
    // rewrite keeps the saved devices that are absent today.
    midiInsFromXml.clear();
    for (auto* c : xml.getChildWithTagNameIterator ("MIDIINPUT"))
        midiInsFromXml.add (c->getStringAttribute ("name"));

    midiOutsFromXml.clear();
    for (auto* c : xml.getChildWithTagNameIterator ("MIDIOUTPUT"))
        midiOutsFromXml.add (c->getStringAttribute ("name"));

    // Treated as a choice: on success the state is rewritten from what was really opened. When the
    // open fails it is left unwritten, and the branch below does it instead.
    auto error = setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
    {
        // Keep what the user chose: a device that is missing today may be back tomorrow. Only
        // the attributes the state is written with, in their order.
        savedAudioState = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        // Empty values are left out, so that the next restore sees a missing attribute and uses
        // its default instead of parsing an empty one.
        auto keep = [this] (const char* attribute, const juce::String& value)
        {
            if (value.isNotEmpty())
                savedAudioState->setAttribute (attribute, value);
        };
        // A shared name is written back as two equal names, since updateXml writes separate input
        // and output attributes.
        const auto single = xml.getStringAttribute ("audioDeviceName");
        keep ("deviceType", xml.getStringAttribute ("deviceType"));
        keep ("audioOutputDeviceName", single.isNotEmpty() ? single : xml.getStringAttribute ("audioOutputDeviceName"));
        keep ("audioInputDeviceName", single.isNotEmpty() ? single : xml.getStringAttribute ("audioInputDeviceName"));
        for (auto* attribute : { "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans", "audioDeviceOutChans" })
            keep (attribute, xml.getStringAttribute (attribute));
        // From now on updateXml copies the saved audio attributes instead of describing the live
        // setup, as long as savedAudioState is set.
        updateXml();
    }

    // Goes over the ports that are present and brings each to its saved state, which also closes
    // an open one that the XML does not name. Ports already in that state return early.
    for (auto& name : getMidiInputDeviceNames())
        setMidiInputEnabled (name, midiInsFromXml.contains (name), true);

    for (auto& name : getMidiOutputDeviceNames())
        setMidiOutputEnabled (name, midiOutsFromXml.contains (name), true);

    // The second attempt passes no XML and therefore opens a default device, without touching the
    // saved choice kept above. The error returned is then that of the second attempt.
    if (error.isNotEmpty() && selectDefaultDeviceOnFailure)
        error = initialise (numInputChansNeeded, numOutputChansNeeded, nullptr, false, preferredDefaultDeviceName);

    return error;
}

std::unique_ptr<juce::XmlElement> DeviceManager::createStateXml() const
{
    // Hands out a copy, so the caller may change or keep it. The result is empty as long as no
    // state has been restored or written.
    if (lastExplicitSettings != nullptr)
        return std::make_unique<juce::XmlElement> (*lastExplicitSettings);
    return {};
}

void DeviceManager::saveState (juce::PropertySet& settings, const juce::String& key) const
{
    // Storing "nothing" would erase a setup that was restored but could not be written back.
    if (auto state = createStateXml())
        settings.setValue (key, state.get());
}

// Builds the state anew and puts it in place at the end. The audio part comes either from the kept
// choice or from the live setup, never a mix of both; the MIDI part joins the open ports with
// remembered ones that are absent.
void DeviceManager::updateXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");

    if (savedAudioState != nullptr)
    {
        for (int i = 0; i < savedAudioState->getNumAttributes(); ++i)
            xml->setAttribute (savedAudioState->getAttributeName (i), savedAudioState->getAttributeValue (i));
    }
    else
    {
        xml->setAttribute ("deviceType", currentDeviceType);
        xml->setAttribute ("audioOutputDeviceName", currentSetup.outputDeviceName);
        xml->setAttribute ("audioInputDeviceName", currentSetup.inputDeviceName);

        if (currentAudioDevice != nullptr)
        {
            // What the device reported when it opened: a device whose server died has nothing
            // left to ask.
            xml->setAttribute ("audioDeviceRate", currentSetup.sampleRate);

            // A size equal to the device's own default is left out, so the state holds a buffer
            // size only where it differs from that default.
            if (defaultBufferSize != currentSetup.bufferSize)
                xml->setAttribute ("audioDeviceBufferSize", currentSetup.bufferSize);

            if (! currentSetup.useDefaultInputChannels)
                xml->setAttribute ("audioDeviceInChans", currentSetup.inputChannels.toString (2));

            if (! currentSetup.useDefaultOutputChannels)
                xml->setAttribute ("audioDeviceOutChans", currentSetup.outputChannels.toString (2));
        }
    }

    // Writes the open ports, then the remembered ones that are absent. With A, B and C remembered,
    // A open, and A and B present, A and C are written: B could have been open and is not, so it
    // is dropped.
    auto writeMidi = [&xml] (const char* tag, const juce::StringArray& enabled,
                             const juce::StringArray& remembered, const juce::StringArray& present)
    {
        for (auto& name : enabled)
            xml->createNewChildElement (tag)->setAttribute ("name", name);

        // An enabled device whose port is away for the moment is named once.
        for (auto& name : remembered)
            if (! present.contains (name, true) && ! enabled.contains (name))
                xml->createNewChildElement (tag)->setAttribute ("name", name);
    };

    juce::StringArray ins, outs;
    for (auto& i : enabledMidiInputs)
        ins.add (i->name);
    for (auto& o : enabledMidiOutputs)
        outs.add (o->name);

    // The present ports matter only when there are remembered names to compare. Asking for them
    // would create the MIDI backends, so with nothing remembered the question is not put.
    writeMidi ("MIDIINPUT", ins, midiInsFromXml,
               midiInsFromXml.isEmpty() ? juce::StringArray() : getMidiInputDeviceNames());
    writeMidi ("MIDIOUTPUT", outs, midiOutsFromXml,
               midiOutsFromXml.isEmpty() ? juce::StringArray() : getMidiOutputDeviceNames());

    lastExplicitSettings = std::move (xml);
}

//==============================================================================
void DeviceManager::insertDefaultDeviceNames (AudioDeviceSetup& setup) const
{
    if (auto* type = getCurrentDeviceTypeObject())
    {
        // Without a default device the index may lie outside the list; a JUCE string array then
        // yields an empty string, so the name simply stays empty.
        if (numOutputChansNeeded > 0 && setup.outputDeviceName.isEmpty())
            setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];

        if (numInputChansNeeded > 0 && setup.inputDeviceName.isEmpty())
            setup.inputDeviceName = type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)];
    }
}

// Needs a device that has been created. It takes the wished rate if the device supports it, then
// the device's present rate, then the lowest supported rate from 44100 up, and finally the first
// rate listed, or 0 when the list is empty.
double DeviceManager::chooseBestSampleRate (double rate) const
{
    jassert (currentAudioDevice != nullptr);
    const auto rates = currentAudioDevice->getAvailableSampleRates();

    if (rate > 0 && rates.contains (rate))
        return rate;

    rate = currentAudioDevice->getCurrentSampleRate();
    if (rate > 0 && rates.contains (rate))
        return rate;

    // Zero means that nothing has been found yet. For the rates 32000, 96000 and 48000, the first
    // is skipped, 96000 is taken and 48000 then replaces it.
    double lowestAbove44 = 0.0;
    for (auto sr : rates)
        if (sr >= 44100.0 && (lowestAbove44 < 1.0 || sr < lowestAbove44))
            lowestAbove44 = sr;

    if (lowestAbove44 > 0.0)
        return lowestAbove44;

    return rates.isEmpty() ? 0.0 : rates[0];
}

int DeviceManager::chooseBestBufferSize (int size) const
{
    jassert (currentAudioDevice != nullptr);
    // A size the device does not offer, zero included, gives way to the device's default.
    if (size > 0 && currentAudioDevice->getAvailableBufferSizes().contains (size))
        return size;
    return currentAudioDevice->getDefaultBufferSize();
}

void DeviceManager::stopDevice()
{
    // Set before stopping, because audioDeviceStopped reads the flag to tell a requested stop from
    // one the device made by itself. The next start clears it.
    stopRequested = true;
    if (currentAudioDevice != nullptr)
        currentAudioDevice->stop();
}

void DeviceManager::deleteCurrentDevice()
{
    stopRequested = true;
    currentAudioDevice.reset();
    // Unlike closeAudioDevice, this forgets the names too, so restartLastAudioDevice finds nothing
    // to reopen afterwards.
    currentSetup.inputDeviceName.clear();
    currentSetup.outputDeviceName.clear();
}

// Returns an empty string on success, which includes ending up with no device on purpose. When
// treatAsChosenDevice is true, a success is also written to the saved state, and the wait for a
// lost audio device ends even if the open fails.
juce::String DeviceManager::setAudioDeviceSetup (const AudioDeviceSetup& newSetup, bool treatAsChosenDevice)
{
    // The current setup must not be passed itself: deleteCurrentDevice clears its names, which
    // would wipe the request halfway through. Callers pass a copy.
    jassert (&newSetup != &currentSetup);

    // A device chosen now replaces one that was waited for.
    if (treatAsChosenDevice)
        audioDeviceLost = false;

    // The same setup on an existing device is left running without an interruption.
    if (newSetup == currentSetup && currentAudioDevice != nullptr)
        return {};

    if (! (newSetup == currentSetup))
        sendChangeMessage();

    stopDevice();

    // These copies are what gets opened; a direction that needs no channels counts as having no
    // device, whatever the setup names.
    const auto newInputDeviceName = numInputChansNeeded == 0 ? juce::String() : newSetup.inputDeviceName;
    const auto newOutputDeviceName = numOutputChansNeeded == 0 ? juce::String() : newSetup.outputDeviceName;

    auto* type = getCurrentDeviceTypeObject();

    // Nothing to open is a valid outcome, not an error, and as a choice it is saved like any
    // other.
    if (type == nullptr || (newInputDeviceName.isEmpty() && newOutputDeviceName.isEmpty()))
    {
        deleteCurrentDevice();

        if (treatAsChosenDevice)
        {
            forgetSavedAudioState();
            updateXml();
        }

        return {};
    }

    juce::String error;

    // A new device object is made only when a name differs or there is none. A change of rate,
    // buffer size or channels alone reopens the present object further down.
    if (currentSetup.inputDeviceName != newInputDeviceName
        || currentSetup.outputDeviceName != newOutputDeviceName
        || currentAudioDevice == nullptr)
    {
        // This also clears the names in currentSetup, so each failure below leaves no device and
        // no names behind.
        deleteCurrentDevice();
        scanDevicesIfNeeded();

        // A missing device returns before the state is written, so what was saved earlier stays as
        // it was.
        if (newOutputDeviceName.isNotEmpty() && ! deviceListContains (*type, false, newOutputDeviceName))
            return "No such device: " + newOutputDeviceName;

        if (newInputDeviceName.isNotEmpty() && ! deviceListContains (*type, true, newInputDeviceName))
            return "No such device: " + newInputDeviceName;

        currentAudioDevice.reset (type->createDevice (newOutputDeviceName, newInputDeviceName));

        if (currentAudioDevice == nullptr)
            error = "Can't open the audio device!\n\n"
                    "This may be because another application is currently using the same device - "
                    "if so, you should close any other applications and try again!";
        else
            error = currentAudioDevice->getLastError();

        // An object that reports an error straight after its creation is deleted again instead of
        // being kept half usable.
        if (error.isNotEmpty())
        {
            deleteCurrentDevice();
            return error;
        }

        // Default channels are the first ones up to the number needed: a need of 2 selects
        // channels 0 and 1. They are set just for a newly created device; a reopened one keeps the
        // channels it had.
        if (newSetup.useDefaultInputChannels)
        {
            inputChannels.clear();
            inputChannels.setRange (0, numInputChansNeeded, true);
        }

        if (newSetup.useDefaultOutputChannels)
        {
            outputChannels.clear();
            outputChannels.setRange (0, numOutputChansNeeded, true);
        }

        // Comes after the defaults, which would otherwise ask for channels in a direction that has
        // no device.
        if (newInputDeviceName.isEmpty())
            inputChannels.clear();
        if (newOutputDeviceName.isEmpty())
            outputChannels.clear();
    }

    if (! newSetup.useDefaultInputChannels)
        inputChannels = newSetup.inputChannels;
    if (! newSetup.useDefaultOutputChannels)
        outputChannels = newSetup.outputChannels;

    currentSetup = newSetup;

    // With no channel in either direction the device is left unopened, and this counts as success.
    if (inputChannels.isZero() && outputChannels.isZero())
    {
        if (treatAsChosenDevice)
        {
            forgetSavedAudioState();
            updateXml();
        }
        return {};
    }

    currentSetup.sampleRate = chooseBestSampleRate (newSetup.sampleRate);
    currentSetup.bufferSize = chooseBestBufferSize (newSetup.bufferSize);

    error = currentAudioDevice->open (inputChannels, outputChannels, currentSetup.sampleRate, currentSetup.bufferSize);

    if (error.isEmpty())
    {
        currentDeviceType = currentAudioDevice->getTypeName();
        // Starting calls audioDeviceAboutToStart on the manager, which prepares the MIDI clock and
        // the callbacks.
        currentAudioDevice->start (callbackHandler.get());

        // Read back from the device, since it may have settled on other values than those asked
        // for. The state and the next comparison of setups then describe what really runs.
        currentSetup.sampleRate = currentAudioDevice->getCurrentSampleRate();
        currentSetup.bufferSize = currentAudioDevice->getCurrentBufferSizeSamples();
        defaultBufferSize = currentAudioDevice->getDefaultBufferSize();
        currentSetup.inputChannels = currentAudioDevice->getActiveInputChannels();
        currentSetup.outputChannels = currentAudioDevice->getActiveOutputChannels();

        // Remembered for each type, so that setCurrentAudioDeviceType can return to the setup that
        // last worked there.
        for (int i = 0; i < availableDeviceTypes.size(); ++i)
            if (availableDeviceTypes.getUnchecked (i)->getTypeName() == currentDeviceType)
                *lastDeviceTypeConfigs.getUnchecked (i) = currentSetup;

        if (treatAsChosenDevice)
        {
            forgetSavedAudioState();
            updateXml();
        }
    }
    else
    {
        // Clears the names as well. Whoever wants to try again must have kept a copy of the setup,
        // as the wait for lost devices does.
        deleteCurrentDevice();
    }

    return error;
}

void DeviceManager::setCurrentAudioDeviceType (const juce::String& typeName)
{
    scanDevicesIfNeeded();

    for (int i = 0; i < availableDeviceTypes.size(); ++i)
    {
        // An unknown name, or that of the current type, changes nothing.
        if (availableDeviceTypes.getUnchecked (i)->getTypeName() == typeName && currentDeviceType != typeName)
        {
            // Closing is synchronous on Linux (ALSA, JACK): no settling pause on the message thread.
            if (currentAudioDevice != nullptr)
                closeAudioDevice();

            // Must come before the default names are filled in and the device is opened, as both
            // look in the current type.
            currentDeviceType = typeName;

            // A copy, because filling in names must not alter the remembered setup, which a
            // successful open overwrites by itself.
            AudioDeviceSetup s (*lastDeviceTypeConfigs.getUnchecked (i));
            insertDefaultDeviceNames (s);
            setAudioDeviceSetup (s, true);

            // Sent here as well, because setAudioDeviceSetup reports just a changed setup and the
            // type is not part of that comparison.
            sendChangeMessage();
            break;
        }
    }
}

void DeviceManager::closeAudioDevice()
{
    stopDevice();
    stopRequested = true;
    // The device object goes but currentSetup keeps its names, and with them
    // restartLastAudioDevice can open the same device again.
    currentAudioDevice.reset();
    cpuUsageMs = 0.0;
}

void DeviceManager::restartLastAudioDevice()
{
    if (currentAudioDevice != nullptr)
        return;

    if (currentSetup.inputDeviceName.isEmpty() && currentSetup.outputDeviceName.isEmpty())
        return;

    // The copy is required: setAudioDeviceSetup must not be given the current setup itself.
    const AudioDeviceSetup s (currentSetup);
    setAudioDeviceSetup (s, false);
}

//==============================================================================
void DeviceManager::addAudioCallback (juce::AudioIODeviceCallback* newCallback)
{
    {
        // A callback already in the list is not added twice, which would have it rendered twice in
        // each block.
        const juce::ScopedLock sl (audioCallbackLock);
        if (callbacks.contains (newCallback))
            return;
    }

    // The newcomer is prepared before it joins the list, so its first block finds it ready. This
    // happens outside the lock, and the audio thread does not have to wait for it.
    if (currentAudioDevice != nullptr && newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (currentAudioDevice.get());

    const juce::ScopedLock sl (audioCallbackLock);
    callbacks.add (newCallback);
}

void DeviceManager::removeAudioCallback (juce::AudioIODeviceCallback* callbackToRemove)
{
    if (callbackToRemove == nullptr)
        return;

    bool needsDeinitialising = currentAudioDevice != nullptr;
    {
        // Once the lock is free again the audio thread no longer runs this callback, so the stop
        // call below cannot overlap with one of its blocks.
        const juce::ScopedLock sl (audioCallbackLock);
        needsDeinitialising = needsDeinitialising && callbacks.contains (callbackToRemove);
        callbacks.removeFirstMatchingValue (callbackToRemove);
    }

    // Told to stop only if it was in the list while a device existed, which matches the
    // preparation it got when it was added or the device started.
    if (needsDeinitialising)
        callbackToRemove->audioDeviceStopped();
}

double DeviceManager::getCpuUsage() const
{
    // The share of a block's duration spent rendering. A block of 480 samples at 48000 Hz lasts 10
    // ms, so the scale is 0.1 and a smoothed time of 2.5 ms gives 0.25. Overloads are capped at 1.
    return juce::jlimit (0.0, 1.0, timeToCpuScale.load() * cpuUsageMs.load());
}

int DeviceManager::getXRunCount() const noexcept
{
    // A device that cannot count reports a negative number, taken as zero here: -1 from the device
    // and 3 blocks counted by the manager give 3.
    const int deviceXRuns = currentAudioDevice != nullptr ? currentAudioDevice->getXRunCount() : -1;
    return juce::jmax (0, deviceXRuns) + xruns.load();
}

// Runs on the device's thread. The first callback renders straight into the outputs, each further
// one into a scratch buffer that is added on top, so one callback alone costs no mixing.
void DeviceManager::audioDeviceIOCallback (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context)
{
    // First thing in the cycle: the later in it, the likelier the server has begun the next.
    midiBlockClock->beginBlock (clockSource.load(), numSamples);

    // Held for the whole block, so the list cannot change while it is being run. For the same
    // reason, whoever else takes this lock must be quick.
    const juce::ScopedLock sl (audioCallbackLock);

    inputLevelMeter->updateLevel (inputs, numInputs, numSamples);

    if (callbacks.size() > 0)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // The last argument keeps the memory when it is large enough, so blocks of an unchanged
        // size do not allocate. At least one channel and one sample are asked for even if the
        // device has no outputs.
        tempBuffer.setSize (juce::jmax (1, numOutputs), juce::jmax (1, numSamples), false, false, true);

        callbacks.getUnchecked (0)->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs,
                                                                      numSamples, context);

        auto* const* temp = tempBuffer.getArrayOfWritePointers();

        // Counts down from the last callback and stops before index 0, which has already rendered
        // into the outputs.
        for (int i = callbacks.size(); --i > 0;)
        {
            callbacks.getUnchecked (i)->audioDeviceIOCallbackWithContext (inputs, numInputs, temp, numOutputs,
                                                                          numSamples, context);

            for (int chan = 0; chan < numOutputs; ++chan)
                if (auto* src = temp[chan])
                    if (auto* dst = outputs[chan])
                        juce::FloatVectorOperations::add (dst, src, numSamples);
        }

        const auto msTaken = juce::Time::getMillisecondCounterHiRes() - start;
        // Each block moves the smoothed time a fifth of the way to the new measurement: from 2 ms,
        // a block of 4 ms leads to 2.4 ms.
        const auto old = cpuUsageMs.load();
        cpuUsageMs = old + 0.2 * (msTaken - old);

        if (msTaken > msPerBlock.load())
            ++xruns;
    }
    else
    {
        // Without callbacks nobody writes the outputs, so they are cleared here.
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
    }

    // Measured once rendered: before, the buffers hold whatever the driver left in them.
    outputLevelMeter->updateLevel (outputs, numOutputs, numSamples);
}

// Puts the counters and the MIDI clock back to their start, then prepares the callbacks. It may be
// called on a thread other than the message thread, as when a device restarts itself.
void DeviceManager::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    cpuUsageMs = 0.0;
    xruns = 0;
    // From here until the next requested stop, a stop counts as the device's own.
    stopRequested = false;

    // The MIDI clock the blocks are placed on: the backends exist from the first start on.
    if (juce::MessageManager::existsAndIsCurrentThread())
        createMidiBackendsIfNeeded();
    // Off the message thread the backends may not exist yet and the source is null;
    // createMidiBackendsIfNeeded then sets it once it has made them.
    clockSource = findClockSourceFor (device->getTypeName());
    midiBlockClock->restart();

    const auto sampleRate = device->getCurrentSampleRate();
    const auto blockSize = device->getCurrentBufferSizeSamples();

    // If the device gives no usable rate or size, the earlier scale is kept instead of dividing by
    // zero.
    if (sampleRate > 0.0 && blockSize > 0)
    {
        msPerBlock = 1000.0 * blockSize / sampleRate;
        timeToCpuScale = msPerBlock.load() > 0.0 ? 1.0 / msPerBlock.load() : 0.0;
    }

    {
        // The lock keeps the list still while each callback learns the new rate and block size.
        const juce::ScopedLock sl (audioCallbackLock);
        for (int i = callbacks.size(); --i >= 0;)
            callbacks.getUnchecked (i)->audioDeviceAboutToStart (device);
    }

    sendChangeMessage();
}

void DeviceManager::audioDeviceStopped()
{
    // Without a running device there are no blocks to place MIDI on, so the source is dropped and
    // the block clock starts over.
    clockSource = nullptr;
    midiBlockClock->restart();

    // Not asked for: the device (or its server) stopped by itself.
    if (! stopRequested.load())
        callbackHandler->deviceStopped();

    sendChangeMessage();

    const juce::ScopedLock sl (audioCallbackLock);

    cpuUsageMs = 0.0;
    timeToCpuScale = 0.0;
    xruns = 0;

    for (int i = callbacks.size(); --i >= 0;)
        callbacks.getUnchecked (i)->audioDeviceStopped();
}

void DeviceManager::audioDeviceError (const juce::String& message)
{
    {
        // The callbacks hear of the error at once on the thread that reports it, while the error
        // listeners get it later on the message thread.
        const juce::ScopedLock sl (audioCallbackLock);
        for (int i = callbacks.size(); --i >= 0;)
            callbacks.getUnchecked (i)->audioDeviceError (message);
    }

    if (errorNotifier != nullptr)
        errorNotifier->post (message);
}

//==============================================================================
namespace
{
juce::String serverStoppedMessage (const juce::String& typeName)
{
    return "The " + typeName + " server has stopped: audio and MIDI through it are silent.\n\n"
           "The devices open again as they were as soon as a " + typeName + " server runs again.";
}
} // namespace

void DeviceManager::reportLostDevices (const juce::String& message)
{
    // One outage, one message: the audio device and the MIDI of a server go together.
    if (! lossReported)
    {
        lossReported = true;
        audioDeviceError (message);
    }
    lostDeviceWatcher->watch();
}

void DeviceManager::audioDeviceStoppedByItself()
{
    // Restarted meanwhile (JACK restarts its device when its ports are reconnected), or stopped
    // on request after all.
    if (currentAudioDevice == nullptr || currentAudioDevice->isPlaying() || stopRequested.load())
        return;

    // The names are read first, because closing below deletes the device they come from.
    const auto typeName = currentAudioDevice->getTypeName();
    const auto deviceName = currentAudioDevice->getName();
    // Kept apart from currentSetup, whose names are cleared when an attempt to reopen fails.
    lostAudioSetup = currentSetup;
    audioDeviceLost = true;

    // The dead device goes; the setup keeps its names for the reopening.
    closeAudioDevice();
    sendChangeMessage();

    // A MIDI backend on the same clock shows that the type belongs to a server, and then the
    // message speaks of the server instead of a single device.
    reportLostDevices (findClockSourceFor (typeName) != nullptr || typeName == "JACK"
                           ? serverStoppedMessage (typeName)
                           : "The audio device \"" + deviceName + "\" has stopped.\n\n"
                             "It opens again as soon as it is back.");
}

void DeviceManager::midiBackendStopped (MidiBackend& backend)
{
    // Its devices went with it. Their names are kept, so that they open again when they return.
    for (auto i = enabledMidiInputs.size(); i-- > 0;)
    {
        if (enabledMidiInputs[i]->backend != &backend)
            continue;
        // The name is noted before the record is erased, since the record holds it.
        midiInsFromXml.addIfNotAlreadyThere (enabledMidiInputs[i]->name);
        enabledMidiInputs.erase (enabledMidiInputs.begin() + (std::ptrdiff_t) i);
    }

    for (auto i = enabledMidiOutputs.size(); i-- > 0;)
    {
        if (enabledMidiOutputs[i]->backend != &backend)
            continue;
        midiOutsFromXml.addIfNotAlreadyThere (enabledMidiOutputs[i]->name);
        enabledMidiOutputs.erase (enabledMidiOutputs.begin() + (std::ptrdiff_t) i);
    }

    // Written after the records are gone. A backend that no longer runs lists no ports, so the
    // noted names count as absent and stay in the state.
    updateXml();
    sendChangeMessage();

    lostBackends.addIfNotAlreadyThere (&backend);
    reportLostDevices (serverStoppedMessage (backend.getTypeName()));
}

// One tick of the watcher on the message thread. It tries the lost backends first, then the lost
// audio device, and stops the timer once nothing is waited for.
void DeviceManager::watchLostDevices()
{
    bool backendsBack = false;
    // Goes over a copy, because backends that are back are taken out of the list inside the loop.
    for (auto* b : juce::Array<MidiBackend*> (lostBackends))
    {
        if (b->refresh())
        {
            lostBackends.removeFirstMatchingValue (b);
            backendsBack = true;
        }
    }

    if (backendsBack)
    {
        openWantedMidiDevices();
        sendChangeMessage();
    }

    if (audioDeviceLost && currentAudioDevice == nullptr)
    {
        const auto& wanted = lostAudioSetup;
        // A lost setup that names no device can never be reopened, so waiting for it ends.
        if (wanted.inputDeviceName.isEmpty() && wanted.outputDeviceName.isEmpty())
        {
            audioDeviceLost = false;
        }
        else if (auto* type = getCurrentDeviceTypeObject())
        {
            // Opened only once its type lists it again: a failed open would forget the names.
            type->scanForDevices();
            if ((wanted.outputDeviceName.isEmpty() || deviceListContains (*type, false, wanted.outputDeviceName))
                && (wanted.inputDeviceName.isEmpty() || deviceListContains (*type, true, wanted.inputDeviceName)))
            {
                const AudioDeviceSetup s (wanted);
                // Not treated as a choice: that would end the wait before the result is known, and
                // a failed open would then not be tried again. The saved state needs no rewriting
                // either, as the same setup is opened.
                setAudioDeviceSetup (s, false);
            }
        }
    }

    if (audioDeviceLost && currentAudioDevice != nullptr && currentAudioDevice->isPlaying())
    {
        // Cleared before the MIDI devices are opened, because openWantedMidiDevices holds the
        // inputs back while it is set.
        audioDeviceLost = false;
        openWantedMidiDevices();
        sendChangeMessage();
    }

    if (! isWaitingForLostDevices())
    {
        // Back, or replaced by a device chosen meanwhile: the inputs that waited for it open.
        lostDeviceWatcher->stop();
        // Lets the next outage show its message again.
        lossReported = false;
        openWantedMidiDevices();
    }
}

void DeviceManager::audioDeviceListChanged()
{
    // A device may have changed its rate, buffer size or channels along with the list, so the live
    // setup is read again. The saved state is not rewritten for this.
    if (currentAudioDevice != nullptr)
    {
        currentSetup.sampleRate = currentAudioDevice->getCurrentSampleRate();
        currentSetup.bufferSize = currentAudioDevice->getCurrentBufferSizeSamples();
        defaultBufferSize = currentAudioDevice->getDefaultBufferSize();
        currentSetup.inputChannels = currentAudioDevice->getActiveInputChannels();
        currentSetup.outputChannels = currentAudioDevice->getActiveOutputChannels();
    }

    sendChangeMessage();
}

//==============================================================================
const juce::OwnedArray<MidiBackend>& DeviceManager::getMidiBackends()
{
    createMidiBackendsIfNeeded();
    return midiBackends;
}

void DeviceManager::refreshMidiBackends()
{
    // A backend whose refresh succeeds is no longer waited for, so a refresh by hand can end the
    // wait before the next timer tick.
    for (auto* b : getMidiBackends())
        if (b->refresh())
            lostBackends.removeFirstMatchingValue (b);

    openWantedMidiDevices();
    sendChangeMessage();
}

void DeviceManager::midiDevicesChanged()
{
    openWantedMidiDevices();
    sendChangeMessage();
}

void DeviceManager::openWantedMidiDevices()
{
    // Devices saved in the state or enabled when their server went away, present again. Inputs
    // wait for a lost audio device, so that little reaches them before the graph runs again: what
    // does reaches the graph's first block, late but in order, and nothing is dropped.
    if (! audioDeviceLost)
    {
        const auto ins = getMidiInputDeviceNames();
        // Loops over a copy, so that nothing done while opening a device can change the list being
        // read.
        for (auto& name : juce::StringArray (midiInsFromXml))
            if (ins.contains (name) && ! isMidiInputEnabled (name))
                setMidiInputEnabled (name, true, true);
    }

    // Outputs do not wait for the audio device; only inputs would gather messages meanwhile.
    const auto outs = getMidiOutputDeviceNames();
    for (auto& name : juce::StringArray (midiOutsFromXml))
        if (outs.contains (name) && ! isMidiOutputEnabled (name))
            setMidiOutputEnabled (name, true, true);
}

// Joins the ports of the running backends in the order of the backends. A name that two of them
// list appears once and stands for the port of the first.
juce::StringArray DeviceManager::getMidiInputDeviceNames()
{
    juce::StringArray names;
    for (auto* b : getMidiBackends())
        if (b->isRunning())
            for (auto& n : b->getInputDeviceNames())
                names.addIfNotAlreadyThere (n);
    return names;
}

juce::StringArray DeviceManager::getMidiOutputDeviceNames()
{
    juce::StringArray names;
    for (auto* b : getMidiBackends())
        if (b->isRunning())
            for (auto& n : b->getOutputDeviceNames())
                names.addIfNotAlreadyThere (n);
    return names;
}

bool DeviceManager::isMidiInputEnabled (const juce::String& deviceName) const
{
    for (auto& i : enabledMidiInputs)
        if (i->name == deviceName)
            return true;
    return false;
}

bool DeviceManager::isMidiOutputEnabled (const juce::String& deviceName) const
{
    for (auto& o : enabledMidiOutputs)
        if (o->name == deviceName)
            return true;
    return false;
}

void DeviceManager::setMidiInputEnabled (const juce::String& deviceName, bool enabled, bool updateState)
{
    // Nothing to change means no state rewrite and no change message, so repeated calls stay
    // quiet.
    if (enabled == isMidiInputEnabled (deviceName))
        return;

    if (enabled)
    {
        for (auto* b : getMidiBackends())
        {
            if (! b->isRunning() || ! b->getInputDeviceNames().contains (deviceName))
                continue;

            // When the port cannot be opened, no record is added and the input stays disabled; a
            // remembered name is tried again at the next openWantedMidiDevices. No other backend
            // is tried, since the loop ends at the first one that lists the name.
            if (auto input = b->openInput (deviceName, *callbackHandler))
                enabledMidiInputs.push_back (std::make_unique<EnabledInput> (EnabledInput { deviceName, std::move (input), b }));
            break;
        }
    }
    else
    {
        // Closed without the MIDI lock held: closing waits for the input's thread, which may be
        // inside the dispatch.
        for (auto i = enabledMidiInputs.size(); i-- > 0;)
            if (enabledMidiInputs[i]->name == deviceName)
                enabledMidiInputs.erase (enabledMidiInputs.begin() + (std::ptrdiff_t) i);

        // Switched off by the user: not opened again when it comes back (the shut-down, which
        // does not update the state, keeps it).
        if (updateState)
            midiInsFromXml.removeString (deviceName);
    }

    if (updateState)
    {
        updateXml();
        sendChangeMessage();
    }
}

void DeviceManager::setMidiOutputEnabled (const juce::String& deviceName, bool enabled, bool updateState)
{
    if (enabled == isMidiOutputEnabled (deviceName))
        return;

    if (enabled)
    {
        for (auto* b : getMidiBackends())
        {
            if (! b->isRunning() || ! b->getOutputDeviceNames().contains (deviceName))
                continue;

            if (auto output = b->openOutput (deviceName))
            {
                // The last holder may let go on another thread: closing a device belongs to the
                // message thread.
                std::shared_ptr<MidiBackend::Output> shared (output.release(), [] (MidiBackend::Output* o)
                {
                    if (o == nullptr)
                        return;
                    // Without a message manager there is no loop left to post to, so the output is
                    // closed on the spot.
                    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
                    if (mm == nullptr || mm->isThisTheMessageThread())
                        delete o;
                    else
                        juce::MessageManager::callAsync ([o] { delete o; });
                });
                enabledMidiOutputs.push_back (std::make_unique<EnabledOutput> (EnabledOutput { deviceName, std::move (shared), b }));
            }
            break;
        }
    }
    else
    {
        // Only our reference goes: a node that still holds the output keeps it open until the
        // change message unbinds it, so nothing ever sends to a closed device, and nothing here
        // waits for a sending thread.
        for (auto i = enabledMidiOutputs.size(); i-- > 0;)
            if (enabledMidiOutputs[i]->name == deviceName)
                enabledMidiOutputs.erase (enabledMidiOutputs.begin() + (std::ptrdiff_t) i);

        // Forgets the name, so that openWantedMidiDevices does not switch the output on again.
        if (updateState)
            midiOutsFromXml.removeString (deviceName);
    }

    if (updateState)
    {
        updateXml();
        sendChangeMessage();
    }
}

// The caller shares ownership and keeps the device open for as long as it holds the result, even
// after the output has been disabled. An output that is not enabled gives an empty pointer.
std::shared_ptr<MidiBackend::Output> DeviceManager::getEnabledMidiOutput (const juce::String& deviceName) const
{
    for (auto i = enabledMidiOutputs.size(); i-- > 0;)
        if (enabledMidiOutputs[i]->name == deviceName)
            return enabledMidiOutputs[i]->output;
    return {};
}

void DeviceManager::addMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    // Removing first keeps each pair of name and callback in the list once, so no message is
    // delivered twice to it.
    removeMidiInputCallback (deviceName, callback);

    // An empty name subscribes to each device. A named device must already be enabled, otherwise
    // the callback is not registered at all.
    if (deviceName.isEmpty() || isMidiInputEnabled (deviceName))
    {
        const juce::ScopedLock sl (midiCallbackLock);
        // The cast is done once here instead of for each message; it yields null for callbacks
        // that do not take frame stamps.
        midiCallbacks.add ({ deviceName, callback, dynamic_cast<FrameStampedMidiReceiver*> (callback) });
    }
}

// A null callback removes each entry of that name. An empty name refers to the entries made for
// all devices, not to the entries of each device.
void DeviceManager::removeMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback)
{
    // Runs from the end, because removing an entry moves the later ones down. The lock covers just
    // the removal: the reading relies on the list being changed from this same thread.
    for (int i = midiCallbacks.size(); --i >= 0;)
    {
        const auto& entry = midiCallbacks.getReference (i);
        if (entry.name == deviceName && (callback == nullptr || entry.callback == callback))
        {
            const juce::ScopedLock sl (midiCallbackLock);
            midiCallbacks.remove (i);
        }
    }
}

juce::Array<juce::MidiInputCallback*> DeviceManager::getMidiInputCallbacks (const juce::String& deviceName) const
{
    juce::Array<juce::MidiInputCallback*> found;
    // Compares the registered names exactly, so callbacks registered for all devices are found
    // under the empty name and not under that of a device.
    for (auto& entry : midiCallbacks)
        if (entry.name == deviceName)
            found.add (entry.callback);
    return found;
}

void DeviceManager::handleIncomingMidiMessage (const juce::String& deviceName, const juce::MidiMessage& message,
                                               const MidiFrameStamp* arrival)
{
    // Active sensing is a keep-alive that devices repeat several times a second and carries
    // nothing to play, so it is dropped before the lock is taken.
    if (message.isActiveSense())
        return;

    // Held during the delivery: once removeMidiInputCallback has returned, the removed callback is
    // no longer being called. Receivers should therefore return quickly, as messages from other
    // inputs wait meanwhile.
    const juce::ScopedLock sl (midiCallbackLock);

    for (auto& entry : midiCallbacks)
    {
        if (entry.name.isNotEmpty() && entry.name != deviceName)
            continue;

        // The stamped call is used when both the backend supplied a frame and the receiver takes
        // one; in the other cases the message goes out plain, with a null source because it does
        // not come from a JUCE MIDI input.
        if (arrival != nullptr && entry.frameReceiver != nullptr)
            entry.frameReceiver->handleFrameStampedMidiMessage (message, *arrival);
        else
            entry.callback->handleIncomingMidiMessage (nullptr, message);
    }
}

} // namespace brivota
