// A hosted VST3 plug-in whose block goes while its editor is open outlives the round of the
// event loop in which the editor closed: JUCE's VST3 host frees its shared run loop with the
// last instance, and the loop still calls, in that round, the callbacks of the descriptors the
// closing editor unregistered.

#include <fcntl.h>
#include <unistd.h>
#include <X11/keysym.h>

#include "hosting/gui/PluginWindowsOnCanvas.h"
#include "framework/SettingsKeys.h"
#include "hosting/PluginWindow.h"
#include "plugins/TestPlugins.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** A descriptor that is always ready, numbered above the event loop's others: one round calls
    the callbacks of the descriptors its poll found ready in the order of their numbers, so this
    one comes last in every round. It tells whether the node was still there at the end of the
    first round in which it had left the graph. */
class RoundEndWitness
{
public:
    RoundEndWitness (AudioProcessorGraph& g, NodeID id)
        : graph (g), nodeId (id), node (g.getNodeForId (id))
    {
        int fds[2] { -1, -1 };
        const char byte = 1;
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0 || ::write (fds[1], &byte, 1) != 1)
            return;
        readEnd = ::fcntl (fds[0], F_DUPFD_CLOEXEC, 256);
        ::close (fds[0]);
        writeEnd = fds[1];
        if (readEnd < 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int)
        {
            if (! seen && graph.getNodeForId (nodeId) == nullptr)
            {
                seen = true;
                nodeWasThere = node != nullptr;
            }
        });
    }

    ~RoundEndWitness()
    {
        if (readEnd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (readEnd);
            ::close (readEnd);
        }
        if (writeEnd >= 0)
            ::close (writeEnd);
    }

    bool isWatching() const { return readEnd >= 0; }

    AudioProcessorGraph& graph;
    const NodeID nodeId;
    const juce::WeakReference<WithProperties> node;
    bool seen = false, nodeWasThere = false;

private:
    int readEnd = -1, writeEnd = -1;
};

/** The XEmbed host window in which a hosted VST3 editor shows the plug-in's own window; 0 while
    it embeds none. */
uintptr_t embeddingWindowOf (juce::Component* editor)
{
    auto* embedding = editor != nullptr ? findInside<juce::XEmbedComponent> (*editor) : nullptr;
    return embedding != nullptr ? (uintptr_t) embedding->getHostWindowID() : 0;
}

/** Posts a message as the editor leaves its window: behind whatever JUCE posted for it before.
    Tells whether the editor was still there when that message ran. */
class LeavingWitness : private juce::ComponentListener
{
public:
    explicit LeavingWitness (juce::Component& c) : editor (&c) { c.addComponentListener (this); }
    ~LeavingWitness() override
    {
        if (editor != nullptr)
            editor->removeComponentListener (this);
    }

    juce::Component::SafePointer<juce::Component> editor;
    bool left = false, ran = false, wasThere = false;

private:
    void componentParentHierarchyChanged (juce::Component& c) override
    {
        if (left || c.getParentComponent() != nullptr)
            return;
        left = true;
        juce::MessageManager::callAsync ([this] { ran = true; wasThere = editor != nullptr; });
    }
};

/** The canvas with the real plug-in windows, its key presses reaching the canvas's commands as
    the main window sets them up, and the test MIDI effect (which has an editor). */
class PluginAfterItsEditor : public PluginWindowsOnCanvas
{
protected:
    void SetUp() override
    {
        PluginWindowsOnCanvas::SetUp();
        effect = knownMidiEffect();
        ASSERT_FALSE (effect.name.isEmpty());
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeKeyListener (commands.getKeyMappings());
        commands.setFirstCommandTarget (nullptr);
        if (document != nullptr)
            document->closeAnyOpenPluginWindows();
        CanvasWindowFixture::TearDown();
    }

    void openWithKeys()
    {
        open();
        window->addKeyListener (commands.getKeyMappings());
        commands.setFirstCommandTarget (panel.get());
    }

    /** The effect as the user adds it (made asynchronously): one undoable step. */
    NodeID addEffect()
    {
        if (! panel->createNewPluginUndoable ({ 64, 64 }, effect))
            return 0;
        NodeID id = 0;
        pumpUntil ([&]
        {
            for (auto* n : document->getGraph().getNodes())
                if (n->getProcessor()->getName() == plugins::midiEffectName && block (n->nodeID) != nullptr)
                    id = n->nodeID;
            return id != 0;
        });
        return id;
    }

    /** A key for the canvas window, handed to its peer in a message of its own, as the event
        loop hands it real key presses. */
    void keyInAMessage (const juce::KeyPress& key)
    {
        juce::MessageManager::callAsync ([this, key] { window->getPeer()->handleKeyPress (key); });
    }

    juce::PluginDescription effect;
};
} // namespace

TEST_F (PluginAfterItsEditor, ABlockThatGoesWithItsEditorOpenKeepsItsPluginUntilTheEventLoopHasPolledAgain)
{
    const auto project = folder.getChildFile ("other.tqx");
    ASSERT_TRUE (project.replaceWithText ("<FILTERGRAPH/>"));

    struct Case
    {
        const char* what;
        const char* editor;   // the block menu item that shows it
        std::function<void (NodeID)> removeBlock;
    };
    auto deleteKey = [this] (NodeID id)
    {
        mouse->click (at (id, framePoint (id)));
        keyInAMessage (juce::KeyPress (juce::KeyPress::deleteKey));
    };
    const Case cases[] = {
        { "Delete key, editor in a window", "Show GUI as a window", deleteKey },
        { "Delete key, editor in a tab", "Show GUI as a tab", deleteKey },
        { "undo of the add, editor in a window", "Show GUI as a window",
          [this] (NodeID) { keyInAMessage (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)); } },
        { "another project loaded, editor in a window", "Show GUI as a window",
          [this, project] (NodeID)
          {
              juce::MessageManager::callAsync ([this, project] { document->loadFrom (project, false); });
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openWithKeys();
        const auto id = addEffect();
        ASSERT_NE (id, 0u);
        ASSERT_TRUE (chooseFromBlockMenu (id, c.editor));
        ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr || document->hasTabEditorFor (id); }));
        if (auto* pluginWindow = document->getPluginWindowFor (id))
        {
            ASSERT_TRUE (pumpUntil ([&] { return pluginWindow->isShowing(); }));
            pumpMessages (200);
            // Resized, the plug-in's own window gets events from the X server: its descriptor in
            // the run loop is ready when the block goes.
            pluginWindow->setSize (pluginWindow->getWidth() + 10, pluginWindow->getHeight() + 10);
            if (&c == cases)
                saveRootWindow ("plugin-editor-before-delete");
        }
        ASSERT_TRUE (takeFocus (*window));

        RoundEndWitness witness (document->getGraph(), id);
        ASSERT_TRUE (witness.isWatching());
        c.removeBlock (id);
        juce::Thread::sleep (50);

        ASSERT_TRUE (pumpUntil ([&] { return witness.seen; }));
        EXPECT_EQ (document->getNumPluginWindows() + document->getNumTabEditors(), 0);
        EXPECT_TRUE (witness.nodeWasThere) << "the plug-in went in the round that closed its editor";
        EXPECT_TRUE (pumpUntil ([&] { return witness.node == nullptr; })) << "the plug-in is never deleted";
        if (&c == cases)
            saveRootWindow ("plugin-editor-after-delete");

        window->removeKeyListener (commands.getKeyMappings());
        close();
    }
}

TEST_F (PluginAfterItsEditor, ADocumentThatGoesWithAnEditorOpenTakesThePluginWithIt)
{
    // As the program quits: its event loop has stopped, and JUCE shuts down next.
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    const juce::WeakReference<WithProperties> node (document->getGraph().getNodeForId (id));

    mouse.reset();
    window.reset();
    host.reset();
    panel.reset();
    document.reset();
    EXPECT_EQ (node, nullptr);
}

TEST_F (PluginAfterItsEditor, AnEditorClosedAsThePluginSizesItsWindowOutlivesTheWorkPostedForIt)
{
    // JUCE's XEmbed host posts a message pointing at itself for each configure event of the
    // plug-in's window. The event and the user's close come in one batch: the editor must still
    // be there when the message runs (under AddressSanitizer a freed one stops the test there).
    struct Case
    {
        const char* what;
        bool byDeleteKey;
    };
    const Case cases[] = {
        { "the window's close button", false },
        { "the block deleted with the Delete key", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openWithKeys();
        const auto id = addEffect();
        ASSERT_NE (id, 0u);
        ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
        ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
        auto* pluginWindow = document->getPluginWindowFor (id);
        ASSERT_TRUE (pumpUntil ([&] { return pluginWindow->isShowing() && resizeEmbeddedWindow (embeddingWindowOf (pluginWindow->getContentComponent())); }));
        const juce::WeakReference<WithProperties> node (document->getGraph().getNodeForId (id));

        if (c.byDeleteKey)
        {
            ASSERT_TRUE (takeFocus (*window));
            mouse->click (at (id, framePoint (id)));
            pumpMessages (100);
        }
        LeavingWitness witness (*pluginWindow->getContentComponent());
        // Nothing runs here between the two: the event loop reads both in its next round.
        ASSERT_TRUE (resizeEmbeddedWindow (embeddingWindowOf (pluginWindow->getContentComponent())));
        if (c.byDeleteKey)
            sendKeyPress (window->getWindowHandle(), XK_Delete);
        else
            sendCloseRequest (pluginWindow->getWindowHandle());

        ASSERT_TRUE (pumpUntil ([&] { return witness.ran; }));
        EXPECT_TRUE (witness.wasThere) << "the editor went before the work posted for it ran";
        EXPECT_EQ (document->getNumPluginWindows(), 0);
        EXPECT_EQ (document->getGraph().getNodeForId (id) == nullptr, c.byDeleteKey);
        EXPECT_TRUE (pumpUntil ([&] { return witness.editor == nullptr; })) << "the editor is never deleted";
        if (c.byDeleteKey)
            EXPECT_TRUE (pumpUntil ([&] { return node == nullptr; })) << "the plug-in is never deleted";

        window->removeKeyListener (commands.getKeyMappings());
        close();
    }
}

TEST_F (PluginAfterItsEditor, AnEditorReopenedBeforeItWentIsShownAgain)
{
    // Closed and opened again before the event loop's next round: the processor still hands out
    // the closing editor, which must then stay.
    open();
    const auto id = addEffect();
    ASSERT_NE (id, 0u);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Show GUI as a window"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getPluginWindowFor (id) != nullptr; }));
    auto* first = document->getPluginWindowFor (id);
    ASSERT_TRUE (pumpUntil ([&] { return first->isShowing() && embeddingWindowOf (first->getContentComponent()) != 0; }));
    const juce::Component::SafePointer<juce::Component> editor (first->getContentComponent());

    first->closeButtonPressed();
    auto* again = document->getOrCreateWindowFor (document->getGraph().getNodeForId (id), NodeEditorWindow::normal);
    ASSERT_NE (again, nullptr);
    pumpMessages (500);

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (again->getContentComponent(), editor.getComponent());
    EXPECT_TRUE (editor->isShowing());
    EXPECT_TRUE (resizeEmbeddedWindow (embeddingWindowOf (editor))) << "the plug-in's window is no longer in the editor";
}
