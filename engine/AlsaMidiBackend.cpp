/*
 * Offers JUCE MIDI devices by name. The name lists drop repeats, and opening a name looks it up
 * again among the devices present at that moment, so a device that has gone gives a null result.
 * An opened input wraps the JUCE device and passes its messages on with the device name added. An
 * opened output hands a QueuedMidiOutput the function that sends to the device.
 */
#include "engine/AlsaMidiBackend.h"
#include "engine/QueuedMidiOutput.h"

namespace brivota
{

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    // Two devices of one name give one entry, since opening by name reaches the first of them.
    juce::StringArray names;
    for (auto& d : devices)
        names.addIfNotAlreadyThere (d.name);
    return names;
}
} // namespace

class AlsaMidiBackend::InputHandle : public MidiBackend::Input,
                                     private juce::MidiInputCallback
{
public:
    InputHandle (const juce::String& n, InputCallback& cb) : name (n), callback (cb) {}

    ~InputHandle() override
    {
        // The device is null if open() failed or was not called.
        if (device != nullptr)
            device->stop();
        device.reset();
    }

    bool open (const juce::String& identifier)
    {
        device = juce::MidiInput::openDevice (identifier, this);
        if (device == nullptr)
            return false;
        device->start();
        return true;
    }

    const juce::String& getName() const noexcept override { return name; }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback.handleIncomingMidiMessage (name, message);
    }

    const juce::String name;
    // Held by reference, so the callback must outlive this handle.
    InputCallback& callback;
    std::unique_ptr<juce::MidiInput> device;
};

juce::String AlsaMidiBackend::findIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices,
                                              const juce::String& deviceName)
{
    for (auto& d : devices)
        if (d.name == deviceName)
            return d.identifier;
    return {};
}

juce::StringArray AlsaMidiBackend::getInputDeviceNames() const
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

juce::StringArray AlsaMidiBackend::getOutputDeviceNames() const
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiBackend::Input> AlsaMidiBackend::openInput (const juce::String& deviceName,
                                                                 InputCallback& callback)
{
    const auto id = findIdentifier (juce::MidiInput::getAvailableDevices(), deviceName);
    // An empty identifier means that no present device has this name.
    if (deviceName.isEmpty() || id.isEmpty())
        return {};

    auto handle = std::make_unique<InputHandle> (deviceName, callback);
    if (! handle->open (id))
        return {};
    return handle;
}

std::unique_ptr<MidiBackend::Output> AlsaMidiBackend::openOutput (const juce::String& deviceName)
{
    const auto id = findIdentifier (juce::MidiOutput::getAvailableDevices(), deviceName);
    if (deviceName.isEmpty() || id.isEmpty())
        return {};

    // Shared rather than unique so that the lambda capturing it can be copied.
    std::shared_ptr<juce::MidiOutput> device (juce::MidiOutput::openDevice (id));
    if (device == nullptr)
        return {};

    // The device lives as long as the sending thread that uses it.
    return std::make_unique<QueuedMidiOutput> (deviceName, [device] (const juce::MidiMessage& m)
    {
        device->sendMessageNow (m);
    });
}

} // namespace brivota
