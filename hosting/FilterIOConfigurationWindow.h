#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/AudioProcessorGraph.h"
#include "engine/GraphDocumentHolder.h"
#include "hosting/NumberedBoxes.h"

namespace brivota
{

/** The bus-layout editor of a node's processor ("IO" window kind and tab): for the input side
    and the output side, the buses as numbered boxes with "+" and "-", the chosen bus's name,
    "Enabled" switch and channel layout.

    The processor is suspended (and its resources released) for the editor's whole life, so a
    layout can change; it is resumed when the editor goes. After each change the node loses its
    wires and the main window's canvas rebuilds wires and pins (update). */
class FilterIOConfigurationWindow : public juce::AudioProcessorEditor
{
public:
    explicit FilterIOConfigurationWindow (juce::AudioProcessor&);
    ~FilterIOConfigurationWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** After every change of the buses: the node is disconnected in the main window's graph,
        and the canvas rebuilds its wires and the node's pins. Without a main window nothing
        but the processor changes. */
    void update();

    /** The main window (the most recently added top-level component that holds a document
        with content), or null. */
    static GraphDocumentHolder* getGraphEditor();

    /** The graph of the main window's document, or null. */
    static AudioProcessorGraph* getGraph();

    /** The node of that graph that holds this editor's processor; 0 when there is none. */
    AudioProcessorGraph::NodeID getNodeID() const;

    class InputOutputConfig;
    InputOutputConfig* getConfig (bool isInput) const noexcept;

private:
    juce::Label title;
    std::unique_ptr<InputOutputConfig> inConfig, outConfig;
    // Where the processor ran before, to resume it there when no graph can say.
    double previousSampleRate = 0.0;
    int previousBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterIOConfigurationWindow)
};

/** One side (input or output) of the bus-layout editor. */
class FilterIOConfigurationWindow::InputOutputConfig : public juce::Component,
                                                       private juce::ComboBox::Listener,
                                                       private juce::Button::Listener,
                                                       private NumberedBoxes::Listener
{
public:
    InputOutputConfig (FilterIOConfigurationWindow& owner, bool isInput);
    ~InputOutputConfig() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateBusButtons();
    void updateBusLayout();

    int getCurrentBus() const noexcept { return currentBus; }

    juce::Label ioTitle, name, nameLabel, layoutLabel;
    juce::ToggleButton enabledToggle { "Enabled" };
    juce::ComboBox layouts;
    NumberedBoxes busButtons { *this };

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;

    void addColumn() override;
    void removeColumn() override;
    void columnSelected (int columnId) override;

    juce::AudioProcessor::Bus* getBus() const;
    InputOutputConfig* getOtherSide() const;

    FilterIOConfigurationWindow& owner;
    const bool isInput;
    int currentBus = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputOutputConfig)
};

} // namespace brivota
