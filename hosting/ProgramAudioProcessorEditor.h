#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** The program list of a processor: one row of 25 pixels per program with its name (trimmed;
    "Unnamed" when empty), in a panel that scrolls. 400 wide, as high as its rows but within
    25 ... 400. The rows only show the names.

    The plug-in window's kind "Programs" and the tab editor of that kind differ only in their
    background (see PluginWindow::ProgramAudioProcessorEditor, PluginEditor::ProgramAudioProcessorEditor). */
class ProgramListEditor : public juce::AudioProcessorEditor
{
public:
    explicit ProgramListEditor (juce::AudioProcessor&);
    ~ProgramListEditor() override;

    void resized() override;

    juce::PropertyPanel& getPanel() noexcept { return panel; }

    /** One program row: listens to the processor while it exists, and changes nothing. */
    class PropertyComp : public juce::PropertyComponent,
                         private juce::AudioProcessorListener
    {
    public:
        PropertyComp (const juce::String& name, juce::AudioProcessor&);
        ~PropertyComp() override;

        void refresh() override {}

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& owner;
    };

private:
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramListEditor)
};

namespace PluginEditor
{
    /** The program list shown in a tab: the window colour darkened by 0.4. */
    class ProgramAudioProcessorEditor : public ProgramListEditor
    {
    public:
        using ProgramListEditor::ProgramListEditor;
        void paint (juce::Graphics&) override;
    };
} // namespace PluginEditor

} // namespace brivota
