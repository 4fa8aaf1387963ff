#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/AudioProcessorGraph.h"
#include "framework/DocumentWindow.h"

namespace brivota
{

/** A top-level window showing one editor of a graph node: 0 "Normal" (the plug-in's own editor),
    1 "Generic" (parameter list), 2 "Programs" (program list), 3 "IO" (bus layout).

    It lives in the list it is given (the document's) and leaves it when closed. Messages for the
    canvas ("attach_" ...) go out through its action broadcaster. */
class PluginWindow : public DocumentWindow,
                     public juce::ActionBroadcaster
{
public:
    PluginWindow (AudioProcessorGraph::Node::Ptr node, int kind,
                  juce::OwnedArray<PluginWindow>& activeWindows, juce::ApplicationProperties* appProperties);
    ~PluginWindow() override;

    /** The editor of a kind for a processor: its own editor (or the generic one when it has
        none), the generic editor, the program list or the bus layout; null for other kinds. */
    static std::unique_ptr<juce::Component> createEditor (juce::AudioProcessor&, int kind);

    /** Deletes the editor, marks the node's "uiopen_" key of this kind false, leaves the list
        and deletes the window. */
    void close();

    void closeButtonPressed() override { close(); }
    void alwaysOnTopButtonPressed() override;
    void moved() override;
    void resized() override;

    const AudioProcessorGraph::Node::Ptr node;
    const int kind;

private:
    void storeBounds();

    juce::OwnedArray<PluginWindow>& activeWindows;
    juce::ApplicationProperties* const appProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace brivota
