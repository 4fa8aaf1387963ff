/*
 * Extends JUCE's code editor with Lua colouring, indentation keys, zoom by wheel, a wrapping
 * search and XML themes. Edits arrive through the document's listener, which sets the modified
 * flag and schedules a repaint of the strip beside the text. loadTheme sets the editor's own
 * colours while it reads the file, but gathers token colours and the best font first and applies
 * them after the loop. Themes and Ctrl+wheel set the same font height, so the later one wins.
 */
#include "LuaEditor.h"

#include "framework/CustomLookAndFeel.h"
#include "framework/DataFolder.h"
#include "framework/NumberText.h"
#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"

namespace brivota
{
namespace
{
// The lowest priority wins in loadTheme, so a font without the attribute gives way to one with a
// smaller number.
constexpr int defaultFontPriority = 2147483646;

/** A size as a theme writes it: a plain decimal number. */
std::optional<double> readSize (const juce::String& text)
{
    const auto t = text.trim();
    // The character set refuses "inf" and "0x10", and the digit test refuses a lone "-" or "e".
    // Text such as "1e999" passes both, which is why the value must also be finite.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;
    const auto value = readNumberText (t);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

//==============================================================================
LuaEditor::LuaEditor (juce::CodeDocument& doc)
    : juce::CodeEditorComponent (doc, &tokeniser), document (doc)
{
    // The toolkit's own default height, in the embedded code font.
    setFont (codeFont (getFont().getHeight()));
    document.addListener (this);
}

LuaEditor::~LuaEditor()
{
    // An edit just before may have left an update pending, and the document would go on calling a
    // listener that is gone.
    cancelPendingUpdate();
    document.removeListener (this);
}

void LuaEditor::textChanged()
{
    // Loading a text into the document counts as an edit too. The flag stays set until setModified
    // (false) is called.
    modified = true;
    // Posted after the toolkit's own update of the lines, which its listener posted first.
    triggerAsyncUpdate();
}

void LuaEditor::handleAsyncUpdate()
{
    // A hidden bar still has its position. With an editor 600 wide and the bar at x 584, the last
    // 16 pixels are repainted over the full height.
    for (auto* child : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isVertical() && ! bar->isVisible())
            repaint (bar->getX(), 0, getWidth() - bar->getX(), getHeight());
}

juce::Font LuaEditor::codeFont (float height)
{
    return juce::Font (getSharedWindowsTypeface()).withHeight (height);
}

void LuaEditor::setFontHeight (float height)
{
    setFont (getFont().withHeight (juce::jmax (minimumFontHeight, height)));
}

//==============================================================================
bool LuaEditor::keyPressed (const juce::KeyPress& key)
{
    // Every Tab comes here, whatever the modifiers: the toolkit only sees a plain one.
    if (key.getKeyCode() == juce::KeyPress::tabKey && ! isReadOnly())
    {
        // With a selection, plain Tab indents and Shift alone un-indents. Without one, or with
        // other modifiers such as Ctrl, a tab goes in at the caret. A read-only editor leaves the
        // key to the toolkit.
        const auto mods = key.getModifiers().withoutMouseButtons();
        if (! getHighlightedRegion().isEmpty() && ! mods.isAnyModifierKeyDown())
            indentSelection();
        else if (! getHighlightedRegion().isEmpty() && mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
            unindentSelection();
        else
            insertTabAtCaret();
        return true;
    }
    return juce::CodeEditorComponent::keyPressed (key);
}

void LuaEditor::handleTabKey()
{
    // A tab character typed with modifiers the key code does not tell.
    if (getHighlightedRegion().isEmpty())
        insertTabAtCaret();
    else
        indentSelection();
}

void LuaEditor::handleReturnKey()
{
    if (isReadOnly())
        return;

    // Read before the insertion, while the caret is still on the line to copy from. For a line
    // "\t\tx" the new line starts with two tabs; the line's own end characters stop the count on a
    // blank line.
    const auto line = document.getLine (getCaretPos().getLineNumber());
    int blanks = 0;
    while (blanks < line.length() && (line[blanks] == ' ' || line[blanks] == '\t'))
        ++blanks;
    insertTextAtCaret (document.getNewLineCharacters() + line.substring (0, blanks));
}

void LuaEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto mods = e.mods.withoutMouseButtons();
    // Ctrl must be the sole modifier: with Shift as well, the wheel goes to the toolkit. Each
    // event changes the height by 1 whatever the size of deltaY, so 14 becomes 15 or 13.
    if (wheel.deltaY != 0.0f && mods == juce::ModifierKeys (juce::ModifierKeys::ctrlModifier))
    {
        setFontHeight (getFontHeight() + (wheel.deltaY > 0.0f ? 1.0f : -1.0f));
        return;
    }
    // The toolkit sends each movement alone to its scroll bar when one is shown.
    juce::CodeEditorComponent::mouseWheelMove (e, wheel);
}

//==============================================================================
bool LuaEditor::find (const juce::String& text, bool forward)
{
    if (text.isEmpty())
        return false;

    const auto content = document.getAllContent();
    const auto selection = getHighlightedRegion();
    const int caret = getCaretPos().getPosition();
    int found;

    if (forward)
    {
        // Starting past the caret or the selection lets repeated calls advance. In "aa aa" with
        // the caret at 0, searching "aa" finds 3; the next call starts at 5, finds nothing and
        // wraps to 0.
        const int start = selection.isEmpty() ? caret + 1 : selection.getEnd();
        // With the caret at the very end, start is one more than the length, and the search goes
        // straight to the wrapped pass.
        found = start <= content.length() ? content.indexOf (start, text) : -1;
        if (found < 0)
            found = content.indexOf (text);
    }
    else
    {
        const int start = selection.isEmpty() ? caret : selection.getStart();
        // Just the text before start is searched, so a match must end there at the latest. In "ab
        // ab" with the second "ab" selected, the prefix "ab " gives 0; the next call has an empty
        // prefix and wraps to 3.
        found = content.substring (0, start).lastIndexOf (text);
        if (found < 0)
            found = content.lastIndexOf (text);
    }

    if (found < 0)
        return false;

    // The selection is also where the next call goes on from.
    selectRegion (juce::CodeDocument::Position (document, found),
                  juce::CodeDocument::Position (document, found + text.length()));
    return true;
}

//==============================================================================
bool LuaEditor::isPreferredCodeFont (const juce::String& typeface)
{
    return typeface == "DejaVu Sans Mono" || typeface == "Source Code Pro";
}

juce::File LuaEditor::getThemeChoiceFile()
{
    return getUserDataFolder().getChildFile ("Brivota Tessel/LUA/themes").getChildFile (themeChoiceFileName);
}

bool LuaEditor::recordThemeChoice (const juce::File& themeFile)
{
    const auto file = getThemeChoiceFile();
    const auto folder = file.getParentDirectory();
    juce::String why;

    if (const auto made = folder.createDirectory(); made.failed())
    {
        why = made.getErrorMessage();
    }
    else
    {
        // Through a temporary file and a rename: the record is whole or absent.
        juce::TemporaryFile temporary (file);
        const auto text = themeFile.getFullPathName();
        bool written = false;
        {
            // The inner block closes the stream before the file is renamed. The status is read
            // after flush, as buffered data may fail to be written only then.
            juce::FileOutputStream out (temporary.getFile());
            written = out.openedOk() && out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.flush();
            written = written && ! out.getStatus().failed();
        }
        if (written && temporary.overwriteTargetFileWithTemporary())
            return true;
        why = "it could not be written";
    }

    juce::Logger::writeToLog ("The chosen syntax theme could not be recorded in " + file.getFullPathName() + ": " + why);
    return false;
}

bool LuaEditor::loadTheme (const juce::File& themeFile)
{
    if (! themeFile.existsAsFile())
        return false;

    // Reset before parsing, so that a theme without a usable font gets the default at 14 instead
    // of keeping the previous theme's.
    setFont (codeFont (themeFontHeight));
    themeFontName.clear();

    auto read = parseXmlFileSafely (themeFile);
    if (! read.wasOk())
    {
        juce::Logger::writeToLog ("The syntax theme " + themeFile.getFullPathName() + " was not read: " + read.error);
        return false;
    }

    // Starting from the defaults drops the previous theme's token colours. Colours set directly on
    // the editor, such as the background, stay until a theme names them.
    auto scheme = tokeniser.getDefaultColourScheme();
    juce::StringArray problems;

    struct Chosen { int priority; juce::String typeface; double size; bool hinted; };
    std::optional<Chosen> chosen;

    for (auto* e : read.xml->getChildIterator())
    {
        if (e->getTagName() == "color")
        {
            const auto target = e->getStringAttribute ("target");
            const auto hex = e->getStringAttribute ("hex");
            const auto colour = CustomLookAndFeel::parseThemeColour (hex);
            if (! colour)
            {
                problems.add ("color " + target.quoted() + ": " + hex.quoted() + " is not a colour (ARGB hexadecimal such as ff3366cc)");
                continue;
            }

            // Sets plain text and identifiers together. Entries apply in file order, so an
            // "Identifier" entry further down still overrides the second.
            if (target == "Default")
            {
                setColour (defaultTextColourId, *colour);
                scheme.set ("Identifier", *colour);
            }
            else if (target == "Background") setColour (backgroundColourId, *colour);
            else if (target == "Highlight")  setColour (highlightColourId, *colour);
            else if (target == "Margintext") setColour (lineNumberTextId, *colour);
            else if (target == "Marginback") setColour (lineNumberBackgroundId, *colour);
            else if (target == "Caret")      setColour (juce::CaretComponent::caretColourId, *colour);
            else
            {
                // Checked first because set() would add an unknown name as a new type.
                const auto known = std::any_of (scheme.types.begin(), scheme.types.end(),
                                                [&target] (auto& t) { return t.name == target; });
                if (known)
                    scheme.set (target, *colour);
                else
                    problems.add ("color " + target.quoted() + ": no such target");
            }
        }
        else if (e->getTagName() == "font")
        {
            const auto typeface = e->getStringAttribute ("typeface");
            if (! isPreferredCodeFont (typeface))
                continue;

            double size = themeFontHeight;
            if (e->hasAttribute ("size"))
            {
                // An unreadable size drops the whole font, so that another in the file can still
                // be chosen; a missing size means 14.
                const auto s = readSize (e->getStringAttribute ("size"));
                if (! s)
                {
                    problems.add ("font " + typeface.quoted() + ": size " + e->getStringAttribute ("size").quoted() + " is not a number");
                    continue;
                }
                size = *s;
            }

            // Of the priorities 5, 2 and 7, the font with 2 is kept.
            const int priority = e->getIntAttribute ("priority", defaultFontPriority);
            // Not greater: on equal priority the later font wins.
            if (! chosen || priority <= chosen->priority)
                chosen = Chosen { priority, typeface, size, e->getBoolAttribute ("hinted", false) };
        }
    }

    // A size of 0.5 is raised to 2, and 20000 is cut to 10000. The hinted choice shows in the name
    // alone; the font is made the same way.
    if (chosen)
    {
        themeFontName = chosen->typeface + (chosen->hinted ? "_hinted_" : "");
        // Held at 2 at least, as everywhere: JUCE's editor divides by its line height, which a
        // font below half a pixel rounds to 0.
        setFont (codeFont (juce::jmax (minimumFontHeight, (float) juce::jlimit (0.1, 10000.0, chosen->size))));
    }

    setColourScheme (scheme);
    // Done after the loop, when the background is final, so that the thumb contrasts with it
    // wherever "Background" stood in the file.
    setScrollBarThumbColour (findColour (backgroundColourId).contrasting (0.25f));
    logProblems ("The syntax theme " + themeFile.getFullPathName() + " has values that were left out", problems);

    // The result is ignored: the theme is already in force, and a failure has been logged.
    recordThemeChoice (themeFile);
    return true;
}

void LuaEditor::setScrollBarThumbColour (juce::Colour colour)
{
    setColour (juce::ScrollBar::thumbColourId, colour);
    // Set on the bars as well, since a component looks up its own colours first.
    for (auto* child : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            bar->setColour (juce::ScrollBar::thumbColourId, colour);
}

} // namespace brivota
