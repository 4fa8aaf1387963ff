// Plug-in windows as the user meets them: what each kind shows and keeps in its node, where it
// opens, its title-bar buttons, and what happens to its editor when it closes.

#include "hosting/FilterIOConfigurationWindow.h"
#include "hosting/HostingFixture.h"
#include "hosting/ThumbnailMaker.h"
#include "hosting/WindowGrabber.h"
#include "support/PeerMouse.h"
#include "support/PlainProcessor.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = GraphHolderDocument::NodeID;

/** A processor with a chosen number of programs named "Program n". */
class ProgramsProcessor : public PlainProcessor
{
public:
    // A count of 0 is allowed, and the tests below use it for an empty list.
    explicit ProgramsProcessor (int n) : numPrograms (n) {}
    const juce::String getName() const override { return "Programs"; }
    int getNumPrograms() override { return numPrograms; }
    // The index counts from 0 and the name from 1, so with two programs the names are "Program 1"
    // and "Program 2".
    const juce::String getProgramName (int i) override { return "Program " + juce::String (i + 1); }
    const int numPrograms;
};

// Tests go through the document: addSynth puts a node in the graph, open asks the document for
// that node's window of one kind, and property reads back what the window left in the node.
class PluginWindows : public HostingFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because the list of known plug-ins filled below is its own.
        HostingFixture::SetUp();
        synth = makeHostedDescription ("Synth", "/plugins/synth.so", 0x51);
        known.addType (synth);
    }

    // withEditor decides whether kind 0 shows the plug-in's own editor or JUCE's generic one, so
    // it is set here, before a window can open. The node's processor must be a FakePluginInstance.
    NodeID addSynth (bool withEditor)
    {
        const auto id = addHosted (synth);
        dynamic_cast<FakePluginInstance*> (node (id)->getProcessor())->withEditor = withEditor;
        return id;
    }

    // The kinds are 0 Normal, 1 Generic, 2 Programs and 3 IO. The result is null when the document
    // gives no window, as for an editor that already sits in a tab.
    PluginWindow* open (NodeID id, int kind)
    {
        return dynamic_cast<PluginWindow*> (document->getOrCreateWindowFor (node (id), kind));
    }

    /** Makes the window the active one, so that its title-bar buttons take clicks. */
    static void activate (PluginWindow& window, juce::Button* (PluginWindow::*button)() const)
    {
        // Bringing the window forward takes effect only as messages are handled. The getter is
        // called afresh on each pass, since the button can be missing for a while or be replaced
        // by a new one.
        window.toFront (true);
        pumpUntil ([&] { return (window.*button)() != nullptr && (window.*button)()->isEnabled(); });
    }

    // A missing property comes back as a void var, which converts to false or 0.
    juce::var property (NodeID id, const juce::String& name) { return node (id)->getProperty (name, juce::var()); }

    juce::PluginDescription synth;
};
} // namespace

// Each case opens one window, checks its content and buttons, moves it, closes it and then looks
// at the node, which outlives the window.
TEST_F (PluginWindows, EachKindShowsItsEditorAndKeepsItsStateInTheNode)
{
    const auto own = addSynth (true);
    const auto plain = addSynth (false);

    struct Case { NodeID id; int kind; const char* name; std::function<bool (juce::Component*)> isEditor; };
    // Kind 0 falls back to the generic editor for a plug-in without one of its own, while kind 1
    // shows the generic editor even when the plug-in has its own.
    const Case cases[] = {
        { own, 0, "Normal", [] (juce::Component* c) { return dynamic_cast<FakeOwnEditor*> (c) != nullptr; } },
        { plain, 0, "Normal", [] (juce::Component* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; } },
        { own, 1, "Generic", [] (juce::Component* c) { return dynamic_cast<juce::GenericAudioProcessorEditor*> (c) != nullptr; } },
        { own, 2, "Programs", [] (juce::Component* c) { return dynamic_cast<PluginWindow::ProgramAudioProcessorEditor*> (c) != nullptr; } },
        { own, 3, "IO", [] (juce::Component* c) { return dynamic_cast<FilterIOConfigurationWindow*> (c) != nullptr; } },
    };

    for (auto& c : cases)
    {
        auto* window = open (c.id, c.kind);
        ASSERT_NE (window, nullptr) << c.name;
        EXPECT_TRUE (c.isEditor (window->getContentComponent())) << c.name;
        EXPECT_EQ (window->getName(), "Synth");
        EXPECT_EQ (window->getDesktopScaleFactor(), 1.0f);
        EXPECT_TRUE (window->isOnDesktop() && window->isVisible());

        // Minimise, close, always on top and attach as tab (1 + 4 + 8 + 16).
        EXPECT_NE (window->getMinimiseButton(), nullptr);
        // Maximise would be the 2, the one bit left out of the sum 29.
        EXPECT_EQ (window->getMaximiseButton(), nullptr);
        EXPECT_NE (window->getCloseButton(), nullptr);
        EXPECT_NE (window->getAlwaysOnTopButton(), nullptr);
        EXPECT_NE (window->getAttachAsTabButton(), nullptr);

        // The kind's name is also the ending of its property names, so kind 1 keeps its state
        // under "uiopen_Generic", "uiLastX_Generic" and so on, apart from the node's other kinds.
        const juce::String k (c.name);
        EXPECT_EQ (PluginWindow::getTypeName (c.kind), k);
        EXPECT_TRUE ((bool) property (c.id, "uiopen_" + k)) << c.name;

        // The bounds must reach the node within this call, as no messages are pumped before they
        // are read back.
        window->setBounds (120, 140, 420, 330);
        EXPECT_EQ ((int) property (c.id, "uiLastX_" + k), 120) << c.name;
        EXPECT_EQ ((int) property (c.id, "uiLastY_" + k), 140) << c.name;
        EXPECT_EQ ((int) property (c.id, "uiLastW_" + k), 420) << c.name;
        EXPECT_EQ ((int) property (c.id, "uiLastH_" + k), 330) << c.name;

        window->close();
        // Closing keeps the stored bounds out of this check: only the open flag has to read false.
        EXPECT_FALSE ((bool) property (c.id, "uiopen_" + k)) << c.name;
    }
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    // Kind 4 is one past the last and has an empty name.
    EXPECT_EQ (PluginWindow::getTypeName (4), juce::String());
    EXPECT_EQ (PluginWindow::getLastWProp (1), "uiLastW_Generic");
    EXPECT_EQ (PluginWindow::getAlwaysOnTopProp (3), "uiAlwaysOnTop_IO");
}

// This test needs a running window manager and the xdotool program, because the drag is done with
// the real pointer and not with events made inside JUCE.
TEST_F (PluginWindows, DraggingTheTitleBarMovesTheWindowAndStoresThePlace)
{
    const auto id = addSynth (true);
    auto* window = open (id, 0);
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (200, 150);
    window->toFront (true);
    // The window has to be in place and raised before its screen position is read, or the grip
    // would be worked out from an old place.
    pumpMessages (100);

    // The window manager moves a window by its title bar, following the real pointer.
    const auto grip = window->getScreenPosition() + juce::Point<int> (60, 12);
    // A failed ASSERT_TRUE leaves only this lambda, so without xdotool the failure is recorded and
    // the test goes on to the position checks.
    auto pointer = [] (const juce::String& command)
    {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start ("xdotool " + command)) << "xdotool is needed (scripts/setup.sh)";
        xdotool.waitForProcessToFinish (5000);
        // Each command gets time to be handled before the next one, so that the press, the moves
        // and the release arrive as separate steps.
        pumpMessages (150);
    };
    // With --sync xdotool waits until the pointer has really moved, so the button goes down on the
    // grip and not on the way to it.
    pointer ("mousemove --sync " + juce::String (grip.x) + " " + juce::String (grip.y) + " mousedown 1");
    pointer ("mousemove --sync " + juce::String (grip.x + 20) + " " + juce::String (grip.y + 15));
    // The offsets count from the grip, not from the step before: the window ends 40 right and 30
    // down of its start, at 200 + 40 = 240 and 150 + 30 = 180.
    pointer ("mousemove --sync " + juce::String (grip.x + 40) + " " + juce::String (grip.y + 30));
    pointer ("mouseup 1");

    // The new position is reported back by the window manager some time after the release. The
    // wait's result is not checked, as the next line fails with both positions printed.
    pumpUntil ([&] { return window->getPosition() == juce::Point<int> (240, 180); });
    EXPECT_EQ (window->getPosition(), juce::Point<int> (240, 180));
    EXPECT_EQ ((int) property (id, "uiLastX_Normal"), 240);
    EXPECT_EQ ((int) property (id, "uiLastY_Normal"), 180);
}

TEST_F (PluginWindows, AWindowWithoutStoredStateOpensNearTheTopLeftSizedToItsEditorAndOnTop)
{
    for (int run = 0; run < 5; ++run)
    {
        // Every run takes a new node, because a window leaves its bounds in its node and a second
        // opening there would no longer be one without stored state.
        const auto id = addSynth (true);
        auto* window = open (id, 0);
        ASSERT_NE (window, nullptr);
        // Only the range is fixed, not the place: 0 to 499 passes and 500 fails.
        EXPECT_TRUE (juce::isPositiveAndBelow (window->getX(), 500)) << window->getX();
        EXPECT_TRUE (juce::isPositiveAndBelow (window->getY(), 500)) << window->getY();
        // The content is measured and not the window, whose title bar and border add to the
        // editor's 200 x 120.
        EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 200);
        EXPECT_EQ (window->getContentComponent()->getBounds().getHeight(), 120);
        EXPECT_TRUE (window->isAlwaysOnTop());   // the setting is missing: on top
        EXPECT_TRUE (window->getAlwaysOnTopButton()->getToggleState());
        window->close();
    }
}

// The node's own value decides when there is one, and the setting decides otherwise. In the third
// case the node says false and the setting true, so the window opens unpinned.
TEST_F (PluginWindows, AStoredAlwaysOnTopWinsOverTheSetting)
{
    const auto id = addSynth (true);
    auto* settings = appProperties.getUserSettings();

    struct Case { juce::var stored; bool setting; bool expected; };
    // A void var stands for a node that has no such property, which is not the same as a stored
    // false.
    const Case cases[] = {
        { juce::var(), true, true },
        { juce::var(), false, false },
        { false, true, false },
        { true, false, true },
    };
    for (auto& c : cases)
    {
        settings->setValue ("pluginWindowsAlwaysOnTop", c.setting);
        // The property is removed first, so that a value from the case before cannot decide this
        // one.
        node (id)->removePropertyValue ("uiAlwaysOnTop_Normal");
        if (! c.stored.isVoid())
            node (id)->setProperty ("uiAlwaysOnTop_Normal", c.stored, false);

        auto* window = open (id, 0);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->isAlwaysOnTop(), c.expected) << c.stored.toString() << " " << c.setting;
        // The button has to show the state the window opened with, or the first click would seem
        // to do nothing.
        EXPECT_EQ (window->getAlwaysOnTopButton()->getToggleState(), c.expected);
        window->close();
    }
}

// Width and height are decided separately, so a node with only a width stored still takes its
// height from the editor.
TEST_F (PluginWindows, AStoredSizeWinsOverTheEditorsOwn)
{
    const auto id = addSynth (true);
    // expectedContentW is read only when storedW is 0. An expectedH of -1 means that the content
    // must have the editor's own height, 120.
    struct Case { int storedW, storedH, expectedContentW, expectedH; };
    const Case cases[] = {
        { 0, 0, 200, -1 },      // the editor's width and height
        { 900, 0, -1, -1 },     // 900 wide whatever the editor
        { 900, 500, -1, 500 },
    };
    for (auto& c : cases)
    {
        // A stored 0 counts as no size at all.
        node (id)->setProperty ("uiLastW_Normal", c.storedW, false);
        node (id)->setProperty ("uiLastH_Normal", c.storedH, false);
        node (id)->setProperty ("uiLastX_Normal", 30, false);
        node (id)->setProperty ("uiLastY_Normal", 40, false);
        auto* window = open (id, 0);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getPosition(), juce::Point<int> (30, 40));
        // A stored size is that of the whole window, title bar included, so it is compared with
        // the window; the editor's own size is compared with the content.
        if (c.storedW > 0)
            EXPECT_EQ (window->getWidth(), c.storedW);
        else
            EXPECT_EQ (window->getContentComponent()->getWidth(), c.expectedContentW);
        if (c.expectedH > 0)
            EXPECT_EQ (window->getHeight(), c.expectedH);
        else
            EXPECT_EQ (window->getContentComponent()->getHeight(), 120);
        window->close();
    }
}

TEST_F (PluginWindows, StoredBoundsOffOrLargerThanTheScreensOpenTheWholeWindowOnOne)
{
    const auto id = addSynth (true);
    // The user area leaves out panels and docks, so it can be smaller than the display.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // Written by hand or saved on larger screens: the window comes whole onto a screen, its
    // stored size kept where it fits; bounds at the ints' limits never reach JUCE's arithmetic.
    struct Case { juce::int64 x, y, w, h; int expectedW, expectedH; };
    // Size and place are corrected one after the other for each direction. The second case fits
    // and only moves, keeping 300 x 200; in the last the width of 100000000 is cut to the screen's
    // while the height of 250 stays.
    const Case cases[] = {
        { 30, 40, 16384, 16384, screen.getWidth(), screen.getHeight() },
        { 5000, -3000, 300, 200, 300, 200 },
        { 2147483647, 2147483647, 300, 200, 300, 200 },
        { -2147483647, 60, 100000000, 250, screen.getWidth(), 250 },
    };
    for (auto& c : cases)
    {
        // All four values are in the node before the window opens, since that is when it takes
        // them up.
        for (auto [name, value] : { std::pair ("uiLastX_Normal", c.x), std::pair ("uiLastY_Normal", c.y),
                                    std::pair ("uiLastW_Normal", c.w), std::pair ("uiLastH_Normal", c.h) })
            node (id)->setProperty (name, value, false);
        auto* window = open (id, 0);
        ASSERT_NE (window, nullptr);
        // A rectangle contains one equal to itself, so a window that fills the whole user area
        // passes.
        EXPECT_TRUE (screen.contains (window->getBounds())) << c.x << " " << c.y << ": " << window->getBounds().toString();
        EXPECT_EQ (window->getWidth(), c.expectedW) << c.x;
        EXPECT_EQ (window->getHeight(), c.expectedH) << c.x;
        window->close();
    }
}

// Kind 1 is used throughout, so the state is kept under "uiAlwaysOnTop_Generic" both when the
// button stores it and when the second window reads it.
TEST_F (PluginWindows, TheAlwaysOnTopButtonStoresItsStateForTheNextOpening)
{
    const auto id = addSynth (true);
    auto* window = open (id, 1);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isAlwaysOnTop());
    PeerMouse mouse (*window);

    // The window opened pinned, so the first click unpins it and the second pins it again.
    for (bool expected : { false, true })
    {
        // The pin button is made again when the native window is.
        activate (*window, &PluginWindow::getAlwaysOnTopButton);
        clickOn (mouse, *window->getAlwaysOnTopButton());
        // A click works through the message loop, so the new state is waited for before the node
        // and the button are read.
        ASSERT_TRUE (pumpUntil ([&] { return window->isAlwaysOnTop() == expected; })) << expected;
        EXPECT_EQ ((bool) property (id, "uiAlwaysOnTop_Generic"), expected);
        EXPECT_EQ (window->getAlwaysOnTopButton()->getToggleState(), expected);
    }

    // The third click leaves the window unpinned, which is the state the reopened window must
    // show.
    activate (*window, &PluginWindow::getAlwaysOnTopButton);
    clickOn (mouse, *window->getAlwaysOnTopButton());
    ASSERT_TRUE (pumpUntil ([&] { return ! window->isAlwaysOnTop(); }));
    window->close();

    // Stored false wins over the setting's true on the next opening.
    appProperties.getUserSettings()->setValue ("pluginWindowsAlwaysOnTop", true);
    window = open (id, 1);
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isAlwaysOnTop());
}

// One message is expected at the window and one at the document, with the same text; comparing
// whole lists also catches a message sent twice.
TEST_F (PluginWindows, TheAttachButtonSendsAttachAndTheNodeID)
{
    NodeID id = 0;
    // Nodes are added until one has the ID 5, so that the message can be checked as plain text.
    // This relies on the IDs passing through 5 as nodes are added.
    while (id != 5)
        id = addSynth (true);

    struct Recorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } fromWindow, fromDocument;

    auto* window = open (id, 0);
    ASSERT_NE (window, nullptr);
    PeerMouse mouse (*window);
    window->addActionListener (&fromWindow);
    document->addActionListener (&fromDocument);

    activate (*window, &PluginWindow::getAttachAsTabButton);
    clickOn (mouse, *window->getAttachAsTabButton());
    // Action messages are delivered through the message queue, so nothing has arrived yet when the
    // click returns.
    pumpUntil ([&] { return fromDocument.messages.size() > 0; });

    EXPECT_EQ (fromWindow.messages, juce::StringArray ("attach_5"));
    EXPECT_EQ (fromDocument.messages, juce::StringArray ("attach_5"));
    // The recorders are locals and the document outlives them, so they must be taken off the lists
    // before the test ends.
    window->removeActionListener (&fromWindow);
    document->removeActionListener (&fromDocument);
}

TEST_F (PluginWindows, ProgramListsNameEveryProgramAndScroll)
{
    const auto effect = addTestPlugin (plugins::midiEffect());
    ASSERT_NE (effect, 0u);
    auto* window = open (effect, 2);
    ASSERT_NE (window, nullptr);

    auto* editor = dynamic_cast<ProgramListEditor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);
    // The rows, as they appear in the panel.
    juce::StringArray rows;
    // A std::function and not auto, because the lambda calls itself. It visits each component
    // before its children, so the rows come in the order the panel holds them.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* row = dynamic_cast<ProgramListEditor::PropertyComp*> (&c))
            rows.add (row->getName());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);
    EXPECT_EQ (rows, juce::StringArray ({ "First", "Unnamed", "Third" }));
    // Three rows of 25 make 75. The origin is dropped because the editor lies below the window's
    // title bar.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (400, 75));

    struct Case { int programs; int expectedHeight; bool scrolls; };
    // The height is 25 for each program but at least 25 and at most 400: 16 programs just fit with
    // 16 x 25 = 400, while 30 would need 750 and scroll within 400.
    const Case cases[] = { { 0, 25, false }, { 1, 25, false }, { 16, 400, false }, { 30, 400, true } };
    for (auto& c : cases)
    {
        // The processor is declared before the list that refers to it, so it is destroyed after
        // it.
        ProgramsProcessor processor (c.programs);
        PluginWindow::ProgramAudioProcessorEditor list (processor);
        EXPECT_EQ (list.getWidth(), 400) << c.programs;
        EXPECT_EQ (list.getHeight(), c.expectedHeight) << c.programs;
        EXPECT_EQ (list.getPanel().getTotalContentHeight() > list.getHeight(), c.scrolls) << c.programs;
    }
}

TEST_F (PluginWindows, TheWindowsProgramListIsGreyAndTheTabsIsTheWindowColourDarkened)
{
    ProgramsProcessor processor (0);
    PluginWindow::ProgramAudioProcessorEditor inWindow (processor);
    PluginEditor::ProgramAudioProcessorEditor inTab (processor);

    auto paintedColour = [] (juce::Component& editor)
    {
        // The image starts out transparent, and calling paint directly draws the editor without
        // its children, so the pixel read shows the background alone.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image.getPixelAt (1, 1);
    };

    EXPECT_EQ (paintedColour (inWindow), juce::Colour (0xff808080));
    const auto window = inTab.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto tab = paintedColour (inTab);
    // Each channel is divided by 1.4 and cut to a whole number, so 255 would become 182.
    EXPECT_EQ (tab.getRed(), (juce::uint8) (window.getRed() / 1.4f));
    EXPECT_EQ (tab.getGreen(), (juce::uint8) (window.getGreen() / 1.4f));
    EXPECT_EQ (tab.getBlue(), (juce::uint8) (window.getBlue() / 1.4f));

    const auto id = addSynth (true);
    // Kind 2 asked for as a tab must give the tab's list class, not the window's, although both
    // list the same programs.
    auto* entry = document->getOrCreateTabEditorFor (node (id), 2);
    ASSERT_NE (entry, nullptr);
    EXPECT_NE (dynamic_cast<PluginEditor::ProgramAudioProcessorEditor*> (entry->editor.get()), nullptr);
}

TEST_F (PluginWindows, ClosingAWindowOfAnyKindDeletesItsEditor)
{
    const auto id = addTestPlugin (plugins::instrument());
    ASSERT_NE (id, 0u);
    auto* processor = node (id)->getProcessor();

    struct Closer { const char* what; std::function<void()> close; };
    // Both ways must end alike: no windows, no editors, and a processor that is no longer
    // suspended.
    const Closer closers[] = {
        { "all windows", [&] { document->closeAnyOpenPluginWindows(); } },
        { "the close button", [&]
          {
              // Asking for a kind that is already open gives the window that exists, so this loop
              // finds the four opened below and clicks each one's own button.
              for (int k = 0; k < 4; ++k)
                  if (auto* w = open (id, k))
                  {
                      activate (*w, &PluginWindow::getCloseButton);
                      PeerMouse mouse (*w);
                      clickOn (mouse, *w->getCloseButton());
                  }
          } },
    };

    for (auto& closer : closers)
    {
        // A SafePointer turns null when its component is deleted, so the test can tell that an
        // editor is gone without touching freed memory.
        juce::Array<juce::Component::SafePointer<juce::Component>> editors;
        for (int kind = 0; kind < 4; ++kind)
        {
            // Side by side, so that the pointer is over the window whose button it clicks.
            node (id)->setProperty (PluginWindow::getLastXProp (kind), 20 + 440 * (kind % 2), false);
            // Kinds 0 to 3 open at (20, 20), (460, 20), (20, 480) and (460, 480).
            node (id)->setProperty (PluginWindow::getLastYProp (kind), 20 + 460 * (kind / 2), false);
            auto* window = open (id, kind);
            ASSERT_NE (window, nullptr);
            editors.add (window->getContentComponent());
        }
        // Checked while the windows are open, so that the null and the false after closing show a
        // real change.
        EXPECT_NE (processor->getActiveEditor(), nullptr);
        EXPECT_TRUE (processor->isSuspended());   // the bus-layout editor is open

        closer.close();
        // The plug-in's own editor goes after the work JUCE posted for its embedded window.
        pumpUntil ([&] { return document->getNumPluginWindows() == 0 && editors[0] == nullptr; });
        EXPECT_EQ (document->getNumPluginWindows(), 0) << closer.what;
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ (editors[kind].getComponent(), nullptr) << closer.what << " kind " << kind;
        EXPECT_EQ (processor->getActiveEditor(), nullptr) << closer.what;
        EXPECT_FALSE (processor->isSuspended()) << closer.what;
    }

    // One node's editors of kind "Normal" or "Generic", closed one by one.
    for (int kind : { 0, 1 })
    {
        // The pointer to the editor is taken before closing, as the window can no longer be asked
        // for it afterwards.
        juce::Component::SafePointer<juce::Component> editor (open (id, kind)->getContentComponent());
        EXPECT_TRUE (document->closeCurrentlyOpenWindowsFor (id));
        pumpUntil ([&] { return editor == nullptr; });
        EXPECT_EQ (editor.getComponent(), nullptr) << kind;
    }
}

// The editor object itself moves from the window to the tab: the window goes, but the same
// component must live on and not be replaced by a new one.
TEST_F (PluginWindows, TheAttachPathKeepsTheEditorForATab)
{
    const auto id = addSynth (true);
    auto* window = open (id, 0);
    ASSERT_NE (window, nullptr);
    // If the move deleted the editor this would turn null, which a plain pointer could not show.
    juce::Component::SafePointer<juce::Component> editor (window->getContentComponent());

    auto* entry = document->moveWindowEditorToTab (id);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (document->getNumPluginWindows(), 0);
    EXPECT_NE (editor.getComponent(), nullptr);
    EXPECT_EQ (entry->editor.get(), editor.getComponent());
    EXPECT_EQ (entry->kind, 0);
    EXPECT_EQ (document->getTabEditorFor (id), editor.getComponent());
    EXPECT_FALSE ((bool) property (id, "uiopen_Normal"));

    // Now in a tab, the editor gets no window of its kind.
    EXPECT_EQ (document->getOrCreateWindowFor (node (id), 0), nullptr);
    // With no window left to take an editor from, a second move gives null.
    EXPECT_EQ (document->moveWindowEditorToTab (id), nullptr);
}

TEST_F (PluginWindows, AHostedEditorStaysOnShowWhenTheWindowIsPinnedOrUnpinned)
{
    const auto id = addTestPlugin (plugins::midiEffect());
    ASSERT_NE (id, 0u);
    node (id)->setProperty ("uiLastX_Normal", 60, false);
    node (id)->setProperty ("uiLastY_Normal", 60, false);
    auto* window = open (id, 0);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isAlwaysOnTop());   // pinned as it opened

    // The plug-in paints its editor itself, in its own native window inside ours, which goes
    // when our native window is made again (as pinning does on Linux) unless it is moved over.
    juce::Image shot;
    // Only the content's part of the grab is tested, since a painted title bar would make the
    // whole picture count as not blank. The last grab stays in shot for the failure message.
    auto editorOnShow = [&]
    {
        return pumpUntil ([&]
        {
            shot = WindowGrabber::grab (window->getWindowHandle());
            return shot.isValid()
                   && ! ThumbnailMaker::isBlankImage (shot.getClippedImage (window->getContentComponent()->getBounds()));
        }, 5000);
    };

    // The streamed text is evaluated only when the check fails, so the screenshot is written only
    // then.
    EXPECT_TRUE (editorOnShow()) << "saved as " << saveScreenshot (shot, "plugin-window-failed").getFullPathName();
    PeerMouse mouse (*window);
    // It opened pinned, so the clicks unpin it first and then pin it again, and the editor must be
    // seen after each change.
    for (bool onTop : { false, true })
    {
        activate (*window, &PluginWindow::getAlwaysOnTopButton);
        clickOn (mouse, *window->getAlwaysOnTopButton());
        ASSERT_TRUE (pumpUntil ([&] { return window->isAlwaysOnTop() == onTop; }));
        EXPECT_TRUE (editorOnShow()) << onTop << ", saved as " << saveScreenshot (shot, "plugin-window-failed").getFullPathName();
    }

    // The same change made through the document, without a click; the open window must have
    // followed by the time the call returns.
    document->setPluginWindowsAlwaysOnTop (false);
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_TRUE (editorOnShow());

    pumpMessages (200);
    shot = WindowGrabber::grab (window->getWindowHandle());
    ASSERT_TRUE (shot.isValid());
    // The grab covers the whole window with its title bar, one pixel for each unit of the window's
    // bounds.
    EXPECT_EQ (shot.getBounds(), window->getLocalBounds());
    saveScreenshot (shot, "plugin-window-midi-effect");
}
