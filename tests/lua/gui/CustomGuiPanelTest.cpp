// The custom GUI panel in a window on the test X server, over a script host running the build
// tree's Lua folder: what a script without gui_paint (or with a failing one) shows, the event
// records a script reads for pointer presses, double clicks, drags and the wheel, keys reaching
// gui_keyPressed once a click gave the panel the focus and the script's answer consuming them,
// the focus causes, the GUI panel slot, and the records' layout seen from both sides.

#include "lua/LuaBlockFixture.h"

#include "lua/CustomGuiPanel.h"
#include "support/PeerMouse.h"
#include "support/ScopedTestEnvironment.h"

namespace brivota::test
{
namespace
{

/** Reads every record it is handed and prints what the test checks, one line per call. */
const char* const recordingScript = R"lua(
local ffi = require ('ffi')
require ('include/tessel')
local function panel () return ffi.cast ('void**', gui_component)[0] end
local function report (name, e)
  local m = ffi.cast ('LuaMouseEvent*', e)
  print (string.format ('%s x=%d y=%d mods=%d clicks=%d moved=%d down=%d,%d own=%s %s', name, m.x, m.y, m.mods,
                        m.numberOfClicks, m.movedSinceMouseDown, m.mouseDownX, m.mouseDownY,
                        tostring (m.eventComponent == panel ()), tostring (m.originalComponent == panel ())))
  lastTimes = string.format ('%d %d', tonumber (m.eventTime), tonumber (m.mouseDownTime))
end
function times () print ('times ' .. lastTimes) end
function gui_mouseDown (e) report ('down', e) end
function gui_mouseUp (e) report ('up', e) end
function gui_mouseDrag (e) report ('drag', e) end
function gui_mouseDoubleClick (e) report ('double', e) end
function gui_mouseWheelMove (e, w)
  local d = ffi.cast ('tessel_MouseWheel*', w)
  report ('wheel', e)
  print (string.format ('wheel %g %g %d %d', d.deltaX, d.deltaY, d.isReversed, d.isSmooth))
end
function gui_keyPressed (k, c)
  local key = ffi.cast ('tessel_KeyPress*', k)
  print (string.format ('key %d %d %d %s', key.keyCode, key.modifiers, key.textCharacter,
                        tostring (ffi.cast ('void*', c) == panel ())))
  return key.textCharacter == 97 or (key.textCharacter == 99 and 1)
end
function gui_keyStateChanged (down, c) print ('state ' .. tostring (down)) return down end
function gui_focusGained (cause) print ('gained ' .. cause) end
function gui_focusLost (cause) print ('lost ' .. cause) end
function gui_modifierKeysChanged (m) print ('modifiers ' .. m) end
function gui_resized () print ('resized') end
)lua";

/** The panel and a sibling that takes the focus, as one window that sees the keys the panel
    leaves. */
class PanelWindow : public juce::Component
{
public:
    explicit PanelWindow (LuaScriptHost& host) : panel (host)
    {
        addAndMakeVisible (panel);
        addAndMakeVisible (sibling);
        sibling.setWantsKeyboardFocus (true);
        // The window's activation focuses the window itself, not the panel: a click does.
        setWantsKeyboardFocus (true);
        setSize (640, 400);
    }

    void resized() override
    {
        panel.setBounds (20, 20, 400, 300);
        sibling.setBounds (460, 20, 120, 60);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslateblue); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keysLeft.add (key);
        return false;
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        statesLeft.add (isKeyDown);
        return false;
    }

    CustomGuiPanel panel;
    juce::Component sibling;
    juce::Array<juce::KeyPress> keysLeft;
    juce::Array<bool> statesLeft;
};

class CustomGuiPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (buildLuaFolder().exists());
        userData.createDirectory();
        block.host = host.get();
    }

    void TearDown() override
    {
        mouse.reset();
        window.reset();
        pumpMessages (20);
        userData.deleteRecursively();
    }

    void open (const juce::String& script)
    {
        ASSERT_TRUE (compileScript (*host, script)) << logLines (*host).joinIntoString ("\n");
        window = std::make_unique<PanelWindow> (*host);
        window->setTopLeftPosition (60, 60);
        ASSERT_TRUE (showOnDesktop (*window));
        ASSERT_TRUE (waitForServerSize (*window));
        window->toFront (true);
        ASSERT_TRUE (waitForActiveWindow (*window));
        mouse = std::make_unique<PeerMouse> (*window);
    }

    /** The log lines since the last take, those starting with one of the words. */
    juce::StringArray take (std::initializer_list<const char*> words)
    {
        juce::StringArray lines;
        for (auto& line : logLines (*host))
            for (auto* w : words)
                if (line.startsWith (juce::String (w) + " "))
                    lines.add (line);
        host->clearLog();
        return lines;
    }

    /** A point of the panel in the window. */
    juce::Point<float> at (float x, float y) const { return { 20.0f + x, 20.0f + y }; }

    juce::Image snapshotOfPanel() { return window->panel.createComponentSnapshot (window->panel.getLocalBounds()); }

    juce::File userData { juce::File::createTempFile ("custom-gui-user-data") };
    ScopedEnvironmentVariable xdg { "XDG_DATA_HOME", userData.getFullPathName() };
    ScriptTestBlock block;
    std::unique_ptr<LuaScriptHost> host { std::make_unique<LuaScriptHost> (block, LuaLibrary::getInstance(), buildLuaFolder()) };
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

const juce::Colour grey (CustomGuiPanel::fallbackTextColour);

/** Where the pixels the test accepts are in an area of the image; empty when none. */
template <typename Accept>
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Rectangle<int> area, Accept&& accept)
{
    juce::Rectangle<int> found;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (accept (image.getPixelAt (x, y).withAlpha (1.0f)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }
    return found;
}

juce::Rectangle<int> boundsOfGrey (const juce::Image& image, juce::Rectangle<int> area)
{
    return boundsOf (image, area, [] (juce::Colour c) { return c == grey; });
}

/** The hint text in grey, centred on black in the area. */
void expectFallbackIn (const juce::Image& image, juce::Rectangle<int> area, const juce::String& what)
{
    ASSERT_FALSE (boundsOfGrey (image, area).isEmpty()) << what << ": no grey text";
    // The text's ink, its edges blended into the black: grey levels no brighter than the grey.
    const auto ink = boundsOf (image, area, [] (juce::Colour c) { return c != juce::Colours::black; });
    EXPECT_TRUE (boundsOf (image, area, [] (juce::Colour c)
                 {
                     return c != juce::Colours::black && ! (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() <= 0x80);
                 }).isEmpty()) << what << ": colours other than grey on black";
    EXPECT_GT (ink.getWidth(), 150) << what;
    EXPECT_LE (std::abs ((ink.getX() - area.getX()) - (area.getRight() - ink.getRight())), 2) << what << ": " << ink.toString();
    EXPECT_LE (std::abs ((ink.getY() - area.getY()) - (area.getBottom() - ink.getBottom())), 3) << what << ": " << ink.toString();
    for (auto p : { area.getTopLeft(), area.getBottomRight() - juce::Point<int> (1, 1), juce::Point<int> (area.getCentreX(), area.getY() + 2) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).withAlpha (1.0f), juce::Colours::black) << what << " at " << p.toString();
}

TEST_F (CustomGuiPanelTest, WithoutAPaintingScriptThePanelShowsTheGreyHintCentredOnBlack)
{
    struct Case { const char* what; const char* script; bool stopsTheScript; };
    const Case cases[] = {
        { "no gui_paint", "x = 1", false },
        { "a failing gui_paint", "function gui_paint (g) error ('no brush') end", true },
    };
    for (auto& c : cases)
    {
        open (c.script);
        const auto image = snapshotOfPanel();
        expectFallbackIn (image, image.getBounds(), c.what);
        EXPECT_EQ (host->isReady(), ! c.stopsTheScript) << c.what;
        if (c.stopsTheScript)
        {
            EXPECT_TRUE (logLines (*host).strings.getLast().startsWith ("error calling gui_paint() : ")) << c.what << "\n" << logLines (*host).joinIntoString ("\n");
            // Stopped: the hint from then on.
            expectFallbackIn (snapshotOfPanel(), image.getBounds(), c.what + juce::String (", painted again"));
        }
        if (juce::String (c.what) == "no gui_paint")
        {
            window->repaint();
            pumpMessages (200);
            EXPECT_TRUE (saveRootWindow ("custom-gui-fallback").existsAsFile());
        }
        mouse.reset();
        window.reset();
    }
}

TEST_F (CustomGuiPanelTest, TheHintIsCentredInTheAreaBeingPainted)
{
    open ("x = 1");
    juce::Image image (juce::Image::RGB, 400, 300, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    const juce::Rectangle<int> clip (20, 200, 360, 60);
    g.reduceClipRegion (clip);
    window->panel.paintEntireComponent (g, false);

    expectFallbackIn (image, clip, "clipped paint");
    EXPECT_TRUE (boundsOfGrey (image, image.getBounds()).getY() >= clip.getY());
    for (auto p : { juce::Point<int> (10, 10), juce::Point<int> (200, 150), juce::Point<int> (399, 299) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colours::white) << p.toString();
}

TEST_F (CustomGuiPanelTest, AScriptThatPaintsReplacesTheHint)
{
    open ("paints = 0\n"
          "function gui_paint (g) paints = paints + 1 painted = g end\n"
          "function count () print ('paints ' .. paints .. ' ' .. tostring (painted ~= nil)) end");
    host->call ("count");
    const auto before = logLines (*host).strings.getLast();
    const auto image = snapshotOfPanel();
    EXPECT_TRUE (boundsOfGrey (image, image.getBounds()).isEmpty());
    host->call ("count");
    const auto after = logLines (*host).strings.getLast();
    EXPECT_NE (before, after);
    EXPECT_TRUE (after.endsWith (" true")) << after;
}

TEST_F (CustomGuiPanelTest, ADoubleClickAtOneSpotGivesTwoClicksAndNoMove)
{
    open (recordingScript);
    mouse->click (at (100, 80));
    mouse->click (at (100, 80));

    const juce::StringArray expected {
        "down x=100 y=80 mods=16 clicks=1 moved=0 down=100,80 own=true true",
        "up x=100 y=80 mods=16 clicks=1 moved=0 down=100,80 own=true true",
        "down x=100 y=80 mods=16 clicks=2 moved=0 down=100,80 own=true true",
        "up x=100 y=80 mods=16 clicks=2 moved=0 down=100,80 own=true true",
        "double x=100 y=80 mods=16 clicks=2 moved=0 down=100,80 own=true true",
    };
    EXPECT_EQ (take ({ "down", "up", "double" }), expected);

    // The times: milliseconds since 1970, the release 50 ms after the press as the server stamped them.
    host->call ("times");
    const auto times = juce::StringArray::fromTokens (logLines (*host).strings.getLast().fromFirstOccurrenceOf ("times ", false, false), false);
    ASSERT_EQ (times.size(), 2);
    const auto eventTime = times[0].getLargeIntValue(), downTime = times[1].getLargeIntValue();
    EXPECT_EQ (eventTime - downTime, 50);
    EXPECT_LT (std::abs (eventTime - juce::Time::currentTimeMillis()), 60000);
}

TEST_F (CustomGuiPanelTest, MovedSinceMouseDownIsTheRoundedDistanceFromThePress)
{
    open (recordingScript);
    struct Case { juce::Point<float> to; const char* drag; };
    const Case cases[] = {
        { { 200.4f, 150.0f }, "drag x=200 y=150 mods=16 clicks=1 moved=0 down=200,150 own=true true" },
        { { 201.0f, 150.0f }, "drag x=201 y=150 mods=16 clicks=1 moved=1 down=200,150 own=true true" },
        { { 230.0f, 190.0f }, "drag x=230 y=190 mods=16 clicks=1 moved=1 down=200,150 own=true true" },
    };
    for (auto& c : cases)
    {
        mouse->wait (1000);   // not a second click
        mouse->press (at (200, 150));
        mouse->drag (at (c.to.x, c.to.y));
        mouse->release (at (c.to.x, c.to.y));
        const auto lines = take ({ "drag" });
        ASSERT_EQ (lines.size(), 1) << c.drag << "\n" << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0], c.drag);
    }
}

TEST_F (CustomGuiPanelTest, TheWheelRecordCarriesTheDeltasAndFlags)
{
    open (recordingScript);
    struct Case { float dx, dy; bool reversed, smooth; const char* line; };
    const Case cases[] = {
        { 0.25f, -0.5f, true, false, "wheel 0.25 -0.5 1 0" },
        { -1.0f, 0.125f, false, true, "wheel -1 0.125 0 1" },
    };
    mouse->move (at (50, 60));
    for (auto& c : cases)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = c.dx;
        w.deltaY = c.dy;
        w.isReversed = c.reversed;
        w.isSmooth = c.smooth;
        window->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at (50, 60),
                                             juce::Time::currentTimeMillis(), w);
        pumpMessages (5);
        const auto lines = take ({ "wheel" });
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("wheel x=50 y=60 mods=0 ")) << lines[0];
        EXPECT_EQ (lines[1], c.line);
    }
}

TEST_F (CustomGuiPanelTest, AClickGivesThePanelTheKeysAndTheScriptsTrueConsumesThem)
{
    open (recordingScript);
    take ({});
    mouse->click (at (100, 100));
    ASSERT_TRUE (pumpUntil ([&] { return window->panel.hasKeyboardFocus (false); }));
    EXPECT_EQ (take ({ "gained" }), juce::StringArray { "gained 0" });

    // 'a' answers true, 'c' answers 1 (not a boolean), 'B' nothing.
    struct Case { juce::KeyPress key; juce::String line; bool consumed; };
    const Case cases[] = {
        { juce::KeyPress ('a', {}, 'a'), "key 97 0 97 true", true },
        { juce::KeyPress ('b', juce::ModifierKeys::shiftModifier, 'B'), "key 98 1 66 true", false },
        { juce::KeyPress ('c', juce::ModifierKeys::ctrlModifier, 'c'), "key 99 2 99 true", false },
        { juce::KeyPress (juce::KeyPress::F5Key), "key " + juce::String (juce::KeyPress::F5Key) + " 0 0 true", false },
    };
    for (auto& c : cases)
    {
        window->keysLeft.clear();
        pressKey (*window, c.key);
        EXPECT_EQ (take ({ "key" }), juce::StringArray { c.line });
        EXPECT_EQ (window->keysLeft.isEmpty(), c.consumed) << c.line;
    }

    // Keys going down and up: the script answers true for down only.
    window->getPeer()->handleKeyUpOrDown (true);
    window->getPeer()->handleKeyUpOrDown (false);
    EXPECT_EQ (take ({ "state" }), juce::StringArray ({ "state true", "state false" }));
    EXPECT_EQ (window->statesLeft, juce::Array<bool> { false });
}

TEST_F (CustomGuiPanelTest, FocusChangesReachTheScriptWithTheirCause)
{
    open (recordingScript);
    take ({});
    using F = juce::Component::FocusChangeType;
    struct Step { const char* what; std::function<void()> act; juce::String line; };
    const Step steps[] = {
        { "click on the panel", [&] { mouse->click (at (100, 100)); }, "gained " + juce::String ((int) F::focusChangedByMouseClick) },
        { "Tab", [&] { pressKey (*window, juce::KeyPress (juce::KeyPress::tabKey)); }, "lost " + juce::String ((int) F::focusChangedByTabKey) },
        { "asked for", [&] { window->panel.grabKeyboardFocus(); }, "gained " + juce::String ((int) F::focusChangedDirectly) },
        { "click on the sibling", [&] { mouse->wait (1000); mouse->click (mouse->inWindow (window->sibling, { 10.0f, 10.0f })); },
          "lost " + juce::String ((int) F::focusChangedByMouseClick) },
    };
    for (auto& s : steps)
    {
        s.act();
        pumpMessages (20);
        EXPECT_EQ (take ({ "gained", "lost" }), juce::StringArray { s.line }) << s.what;
    }
    EXPECT_TRUE (window->sibling.hasKeyboardFocus (false));
}

TEST_F (CustomGuiPanelTest, ModifierChangesOverThePanelAndResizesReachTheScript)
{
    open (recordingScript);
    mouse->move (at (30, 30));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    window->getPeer()->handleModifierKeysChange();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pumpMessages (5);
    EXPECT_EQ (take ({ "modifiers" }), juce::StringArray { "modifiers " + juce::String (juce::ModifierKeys::shiftModifier) });

    window->panel.setSize (300, 200);
    EXPECT_TRUE (logLines (*host).contains ("resized"));
}

TEST_F (CustomGuiPanelTest, ThePanelHoldsTheSlotWhileItLivesAndNeverClearsAnothers)
{
    ASSERT_TRUE (compileScript (*host, "local ffi = require ('ffi')\n"
                                       "function slot () print (tostring (ffi.cast ('uintptr_t', ffi.cast ('void**', gui_component)[0]))) end"));
    auto slotSeen = [&]
    {
        host->call ("slot");
        return logLines (*host).strings.getLast();
    };
    auto address = [] (const void* p) { return juce::String ((juce::uint64) (uintptr_t) p) + "ULL"; };

    auto first = std::make_unique<CustomGuiPanel> (*host);
    EXPECT_EQ (host->getGuiPanel(), first.get());
    EXPECT_EQ (slotSeen(), address (first.get()));

    auto second = std::make_unique<CustomGuiPanel> (*host);
    EXPECT_EQ (slotSeen(), address (second.get()));
    first.reset();
    EXPECT_EQ (host->getGuiPanel(), second.get());
    EXPECT_EQ (slotSeen(), address (second.get()));

    second.reset();
    EXPECT_EQ (host->getGuiPanel(), nullptr);
    EXPECT_EQ (slotSeen(), "0ULL");
}

TEST_F (CustomGuiPanelTest, TheRecordsLayoutIsTheSameForTheProgramAndForScripts)
{
    struct Field { const char* record; const char* field; int offset; int cppOffset; };
    const Field fields[] = {
        { "LuaMouseEvent", "x", 0, (int) offsetof (LuaMouseEvent, x) },
        { "LuaMouseEvent", "y", 4, (int) offsetof (LuaMouseEvent, y) },
        { "LuaMouseEvent", "mods", 8, (int) offsetof (LuaMouseEvent, mods) },
        { "LuaMouseEvent", "eventComponent", 16, (int) offsetof (LuaMouseEvent, eventComponent) },
        { "LuaMouseEvent", "originalComponent", 24, (int) offsetof (LuaMouseEvent, originalComponent) },
        { "LuaMouseEvent", "eventTime", 32, (int) offsetof (LuaMouseEvent, eventTime) },
        { "LuaMouseEvent", "mouseDownTime", 40, (int) offsetof (LuaMouseEvent, mouseDownTime) },
        { "LuaMouseEvent", "mouseDownX", 48, (int) offsetof (LuaMouseEvent, mouseDownX) },
        { "LuaMouseEvent", "mouseDownY", 52, (int) offsetof (LuaMouseEvent, mouseDownY) },
        { "LuaMouseEvent", "numberOfClicks", 56, (int) offsetof (LuaMouseEvent, numberOfClicks) },
        { "LuaMouseEvent", "movedSinceMouseDown", 57, (int) offsetof (LuaMouseEvent, movedSinceMouseDown) },
        { "tessel_MouseWheel", "deltaX", 0, (int) offsetof (tessel_MouseWheel, deltaX) },
        { "tessel_MouseWheel", "deltaY", 4, (int) offsetof (tessel_MouseWheel, deltaY) },
        { "tessel_MouseWheel", "isReversed", 8, (int) offsetof (tessel_MouseWheel, isReversed) },
        { "tessel_MouseWheel", "isSmooth", 9, (int) offsetof (tessel_MouseWheel, isSmooth) },
        { "tessel_KeyPress", "keyCode", 0, (int) offsetof (tessel_KeyPress, keyCode) },
        { "tessel_KeyPress", "modifiers", 4, (int) offsetof (tessel_KeyPress, modifiers) },
        { "tessel_KeyPress", "textCharacter", 8, (int) offsetof (tessel_KeyPress, textCharacter) },
    };
    juce::String script = "local ffi = require ('ffi')\nrequire ('include/tessel')\n"
                          "print ('size', ffi.sizeof ('LuaMouseEvent'), ffi.sizeof ('tessel_MouseWheel'), ffi.sizeof ('tessel_KeyPress'))\n";
    for (auto& f : fields)
        script << "print ('at', '" << f.record << "." << f.field << "', ffi.offsetof ('" << f.record << "', '" << f.field << "'))\n";
    ASSERT_TRUE (compileScript (*host, script)) << logLines (*host).joinIntoString ("\n");

    const auto lines = logLines (*host);
    EXPECT_TRUE (lines.contains ("size    64    12    12")) << lines.joinIntoString ("\n");
    EXPECT_EQ ((int) sizeof (LuaMouseEvent), 64);
    EXPECT_EQ ((int) sizeof (tessel_MouseWheel), 12);
    EXPECT_EQ ((int) sizeof (tessel_KeyPress), 12);
    for (auto& f : fields)
    {
        EXPECT_EQ (f.cppOffset, f.offset) << f.record << "." << f.field;
        EXPECT_TRUE (lines.contains ("at    " + juce::String (f.record) + "." + f.field + "    " + juce::String (f.offset)))
            << f.record << "." << f.field << "\n" << lines.joinIntoString ("\n");
    }
}

} // namespace
} // namespace brivota::test
