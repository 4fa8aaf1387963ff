// The bundle's editor as a host shows it: a minimal JUCE host loads the built Tessel.vst3, opens
// its editor in a window of its own under the test X server's window manager, and the test uses
// the real pointer on it (xdotool).
#include <gtest/gtest.h>

#include "app/UIRoot.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "plugin/MainHostWindow.h"
#include "plugin/TesselProjects.h"
#include "plugin/bundle/BundleHost.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

/** The host's window around the plug-in's editor. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Host", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
    }
    void closeButtonPressed() override {}
};

/** The project inside the host's state of the bundle (the host wraps the plug-in's own state). */
juce::String projectText (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText());
    const auto project = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return project != nullptr ? project->toString() : juce::String();
}

using NodeID = AudioProcessorGraph::NodeID;

/** A pin of a node: its channel and side. */
struct PinOf
{
    NodeID node;
    int channel;
    bool isInput;
};

/** Where the middles of pins sit in an editor of the plug-in edition of that size over that
    project, from its top-left. The bundle's editor runs the same layout code, so an in-process
    editor over the same state tells where the bundle draws them. Each point is checked to land
    on its pin (nothing covers it). */
std::vector<juce::Point<int>> pinPositions (const juce::MemoryBlock& state, int width, int height, const std::vector<PinOf>& pins)
{
    std::vector<juce::Point<int>> points;
    TesselAudioProcessor reference;
    reference.setStateInformation (state.getData(), (int) state.getSize());
    std::unique_ptr<plugin::MainHostWindow> editor (static_cast<plugin::MainHostWindow*> (reference.createEditor()));
    if (editor == nullptr || editor->getUIRoot() == nullptr)
    {
        ADD_FAILURE() << "no reference editor";
        return points;
    }
    editor->setSize (width, height);
    editor->setVisible (true); // not on the desktop: visible only to hit-testing
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->getStartupThread().isThreadRunning(); }, 20000));
    auto& canvas = editor->getUIRoot()->getCanvas();
    const auto pinOf = [&canvas] (const PinOf& p) -> PinComponent*
    {
        auto* block = canvas.findBlock (p.node);
        return block != nullptr ? block->findPin (p.channel, p.isInput) : nullptr;
    };
    EXPECT_TRUE (pumpUntil ([&] { return std::all_of (pins.begin(), pins.end(), [&] (const PinOf& p) { return pinOf (p) != nullptr; }); }));
    pumpMessages (300);
    for (const auto& p : pins)
    {
        auto* pin = pinOf (p);
        if (pin == nullptr)
        {
            juce::String seen;
            for (auto* n : reference.getGraph().getNodes())
            {
                seen << " node " << (int) n->nodeID << (canvas.findBlock (n->nodeID) != nullptr ? " shown:" : " hidden:");
                if (auto* b = canvas.findBlock (n->nodeID))
                    for (auto* q : b->getPins())
                        seen << " " << (q->isInput ? "in " : "out ") << q->getShownChannel();
            }
            ADD_FAILURE() << "no pin " << p.channel << " of node " << p.node << ";" << seen;
            return {};
        }
        const auto point = editor->getLocalPoint (pin, pin->getLocalBounds().getCentre());
        EXPECT_EQ (editor->getComponentAt (point), pin) << "pin " << p.channel << " of node " << p.node << " at " << point.toString();
        points.push_back (point);
    }
    editor.reset();
    return points;
}

/** The real pointer: pressed at one point, moved there in steps, let go. Each button is held
    long enough for JUCE's polling of the button state to see it. False when xdotool failed. */
bool dragWithThePointer (juce::Point<int> from, juce::Point<int> to)
{
    bool ok = runXdotool ("mousemove " + juce::String (from.x) + " " + juce::String (from.y));
    pumpMessages (150);
    ok = runXdotool ("mousedown 1") && ok;
    pumpMessages (150);
    for (int step = 1; step <= 12; ++step)
    {
        const auto p = from + (to - from) * step / 12;
        ok = runXdotool ("mousemove " + juce::String (p.x) + " " + juce::String (p.y)) && ok;
        pumpMessages (40);
    }
    pumpMessages (150);
    ok = runXdotool ("mouseup 1") && ok;
    pumpMessages (300);
    return ok;
}

juce::String wire (NodeID source, int sourceChannel, NodeID destination, int destinationChannel)
{
    return juce::String (source) + ":" + juce::String (sourceChannel) + ">" + juce::String (destination) + ":" + juce::String (destinationChannel);
}

/** The connections anywhere in a project's text, sorted. */
juce::StringArray wiresIn (const juce::String& project)
{
    juce::StringArray wires;
    const std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& x)
    {
        for (auto* e : x.getChildIterator())
        {
            if (e->hasTagName ("CONNECTION"))
                wires.add (wire ((NodeID) e->getIntAttribute ("srcFilter"), e->getIntAttribute ("srcChannel"),
                                 (NodeID) e->getIntAttribute ("dstFilter"), e->getIntAttribute ("dstChannel")));
            else
                collect (*e);
        }
    };
    if (const auto xml = juce::parseXML (project))
        collect (*xml);
    wires.sort (false);
    return wires;
}

class TesselBundleEditor : public ::testing::Test
{
protected:
    void SetUp() override { load(); }

    /** A new instance of the bundle, with that host state when given. */
    void load (const juce::MemoryBlock& state = {})
    {
        window.reset();
        instance.reset();
        juce::PluginDescription description;
        describeTesselBundle (format, description);
        if (HasFatalFailure())
            return;
        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->enableAllBuses();
        if (state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        window.reset();
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    HostWindow& openEditor()
    {
        auto* editor = instance->createEditorIfNeeded();
        EXPECT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (editor);
        window->setTopLeftPosition (20, 20);
        EXPECT_TRUE (showOnDesktop (*window));
        // The bundle paints on its own message thread: give it time to fill the catalogue.
        pumpMessages (1500);
        return *window;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostWindow> window;
};
} // namespace

TEST_F (TesselBundleEditor, ShowsInTheHostsWindowWithItsMenusAndTakesABlockDraggedFromTheBrowser)
{
    ASSERT_TRUE (instance->hasEditor());
    auto& w = openEditor();
    auto* editor = w.getContentComponent();
    ASSERT_NE (editor, nullptr);
    EXPECT_GE (editor->getWidth(), 800);
    EXPECT_GE (editor->getHeight(), 600);
    saveRootWindow ("bundle-editor");

    const auto origin = editor->getScreenPosition();

    // The Blocks menu (the menu bar's third entry) opens with the host-automation submenu.
    ASSERT_TRUE (runXdotool ("mousemove " + juce::String (origin.x + 135) + " " + juce::String (origin.y + 11) + " click 1"));
    pumpMessages (800);
    saveRootWindow ("bundle-editor-blocks-menu");
    ASSERT_TRUE (runXdotool ("key Escape"));
    pumpMessages (300);

    // The block browser's first tile dragged onto the canvas makes a block in the project.
    const auto before = projectText (*instance);
    ASSERT_TRUE (before.contains ("FILTERGRAPH"));
    EXPECT_FALSE (before.contains ("Auto Mixer 16m-&gt;1m"));
    const int panelX = origin.x + editor->getWidth() - 256;
    const juce::Point<int> tile (panelX + 150, origin.y + 24 + 200);
    const juce::Point<int> drop (origin.x + 250, origin.y + 300);
    ASSERT_TRUE (dragWithThePointer (tile, drop));
    pumpMessages (700);
    saveRootWindow ("bundle-editor-dropped-block");
    const auto after = projectText (*instance);
    EXPECT_TRUE (after.contains ("Auto Mixer 16m-&gt;1m")) << after.substring (0, 2000);
}

TEST_F (TesselBundleEditor, ReopenedInTheSameSizeAndClosedWhileStartingReturnsAtOnce)
{
    auto& w = openEditor();
    auto* editor = w.getContentComponent();
    ASSERT_NE (editor, nullptr);
    editor->setSize (1000, 720);
    pumpMessages (500);
    const auto size = editor->getLocalBounds();

    window.reset();
    pumpMessages (200);
    auto& again = openEditor();
    ASSERT_NE (again.getContentComponent(), nullptr);
    EXPECT_EQ (again.getContentComponent()->getLocalBounds(), size);

    window.reset();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioProcessorEditor> quick (instance->createEditorIfNeeded());
    quick.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST_F (TesselBundleEditor, WiredWithThePointerBetweenTheHostsMidiNodesABlockTransformsTheHostsNote)
{
    // The nodes are placed by the project, so that their pins sit where an editor of the same
    // size over the same project puts them; nothing is wired yet.
    NodeID in = 0, transposer = 0, out = 0;
    const auto state = projectState ([&] (TesselProjectBuilder& b)
    {
        in = b.addIO ("MIDI Input (from host)", { 40, 40 });
        transposer = b.addBlock ("MIDI Transposer Up", { 200, 190 });
        out = b.addIO ("MIDI Output (to host)", { 360, 340 });
    });
    ASSERT_NE (transposer, 0u);
    load (asVst3HostState (state));
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (renderUntilAnswered (*instance, noteOnAt (60, 10), 10).isEmpty());

    auto& w = openEditor();
    auto* editor = w.getContentComponent();
    ASSERT_NE (editor, nullptr);
    saveRootWindow ("bundle-editor-unwired");
    const auto midi = TesselProjectBuilder::midiChannel;
    const auto points = pinPositions (state, editor->getWidth(), editor->getHeight(),
                                      { { in, midi, false }, { transposer, midi, true }, { transposer, midi, false }, { out, midi, true } });
    ASSERT_EQ (points.size(), (size_t) 4);
    pumpMessages (300);

    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (dragWithThePointer (origin + points[0], origin + points[1]));
    ASSERT_TRUE (dragWithThePointer (origin + points[2], origin + points[3]));
    pumpMessages (500);
    saveRootWindow ("bundle-editor-wired");

    // Both wires are in the project the host reads back, and the host's note comes back a
    // semitone up.
    const auto project = projectText (*instance);
    EXPECT_EQ (wiresIn (project), (juce::StringArray { wire (in, midi, transposer, midi), wire (transposer, midi, out, midi) }))
        << project.substring (0, 3000);
    EXPECT_EQ (notesIn (renderUntilAnswered (*instance, noteOnAt (60, 10))), (std::vector<std::pair<int, int>> { { 61, 10 } }))
        << project.substring (0, 3000);
}
