/*
 * Finds the preset file beside the running module, strips its header and hands the rest to the
 * block's state calls, and also prepares the MIDI input for each audio block. Both loaders go
 * through loadDefaultFile, which joins the path rule, the bounded read and the choice between bank
 * and program state. The constructor fixes the module path those lookups start from; takeMidiInput
 * stands apart and refills midiPortBuffers at each call that finds a buffer.
 */
#include "blocks/curve_monitor/QuillAudioProcessor.h"

#include "framework/MidiBufferTools.h"
#include "framework/SafeXml.h"

namespace brivota
{
namespace
{
// A default preset is a small file; anything larger is not read (the block gets no data).
constexpr std::size_t maxDefaultFileBytes = 64u * 1024u * 1024u;
} // namespace

QuillAudioProcessor::QuillAudioProcessor (const juce::String& n, const juce::StringArray& inNames,
                                          const juce::StringArray& outNames, const juce::StringArray& inIds,
                                          const juce::StringArray& outIds, const juce::File& runningModule)
    : InternalPlugin (n, 1, inNames, outNames, inIds, outIds, BusesProperties()),
      applicationFolder (runningModule.getParentDirectory().getFullPathName()),
      modulePath (runningModule.getFullPathName())
{
    numMidiInputPorts = numMidiOutputPorts = 1;
}

QuillAudioProcessor::~QuillAudioProcessor() = default;

juce::File QuillAudioProcessor::getRunningModule()
{
    // JUCE finds the module that holds its own code: in the bundle that is the plug-in.
    return juce::File::getSpecialLocation (juce::File::currentApplicationFile);
}

juce::File QuillAudioProcessor::defaultFileFor (const juce::String& path, const juce::String& extension)
{
    if (path.isEmpty())
        return {};

    // Only a dot beyond the first character of the last name starts an extension. "/b/Tessel.so"
    // has its slash at 2 and its dot at 9, so ".fxb" gives "/b/Tessel.fxb"; in "/a.b/tool" the dot
    // lies before the slash and the whole "tool" is kept.
    const int slash = path.lastIndexOfChar ('/');
    const int dot = path.lastIndexOfChar ('.');
    const auto baseName = slash + 1 < dot ? path.substring (slash + 1, dot) : path.substring (slash + 1);
    const auto folder = slash >= 0 ? path.substring (0, slash) : juce::String();
    const auto candidate = folder + "/" + baseName + extension;
    return juce::File::isAbsolutePath (candidate) ? juce::File (candidate) : juce::File();
}

juce::MemoryBlock QuillAudioProcessor::readWithoutHeader (const juce::File& file, int headerBytes)
{
    juce::MemoryBlock data;
    juce::String error;
    if (! readRegularFileSafely (file, maxDefaultFileBytes, data, error))
        return {};
    // A file no longer than its header holds no state: for a bank, 160 bytes or fewer give an
    // empty block.
    if (data.getSize() <= (size_t) headerBytes)
        return {};
    data.removeSection (0, (size_t) headerBytes);
    return data;
}

bool QuillAudioProcessor::loadDefaultFile (const juce::String& extension, int headerBytes, bool isBank)
{
    const auto file = defaultFileFor (modulePath, extension);
    if (file == juce::File() || ! file.exists())
        return false;
    const auto data = readWithoutHeader (file, headerBytes);
    if (isBank)
        setStateInformation (data.getData(), (int) data.getSize());
    else
        setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
    // True says that a file was there: an unreadable or too short one has reached the state call
    // with size 0.
    return true;
}

juce::MidiBuffer* QuillAudioProcessor::takeMidiInput (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    const int numPorts = juce::jmin (1, midi.size());
    updateMidiPortActivity (midi, numPorts, numSamples, true);
    if (numPorts == 0 || midi.getUnchecked (0) == nullptr)
        return nullptr;

    auto& port = *midi.getUnchecked (0);
    auto& input = *midiPortBuffers.getUnchecked (0);
    // clearQuick drops the last call's events but keeps the storage, which spares the audio thread
    // an allocation.
    input.data.clearQuick();
    if (! port.data.isEmpty() && numSamples > 0)
        MidiBufferTools::extractRange (port, input, 0, numSamples, midiScratch);
    return &port;
}

bool QuillAudioProcessor::loadDefaultBank()
{
    return loadDefaultFile (".fxb", bankHeaderBytes, true);
}

bool QuillAudioProcessor::loadDefaultProgram()
{
    return loadDefaultFile (".fxp", programHeaderBytes, false);
}

} // namespace brivota
