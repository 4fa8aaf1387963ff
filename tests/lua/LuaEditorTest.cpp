// The script editor: the modified flag, Return, Tab and Shift+Tab, Ctrl+wheel and the wheel on
// the scroll bars, find with wrap; and the syntax themes: colours and fonts read, the values a
// theme gets wrong left out and said, refused files, and where the chosen theme is recorded.

#include <gtest/gtest.h>

#include "framework/CustomLookAndFeel.h"
#include "lua/LuaEditor.h"
#include "support/LogCapture.h"
#include "support/ScopedTestEnvironment.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// The installed themes, for reading only. Tests that need a theme of their own write it to the
// user data folder instead.
const juce::File sourceThemes = juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA/themes");

// A mouse event at a fixed point of the component, with the component as both target and origin.
// Only the modifier keys vary, since they decide what the wheel does.
juce::MouseEvent eventOn (juce::Component& c, juce::ModifierKeys keys = {})
{
    const juce::Point<float> p (20.0f, 20.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, keys, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time(), p, juce::Time(), 1, false);
}

// Sets each field by hand, so that no test depends on what a newly made struct holds. The tests
// vary only the direction and size of the movement.
juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// Gives each test its own editor, document and user data folder. The order of the members matters:
// the environment variable is set from userData, and the editor refers to the document, so each
// must come after what it uses. Destruction runs the other way, so the editor goes before its
// document.
class LuaEditorTest : public ::testing::Test
{
protected:
    // A CodeDocument starts with "\r\n" as its line end, and the expected texts here use "\n". The
    // editor needs a size to have lines on screen and scroll bars. The folder has to be created
    // because createTempFile only chose its name.
    void SetUp() override
    {
        document.setNewLineCharacters ("\n");
        editor.setSize (400, 300);
        userData.createDirectory();
    }

    void TearDown() override { userData.deleteRecursively(); }

    // Replacing the text is a change like any other and marks the editor as modified, so the flag
    // is cleared afterwards and the test starts from an unmodified text.
    void setText (const juce::String& text)
    {
        document.replaceAllContent (text);
        editor.setModified (false);
    }

    // Takes character offsets into the whole document, with line ends counted and the end left
    // out: 0 to 3 in "a\nb\nc" selects "a\nb".
    void select (int start, int end)
    {
        editor.selectRegion (juce::CodeDocument::Position (document, start), juce::CodeDocument::Position (document, end));
    }

    juce::Range<int> selection() const { return editor.getHighlightedRegion(); }

    // Writes over a file of the same name, so a loop can reuse one name for theme after theme.
    juce::File writeTheme (const juce::String& name, const juce::String& text)
    {
        auto f = userData.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    // Looks the name up in the scheme the editor holds now, so it shows what the last theme load
    // left there.
    juce::Colour tokenColour (const juce::String& name) const
    {
        for (auto& t : editor.getColourScheme().types)
            if (t.name == name)
                return t.colour;
        // Marks the test as failed but goes on: the ASSERT macros return without a value and
        // cannot be used in a function that returns one. The transparent colour given back will
        // not match an opaque one either.
        ADD_FAILURE() << "no token type " << name;
        return {};
    }

    juce::File userData { juce::File::createTempFile ("lua-editor-user-data") };
    // Sends the user's data folder to the temporary one, so that recording a theme choice never
    // touches the real one of whoever runs the tests.
    ScopedEnvironmentVariable xdg { "XDG_DATA_HOME", userData.getFullPathName() };
    juce::CodeDocument document;
    LuaEditor editor { document };
};

TEST_F (LuaEditorTest, EveryInsertionAndDeletionMarksItModified)
{
    setText ("abc");
    EXPECT_FALSE (editor.isModified());
    editor.insertTextAtCaret ("x");
    EXPECT_TRUE (editor.isModified());
    editor.setModified (false);
    // Deletes through the document and not the editor, so the flag has to follow changes that come
    // from elsewhere too.
    document.deleteSection (0, 1);
    EXPECT_TRUE (editor.isModified());
    editor.setModified (false);
    editor.moveCaretTo (juce::CodeDocument::Position (document, 1), false);
    EXPECT_FALSE (editor.isModified()) << "moving the caret is no change";
}

TEST_F (LuaEditorTest, ReturnCopiesTheLeadingBlanksOfTheCaretsLine)
{
    // A tab followed by two spaces: the blanks have to be copied as they stand, not turned into
    // the editor's own tab width.
    setText ("\t  if x then");
    editor.moveCaretToEnd (false);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (document.getAllContent(), "\t  if x then\n\t  ");

    setText ("flat");
    editor.moveCaretToEnd (false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (document.getAllContent(), "flat\n");

    setText ("    ab");
    // The caret stands between "a" and "b". The rest of the line moves down and gets the four
    // blanks in front of it.
    editor.moveCaretTo (juce::CodeDocument::Position (document, 5), false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (document.getAllContent(), "    a\n    b");

    setText ("  ro");
    // The editor stays read-only from here, so this case has to come last. The key handler is
    // called directly, which shows that it leaves the text alone by itself.
    editor.setReadOnly (true);
    editor.moveCaretToEnd (false);
    editor.handleReturnKey();
    EXPECT_EQ (document.getAllContent(), "  ro");
}

TEST_F (LuaEditorTest, TabAndShiftTabIndentAndUnindentASelection)
{
    // Two columns to a tab, written as spaces. The expected texts below all follow from this.
    editor.setTabSize (2, true);
    setText ("a\nb\nc");
    select (0, 3);   // "a\nb"
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (document.getAllContent(), "  a\n  b\nc");

    // The text has grown by two spaces on each of two lines, so the same two lines now take up 7
    // characters instead of 3.
    select (0, 7);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (document.getAllContent(), "a\nb\nc");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (document.getAllContent(), "a\nb\nc") << "nothing left to take";

    // No selection: a tab at the caret, with Shift too.
    setText ("xy");
    // A tab fills up to the next multiple of two columns. From column 1 that is one space, giving
    // "x y"; the caret is then at column 2, so the next tab adds two more and gives "x   y".
    editor.moveCaretTo (juce::CodeDocument::Position (document, 1), false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (document.getAllContent(), "x y");
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (document.getAllContent(), "x   y");

    // A selection with another modifier: a tab at the caret, as the toolkit does.
    setText ("a\nb");
    select (0, 3);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::altModifier, 0));
    // Checks only that the lines were not indented. What the toolkit puts there instead is left
    // open.
    EXPECT_FALSE (document.getAllContent().startsWith ("  a\n  b")) << document.getAllContent();
}

TEST_F (LuaEditorTest, CtrlWheelChangesTheFontHeightByOneNeverBelowTwo)
{
    // The steps below run in order from this height and each builds on the one before. Only the
    // sign of the movement counts: 0.1 and 0.5 both add one, and -5 takes no more than -1 does.
    // With Shift as well, or with no key, the height stays as it is.
    editor.setFontHeight (5.0f);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    struct Step { float deltaY; juce::ModifierKeys keys; float height; };
    for (auto [deltaY, keys, height] : { Step { 0.1f, ctrl, 6.0f }, Step { 0.5f, ctrl, 7.0f }, Step { -0.2f, ctrl, 6.0f },
                                         Step { -1.0f, ctrl, 5.0f }, Step { -1.0f, ctrl, 4.0f }, Step { -1.0f, ctrl, 3.0f },
                                         Step { -1.0f, ctrl, 2.0f }, Step { -1.0f, ctrl, 2.0f }, Step { -5.0f, ctrl, 2.0f },
                                         Step { 1.0f, ctrl.withFlags (juce::ModifierKeys::shiftModifier), 2.0f },
                                         Step { 1.0f, {}, 2.0f } })
    {
        editor.mouseWheelMove (eventOn (editor, keys), wheel (0.0f, deltaY));
        EXPECT_EQ (editor.getFontHeight(), height) << deltaY;
    }

    // The lower limit of 2 belongs to setFontHeight too, not just to the wheel, so no caller can
    // get below it.
    editor.setFontHeight (0.5f);
    EXPECT_EQ (editor.getFontHeight(), 2.0f);
    editor.setFontHeight (40.0f);
    EXPECT_EQ (editor.getFontHeight(), 40.0f);
}

TEST_F (LuaEditorTest, TheWheelScrollsTheShownScrollBars)
{
    // 400 lines of more than 300 characters each, far more than a 400 by 300 editor can show in
    // either direction, so that both scroll bars have somewhere to go.
    juce::String text;
    for (int i = 0; i < 400; ++i)
        text << "line " << i << " " << juce::String::repeatedString ("wide ", 60) << "\n";
    setText (text);
    editor.setFontHeight (14.0f);
    pumpMessages (20);   // the editor sizes its scroll bars on its next update
    EXPECT_EQ (editor.getFirstLineOnScreen(), 0);
    // A negative vertical movement goes down the text, and the font height must not change, since
    // Ctrl is not held.
    editor.mouseWheelMove (eventOn (editor), wheel (0.0f, -1.0f));
    pumpMessages (20);   // a scroll bar tells of its move asynchronously
    EXPECT_GT (editor.getFirstLineOnScreen(), 0);
    EXPECT_EQ (editor.getFontHeight(), 14.0f);

    const auto lineBefore = editor.getFirstLineOnScreen();
    editor.mouseWheelMove (eventOn (editor), wheel (-1.0f, 0.0f));
    pumpMessages (20);
    EXPECT_EQ (editor.getFirstLineOnScreen(), lineBefore) << "a sideways movement moves no line";
    // The editor's scroll bars are reached through its child components. The horizontal one is the
    // bar that is not vertical.
    juce::ScrollBar* horizontal = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && ! bar->isVertical())
            horizontal = bar;
    ASSERT_NE (horizontal, nullptr);
    // A negative sideways movement scrolls to the right, away from the start of the range.
    EXPECT_GT (horizontal->getCurrentRangeStart(), 0.0);
}

// Each search starts from the selection the last one left, so the steps form one path and cannot
// be reordered.
TEST_F (LuaEditorTest, FindSelectsTheNextOrPreviousOccurrenceAndWraps)
{
    // Occurrences of "ab" at 0, 5, 10; "AB" at 15 is another text.
    setText ("ab---ab---ab---AB");
    editor.moveCaretTo (juce::CodeDocument::Position (document, 0), false);

    struct Step { bool forward; int start; };
    // From the caret at 0, forward starts at 1.
    for (auto [forward, start] : { Step { true, 5 }, Step { true, 10 }, Step { true, 0 } /* wrapped */,
                                   Step { true, 5 }, Step { false, 0 }, Step { false, 10 } /* wrapped */,
                                   Step { false, 5 } })
    {
        EXPECT_TRUE (editor.find ("ab", forward));
        // "ab" is two characters long, so the selection runs from the start to two further on.
        EXPECT_EQ (selection(), juce::Range<int> (start, start + 2)) << (forward ? "forward" : "backward");
    }

    // Case-sensitive: only the one "AB".
    EXPECT_TRUE (editor.find ("AB", true));
    EXPECT_EQ (selection(), juce::Range<int> (15, 17));
    // Searching again goes right round the text and comes back to the sole occurrence, which
    // counts as found and leaves the same selection.
    EXPECT_TRUE (editor.find ("AB", true));
    EXPECT_EQ (selection(), juce::Range<int> (15, 17));

    // Nothing to find, or nothing asked: nothing changes.
    EXPECT_FALSE (editor.find ("zz", true));
    EXPECT_FALSE (editor.find ("zz", false));
    EXPECT_FALSE (editor.find ({}, true));
    EXPECT_EQ (selection(), juce::Range<int> (15, 17));

    // Without a selection, backward from the caret: an occurrence ending at the caret counts.
    editor.moveCaretTo (juce::CodeDocument::Position (document, 7), false);
    // The caret at 7 is just behind the "ab" that starts at 5, so that one is taken and not the
    // one at 0.
    EXPECT_TRUE (editor.find ("ab", false));
    EXPECT_EQ (selection(), juce::Range<int> (5, 7));
}

//==============================================================================
TEST_F (LuaEditorTest, OurThemesRecolourTheEditorAndAreRecordedInTheUsersFolder)
{
    const auto dark = sourceThemes.getChildFile ("mono dark.xml");
    ASSERT_TRUE (dark.existsAsFile());
    // A height the theme does not use, so that the 14 checked below can only come from loading it.
    editor.setFontHeight (30.0f);

    ASSERT_TRUE (editor.loadTheme (dark));
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::backgroundColourId).getARGB(), 0xff1b1d1fu);
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::defaultTextColourId).getARGB(), 0xffd8d8d8u);
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::highlightColourId).getARGB(), 0xff3a4a5cu);
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::lineNumberTextId).getARGB(), 0xff6c7075u);
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::lineNumberBackgroundId).getARGB(), 0xff222427u);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xfff0f0f0u);
    EXPECT_EQ (tokenColour ("Keyword").getARGB(), 0xffc7a2ffu);
    EXPECT_EQ (tokenColour ("Identifier").getARGB(), 0xffd8d8d8u) << "Default colours identifiers too";
    EXPECT_EQ (editor.getThemeFontName(), "DejaVu Sans Mono");
    EXPECT_EQ (editor.getFontHeight(), 14.0f);
    EXPECT_EQ (editor.getFont().getTypefaceName(), LuaEditor::codeFont (14.0f).getTypefaceName());

    // The thumb's colour is worked out from the theme's background, so the bars stay visible on
    // dark and light themes alike.
    const auto thumb = juce::Colour (0xff1b1d1f).contrasting (0.25f);
    int bars = 0;
    for (auto* child : editor.getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
        {
            ++bars;
            EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId), thumb);
        }
    // Without this count the loop would also pass if it met no scroll bar at all.
    EXPECT_EQ (bars, 2);

    // Recorded in the user's own folder, never in the installed Lua folder.
    const auto record = userData.getChildFile ("Brivota Tessel/LUA/themes/current theme.txt");
    // The path lies under the temporary folder because the fixture redirected XDG_DATA_HOME. The
    // file holds the full path of the chosen theme and nothing else.
    EXPECT_EQ (LuaEditor::getThemeChoiceFile(), record);
    EXPECT_EQ (record.loadFileAsString(), dark.getFullPathName());
    EXPECT_FALSE (sourceThemes.getChildFile ("current theme.txt").exists());
    EXPECT_TRUE (record.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty())
        << "no temporary file left behind";

    // A second theme has to replace the colours of the first, and its path has to replace the
    // recorded one, not be added to it.
    const auto light = sourceThemes.getChildFile ("mono light.xml");
    ASSERT_TRUE (editor.loadTheme (light));
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::backgroundColourId).getARGB(), 0xfffbfbf8u);
    EXPECT_EQ (tokenColour ("String").getARGB(), 0xff2e7d32u);
    EXPECT_EQ (record.loadFileAsString(), light.getFullPathName());
}

// The lowest priority number wins, and on a tie the later font does. A font without a number loses
// even to 2147483646. An unknown typeface is passed over whatever its priority, and if no font is
// left the name is empty and the height 14. A missing size gives 14 as well, and 20000 is held at
// 10000.
TEST_F (LuaEditorTest, FontsOfEqualPriorityGiveTheLaterOneAndSizesAreHeld)
{
    struct Case { const char* fonts; const char* name; float height; };
    for (auto [fonts, name, height] : {
             Case { R"(<font priority="3" typeface="DejaVu Sans Mono" size="11"/><font priority="3" typeface="Source Code Pro" size="12" hinted="true"/>)",
                    "Source Code Pro_hinted_", 12.0f },
             Case { R"(<font priority="3" typeface="Source Code Pro" size="12"/><font priority="3" typeface="DejaVu Sans Mono" size="11"/>)",
                    "DejaVu Sans Mono", 11.0f },
             Case { R"(<font priority="1" typeface="DejaVu Sans Mono" size="11"/><font priority="2" typeface="Source Code Pro" size="12"/>)",
                    "DejaVu Sans Mono", 11.0f },
             Case { R"(<font typeface="DejaVu Sans Mono" size="11"/><font priority="2147483646" typeface="DejaVu Sans Mono" size="13"/>)",
                    "DejaVu Sans Mono", 13.0f },
             Case { R"(<font priority="1" typeface="Comic Sans" size="30"/><font typeface="DejaVu Sans Mono"/>)", "DejaVu Sans Mono", 14.0f },
             // Clamped to 0.1, then held at 2 as every font of the editor: a line 0 pixels high
             // would divide JUCE's editor by zero.
             Case { R"(<font typeface="DejaVu Sans Mono" size="0.01"/>)", "DejaVu Sans Mono", 2.0f },
             Case { R"(<font typeface="DejaVu Sans Mono" size="0.3"/>)", "DejaVu Sans Mono", 2.0f },
             Case { R"(<font typeface="DejaVu Sans Mono" size="2.5"/>)", "DejaVu Sans Mono", 2.5f },
             Case { R"(<font typeface="DejaVu Sans Mono" size="20000"/>)", "DejaVu Sans Mono", 10000.0f },
             Case { R"(<font typeface="Comic Sans" size="30"/>)", "", 14.0f } })
    {
        // Set anew for each case, so a height left over from the case before cannot pass for the
        // expected one.
        editor.setFontHeight (40.0f);
        ASSERT_TRUE (editor.loadTheme (writeTheme ("fonts.xml", juce::String ("<theme>") + fonts + "</theme>")));
        EXPECT_EQ (editor.getThemeFontName(), name) << fonts;
        EXPECT_FLOAT_EQ (editor.getFontHeight(), height) << fonts;
        // Whatever the theme names, the embedded face draws it.
        EXPECT_EQ (editor.getFont().getTypefaceName(), LuaEditor::codeFont (14.0f).getTypefaceName());
    }
}

TEST_F (LuaEditorTest, ValuesThatAreNotColoursOrSizesAreLeftOutAndSaid)
{
    // Has to exist before the theme is loaded, since the messages are written during the load.
    LogCapture log;
    // One good value, the colour for "String", stands among the bad ones, to show that a mistake
    // costs only its own entry and not the whole theme. Both fonts have sizes that cannot be used,
    // so neither is chosen; "nan" must be refused like any other word.
    const auto theme = writeTheme ("bad values.xml",
        R"(<theme><color target="Keyword" hex="purple"/><color target="String" hex="ff112233"/>)"
        R"(<color target="Nonsense" hex="ff445566"/><color target="Background" hex="12345"/>)"
        R"(<font priority="1" typeface="DejaVu Sans Mono" size="big"/><font priority="5" typeface="DejaVu Sans Mono" size="nan"/></theme>)");
    // Kept so that the check below compares with whatever the editor had and not with a fixed
    // colour.
    const auto backgroundBefore = editor.findColour (juce::CodeEditorComponent::backgroundColourId);
    editor.setFontHeight (40.0f);

    ASSERT_TRUE (editor.loadTheme (theme));
    EXPECT_EQ (tokenColour ("Keyword").getARGB(), 0xff0000ccu) << "the default stays";
    EXPECT_EQ (tokenColour ("String").getARGB(), 0xff112233u);
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::backgroundColourId), backgroundBefore);
    EXPECT_EQ (editor.getFontHeight(), 14.0f) << "no readable font: the default font";
    EXPECT_EQ (editor.getThemeFontName(), "");

    const auto text = log.text();
    EXPECT_TRUE (text.contains ("\"purple\" is not a colour")) << text;
    EXPECT_TRUE (text.contains ("\"12345\" is not a colour")) << text;
    EXPECT_TRUE (text.contains ("\"Nonsense\": no such target")) << text;
    EXPECT_TRUE (text.contains ("size \"big\" is not a number")) << text;
    EXPECT_TRUE (text.contains ("size \"nan\" is not a number")) << text;
    EXPECT_TRUE (text.contains (theme.getFullPathName())) << text;
}

TEST_F (LuaEditorTest, RefusedOrMissingFilesLeaveTheColoursAsTheyWere)
{
    // Gives the editor colours and a recorded choice that differ from the defaults, so that a
    // refused file which reset either would be noticed.
    ASSERT_TRUE (editor.loadTheme (sourceThemes.getChildFile ("mono dark.xml")));
    const auto record = LuaEditor::getThemeChoiceFile();
    const auto recorded = record.loadFileAsString();
    editor.setFontHeight (40.0f);

    // Missing: nothing at all changes.
    EXPECT_FALSE (editor.loadTheme (userData.getChildFile ("absent.xml")));
    // A missing file differs from a refused one: here even the font height stays at 40, while a
    // refused file sets it back to 14.
    EXPECT_EQ (editor.getFontHeight(), 40.0f);

    // Starts after the missing file was tried, so the count at the end covers the refused texts
    // alone.
    LogCapture log;
    // Four ways to be refused: a document type with an external entity, an element that is never
    // closed, text that is not XML, and an empty file.
    for (auto* text : { "<!DOCTYPE theme [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><theme><color target=\"Keyword\" hex=\"&x;\"/></theme>",
                        "<theme><color target=\"Keyword\" hex=\"ff000001\"/>", "not xml at all", "" })
    {
        editor.setFontHeight (40.0f);
        EXPECT_FALSE (editor.loadTheme (writeTheme ("refused.xml", text))) << text;
        EXPECT_EQ (tokenColour ("Keyword").getARGB(), 0xffc7a2ffu) << text;
        EXPECT_EQ (editor.getFontHeight(), 14.0f) << "the default font, as a theme load starts";
        EXPECT_EQ (record.loadFileAsString(), recorded) << "a refused theme is not the chosen one";
    }
    // One line for each of the four texts, so a refusal is neither silent nor reported twice.
    EXPECT_EQ (log.lines.size(), 4) << log.text();
    EXPECT_TRUE (log.text().contains ("was not read")) << log.text();
}

TEST_F (LuaEditorTest, AThemeThatCannotBeRecordedStillApplies)
{
    // The record's folder cannot be made: a file stands in its place.
    const auto folder = userData.getChildFile ("Brivota Tessel/LUA");
    // The parent folder has to exist for the blocking file to be written into it. A file in the
    // way stops the folder from being made for any user, while removed permissions would not stop
    // root.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("themes").replaceWithText ("in the way"));

    LogCapture log;
    // Loading still reports success: the record only remembers the choice, and failing to write it
    // costs a log line, not the colours.
    ASSERT_TRUE (editor.loadTheme (sourceThemes.getChildFile ("mono dark.xml")));
    EXPECT_EQ (editor.findColour (juce::CodeEditorComponent::backgroundColourId).getARGB(), 0xff1b1d1fu);
    EXPECT_TRUE (log.text().contains ("could not be recorded in " + LuaEditor::getThemeChoiceFile().getFullPathName())) << log.text();
    // The file in the way must be left as it was, not deleted to make room for the folder.
    EXPECT_EQ (folder.getChildFile ("themes").loadFileAsString(), "in the way");
}

} // namespace
} // namespace brivota::test
