/*
 * Shows two small panels for an audio processor: a clickable program list and a read-only table of
 * its buses. Both ask the processor for names, counts and layouts whenever they draw and keep no
 * copy. The list uses its editor as model, so a click arrives in selectedRowsChanged and goes on
 * to the processor. The bus panel can also find its processor's graph node, going from desktop
 * window to document to graph, with null or 0 when a step finds nothing.
 */
#include "engine/PluginEditors.h"
#include "engine/GraphHolderDocument.h"

namespace brivota
{

namespace PluginEditor
{

ProgramAudioProcessorEditor::ProgramAudioProcessorEditor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    list.setModel (this);
    addAndMakeVisible (list);
    list.updateContent();
    // This reports back to selectedRowsChanged, which sees the processor's current program and
    // changes nothing.
    list.selectRow (p.getCurrentProgram(), true, true);
    setSize (300, 400);
}

ProgramAudioProcessorEditor::~ProgramAudioProcessorEditor()
{
    // The list must stop calling this object before its overrides are gone.
    list.setModel (nullptr);
}

void ProgramAudioProcessorEditor::resized()
{
    list.setBounds (getLocalBounds());
}

int ProgramAudioProcessorEditor::getNumRows()
{
    return processor.getNumPrograms();
}

void ProgramAudioProcessorEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& laf = getLookAndFeel();
    if (selected)
        g.fillAll (laf.findColour (juce::TextEditor::highlightColourId));
    g.setColour (laf.findColour (juce::ListBox::textColourId));
    g.drawText (processor.getProgramName (row), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void ProgramAudioProcessorEditor::selectedRowsChanged (int lastRowSelected)
{
    // Clearing the selection reports -1, which is no program.
    if (lastRowSelected >= 0 && lastRowSelected != processor.getCurrentProgram())
        processor.setCurrentProgram (lastRowSelected);
}

} // namespace PluginEditor

//==============================================================================
FilterIOConfigurationWindow::FilterIOConfigurationWindow (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    // The 20 pixels per bus match the row step in paint: one input and one output give 40 + 20 * 2
    // = 80.
    setSize (300, 40 + 20 * (p.getBusCount (true) + p.getBusCount (false)));
}

FilterIOConfigurationWindow::~FilterIOConfigurationWindow() = default;

juce::StringArray FilterIOConfigurationWindow::getBusLines() const
{
    juce::StringArray lines;
    for (bool isInput : { true, false })
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
        {
            const auto set = processor.getChannelLayoutOfBus (isInput, i);
            lines.add ((isInput ? "In " : "Out ") + juce::String (i) + ": "
                       + (set.isDisabled() ? juce::String ("disabled") : set.getDescription()));
        }
    return lines;
}

void FilterIOConfigurationWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    int y = 10;
    for (auto& line : getBusLines())
    {
        g.drawText (line, 10, y, getWidth() - 20, 20, juce::Justification::centredLeft, true);
        y += 20;
    }
}

GraphDocumentHolder* FilterIOConfigurationWindow::getGraphEditor()
{
    auto& desktop = juce::Desktop::getInstance();
    // GraphDocumentHolder is not a component type, so the cast asks whether the window object also
    // implements it.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* holder = dynamic_cast<GraphDocumentHolder*> (desktop.getComponent (i)))
            return holder;
    return nullptr;
}

AudioProcessorGraph* FilterIOConfigurationWindow::getGraph()
{
    if (auto* holder = getGraphEditor())
        return &holder->getGraphHolderDocument().getGraph();
    return nullptr;
}

AudioProcessorGraph::NodeID FilterIOConfigurationWindow::getNodeID() const
{
    // Compares addresses, so another instance of the same plug-in does not match.
    if (auto* graph = getGraph())
        for (auto* node : graph->getNodes())
            if (node->getProcessor() == &processor)
                return node->nodeID;
    return 0;
}

} // namespace brivota
