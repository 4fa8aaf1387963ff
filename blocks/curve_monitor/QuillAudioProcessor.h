#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** Base of the MIDI Curve and MIDI Monitor blocks: one MIDI input and output, no audio bus,
    and the default bank (".fxb") or program (".fxp") file beside the running module, which a
    new block starts from.

    The running module is the program, or the plug-in's shared object in the bundle, so a
    plug-in's default files lie beside Tessel.so, not beside its host. */
class QuillAudioProcessor : public InternalPlugin
{
public:
    static constexpr int bankHeaderBytes = 160;
    static constexpr int programHeaderBytes = 60;

    /** One MIDI input and one MIDI output; runningModule names the file the defaults are
        looked for beside. */
    QuillAudioProcessor (const juce::String& name, const juce::StringArray& inputPortNames,
                         const juce::StringArray& outputPortNames, const juce::StringArray& inputPortIds,
                         const juce::StringArray& outputPortIds, const juce::File& runningModule);
    ~QuillAudioProcessor() override;

    /** The file of the code that runs (the program or the plug-in's shared object). */
    static juce::File getRunningModule();

    /** The default file for a module path: its folder, then the name without its last
        extension (the whole name when its only "." is the first character) and extension. */
    static juce::File defaultFileFor (const juce::String& modulePath, const juce::String& extension);

    /** A found file's bytes without their header; a folder or an unreadable file gives none. */
    static juce::MemoryBlock readWithoutHeader (const juce::File& file, int headerBytes);

    /** Hands the default bank to setStateInformation; false when there is none. */
    bool loadDefaultBank();
    /** Hands the default program to setCurrentProgramStateInformation; false when there is none. */
    bool loadDefaultProgram();

    /** Stamps the input's activity and moves the block's events (positions 0 to numSamples - 1)
        from the graph's buffer into the block's own input buffer (midiPortBuffers[0]). Returns
        the graph's buffer, where the output goes, or null when there is none. Audio thread. */
    juce::MidiBuffer* takeMidiInput (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept;

    const juce::String applicationFolder;
    const juce::String modulePath;

private:
    bool loadDefaultFile (const juce::String& extension, int headerBytes, bool isBank);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillAudioProcessor)
};

} // namespace brivota
