#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace brivota
{

/** A point on the frame clock of a MIDI backend that has one (JACK: the server's frame time).
    Each run of the clock (each connection to a server) has its own epoch; frames of different
    epochs are not comparable. Frames wrap around: compare them by signed difference. */
struct MidiFrameStamp
{
    juce::uint32 frame = 0;
    juce::uint32 epoch = 0;
};

/** A source of MIDI devices identified by name: lists them, opens inputs that call back with
    each incoming message, and opens outputs to send to.

    Lets the device manager use real ports (JACK) or a fake one in tests. Listing, opening and
    closing happen on the message thread. Open handles must be destroyed before their backend.
*/
class MidiBackend
{
public:
    /** Receives the messages of opened inputs. */
    class InputCallback
    {
    public:
        virtual ~InputCallback() = default;

        /** Called on the backend's MIDI thread, which may be a real-time thread: must not block
            for long or allocate. The message's time stamp is in seconds on JUCE's
            millisecond counter (Time::getMillisecondCounterHiRes() / 1000). */
        virtual void handleIncomingMidiMessage (const juce::String& deviceName,
                                                const juce::MidiMessage& message) = 0;

        /** From backends with a frame clock: the same, with the frame the message arrived at.
            The message still carries its time stamp. */
        virtual void handleIncomingMidiMessageAtFrame (const juce::String& deviceName,
                                                       const juce::MidiMessage& message, MidiFrameStamp)
        {
            handleIncomingMidiMessage (deviceName, message);
        }
    };

    /** An open input device. Destroying it closes the device; once the destructor has returned
        its callback is never called again. */
    class Input
    {
    public:
        virtual ~Input() = default;
        virtual const juce::String& getName() const noexcept = 0;
    };

    /** An open output device. Destroying it closes the device. */
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual const juce::String& getName() const noexcept = 0;

        /** Sends the message as soon as possible. Safe on the audio thread: no allocation, no
            contended lock. Returns false when the message was dropped (device gone, queue full). */
        bool sendMessageNow (const juce::MidiMessage& message)
        {
            return sendBytesNow (message.getRawData(), message.getRawDataSize());
        }

        /** The same for one message's raw bytes: senders that hold the bytes need not build a
            juce::MidiMessage, which allocates for a long SysEx. */
        virtual bool sendBytesNow (const juce::uint8* data, int numBytes) = 0;

        /** Sends the message to leave at a frame of the backend's clock, as safe as
            sendBytesNow. Outputs without a clock, and clocks that cannot place it (another
            epoch, a time far off), send it as soon as possible. */
        virtual bool sendBytesAt (const juce::uint8* data, int numBytes, MidiFrameStamp)
        {
            return sendBytesNow (data, numBytes);
        }
    };

    /** Told on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Devices appeared, disappeared or were renamed. */
        virtual void midiDevicesChanged (MidiBackend&) {}

        /** The backend stopped working (e.g. its server went away): its lists are now empty. */
        virtual void midiBackendStopped (MidiBackend&) {}
    };

    virtual ~MidiBackend() = default;

    /** Short name of the kind of device, e.g. "JACK". */
    virtual juce::String getTypeName() const = 0;

    /** True while the backend can list and open devices. */
    virtual bool isRunning() const = 0;

    virtual juce::StringArray getInputDeviceNames() const = 0;
    virtual juce::StringArray getOutputDeviceNames() const = 0;

    /** Opens the input of that exact name; nullptr when there is none or it cannot be opened. */
    virtual std::unique_ptr<Input> openInput (const juce::String& deviceName, InputCallback& callback) = 0;

    /** Opens the output of that exact name; nullptr when there is none or it cannot be opened. */
    virtual std::unique_ptr<Output> openOutput (const juce::String& deviceName) = 0;

    /** Tries to work again after it stopped or never found its server, and re-reads its devices;
        true when running afterwards. Message thread. */
    virtual bool refresh() { return isRunning(); }

    //==============================================================================
    // Frame clock: backends whose devices run in the cycles of a server (JACK).

    /** True when audio devices of that type run in the cycles of this backend's clock (JUCE's
        JACK audio device and a JACK MIDI client of the same server). */
    virtual bool sharesClockWithAudioDeviceType (const juce::String& audioDeviceTypeName) const
    {
        juce::ignoreUnused (audioDeviceTypeName);
        return false;
    }

    /** Audio thread, inside a cycle of the clock: the frame at which the running cycle began
        and the cycle's length in frames; false while the clock cannot be read. Never blocks. */
    virtual bool readCycleStart (MidiFrameStamp& cycleStart, int& cycleFrames) noexcept
    {
        juce::ignoreUnused (cycleStart, cycleFrames);
        return false;
    }

    void addListener (Listener* l)    { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

protected:
    /** For implementations, on the message thread. */
    void sendDevicesChanged()  { listeners.call ([this] (Listener& l) { l.midiDevicesChanged (*this); }); }
    void sendBackendStopped()  { listeners.call ([this] (Listener& l) { l.midiBackendStopped (*this); }); }

private:
    juce::ListenerList<Listener> listeners;
};

/** A juce::MidiInputCallback that also takes the frame at which a message arrived (the graph's
    MIDI input nodes): the device manager hands it messages of backends with a frame clock
    through this instead of handleIncomingMidiMessage. Same thread and rules. */
class FrameStampedMidiReceiver
{
public:
    virtual ~FrameStampedMidiReceiver() = default;
    virtual void handleFrameStampedMidiMessage (const juce::MidiMessage& message, MidiFrameStamp arrival) = 0;
};

} // namespace brivota
