#pragma once

#include "editor/CanvasWindowFixture.h"
#include "framework/SettingsKeys.h"
#include "hosting/PluginWindow.h"
#include "plugins/TestPlugins.h"

namespace brivota::test
{
/** The canvas with the real plug-in windows and a VST3 format that finds the test plug-ins. */
class PluginWindowsOnCanvas : public CanvasWindowFixture
{
protected:
    void SetUp() override
    {
        CanvasWindowFixture::SetUp();
        parkPointer();
        // A window pinned on top is made anew by the window manager after it opens, and takes
        // the focus (and any menu of the canvas) when it comes back: these stay unpinned.
        settings::pluginWindowsAlwaysOnTop.set (settings(), false);
        PluginWindow::installAsNodeEditorFactory();
        vst3 = new juce::VST3PluginFormat();
        formats.addFormat (vst3);
    }

    /** The test MIDI effect (an editor, 12 parameters, 3 programs), made known to the list;
        an empty description, with a test failure, when scanning it does not find exactly one. */
    juce::PluginDescription knownMidiEffect()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, plugins::midiEffect().getFullPathName());
        if (found.size() != 1)
        {
            ADD_FAILURE() << "scanning the test MIDI effect found " << found.size();
            return {};
        }
        known.addType (*found.getFirst());
        return *found.getFirst();
    }

    juce::VST3PluginFormat* vst3 = nullptr;
};
} // namespace brivota::test
