#pragma once

#include "engine/MidiBackend.h"
#include "engine/MidiBlockClock.h"
#include "framework/SettingsKeys.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brivota
{

/** Owns the audio device and the MIDI devices of the standalone program.

    Audio: JUCE's ALSA device type and our JACK one (JackAudioDevice), JACK's first when a server
    runs at the first scan (a first start opens the first type's default devices), the setup
    record, the audio callback list, the load and overrun figures and two level meters. MIDI: devices identified
    by name, taken from MIDI backends (JUCE's ALSA sequencer devices and, while a JACK server
    runs, JACK MIDI ports); any number of inputs and outputs enabled at once; callbacks
    registered per input name ("" = every input). The whole configuration is recorded as a
    "DEVICESETUP" element.

    Devices come and go: the lists follow the backends' device changes, and an input or output
    the user wants (enabled, or saved in the state) opens by itself when its device appears. A
    device or server that stops by itself (a JACK server that quits) is reported once through
    the error path (audioDeviceError of every callback, and the error listeners); its devices
    open again, as they were, as soon as it runs again.

    When the audio device runs in the cycles of a MIDI backend's clock (JACK audio and JACK
    MIDI on one server), each audio block is placed on that clock (getMidiBlockClock) so that
    the graph's MIDI device nodes keep every message on its sample.

    Everything but the callbacks runs on the message thread. Change messages are asynchronous.
*/
class DeviceManager : public juce::ChangeBroadcaster
{
public:
    using AudioDeviceSetup = juce::AudioDeviceManager::AudioDeviceSetup;

    class LevelMeter : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<LevelMeter>;

        /** Audio thread. Does nothing while only the manager holds the meter. */
        void updateLevel (const float* const* channelData, int numChannels, int numSamples) noexcept;
        double getCurrentLevel() const noexcept { return (double) level.load(); }

    private:
        std::atomic<float> level { 0.0f };
    };

    /** Told on the message thread of every error the devices report, and of a device or
        server that stopped by itself. */
    class ErrorListener
    {
    public:
        virtual ~ErrorListener() = default;
        virtual void deviceErrorReported (const juce::String& message) = 0;
    };

    DeviceManager();
    ~DeviceManager() override;

    void addErrorListener (ErrorListener* l)    { errorListeners.add (l); }
    void removeErrorListener (ErrorListener* l) { errorListeners.remove (l); }

    //==============================================================================
    // Set-up and state.

    /** Scans, keeps the channel counts, then restores from the element when it is a
        "DEVICESETUP" element, else opens the default devices. */
    juce::String initialise (int numInputChannelsNeeded, int numOutputChannelsNeeded,
                             const juce::XmlElement* savedState, bool selectDefaultDeviceOnFailure,
                             const juce::String& preferredDefaultDeviceName = {},
                             const AudioDeviceSetup* preferredSetupOptions = nullptr);

    juce::String initialiseFromXML (const juce::XmlElement& xml, bool selectDefaultDeviceOnFailure,
                                    const juce::String& preferredDefaultDeviceName = {},
                                    const AudioDeviceSetup* preferredSetupOptions = nullptr);

    juce::String initialiseDefault (const juce::String& preferredDefaultDeviceName = {},
                                    const AudioDeviceSetup* preferredSetupOptions = nullptr);

    /** Channels opened when a setup uses the default channels. */
    void setNumChannelsNeeded (int numInputs, int numOutputs);
    int getNumInputChannelsNeeded() const noexcept  { return numInputChansNeeded; }
    int getNumOutputChannelsNeeded() const noexcept { return numOutputChansNeeded; }

    /** A copy of the last explicit settings, or nullptr when nothing was chosen or restored. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Stores createStateXml() under the key and leaves a stored value alone when there is no
        state to store. */
    void saveState (juce::PropertySet& settings, const juce::String& key = settings::audioDeviceState.name) const;

    /** The state writer: rewrites the last explicit settings from the current configuration. */
    void updateXml();

    //==============================================================================
    // Audio devices.

    const juce::OwnedArray<juce::AudioIODeviceType>& getAvailableDeviceTypes();
    juce::AudioIODeviceType* getCurrentDeviceTypeObject() const;
    juce::String getCurrentAudioDeviceType() const { return currentDeviceType; }
    void scanDevicesIfNeeded();

    /** Appends a device type (before the first scan, or later). */
    void addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> type);

    AudioDeviceSetup getAudioDeviceSetup() const { return currentSetup; }
    void getAudioDeviceSetup (AudioDeviceSetup& result) const { result = currentSetup; }

    /** Opens the setup; returns an error text, empty on success. */
    juce::String setAudioDeviceSetup (const AudioDeviceSetup& newSetup, bool treatAsChosenDevice);

    void setCurrentAudioDeviceType (const juce::String& typeName);

    juce::AudioIODevice* getCurrentAudioDevice() const noexcept { return currentAudioDevice.get(); }

    /** Stops and deletes the open device; the setup keeps its device names. */
    void closeAudioDevice();

    /** Reopens the current setup when no device is open and the setup names a device. */
    void restartLastAudioDevice();

    void addAudioCallback (juce::AudioIODeviceCallback* callback);
    void removeAudioCallback (juce::AudioIODeviceCallback* callback);

    /** Share of one block's time the callbacks take, 0 to 1. */
    double getCpuUsage() const;

    /** Callbacks that took longer than one block since the device started, plus the device's own. */
    int getXRunCount() const noexcept;

    LevelMeter::Ptr getInputLevelGetter() noexcept  { return inputLevelMeter; }
    LevelMeter::Ptr getOutputLevelGetter() noexcept { return outputLevelMeter; }

    //==============================================================================
    // MIDI devices, by name.

    /** Names of the present devices of every backend, without repeats. */
    juce::StringArray getMidiInputDeviceNames();
    juce::StringArray getMidiOutputDeviceNames();

    /** Lets backends that lost or never found their server try again (e.g. JACK), opens the
        wanted devices that are present and tells the listeners. */
    void refreshMidiBackends();

    /** The audio block being rendered, on the frame clock of the MIDI backend that shares the
        audio device's cycles. Read on the audio thread inside the callbacks. */
    std::shared_ptr<MidiBlockClock> getMidiBlockClock() const noexcept { return midiBlockClock; }

    /** True while a device or server that stopped by itself is waited for. */
    bool isWaitingForLostDevices() const noexcept { return audioDeviceLost || ! lostBackends.isEmpty(); }

    const juce::OwnedArray<MidiBackend>& getMidiBackends();

    void setMidiInputEnabled (const juce::String& deviceName, bool enabled, bool updateState = true);
    bool isMidiInputEnabled (const juce::String& deviceName) const;

    void setMidiOutputEnabled (const juce::String& deviceName, bool enabled, bool updateState = true);
    bool isMidiOutputEnabled (const juce::String& deviceName) const;

    /** The enabled output of that name, or null. Holders share ownership: an output that is
        disabled meanwhile stays open until its last holder lets go, and is never used closed.
        Holders must let go on the message thread's next change message and before the manager
        is destroyed. */
    std::shared_ptr<MidiBackend::Output> getEnabledMidiOutput (const juce::String& deviceName) const;

    /** Registers the callback for an enabled input name, or for every input with "". The
        callback is called on the backend's MIDI thread with a null source. */
    void addMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);

    /** Removes every registration of that name with that callback (any callback for null).
        Once it returns the callback is not called again for that name. */
    void removeMidiInputCallback (const juce::String& deviceName, juce::MidiInputCallback* callback);

    /** The callbacks registered for exactly that name, in the order they are called. */
    juce::Array<juce::MidiInputCallback*> getMidiInputCallbacks (const juce::String& deviceName) const;

    /** Names of the devices present when the shell built its user interface. */
    juce::StringArray knownMidiInputNames, knownMidiOutputNames;

    /** Names in the state read last. */
    const juce::StringArray& getRememberedMidiInputNames() const noexcept  { return midiInsFromXml; }
    const juce::StringArray& getRememberedMidiOutputNames() const noexcept { return midiOutsFromXml; }

    juce::CriticalSection& getAudioCallbackLock() noexcept { return audioCallbackLock; }
    juce::CriticalSection& getMidiCallbackLock() noexcept  { return midiCallbackLock; }

protected:
    /** The audio device types, in order; called on the first scan. */
    virtual void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

    /** The MIDI backends, in order (earlier ones win a name); called on first use. */
    virtual void createMidiBackends (juce::OwnedArray<MidiBackend>& backends);

private:
    class CallbackHandler;
    class LostDeviceWatcher;
    class ErrorNotifier;
    struct EnabledInput;
    struct EnabledOutput;
    struct InputCallbackEntry
    {
        juce::String name;
        juce::MidiInputCallback* callback;
        FrameStampedMidiReceiver* frameReceiver;   // the same callback, when it takes frames
    };

    void createDeviceTypesIfNeeded();
    void createMidiBackendsIfNeeded();
    juce::AudioIODeviceType* findType (const juce::String& typeName) const;
    juce::AudioIODeviceType* findType (const juce::String& inputName, const juce::String& outputName) const;
    void insertDefaultDeviceNames (AudioDeviceSetup& setup) const;
    double chooseBestSampleRate (double rate) const;
    int chooseBestBufferSize (int size) const;
    void stopDevice();
    void deleteCurrentDevice();
    void forgetSavedAudioState() { savedAudioState.reset(); }

    void audioDeviceIOCallback (const float* const* inputs, int numInputs, float* const* outputs,
                                int numOutputs, int numSamples,
                                const juce::AudioIODeviceCallbackContext& context);
    void audioDeviceAboutToStart (juce::AudioIODevice* device);
    void audioDeviceStopped();
    void audioDeviceError (const juce::String& message);
    void audioDeviceListChanged();
    void handleIncomingMidiMessage (const juce::String& deviceName, const juce::MidiMessage& message,
                                    const MidiFrameStamp* arrival);

    void midiDevicesChanged();
    void midiBackendStopped (MidiBackend& backend);
    void openWantedMidiDevices();
    void audioDeviceStoppedByItself();
    void reportLostDevices (const juce::String& message);
    void watchLostDevices();
    MidiBackend* findClockSourceFor (const juce::String& audioDeviceTypeName) const;

    juce::OwnedArray<juce::AudioIODeviceType> availableDeviceTypes;
    juce::OwnedArray<AudioDeviceSetup> lastDeviceTypeConfigs;
    AudioDeviceSetup currentSetup;
    int defaultBufferSize = 0;   ///< of the current device, read when it opened
    std::unique_ptr<juce::AudioIODevice> currentAudioDevice;
    juce::Array<juce::AudioIODeviceCallback*> callbacks;
    int numInputChansNeeded = 2, numOutputChansNeeded = 2;
    juce::String currentDeviceType;
    juce::BigInteger inputChannels, outputChannels;
    std::unique_ptr<juce::XmlElement> lastExplicitSettings;
    // The audio part of a restored state whose device failed to open: written back instead of
    // the fallback device until an audio setup is chosen explicitly.
    std::unique_ptr<juce::XmlElement> savedAudioState;
    bool listNeedsScanning = true;
    juce::AudioBuffer<float> tempBuffer;

    juce::OwnedArray<MidiBackend> midiBackends;
    bool midiBackendsCreated = false;
    juce::StringArray midiInsFromXml, midiOutsFromXml;
    std::vector<std::unique_ptr<EnabledInput>> enabledMidiInputs;
    std::vector<std::unique_ptr<EnabledOutput>> enabledMidiOutputs;
    juce::Array<InputCallbackEntry> midiCallbacks;

    juce::CriticalSection audioCallbackLock, midiCallbackLock;

    std::atomic<double> cpuUsageMs { 0.0 }, timeToCpuScale { 0.0 }, msPerBlock { 0.0 };
    std::atomic<int> xruns { 0 };

    LevelMeter::Ptr inputLevelMeter { new LevelMeter() }, outputLevelMeter { new LevelMeter() };
    std::unique_ptr<CallbackHandler> callbackHandler;

    // The MIDI clock the audio blocks are placed on.
    std::shared_ptr<MidiBlockClock> midiBlockClock { std::make_shared<MidiBlockClock>() };
    std::atomic<MidiBackend*> clockSource { nullptr };

    // Devices that stopped by themselves, waited for; a stop that was not asked for is one.
    std::atomic<bool> stopRequested { false };
    bool audioDeviceLost = false, lossReported = false;
    AudioDeviceSetup lostAudioSetup;
    juce::Array<MidiBackend*> lostBackends;
    std::unique_ptr<LostDeviceWatcher> lostDeviceWatcher;

    juce::ListenerList<ErrorListener> errorListeners;
    std::unique_ptr<ErrorNotifier> errorNotifier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};

} // namespace brivota
