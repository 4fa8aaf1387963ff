/*
 * Loads a VST3 module with dlopen and drives the plug-in through the raw VST3 interfaces, standing
 * in for the host on the other side. Small host objects serve the plug-in's calls: event and
 * parameter lists carry data into and out of a block, memory streams carry state, and the
 * component handler collects edits. The constructor builds the whole object graph and records why
 * it could not; prepare() must then succeed before process() does any work. The destructor takes
 * the graph down in reverse, ending with the library whose code the other steps still call.
 */
#include "plugin/bundle/Vst3TestHost.h"

#include <cstring>
#include <dlfcn.h>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace brivota::test
{

using namespace Steinberg;

namespace
{
// A TUID parameter decays to a pointer, so the size has to come from the type: the comparison
// covers the full 16 bytes.
bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

/** The host's objects live as long as the host: the plug-in's references change nothing. */
#define TESSEL_TEST_HOST_OBJECT(Interface)                                            \
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override          \
    {                                                                                \
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Interface##_iid))           \
        {                                                                            \
            *obj = this;                                                             \
            return kResultOk;                                                        \
        }                                                                            \
        *obj = nullptr;                                                              \
        return kNoInterface;                                                         \
    }                                                                                \
    uint32 PLUGIN_API addRef() override { return 1; }                                \
    uint32 PLUGIN_API release() override { return 1; }

struct HostApplication : Vst::IHostApplication
{
    // Expands to the FUnknown methods: a query for this interface or for FUnknown gives the object
    // itself, and any other id gives a null pointer with kNoInterface. As no count is kept, these
    // objects may also sit on the stack.
    TESSEL_TEST_HOST_OBJECT (Vst::IHostApplication)

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Tessel test host";
        // The assignment happens inside the test, so the terminating zero is copied before the
        // loop returns. The text takes 17 of the 128 characters of a String128.
        for (int i = 0;; ++i)
            if ((name[i] = (Vst::TChar) text[i]) == 0)
                return kResultOk;
    }

    // Refuses every class, so a plug-in that asks the host for a message or an attribute list gets
    // a null pointer and kResultFalse.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
};

struct ComponentHandler : Vst::IComponentHandler
{
    TESSEL_TEST_HOST_OBJECT (Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    // An edit comes with no place in a block, so its offset is recorded as 0. The lock pairs with
    // the one in takeEdits(), since the controller may report from another thread than the one
    // that collects.
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> l (lock);
        edits.push_back ({ id, 0, value });
        return kResultOk;
    }

    std::mutex lock;
    std::vector<Vst3TestHost::ParameterPoint> edits;
};

// Serves both directions: process() fills one list for the plug-in to read, and hands over an
// empty one that the plug-in fills through addEvent().
struct EventList : Vst::IEventList
{
    TESSEL_TEST_HOST_OBJECT (Vst::IEventList)

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

// The points of one parameter within a block. They stay in the order they were added, with no
// sorting by offset, so whoever fills a queue must add them in ascending offset order as VST3
// expects.
struct ParamValueQueue : Vst::IParamValueQueue
{
    TESSEL_TEST_HOST_OBJECT (Vst::IParamValueQueue)

    explicit ParamValueQueue (Vst::ParamID i) : id (i) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.push_back ({ offset, value });
        return kResultOk;
    }

    const Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// Holds one queue per parameter id. The caller gets bare pointers to the queues, and this object
// keeps the ownership.
struct ParameterChanges : Vst::IParameterChanges
{
    TESSEL_TEST_HOST_OBJECT (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A known id gets its existing queue back, so points for the same parameter gather in one
        // place. Adding id 7 at offset 0 and again at offset 64 leaves one queue with two points,
        // and index is the same both times.
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        index = (int32) queues.size();
        queues.push_back (std::make_unique<ParamValueQueue> (id));
        return queues.back().get();
    }

    // Held by pointer so that a queue handed out earlier stays where it is when the vector grows.
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// A growable byte stream for plug-in state. Reading and writing share one position, which stays
// between 0 and the size of the data.
struct MemoryStream : IBStream
{
    TESSEL_TEST_HOST_OBJECT (IBStream)

    MemoryStream() = default;
    explicit MemoryStream (const juce::MemoryBlock& b) : data (b) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numRead) override
    {
        // Cuts the request to what is left: with 10 bytes held and the position at 8, a request
        // for 4 reads 2. At the end it reads 0 and still returns success, so a reader has to look
        // at numRead.
        const auto n = (int32) juce::jmin ((juce::int64) numBytes, (juce::int64) data.getSize() - position);
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) juce::jmax (0, n));
        position += juce::jmax (0, n);
        if (numRead != nullptr)
            *numRead = juce::jmax (0, n);
        return kResultTrue;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numWritten) override
    {
        const auto n = juce::jmax (0, numBytes);
        // Grows the block only when the write runs past its end; otherwise it overwrites in place.
        // With 10 bytes held, writing 8 at position 4 makes the size 12, and the first 4 bytes
        // stay as they were.
        if (position + n > (juce::int64) data.getSize())
            data.setSize ((size_t) (position + n));
        if (n > 0)
            std::memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) n);
        position += n;
        if (numWritten != nullptr)
            *numWritten = n;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. The result is clamped rather
        // than refused: in a stream of 10 bytes, seeking to 15 lands on 10. That keeps read() from
        // computing a negative remainder.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (juce::int64) data.getSize();
        position = juce::jlimit ((juce::int64) 0, (juce::int64) data.getSize(), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }

    juce::MemoryBlock data;
    juce::int64 position = 0;
};

#undef TESSEL_TEST_HOST_OBJECT

// Asks an object for another of its interfaces; a null object or a refusal gives null. The iid
// must belong to Interface, because the result passes through void* and the cast cannot check it.
// On success the caller holds a reference and has to release it.
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

// Turns an output event into a MIDI message. Channels go from 0-based to JUCE's 1 to 16, and
// velocities from 0..1 to 0..127, so 0.5 becomes 64. The known flag tells the caller whether the
// returned message means anything.
juce::MidiMessage toMidi (const Vst::Event& e, bool& known)
{
    known = true;
    switch (e.type)
    {
        case Vst::Event::kNoteOnEvent:
            return juce::MidiMessage::noteOn (e.noteOn.channel + 1, e.noteOn.pitch, (juce::uint8) juce::roundToInt (e.noteOn.velocity * 127.0f));
        case Vst::Event::kNoteOffEvent:
            return juce::MidiMessage::noteOff (e.noteOff.channel + 1, e.noteOff.pitch, (juce::uint8) juce::roundToInt (e.noteOff.velocity * 127.0f));
        case Vst::Event::kLegacyMIDICCOutEvent:
        {
            const auto& c = e.midiCCOut;
            const int channel = c.channel + 1;
            // Numbers below 128 are ordinary MIDI controllers. VST3 numbers aftertouch, pitch bend
            // and program change above them, so those need messages of their own.
            if (c.controlNumber < 128)
                return juce::MidiMessage::controllerEvent (channel, c.controlNumber, c.value);
            if (c.controlNumber == Vst::kAfterTouch)
                return juce::MidiMessage::channelPressureChange (channel, c.value);
            // The two 7-bit halves come low part first: value 0 with value2 64 gives 64 << 7 =
            // 8192, the centre of the wheel.
            if (c.controlNumber == Vst::kPitchBend)
                return juce::MidiMessage::pitchWheel (channel, (c.value & 0x7f) | ((c.value2 & 0x7f) << 7));
            if (c.controlNumber == Vst::kCtrlProgramChange)
                return juce::MidiMessage::programChange (channel, c.value);
            break;
        }
        default:
            break;
    }
    known = false;
    return {};
}
} // namespace

//==============================================================================
struct Vst3TestHost::Objects
{
    // These two are handed to the plug-in by address, so they must outlive it. They do, because
    // the destructor's body releases the plug-in before this struct is destroyed.
    HostApplication application;
    ComponentHandler handler;
    void* library = nullptr;
    bool (*moduleExit)() = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    // True when the controller was created as a class of its own, and so has its own initialize()
    // and terminate(). When the component itself is the controller, the component's calls cover
    // both.
    bool separateController = false;
    // Four buffers of the prepared block size: 0 and 1 are the input pair, 2 and 3 the output
    // pair.
    std::vector<std::vector<float>> channels;
};

// A failed open() does not throw. The host stays with whatever was made so far, and the
// destructor's null checks release just that much.
Vst3TestHost::Vst3TestHost (const juce::File& file) : objects (std::make_unique<Objects>())
{
    problem = open (file);
    valid = problem.isEmpty();
}

// Each step stores its result in objects at once, so an early return leaves nothing untracked for
// the destructor.
juce::String Vst3TestHost::open (const juce::File& file)
{
    auto& o = *objects;
    const auto fail = [] (const juce::String& why) { return why; };

    // RTLD_NOW resolves the functions the library needs here, so a missing one fails with a
    // dlerror() text instead of during a later call. RTLD_LOCAL keeps its symbols from being used
    // to resolve other libraries.
    o.library = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (o.library == nullptr)
        return fail ("dlopen: " + juce::String (dlerror()));

    if (auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (o.library, "ModuleEntry")))
        if (! entry (o.library))
            return fail ("ModuleEntry failed");
    // Looked up only after the entry call: when ModuleEntry fails, this stays null and the
    // destructor does not call the exit function.
    o.moduleExit = reinterpret_cast<bool (*)()> (dlsym (o.library, "ModuleExit"));

    auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (o.library, "GetPluginFactory"));
    o.factory = getFactory != nullptr ? getFactory() : nullptr;
    if (o.factory == nullptr)
        return fail ("no factory");

    // Takes the first audio effect class that can be created. Classes of other categories, such as
    // a separate controller, are passed over, and a failed creation moves on to the next class.
    for (int32 i = 0; i < o.factory->countClasses() && o.component == nullptr; ++i)
    {
        PClassInfo info;
        if (o.factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* made = nullptr;
        if (o.factory->createInstance (info.cid, Vst::IComponent_iid, &made) == kResultOk)
            o.component = static_cast<Vst::IComponent*> (made);
    }
    if (o.component == nullptr || o.component->initialize (&o.application) != kResultOk)
        return fail ("no component");

    // A plug-in may implement component and controller in one object, which this query finds.
    // Otherwise the component names the class of its controller, and the factory makes it.
    o.controller = query<Vst::IEditController> (o.component, Vst::IEditController_iid);
    if (o.controller == nullptr)
    {
        TUID controllerId;
        void* made = nullptr;
        if (o.component->getControllerClassId (controllerId) != kResultOk
            || o.factory->createInstance (controllerId, Vst::IEditController_iid, &made) != kResultOk)
            return fail ("no controller");
        o.controller = static_cast<Vst::IEditController*> (made);
        o.separateController = true;
        if (o.controller->initialize (&o.application) != kResultOk)
            return fail ("the controller does not initialise");
    }

    o.componentConnection = query<Vst::IConnectionPoint> (o.component, Vst::IConnectionPoint_iid);
    o.controllerConnection = query<Vst::IConnectionPoint> (o.controller, Vst::IConnectionPoint_iid);
    // Connection points are optional, so the halves are joined only when both have one, and then
    // in both directions. The destructor tests the same condition before it disconnects them.
    if (o.componentConnection != nullptr && o.controllerConnection != nullptr)
    {
        o.componentConnection->connect (o.controllerConnection);
        o.controllerConnection->connect (o.componentConnection);
    }
    o.controller->setComponentHandler (&o.handler);

    o.processor = query<Vst::IAudioProcessor> (o.component, Vst::IAudioProcessor_iid);
    if (o.processor == nullptr)
        return fail ("no audio processor");
    return {};
}

// Undoes prepare() and open() in reverse order. The library closes last, because each release and
// terminate above it runs code that lives in the library.
Vst3TestHost::~Vst3TestHost()
{
    auto& o = *objects;
    if (active)
    {
        o.processor->setProcessing (false);
        o.component->setActive (false);
    }
    if (o.componentConnection != nullptr && o.controllerConnection != nullptr)
    {
        o.componentConnection->disconnect (o.controllerConnection);
        o.controllerConnection->disconnect (o.componentConnection);
    }
    for (auto* connection : { o.componentConnection, o.controllerConnection })
        if (connection != nullptr)
            connection->release();
    if (o.processor != nullptr)
        o.processor->release();
    if (o.controller != nullptr)
    {
        o.controller->setComponentHandler (nullptr);
        // A controller that shares the component's object is terminated with the component below;
        // doing it here too would terminate that object twice.
        if (o.separateController)
            o.controller->terminate();
        o.controller->release();
    }
    if (o.component != nullptr)
    {
        o.component->terminate();
        o.component->release();
    }
    if (o.factory != nullptr)
        o.factory->release();
    if (o.moduleExit != nullptr)
        o.moduleExit();
    if (o.library != nullptr)
        dlclose (o.library);
}

// Gives the component its state first, then shows the same bytes to the controller, so that it can
// match its values.
bool Vst3TestHost::setState (const juce::MemoryBlock& state)
{
    // Two streams, because each keeps its own position: after the component has read one to the
    // end, the controller would find nothing left in it.
    MemoryStream forComponent (state), forController (state);
    if (! valid || objects->component->setState (&forComponent) != kResultOk)
        return false;
    // A controller needs not read it (JUCE's takes the values from the processor meanwhile).
    const auto read = objects->controller->setComponentState (&forController);
    return read == kResultOk || read == kNotImplemented;
}

juce::MemoryBlock Vst3TestHost::getState()
{
    MemoryStream stream;
    if (! valid || objects->component->getState (&stream) != kResultOk)
        return {};
    return stream.data;
}

// The order matters to VST3: bus arrangement, setup and bus activation happen while the component
// is inactive, then it is activated, and processing starts last.
bool Vst3TestHost::prepare (double sampleRate, int blockSize)
{
    if (! valid)
        return false;
    auto& o = *objects;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    o.processor->setBusArrangements (&stereo, 1, &stereo, 1);

    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = blockSize;
    setup.sampleRate = sampleRate;
    if (o.processor->setupProcessing (setup) != kResultOk)
        return false;

    // Visits the four pairings of audio or event with input or output, and switches on every bus
    // the component reports for each.
    for (auto type : { Vst::kAudio, Vst::kEvent })
        for (auto direction : { Vst::kInput, Vst::kOutput })
            for (int32 i = 0; i < o.component->getBusCount (type, direction); ++i)
                o.component->activateBus (type, direction, i, true);

    // process() turns away longer blocks, since the buffers allocated here hold just this many
    // samples per channel.
    maxBlockSize = blockSize;
    o.channels.assign (4, std::vector<float> ((size_t) blockSize, 0.0f));
    active = o.component->setActive (true) == kResultOk;
    o.processor->setProcessing (true);
    return active;
}

// Asks about event bus 0, with the channel made 0-based: channel 10 is passed as 9. The wider
// return type leaves room for -1 beside the full range of 32-bit parameter ids.
juce::int64 Vst3TestHost::getMidiMapping (int channel, int controllerNumber)
{
    auto* mapping = query<Vst::IMidiMapping> (objects->controller, Vst::IMidiMapping_iid);
    if (mapping == nullptr)
        return -1;
    Vst::ParamID id = 0;
    const auto result = mapping->getMidiControllerAssignment (0, (int16) (channel - 1), (Vst::CtrlNumber) controllerNumber, id);
    mapping->release();
    return result == kResultTrue ? (juce::int64) id : -1;
}

int Vst3TestHost::getParameterCount()
{
    return valid ? (int) objects->controller->getParameterCount() : 0;
}

// Compares titles exactly and returns the first match. On a host that failed to open, the count is
// 0, so the loop never touches the missing controller.
juce::int64 Vst3TestHost::findParameter (const juce::String& title)
{
    for (int32 i = 0; i < getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (objects->controller->getParameterInfo (i, info) != kResultOk)
            continue;
        juce::String name;
        // The title is a fixed array of 128 UTF-16 units, so the loop stops at the terminator or
        // at the end of the array.
        for (int c = 0; c < 128 && info.title[c] != 0; ++c)
            name += juce::String::charToString ((juce::juce_wchar) info.title[c]);
        if (name == title)
            return (juce::int64) info.id;
    }
    return -1;
}

// Needs a controller, so call it only on a valid host.
double Vst3TestHost::getControllerValue (juce::uint32 id)
{
    return objects->controller->getParamNormalized (id);
}

// Runs one block: converts the inputs to VST3 lists, calls the plug-in, and converts what it wrote
// back. A host that is not active, or a block longer than prepared, gives an empty Output without
// calling the plug-in.
Vst3TestHost::Output Vst3TestHost::process (const juce::MidiBuffer& events, const std::vector<ParameterPoint>& changes, int numSamples)
{
    Output out;
    if (! active || numSamples > maxBlockSize)
        return out;
    auto& o = *objects;

    EventList inputEvents, outputEvents;
    for (const auto meta : events)
    {
        const auto m = meta.getMessage();
        Vst::Event e {};
        e.sampleOffset = meta.samplePosition;
        // JUCE does not count a note-on with velocity 0 as a note-on, so such a message takes the
        // note-off branch below.
        if (m.isNoteOn())
        {
            e.type = Vst::Event::kNoteOnEvent;
            // The fields are channel, pitch, tuning, velocity, length and note id, where -1 means
            // no id. The note-off struct has another order, with velocity straight after pitch.
            e.noteOn = { (int16) (m.getChannel() - 1), (int16) m.getNoteNumber(), 0.0f, m.getFloatVelocity(), 0, -1 };
        }
        else if (m.isNoteOff())
        {
            e.type = Vst::Event::kNoteOffEvent;
            e.noteOff = { (int16) (m.getChannel() - 1), (int16) m.getNoteNumber(), m.getFloatVelocity(), -1, 0.0f };
        }
        else
        {
            // Only note-ons and note-offs go in as events. To move a controller, pass a parameter
            // change for the id that getMidiMapping() returns.
            continue;
        }
        inputEvents.addEvent (e);
    }

    ParameterChanges inputChanges, outputChanges;
    // Changes to one parameter share a queue in the order given, so the caller lists them by
    // ascending offset.
    for (const auto& c : changes)
    {
        int32 index = 0, point = 0;
        if (auto* queue = inputChanges.addParameterData (c.id, index))
            queue->addPoint (c.offset, c.value, point);
    }

    float* in[2] = { o.channels[0].data(), o.channels[1].data() };
    float* outChannels[2] = { o.channels[2].data(), o.channels[3].data() };
    // Cleared for each block, inputs included, so that nothing left in the buffers from an earlier
    // call reaches this one.
    for (auto& channel : o.channels)
        std::fill (channel.begin(), channel.end(), 0.0f);
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = in;
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outChannels;

    Vst::ProcessContext context {};
    context.sampleRate = 48000.0;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.outputEvents = &outputEvents;
    data.processContext = &context;

    if (o.processor->process (data) != kResultOk)
        return out;

    for (const auto& e : outputEvents.events)
    {
        bool known = false;
        const auto m = toMidi (e, known);
        if (known)
            out.midi.addEvent (m, e.sampleOffset);
    }
    // The result is grouped by parameter, not sorted by time: points of id 5 at offsets 0 and 64
    // come before a point of id 9 at 32 when the plug-in added id 5 first.
    for (const auto& queue : outputChanges.queues)
        for (const auto& p : queue->points)
            out.parameterChanges.push_back ({ queue->id, p.first, p.second });
    return out;
}

// Hands over the edits since the previous call and starts afresh, so each edit is returned once.
std::vector<Vst3TestHost::ParameterPoint> Vst3TestHost::takeEdits()
{
    const std::lock_guard<std::mutex> l (objects->handler.lock);
    auto edits = std::move (objects->handler.edits);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly before the lock
    // is let go.
    objects->handler.edits.clear();
    return edits;
}

} // namespace brivota::test
