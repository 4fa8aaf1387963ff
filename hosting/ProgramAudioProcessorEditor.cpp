/*
 * Builds a scrolling list of a processor's program names, read once at construction, so later
 * changes to the programs do not show. The editor's height follows from the rows, and the tab
 * variant at the end adds only its background.
 */
#include "hosting/ProgramAudioProcessorEditor.h"

namespace brivota
{

namespace
{
constexpr int rowHeight = 25;
}

ProgramListEditor::PropertyComp::PropertyComp (const juce::String& name, juce::AudioProcessor& p)
    : juce::PropertyComponent (name, rowHeight), owner (p)
{
    owner.addListener (this);
}

ProgramListEditor::PropertyComp::~PropertyComp()
{
    // Must match the addListener above, or the processor would keep calling a deleted row.
    owner.removeListener (this);
}

//==============================================================================
ProgramListEditor::ProgramListEditor (juce::AudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setOpaque (true);
    addAndMakeVisible (panel);

    juce::Array<juce::PropertyComponent*> rows;
    int height = 0;
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        auto name = p.getProgramName (i).trim();
        rows.add (new PropertyComp (name.isEmpty() ? juce::String ("Unnamed") : name, p));
        height += rows.getLast()->getPreferredHeight();
    }
    // The panel takes ownership of the rows made with new above.
    panel.addProperties (rows);

    // Three programs give 75, twenty give 400 instead of 500, and none still gives one row's 25.
    setSize (400, juce::jlimit (rowHeight, 400, height));
}

ProgramListEditor::~ProgramListEditor() = default;

void ProgramListEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

void PluginEditor::ProgramAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
}

} // namespace brivota
