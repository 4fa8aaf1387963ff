#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

class GraphHolderDocument;

/** A top-level window that holds the project document (the main window). The bus-layout
    editor finds the graph through it. */
class GraphDocumentHolder
{
public:
    virtual ~GraphDocumentHolder() = default;
    virtual GraphHolderDocument& getGraphHolderDocument() = 0;
};

namespace PluginEditor
{
    /** The program list of a processor; clicking a row selects that program. */
    class ProgramAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        private juce::ListBoxModel
    {
    public:
        explicit ProgramAudioProcessorEditor (juce::AudioProcessor&);
        ~ProgramAudioProcessorEditor() override;

        void resized() override;
        juce::ListBox& getList() noexcept { return list; }

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;

        juce::ListBox list;
    };
} // namespace PluginEditor

/** The bus layout of a processor: one row per input and output bus with its channel set. */
class FilterIOConfigurationWindow : public juce::AudioProcessorEditor
{
public:
    explicit FilterIOConfigurationWindow (juce::AudioProcessor&);
    ~FilterIOConfigurationWindow() override;

    void paint (juce::Graphics&) override;

    /** The main window that holds the document: the last top-level component that is one. */
    static GraphDocumentHolder* getGraphEditor();

    /** The graph of that window's document, or null. */
    static AudioProcessorGraph* getGraph();

    /** The node of that graph that holds this window's processor; 0 when there is none. */
    AudioProcessorGraph::NodeID getNodeID() const;

    /** One "<In|Out> <index>: <channel set>" per bus. */
    juce::StringArray getBusLines() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterIOConfigurationWindow)
};

} // namespace brivota
