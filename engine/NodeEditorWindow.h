#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/AudioProcessorGraph.h"
#include "framework/DocumentWindow.h"

namespace brivota
{

/** A top-level window showing one editor of a graph node, of one kind: 0 "Normal" (the
    processor's own editor), 1 "Generic" (parameter list), 2 "Programs" (program list), 3 "IO"
    (bus layout). The project document keeps the open ones; the plug-in hosting layer makes
    them (PluginWindow) through the installed NodeEditorFactory.

    The window lives in the document's list of windows and leaves it (and is deleted) when
    closed. Messages for the canvas ("attach_" + node ID) go out through its action broadcaster. */
class NodeEditorWindow : public DocumentWindow,
                         public juce::ActionBroadcaster
{
public:
    NodeEditorWindow (AudioProcessorGraph::Node::Ptr node, int kind, const juce::String& title,
                      juce::Colour backgroundColour, int requiredButtons);

    /** Closes the window and deletes its editor. */
    virtual void close() = 0;

    /** Closes the window without deleting its editor, which the caller takes (to show it in a
        tab); null when the window showed none. */
    virtual std::unique_ptr<juce::Component> takeEditorAndClose() = 0;

    /** Pins the window on top or not, and shows it on the title bar's button. Changing it makes
        the native window anew on Linux: the editor is taken out meanwhile, so that a plug-in
        editor embedded from its own native window moves to the new one. */
    void setAlwaysOnTopKeepingEditor (bool shouldBeOnTop);

    ~NodeEditorWindow() override;

    const AudioProcessorGraph::Node::Ptr node;
    const int kind;

    enum Kinds { normal = 0, generic = 1, programs = 2, io = 3 };

    /** "Normal", "Generic", "Programs", "IO"; empty for any other kind. */
    static juce::String getTypeName (int kind);

    /** The node properties in which the window of a kind keeps its state: prefix + kind name. */
    static juce::String getLastXProp (int kind) { return "uiLastX_" + getTypeName (kind); }
    static juce::String getLastYProp (int kind) { return "uiLastY_" + getTypeName (kind); }
    static juce::String getLastWProp (int kind) { return "uiLastW_" + getTypeName (kind); }
    static juce::String getLastHProp (int kind) { return "uiLastH_" + getTypeName (kind); }
    static juce::String getOpenProp (int kind) { return "uiopen_" + getTypeName (kind); }
    static juce::String getAlwaysOnTopProp (int kind) { return "uiAlwaysOnTop_" + getTypeName (kind); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeEditorWindow)
};

/** Keeps the node of an editor that has just been deleted until the message thread's event loop
    has polled again, when its processor is a VST3 plug-in: the processor may be the last VST3
    instance, whose deletion in the round that unregistered the editor's descriptors frees
    JUCE's VST3 run loop before that round calls it (LaterRoundCalls). The node may leave its
    graph meanwhile. Message thread. */
void keepNodeWhileItsEditorCloses (AudioProcessorGraph::Node::Ptr);

/** Deletes an editor of the node taken out of its window or tab: once JUCE's work posted for a
    plug-in window it embeds has run (ClosingEditors), the node kept until then and, after it,
    as keepNodeWhileItsEditorCloses keeps it. Message thread. */
void closeNodeEditor (std::unique_ptr<juce::Component> editor, AudioProcessorGraph::Node::Ptr);

/** Lets go at once of the nodes kept so, and of the editors still waiting to be deleted before
    them: a document going away leaves nothing behind. */
void releaseNodesOfClosedEditors();

/** Makes the windows and tab editors of nodes. The engine knows only this interface; the plug-in
    hosting layer installs the real one at start-up. Without one, no node editor opens. */
class NodeEditorFactory
{
public:
    virtual ~NodeEditorFactory() = default;

    /** A new window of that kind for the node, shown; the caller adds it to the list. */
    virtual NodeEditorWindow* createWindow (AudioProcessorGraph::Node::Ptr node, int kind,
                                            juce::OwnedArray<NodeEditorWindow>& activeWindows,
                                            juce::ApplicationProperties* appProperties) = 0;

    /** The editor of that kind for a tab of the main window; null for an unknown kind. */
    virtual std::unique_ptr<juce::Component> createTabEditor (juce::AudioProcessor&, int kind) = 0;

    /** Replaces the process-wide factory (message thread). */
    static void install (std::unique_ptr<NodeEditorFactory>);

    /** The installed factory, or null. */
    static NodeEditorFactory* getInstalled() noexcept;
};

} // namespace brivota
