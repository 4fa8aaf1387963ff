#pragma once

#include <memory>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

/** Pieces of the project XML shared by the document's writers and readers. */
namespace ProjectXml
{
    /** What a project file may ask for. A value beyond these (or not a number, or infinite) is
        ignored or brought into range, and the load says so. */
    constexpr int maxBusIndex = 255;
    constexpr AudioProcessorGraph::NodeID maxNodeIDInFile = 1000000000;
    constexpr double maxCanvasCoordinate = 1.0e6;
    constexpr int maxWindowExtent = 16384;
    constexpr int maxWindowPosition = 65536;
    constexpr double maxTempo = 100000.0;

    /** A number attribute read as JUCE reads it when it is finite and within [minimum, maximum];
        a value beyond the range is clamped, one that is not finite gives the fallback. problem
        tells what was replaced (empty when nothing was). A missing attribute gives the fallback. */
    double readNumber (const juce::XmlElement&, const juce::String& name, double fallback,
                       double minimum, double maximum, juce::String& problem);

    /** The same for an int attribute. */
    int readInt (const juce::XmlElement&, const juce::String& name, int fallback,
                 int minimum, int maximum, juce::String& problem);

    /** The four window kinds of a node's editor, in the order their keys are written. */
    static constexpr int numWindowKinds = 4;

    /** "Normal", "Generic", "Programs", "IO"; empty for any other kind. */
    juce::String getWindowKindName (int kind);

    /** A random version-4 UUID as 32 lower-case hexadecimal digits. */
    juce::String createNodeUuid();

    /** An "INPUTS" or "OUTPUTS" element with one "BUS" per bus of the layout. */
    std::unique_ptr<juce::XmlElement> createBusLayoutXml (const juce::AudioProcessor::BusesLayout&, bool isInput);

    /** Updates the input or output list of the layout from a "LAYOUT" element, adding or
        removing buses of the processor as needed. A "BUS" whose index is negative or beyond
        maxBusIndex is ignored and named in problems. */
    void readBusLayoutFromXml (juce::AudioProcessor::BusesLayout&, juce::AudioProcessor&,
                               const juce::XmlElement& layout, bool isInput, juce::StringArray* problems = nullptr);

    /** How a "CONNECTION" element is written: in a project file, with "mutable" and the colour
        without leading zeros; in a fragment (clipboard, macro file), without "mutable" and with
        the colour as eight digits. */
    enum class ConnectionForm { project, fragment };

    std::unique_ptr<juce::XmlElement> createConnectionXml (const AudioProcessorGraph::Connection&, ConnectionForm);

    /** A wire from a "CONNECTION" element; the colour text is read as hexadecimal digits. */
    AudioProcessorGraph::Connection readConnectionXml (const juce::XmlElement&, const juce::String& defaultColour);

    /** The description of the first child that describes a plug-in; reads the attributes of
        both the older form ("uid" only) and the current one ("uniqueId" and "uid"). */
    std::optional<juce::PluginDescription> readPluginDescription (const juce::XmlElement& filter);

    /** Whether the description is one of the graph's input or output nodes. */
    bool isIODescription (const juce::PluginDescription&);

    /** Formats whose instances are made by this program itself, not loaded from a binary. */
    bool isBuiltInFormat (const juce::String& formatName);

    /** The entry of the user's known plug-ins that a description read from a file stands for:
        same format and name, and the same unique ID (either form). An entry at the same path
        is preferred. Nothing when the user's list has no such plug-in. */
    std::optional<juce::PluginDescription> findKnownPlugin (const juce::KnownPluginList&, const juce::PluginDescription&);

    /** What a "TABS" element may give the tabs: more tabs, or longer names, cost every layout
        and paint of the tab bar. */
    constexpr int maxTabs = 256;
    constexpr int maxTabNameLength = 256;

    /** Brings a "TABS" element within what the tabs show: "TAB" children only, one block
        editor tab per node and one frame per node in a multi-editor (the first ones), at most
        maxTabs tabs, names cut to maxTabNameLength characters. Returns a line for each kind of
        thing left out or cut; none when the element was within bounds. */
    juce::StringArray boundTabsXml (juce::XmlElement& tabs);

    /** Decodes a "STATE" text; false when it is not clean base64 of a size a processor can
        take, and then the block is left empty. */
    bool decodeState (const juce::String& text, juce::MemoryBlock& result);
} // namespace ProjectXml

} // namespace brivota
