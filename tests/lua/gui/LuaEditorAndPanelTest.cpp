// The script editor and the parameter panel in a window on the test X server, over a "LUA
// Script" block made by name in a graph that renders: Lua typed with key presses (Return keeps
// the indentation, Tab and Shift+Tab move a block of selected lines, Ctrl+wheel sizes the font),
// find both ways with wrap, each of our themes applied; a bar dragged with the pointer and values
// typed into bars, seen in the block's parameter, by the script (its log) and on the block's
// "ParamIdx"/"ParamVal" outputs. Screenshots of two themes and of the panel.

#include "lua/LuaBlockFixture.h"

#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/InternalPluginFormat.h"
#include "lua/LuaBlocks.h"
#include "lua/LuaEditor.h"
#include "lua/ParameterPanel.h"
#include "support/PeerMouse.h"
#include "support/ScopedTestEnvironment.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/SafeXml.h"

namespace brivota::test
{
namespace
{

const char* const panelScript =
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_getParameterName (i) if i == 3 then return 'Cutoff' elseif i == 1 then return 'Gain' end end\n"
    "function plugin_parameterText2Double (i, t) if i == 3 then local n = tonumber (string.match (t, '%d+')) if n then return n / 1000 end end end\n"
    "function plugin_paramChanged (i) print (string.format ('changed %d %.4f', i, params[i])) end\n";

/** The text the bar shows. */
juce::String shownText (juce::Slider& slider)
{
    auto* label = findInside<juce::Label> (slider);
    return label != nullptr ? label->getText() : juce::String ("(no text box)");
}

/** The code tab and the params tab side by side, as one window. */
class IdeWindow : public juce::Component
{
public:
    IdeWindow (juce::CodeDocument& document, LuaScriptProcessor& block) : editor (document), panel (block)
    {
        addAndMakeVisible (editor);
        addAndMakeVisible (panel);
        setSize (1000, 640);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        editor.setBounds (r.removeFromLeft (600));
        panel.setBounds (r);
    }

    LuaEditor editor;
    ParameterPanel panel;
};

class LuaEditorAndPanel : public GraphFixture
{
protected:
    using IO = AudioGraphIOProcessor;
    static constexpr int value = AudioProcessorGraph::valueChannelBase;

    void SetUp() override
    {
        ASSERT_TRUE (buildLuaFolder().exists());
        userData.createDirectory();
        graph.setPlayConfigDetails (2, 2, 48000.0, 64);
        NodeID in, out;
        add (std::make_unique<IO> (IO::audioInputNode), in);
        add (std::make_unique<IO> (IO::audioOutputNode), out);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 2), recorderId);

        lua = addScriptBlockByName (graph, in, out, luaId);
        ASSERT_NE (lua, nullptr);
        connect (luaId, value, recorderId, value);
        connect (luaId, value + 1, recorderId, value + 1);
        audio.setSize (2, 64);
        prepare (64);
        ASSERT_TRUE (lua->compileScript (panelScript)) << logLines (lua->getHost()).joinIntoString ("\n");

        // A new block reports all its parameters once: taken before the test looks.
        render (64);
        render (64);
        recorder->clearRecords();

        document.setNewLineCharacters ("\n");
        window = std::make_unique<IdeWindow> (document, *lua);
        window->setTopLeftPosition (40, 40);
        ASSERT_TRUE (showOnDesktop (*window));
        ASSERT_TRUE (waitForServerSize (*window));
        window->toFront (true);
        ASSERT_TRUE (waitForActiveWindow (*window));
        mouse = std::make_unique<PeerMouse> (*window);
    }

    void TearDown() override
    {
        mouse.reset();
        window.reset();
        pumpMessages (20);
        userData.deleteRecursively();
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            pressKey (*window, juce::KeyPress ((int) c, {}, c));
    }

    void key (int code, juce::ModifierKeys mods = {}) { pressKey (*window, juce::KeyPress (code, mods, 0)); }

    /** A wheel turn over the editor with the keys held, as the X server delivers it. */
    void wheel (float deltaY, juce::ModifierKeys held)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        juce::ModifierKeys::currentModifiers = held;
        window->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 300.0f, 200.0f },
                                             juce::Time::currentTimeMillis(), w);
        juce::ModifierKeys::currentModifiers = {};
        pumpMessages (5);
    }

    /** The (index, value) pairs the block put on its outputs in the next blocks. */
    std::vector<std::pair<double, double>> reportedPairs()
    {
        recorder->clearRecords();
        render (64);
        render (64);
        std::vector<double> indices, values;
        for (auto& e : recorder->valueEvents)
            (e.port == 0 ? indices : values).push_back (e.value);
        std::vector<std::pair<double, double>> pairs;
        for (size_t i = 0; i < juce::jmin (indices.size(), values.size()); ++i)
            pairs.push_back ({ indices[i], values[i] });
        return pairs;
    }

    juce::String lastLogLine() { return logLines (lua->getHost()).strings.getLast(); }

    juce::File shoot (const juce::String& name)
    {
        return saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()), name);
    }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> p) { return mouse->inWindow (c, p); }

    juce::File userData { juce::File::createTempFile ("lua-editor-gui-user-data") };
    ScopedEnvironmentVariable xdg { "XDG_DATA_HOME", userData.getFullPathName() };
    juce::CodeDocument document;
    LuaScriptProcessor* lua = nullptr;
    RecordingBlock* recorder = nullptr;
    NodeID luaId, recorderId;
    std::unique_ptr<IdeWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

TEST_F (LuaEditorAndPanel, TypingLuaWithKeysIndentsAndMovesBlocksOfLines)
{
    auto& editor = window->editor;
    mouse->click (inWindow (editor, { 200.0f, 100.0f }));
    ASSERT_TRUE (pumpUntil ([&] { return editor.hasKeyboardFocus (true); }));
    editor.setModified (false);

    type ("function plugin_paramChanged (i)");
    key (juce::KeyPress::returnKey);
    key (juce::KeyPress::tabKey);
    type ("if i == 3 then");
    key (juce::KeyPress::returnKey);
    key (juce::KeyPress::tabKey);
    type ("print (i)");
    key (juce::KeyPress::returnKey);
    EXPECT_TRUE (editor.isModified());
    EXPECT_EQ (document.getAllContent(), "function plugin_paramChanged (i)\n    if i == 3 then\n        print (i)\n        ");

    // Back to the outer blocks: Backspace after blanks goes back one tab stop.
    key (juce::KeyPress::backspaceKey);
    type ("end");
    key (juce::KeyPress::returnKey);
    key (juce::KeyPress::backspaceKey);
    type ("end");
    const juce::String typed = "function plugin_paramChanged (i)\n    if i == 3 then\n        print (i)\n    end\nend";
    EXPECT_EQ (document.getAllContent(), typed);

    // Lines 2 and 3 selected with Shift+Down from the start of line 2.
    editor.moveCaretTo (juce::CodeDocument::Position (document, 2, 0), false);
    key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    key (juce::KeyPress::tabKey);
    EXPECT_EQ (document.getAllContent(), "function plugin_paramChanged (i)\n    if i == 3 then\n            print (i)\n        end\nend");
    key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (document.getAllContent(), "function plugin_paramChanged (i)\n    if i == 3 then\n    print (i)\nend\nend");
    key (juce::KeyPress::tabKey);
    EXPECT_EQ (document.getAllContent(), "function plugin_paramChanged (i)\n    if i == 3 then\n        print (i)\n    end\nend");

    // What was typed runs in the block.
    ASSERT_TRUE (lua->compileScript (document.getAllContent()));
    lua->setParameter (3, 0.5f);
    EXPECT_EQ (lastLogLine(), "3");

    // Ctrl+wheel: one step per turn, never below 2; a plain turn scrolls instead.
    editor.setFontHeight (4.0f);
    wheel (0.5f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (editor.getFontHeight(), 5.0f);
    for (int i = 0; i < 6; ++i)
        wheel (-0.5f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (editor.getFontHeight(), 2.0f);
    wheel (-0.5f, {});
    EXPECT_EQ (editor.getFontHeight(), 2.0f);
    editor.setFontHeight (14.0f);
}

TEST_F (LuaEditorAndPanel, FindWrapsBothWaysAndEachThemeApplies)
{
    auto& editor = window->editor;
    document.replaceAllContent ("-- gain\nlocal gain = 0.5 --[[ a long\ncomment ]] local s = 'open\n"
                                "function plugin_paramChanged (i)\n  gain = i * 2 -- the gain\nend\nlocal t = [[gain\nstring]]\n");
    mouse->click (inWindow (editor, { 200.0f, 100.0f }));

    const auto content = document.getAllContent();
    std::vector<int> at;
    for (int p = content.indexOf ("gain"); p >= 0; p = content.indexOf (p + 1, "gain"))
        at.push_back (p);
    ASSERT_EQ (at.size(), 5u);

    editor.moveCaretTo (juce::CodeDocument::Position (document, at.back() + 1), false);
    ASSERT_TRUE (editor.find ("gain", true));
    EXPECT_EQ (editor.getHighlightedRegion().getStart(), at[0]) << "wrapped to the first";
    ASSERT_TRUE (editor.find ("gain", false));
    EXPECT_EQ (editor.getHighlightedRegion().getStart(), at.back()) << "wrapped to the last";
    ASSERT_TRUE (editor.find ("gain", false));
    EXPECT_EQ (editor.getHighlightedRegion().getStart(), at[3]);
    EXPECT_FALSE (editor.find ("Gain", true));
    EXPECT_EQ (editor.getHighlightedRegion().getStart(), at[3]);

    const auto themes = buildLuaFolder().getFolder().getChildFile ("themes").findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_GE (themes.size(), 2);
    for (auto& theme : themes)
    {
        ASSERT_TRUE (editor.loadTheme (theme)) << theme.getFullPathName();
        pumpMessages (50);
        EXPECT_EQ (LuaEditor::getThemeChoiceFile().loadFileAsString(), theme.getFullPathName());

        // What the screen shows: the theme's background behind the text.
        auto read = parseXmlFileSafely (theme);
        ASSERT_TRUE (read.wasOk());
        juce::Colour background;
        for (auto* e : read.xml->getChildIterator())
            if (e->getStringAttribute ("target") == "Background")
                background = *CustomLookAndFeel::parseThemeColour (e->getStringAttribute ("hex"));
        const auto shot = window->createComponentSnapshot (editor.getBounds().withTrimmedLeft (100).removeFromBottom (100));
        EXPECT_EQ (shot.getPixelAt (250, 50).getARGB(), background.getARGB()) << theme.getFileName();
        saveScreenshot (window->createComponentSnapshot (window->getLocalBounds()),
                        "lua-editor-theme-" + theme.getFileNameWithoutExtension().replaceCharacter (' ', '-'));
    }
}

TEST_F (LuaEditorAndPanel, BarsDraggedAndTypedReachTheBlockTheScriptAndTheOutputs)
{
    auto& panel = window->panel;
    pumpMessages (50);
    EXPECT_EQ (panel.getLabel (3).getText(), "[3] Cutoff");
    EXPECT_EQ (panel.getLabel (0).getText(), "[0] Parameter 1");
    EXPECT_EQ (shownText (panel.getSlider (0)), "0.5000");
    shoot ("lua-parameter-panel");

    // Drag bar 2 to the right with the pointer.
    auto& bar = panel.getSlider (2);
    mouse->press (inWindow (bar, { 60.0f, 11.0f }));
    mouse->drag (inWindow (bar, { 90.0f, 11.0f }));
    mouse->drag (inWindow (bar, { 250.0f, 11.0f }));
    mouse->release (inWindow (bar, { 250.0f, 11.0f }));
    const auto dragged = lua->getParameterValue (2);
    EXPECT_GT (dragged, 0.5);
    EXPECT_EQ (dragged, (double) (float) bar.getValue());
    EXPECT_EQ (lastLogLine(), juce::String::formatted ("changed 2 %.4f", dragged));
    EXPECT_TRUE (lua->takeParameterPanelRefresh());
    auto pairs = reportedPairs();
    ASSERT_FALSE (pairs.empty());
    EXPECT_EQ (pairs.back(), std::make_pair (2.0, dragged));

    // Typed into the Cutoff bar: the script reads "250 Hz".
    struct Typed { int row; const char* text; double expected; };
    for (auto [row, text, expected] : { Typed { 3, "250 Hz", 0.25 }, Typed { 5, "0.8", 0.8 } })
    {
        auto& typedBar = panel.getSlider (row);
        panel.setViewPosition (0, 0);
        mouse->click (inWindow (typedBar, { 100.0f, 11.0f }));
        auto* box = findInside<juce::TextEditor> (typedBar);
        ASSERT_NE (box, nullptr) << "a click opens the bar's text";
        ASSERT_TRUE (pumpUntil ([&] { return box->hasKeyboardFocus (false); }));
        box->selectAll();
        type (text);
        key (juce::KeyPress::returnKey);

        EXPECT_EQ (lua->getParameterValue (row), (double) (float) expected) << text;
        EXPECT_EQ (lastLogLine(), juce::String::formatted ("changed %d %.4f", row, expected)) << text;
        pairs = reportedPairs();
        ASSERT_FALSE (pairs.empty()) << text;
        EXPECT_EQ (pairs.back(), std::make_pair ((double) row, (double) (float) expected)) << text;
    }
    EXPECT_EQ (shownText (panel.getSlider (5)), "0.8000");
    shoot ("lua-parameter-panel-after-edits");

    // Narrower than 330 pixels: the bars keep 200 and the panel scrolls sideways.
    window->setSize (900, 640);
    ASSERT_TRUE (waitForServerSize (*window));
    EXPECT_EQ (panel.getWidth(), 300);
    EXPECT_EQ (panel.getSlider (0).getWidth(), 200);
    EXPECT_TRUE (panel.getHorizontalScrollBar().isVisible());
    shoot ("lua-parameter-panel-narrow");
}

} // namespace
} // namespace brivota::test
