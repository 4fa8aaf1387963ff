#pragma once

#include <gtest/gtest.h>

#include "app/MainHostWindow.h"
#include "app/TitleBarComponent.h"
#include "app/UIRoot.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/FakeDeviceManager.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsFile.h"
#include "hosting/BlocksPickerPanel.h"
#include "plugins/TestPlugins.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** The program's main window over fake devices, with settings in a private folder: MIDI inputs
    "Keys" (enabled) and "Pads", outputs "Synth" (enabled) and "Lights"; an audio device only
    when asked for, whose blocks the test runs. */
class MainHostWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("main-window-test");
        folder.createDirectory();
        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));
    }

    void TearDown() override
    {
        dismissModals();
        closeWindow();
        deleteSharedLookAndFeels();
        appProperties.closeFiles();
        folder.deleteRecursively();
    }

    /** The window, made hidden as the application makes it. With an audio device, the fake
        output "Out" is the default one the start-up opens; with an audio input too, the fake
        input "In" is opened beside it (its channels carry what process() is given). */
    MainHostWindow& makeWindow (bool withAudioDevice = false, bool withAudioInput = false)
    {
        auto* backend = midi = new FakeMidiBackend();
        backend->inputNames = { "Keys", "Pads" };
        backend->outputNames = { "Synth", "Lights" };
        auto devices = std::make_unique<FakeDeviceManager> (
            [this, withAudioDevice, withAudioInput] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                if (audioTypes != nullptr)
                {
                    audioTypes (types);
                    return;
                }
                if (! withAudioDevice)
                    return;
                auto* type = new FakeAudioDeviceType ("Fake");
                FakeAudioDeviceSpec out;
                out.name = "Out";
                type->outputs = { out };
                if (withAudioInput)
                {
                    FakeAudioDeviceSpec in;
                    in.name = "In";
                    type->inputs = { in };
                }
                types.add (type);
            },
            [backend] (auto& b) { b.add (backend); });
        devices->setMidiInputEnabled ("Keys", true);
        devices->setMidiOutputEnabled ("Synth", true);

        window = std::make_unique<MainHostWindow> (appProperties, commands, std::move (devices));
        window->getFormatManager().thumbnailBaseFolder = folder.getChildFile ("thumbs");
        window->quitApplication = [this] { ++quits; };
        if (withAudioDevice)
            window->restoreAudioDeviceState (withAudioInput);
        return *window;
    }

    /** Steps 2 and 3 of the start-up. */
    MainHostWindow& startWindow (bool withAudioDevice = false, bool withAudioInput = false)
    {
        auto& w = makeWindow (withAudioDevice, withAudioInput);
        w.createUIObjects();
        w.loadPlugins();
        pumpMessages (50);
        return w;
    }

    /** Started, listening and shown on the desktop at 20, 20, 1100 x 760, once the window
        manager has stopped moving it; the pointer parked out of its way first. */
    MainHostWindow& showStartedWindow (bool withAudioDevice = false)
    {
        parkPointer();
        auto& w = startWindow (withAudioDevice);
        w.attachListeners();
        w.setBounds (20, 20, 1100, 760);
        EXPECT_TRUE (showOnDesktop (w));
        auto settled = w.getScreenPosition();
        for (int still = 0, tries = 0; still < 3 && tries < 50; ++tries)
        {
            pumpMessages (20);
            still = w.getScreenPosition() == settled ? still + 1 : 0;
            settled = w.getScreenPosition();
        }
        return w;
    }

    void closeWindow()
    {
        if (window != nullptr)
        {
            window->tryToQuitApplication (false);
            pumpUntil ([this] { return window->isClosedNow(); }, 2000);
            window.reset();
        }
    }

    /** The graph of the started window's document. */
    AudioProcessorGraph& windowGraph() { return window->getUIRoot()->getDocument().getGraph(); }

    /** Wires MIDI output 0 of one block of the started window's graph to MIDI input 0 of another. */
    bool wireMidi (AudioProcessorGraph::NodeID from, AudioProcessorGraph::NodeID to)
    {
        AudioProcessorGraph::NodeAndChannel source, destination;
        source.nodeID = from;
        source.channel = AudioProcessorGraph::midiChannelBase;
        destination.nodeID = to;
        destination.channel = AudioProcessorGraph::midiChannelBase;
        return windowGraph().addConnection ({ source, destination });
    }

    juce::Array<AudioProcessorGraph::NodeID> nodeIds()
    {
        juce::Array<AudioProcessorGraph::NodeID> ids;
        for (auto* n : windowGraph().getNodes())
            ids.add (n->nodeID);
        return ids;
    }

    /** The node the graph gained since `before`, waited for; 0 when none came. */
    AudioProcessorGraph::NodeID waitForNewNode (const juce::Array<AudioProcessorGraph::NodeID>& before)
    {
        AudioProcessorGraph::NodeID added = 0;
        pumpUntil ([&]
        {
            for (auto* n : windowGraph().getNodes())
                if (! before.contains (n->nodeID))
                    added = n->nodeID;
            return added != 0;
        });
        return added;
    }

    /** The block browser's row of that name (the search must leave it alone in the list)
        dragged onto the canvas with the X server's pointer, as a user adds a block; the new
        node, or 0. The browser is saved as a screenshot under that name first. */
    AudioProcessorGraph::NodeID dragFromBlockBrowser (UIRoot& root, PeerMouse& mouse, const juce::String& name,
                                                      juce::Point<int> canvasPoint, const juce::String& screenshot)
    {
        if (! root.getRightPanel().isPanelShowing())
        {
            clickOn (mouse, root.getTitleBar().getBlocksButton());
            pumpUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&root.getRightPanel())
                                    && browserOf (root).getSection() != BlocksPickerPanel::Section::none; }, 5000);
        }
        clickOn (mouse, browserOf (root).blocksButton);
        clickOn (mouse, browserOf (root).searchBox);
        typeText (*window, name);
        if (! pumpUntil ([&] { return browserOf (root).blockListModel->getNumRows() == 1; }))
        {
            ADD_FAILURE() << "the browser shows " << browserOf (root).blockListModel->getNumRows() << " rows for " << name;
            return 0;
        }
        pumpMessages (50);
        saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), screenshot);

        const auto before = nodeIds();
        auto& list = browserOf (root).blockList;
        const auto from = list.localPointToGlobal (list.getRowPosition (0, true).getCentre());
        const auto to = root.getCanvas().localPointToGlobal (canvasPoint);
        const auto at = [] (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); };
        EXPECT_TRUE (runXdotool ("mousemove --sync " + at (from) + " mousedown 1"));
        for (int i = 1; i <= 12; ++i)
        {
            EXPECT_TRUE (runXdotool ("mousemove --sync " + at (from + (to - from) * i / 12)));
            pumpMessages (30);
        }
        EXPECT_TRUE (runXdotool ("mouseup 1"));
        parkPointer();
        return waitForNewNode (before);
    }

    static BlocksPickerPanel& browserOf (UIRoot& root) { return *dynamic_cast<BlocksPickerPanel*> (root.getBlocksPicker()); }

    /** A block of the known list (a device, a block) added by name at a canvas point. */
    AudioProcessorGraph::NodeID addKnownBlock (const juce::String& name, juce::Point<int> at)
    {
        const auto before = nodeIds();
        window->addBlockByName (name, at);
        return waitForNewNode (before);
    }

    /** The open fake audio device, or null. */
    FakeAudioDevice* audioDevice()
    {
        return window != nullptr ? dynamic_cast<FakeAudioDevice*> (window->getDeviceManager().getCurrentAudioDevice()) : nullptr;
    }

    /** Adds the plug-in of a test bundle to the window's known list as a scan finds it, with
        the window's own VST3 format. */
    juce::PluginDescription scanIntoKnownList (const juce::File& bundle)
    {
        juce::AudioPluginFormat* vst3 = nullptr;
        for (auto* format : window->getFormatManager().getFormats())
            if (format->getName() == "VST3")
                vst3 = format;
        if (vst3 == nullptr)
        {
            ADD_FAILURE() << "the window has no VST3 format";
            return {};
        }
        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, bundle.getFullPathName());
        if (found.size() != 1)
        {
            ADD_FAILURE() << "scanning " << bundle.getFullPathName() << " found " << found.size();
            return {};
        }
        window->getKnownPluginList().addType (*found.getFirst());
        return *found.getFirst();
    }

    static void dismissModals()
    {
        for (int i = 0; i < 10 && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; ++i)
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pumpMessages (20);
        }
    }

    juce::PropertiesFile& settings() { return *appProperties.getUserSettings(); }
    juce::File file (const juce::String& name) { return folder.getChildFile (name); }

    juce::File folder;
    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<MainHostWindow> window;
    FakeMidiBackend* midi = nullptr;
    int quits = 0;
    /** When set, makes the window's audio device types instead of the single "Fake" one. */
    std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> audioTypes;
};

} // namespace brivota::test
