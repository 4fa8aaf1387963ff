#pragma once

#include "engine/NodeEditorWindow.h"
#include "hosting/ProgramAudioProcessorEditor.h"

namespace brivota
{

/** The window of one editor of a graph node: the plug-in's or block's own editor ("Normal", a
    generic parameter editor when it has none), a generic parameter editor ("Generic"), the
    program list ("Programs") or the bus layout ("IO").

    Its title bar has minimise, close, always-on-top and attach-as-tab buttons. It keeps its
    position, size, open state and always-on-top state in the node's properties (the name
    functions of NodeEditorWindow), which travel with the project. The editor is shown without
    the window owning it; closing deletes it unless the attach path takes it for a tab. */
class PluginWindow : public NodeEditorWindow
{
public:
    PluginWindow (AudioProcessorGraph::Node::Ptr node, int kind, juce::OwnedArray<NodeEditorWindow>& activeWindows,
                  juce::ApplicationProperties* appProperties);
    ~PluginWindow() override;

    /** Marks the window closed in the node, deletes its editor and leaves the active list, which
        deletes the window. */
    void close() override;
    std::unique_ptr<juce::Component> takeEditorAndClose() override;

    /** The editor a window of that kind shows for a processor; null for any other kind. */
    static std::unique_ptr<juce::Component> createEditor (juce::AudioProcessor&, int kind);

    /** Makes PluginWindow the engine's node editor factory (windows and tab editors). */
    static void installAsNodeEditorFactory();

    float getDesktopScaleFactor() const override { return 1.0f; }
    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    void alwaysOnTopButtonPressed() override;
    void attachAsTabButtonPressed() override;

    /** The program list shown in a window: grey. */
    class ProgramAudioProcessorEditor : public ProgramListEditor
    {
    public:
        using ProgramListEditor::ProgramListEditor;
        void paint (juce::Graphics&) override;
    };

private:
    juce::OwnedArray<NodeEditorWindow>& activeWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace brivota
