// The bundle's editor as a host shows it: a minimal JUCE host loads the built Tessel.vst3, opens
// its editor in a window of its own under the test X server's window manager, and the test uses
// the real pointer on it (xdotool).
#include "app/MainMenuBar.h"
#include "app/UIRoot.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsFile.h"
#include "editor/PinComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "plugin/MainHostWindow.h"
#include "plugin/TesselProjects.h"
#include "plugin/bundle/gui/BundleEditorHost.h"
#include "support/ScopedTestEnvironment.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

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


/** The largest window of the process shown now and not among those shown before (a pop-up
    menu's, next to its drop shadows). */
juce::Rectangle<int> newestWindowArea (const juce::StringArray& before)
{
    juce::Rectangle<int> largest;
    for (const auto& w : shownWindows())
        if (! before.contains (w))
            if (const auto area = windowArea (w); area.getWidth() * area.getHeight() > largest.getWidth() * largest.getHeight())
                largest = area;
    return largest;
}

/** A menu of the editor's menu bar opened with the real pointer: where the X server shows it
    (empty when it does not open). */
juce::Rectangle<int> openMenuWithThePointer (juce::Point<int> itemOnScreen)
{
    const auto before = shownWindows();
    if (! clickWithThePointer (itemOnScreen))
        return {};
    juce::Rectangle<int> menu;
    pumpUntil ([&] { return ! (menu = newestWindowArea (before)).isEmpty(); });
    pumpMessages (300); // drawn
    return menu;
}

/** The screen as the X server shows it now, also saved as a screenshot of that name. */
juce::Image screenNow (const juce::String& name)
{
    const auto file = saveRootWindow (name);
    return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}

/** The smallest rectangle holding every pixel where two pictures of the same size differ. */
juce::Rectangle<int> differenceBetween (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    bool found = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                area = found ? area.getUnion (pixel) : pixel;
                found = true;
            }
    return area;
}

/** Whether an area of a picture holds one colour only (nothing drawn on its background). */
bool isPlain (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (area.getX(), area.getY()))
                return false;
    return true;
}

/** The plug-in edition's settings file, as the bundle finds it in this process's environment. */
juce::File pluginSettingsFile()
{
    return SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName)
        .getChildFile (juce::String (SettingsFile::pluginApplicationName) + "." + SettingsFile::fileSuffix);
}

/** The keys and values in the plug-in settings file on disk (JUCE's XML properties format). */
juce::StringPairArray pluginSettingsOnDisk()
{
    juce::StringPairArray values;
    if (const auto xml = juce::parseXML (pluginSettingsFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return values;
}

/** Where the middle of an item of the editor's menu bar is, from the editor's top-left: the
    bundle lays its bar out with the same look-and-feel. */
juce::Point<int> menuBarItemCentre (const juce::String& name)
{
    CustomLookAndFeel lookAndFeel;
    juce::MenuBarComponent bar;
    bar.setLookAndFeel (&lookAndFeel);
    bar.setSize (800, lookAndFeel.getDefaultMenuBarHeight());
    juce::Point<int> centre;
    int x = 0;
    for (const auto& item : MainMenuBar::getMenuBarNames())
    {
        const int width = lookAndFeel.getMenuBarItemWidth (bar, 0, item);
        if (item == name)
            centre = { x + width / 2, bar.getHeight() / 2 };
        x += width;
    }
    bar.setLookAndFeel (nullptr);
    EXPECT_NE (centre, juce::Point<int>()) << "no menu " << name;
    return centre;
}

/** The rows of a pop-up menu of the editor, from the menu window's top: one per item, a
    separator (0) included, as the bundle's look-and-feel sizes them. */
juce::Range<int> popupMenuRow (std::initializer_list<juce::CommandID> items, juce::CommandID wanted)
{
    CustomLookAndFeel lookAndFeel;
    int y = lookAndFeel.getPopupMenuBorderSize();
    for (auto id : items)
    {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("item", id == 0, 0, width, height);
        if (id == wanted)
            return { y, y + height };
        y += height;
    }
    ADD_FAILURE() << "no item " << wanted;
    return {};
}

/** The document's question before it drops changes, as the bundle builds it with the same
    look-and-feel: the window's size and where its button of that text lies in it. */
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> closingQuestionLayout (const juce::String& documentTitle, const juce::String& buttonText)
{
    // The bundle's editor makes its look-and-feel the default one, which the question's buttons
    // are sized with as they are added.
    CustomLookAndFeel lookAndFeel;
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    std::unique_ptr<juce::AlertWindow> question (lookAndFeel.createAlertWindow ("Closing document...",
                                                                              "Do you want to save the changes to \"" + documentTitle + "\"?",
                                                                              "Save", "Discard changes", "Cancel",
                                                                              juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    juce::Rectangle<int> button;
    if (auto* b = findInside<juce::Button> (*question, [&] (juce::Button& candidate) { return candidate.getButtonText() == buttonText; }))
        button = b->getBoundsInParent();
    const auto window = question->getLocalBounds();
    question.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
    return { window, button };
}

class TesselBundleEditor : public BundleEditorFixture
{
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

TEST_F (TesselBundleEditor, TwoHundredQuickOpeningsAndClosingsWhileTheHostRenders)
{
    const auto blob = projectBlob ([] (TesselProjectBuilder& b) { b.buildTransposerProject(); });
    const auto folders = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bundle-editor-quick");

    // Ten instances in turn, each the process's only one: the first editor of each makes the
    // catalogue anew and, with settings of its own where none was saved, the thumbnails of every
    // built-in block. The host renders each on a thread of its own all along, a note in every
    // block; an instance goes right after its last editor.
    for (int instanceRound = 0; instanceRound < 10; ++instanceRound)
    {
        SCOPED_TRACE (instanceRound);
        folders.deleteRecursively();
        ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", folders.getChildFile ("config").getFullPathName());
        ScopedEnvironmentVariable dataHome ("XDG_DATA_HOME", folders.getChildFile ("data").getFullPathName());
        load (blob);
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (notesIn (renderUntilAnswered (*instance, noteOnAt (60, 10))), (std::vector<std::pair<int, int>> { { 61, 10 } }));
        RenderingHost host (*instance);

        // Hosts open and close editors quickly: made and deleted at once, deleted right after
        // being attached to a window, or after a short while, when its start-up may be anywhere.
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (round);
            auto* editor = instance->createEditorIfNeeded();
            ASSERT_NE (editor, nullptr);
            if (round % 3 == 0)
            {
                delete editor;
                continue;
            }
            auto shown = std::make_unique<HostWindow> (editor);
            shown->setTopLeftPosition (20, 20);
            shown->setVisible (true);
            if (round % 3 == 2)
                pumpMessages (round * 7 % 60);
            shown.reset();
        }

        const auto before = host.getNumAnswered();
        EXPECT_TRUE (pumpUntil ([&] { return host.getNumAnswered() > before + 10; }, 20000));
    }

    // The editor comes back whole, and the host's note still comes back transposed.
    load (blob);
    ASSERT_NE (instance, nullptr);
    RenderingHost host (*instance);
    auto& w = openEditor();
    EXPECT_NE (w.getContentComponent(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return host.getNumAnswered() > 10; }, 20000));
    saveRootWindow ("bundle-editor-after-quick-rounds");
    folders.deleteRecursively();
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

TEST_F (TesselBundleEditor, AKeyShortcutAndAMenuCommandWorkInTheHostsWindow)
{
    // A project with a block, and a settings folder of its own where no switch was chosen yet.
    const auto state = projectState ([] (TesselProjectBuilder& b) { b.addBlock ("MIDI Transposer Up", { 200, 190 }); });
    const auto config = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bundle-editor-commands");
    config.deleteRecursively();
    ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", config.getFullPathName());
    load (asVst3HostState (state));
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (projectText (*instance).contains ("MIDI Transposer Up"));

    auto& w = openEditor();
    auto* editor = w.getContentComponent();
    ASSERT_NE (editor, nullptr);
    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (pluginSettingsFile().existsAsFile()) << pluginSettingsFile().getFullPathName();
    ASSERT_FALSE (pluginSettingsOnDisk().containsKey ("doublePrecisionProcessing"));

    // The keys go to the editor once an empty spot of its canvas was clicked.
    ASSERT_TRUE (clickWithThePointer (origin + juce::Point<int> (100, 450)));

    // Ctrl+D flips the switch on disk; the Options menu, opened with the pointer each time,
    // shows its tick as it now is (missing, it renders in double precision: ticked).
    const auto options = origin + menuBarItemCentre ("Options");
    juce::Rectangle<int> menuArea;
    const auto optionsMenu = [&] (const juce::String& screenshot)
    {
        const auto area = openMenuWithThePointer (options);
        const auto screen = screenNow (screenshot);
        EXPECT_TRUE (runXdotool ("key Escape"));
        pumpMessages (300);
        EXPECT_FALSE (area.isEmpty()) << screenshot;
        EXPECT_TRUE (menuArea.isEmpty() || area == menuArea) << area.toString() << " then " << menuArea.toString();
        menuArea = area;
        return screen.isValid() && ! area.isEmpty() ? screen.getClippedImage (area) : juce::Image();
    };
    const auto flipWithCtrlD = [&] (const juce::String& expected)
    {
        EXPECT_TRUE (runXdotool ("key ctrl+d"));
        EXPECT_TRUE (pumpUntil ([&] { return pluginSettingsOnDisk()["doublePrecisionProcessing"] == expected; }))
            << pluginSettingsOnDisk().getDescription();
    };
    const auto tickedWhenMissing = optionsMenu ("bundle-editor-options-menu-precision-missing");
    flipWithCtrlD ("0");
    const auto unticked = optionsMenu ("bundle-editor-options-menu-precision-off");
    flipWithCtrlD ("1");
    const auto ticked = optionsMenu ("bundle-editor-options-menu-precision-on");
    ASSERT_TRUE (tickedWhenMissing.isValid() && unticked.isValid() && ticked.isValid());

    // Only the tick at the left of the precision item differs: drawn when on, plain when off.
    using W = MainWindowCommands;
    const auto row = popupMenuRow ({ W::showPluginListWindow, W::showAudioSettings, 0, UIRoot::runProcessingEngine, W::doublePrecision },
                                   W::doublePrecision);
    const auto tick = differenceBetween (tickedWhenMissing, unticked);
    ASSERT_FALSE (tick.isEmpty());
    EXPECT_TRUE (row.contains (tick.getY()) && tick.getBottom() <= row.getEnd()) << tick.toString() << " outside rows " << row.getStart() << "-" << row.getEnd();
    EXPECT_LT (tick.getRight(), menuArea.getWidth() / 5) << tick.toString();
    EXPECT_FALSE (isPlain (tickedWhenMissing, tick));
    EXPECT_TRUE (isPlain (unticked, tick));
    EXPECT_TRUE (differenceBetween (tickedWhenMissing, ticked).isEmpty()) << differenceBetween (tickedWhenMissing, ticked).toString();

    // Ctrl+A opens "MIDI Devices" in a window of its own; Escape closes it, and with nothing
    // chosen no device state is stored.
    ASSERT_TRUE (shownWindowsNamed ("MIDI Devices").isEmpty());
    ASSERT_TRUE (runXdotool ("key ctrl+a"));
    juce::StringArray devices;
    ASSERT_TRUE (pumpUntil ([&] { return ! (devices = shownWindowsNamed ("MIDI Devices")).isEmpty(); }));
    EXPECT_EQ (devices.size(), 1);
    pumpMessages (500); // drawn
    saveRootWindow ("bundle-editor-midi-devices");
    const auto dialog = windowArea (devices[0]);
    EXPECT_LE (std::abs (dialog.getCentreX() - editor->getScreenBounds().getCentreX()), 2) << dialog.toString();
    ASSERT_TRUE (runXdotool ("key Escape"));
    EXPECT_TRUE (pumpUntil ([&] { return shownWindowsNamed ("MIDI Devices").isEmpty(); }));
    pumpMessages (300);
    const auto stored = pluginSettingsOnDisk();
    EXPECT_FALSE (stored.containsKey ("pluginAudioDeviceState")) << stored.getDescription();
    EXPECT_FALSE (stored.containsKey ("audioDeviceState")) << stored.getDescription();
    EXPECT_EQ (stored["doublePrecisionProcessing"], "1");

    // A block dragged from the browser changes the project; File > New asks first, and
    // "Discard changes" empties it.
    const int panelX = origin.x + editor->getWidth() - 256;
    ASSERT_TRUE (dragWithThePointer ({ panelX + 150, origin.y + 24 + 200 }, origin + juce::Point<int> (450, 300)));
    ASSERT_TRUE (pumpUntil ([&] { return projectText (*instance).contains ("Auto Mixer 16m-&gt;1m"); }));
    const auto fileMenu = openMenuWithThePointer (origin + menuBarItemCentre ("File"));
    ASSERT_FALSE (fileMenu.isEmpty());
    const auto newItem = popupMenuRow ({ W::newFile }, W::newFile);
    ASSERT_TRUE (clickWithThePointer ({ fileMenu.getX() + 40, fileMenu.getY() + newItem.getStart() + newItem.getLength() / 2 }));
    juce::StringArray questions;
    ASSERT_TRUE (pumpUntil ([&] { return ! (questions = shownWindowsNamed ("Closing document...")).isEmpty(); }));
    pumpMessages (300); // drawn
    saveRootWindow ("bundle-editor-closing-document");
    // Nothing is dropped while the question is open.
    EXPECT_TRUE (projectText (*instance).contains ("MIDI Transposer Up"));

    const auto questionArea = windowArea (questions[0]);
    const auto [expectedWindow, discard] = closingQuestionLayout ("Unnamed", "Discard changes");
    ASSERT_EQ (questionArea.getWidth(), expectedWindow.getWidth());
    ASSERT_EQ (questionArea.getHeight(), expectedWindow.getHeight());
    ASSERT_FALSE (discard.isEmpty());
    ASSERT_TRUE (clickWithThePointer (questionArea.getPosition() + discard.getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return shownWindowsNamed ("Closing document...").isEmpty(); }));

    juce::String project;
    EXPECT_TRUE (pumpUntil ([&] { return ! (project = projectText (*instance)).contains ("FILTER "); })) << project.substring (0, 3000);
    EXPECT_TRUE (project.contains ("FILTERGRAPH")) << project.substring (0, 3000);
    EXPECT_FALSE (project.contains ("MIDI Transposer Up"));
    EXPECT_FALSE (project.contains ("Auto Mixer"));
}
