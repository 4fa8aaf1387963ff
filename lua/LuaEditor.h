#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "lua/LuaCodeTokeniser.h"

namespace brivota
{

namespace detail
{
/** Made before the code editor that colours with it. */
struct LuaTokeniserHolder
{
    LuaCodeTokeniser tokeniser;
};
} // namespace detail

/** The code editor of the script IDE: JUCE's code editor over a document, coloured by
    LuaCodeTokeniser, in the embedded code font, recoloured by syntax theme files.

    Beyond the toolkit's editor: a modified flag (every insertion or deletion sets it), Return
    that copies the current line's leading blanks, Tab and Shift+Tab that indent and un-indent a
    selection, Ctrl+wheel that changes the font height, and a case-sensitive find that wraps.
    Message thread. */
class LuaEditor : private detail::LuaTokeniserHolder,
                  public juce::CodeEditorComponent,
                  private juce::CodeDocument::Listener,
                  private juce::AsyncUpdater
{
public:
    static constexpr float minimumFontHeight = 2.0f;
    static constexpr float themeFontHeight = 14.0f;
    static constexpr const char* themeChoiceFileName = "current theme.txt";

    explicit LuaEditor (juce::CodeDocument& document);
    ~LuaEditor() override;

    bool isModified() const noexcept { return modified; }
    void setModified (bool shouldBeModified) noexcept { modified = shouldBeModified; }

    /** The current font at height max (2, h). */
    void setFontHeight (float height);
    float getFontHeight() const { return getFont().getHeight(); }

    /** Selects the next (forward) or previous occurrence of the text, case-sensitive; when there
        is none past the start, searches once more from the beginning (forward) or the end
        (backward). Nothing changes when the text is empty or not found. Returns whether it
        found one. */
    bool find (const juce::String& text, bool forward);

    //==============================================================================
    /** Applies a syntax theme file: "color" elements (target, hex) and "font" elements
        (priority, typeface, size, hinted). A missing file changes nothing; a file the safe XML
        reader refuses leaves the default font and says why in the log; colours and sizes that
        cannot be read are left out and said. Then records the file's path as the current
        theme (getThemeChoiceFile) through a temporary file: a failure to record is logged, the
        theme still applies. Returns whether the file was read. */
    bool loadTheme (const juce::File& themeFile);

    /** Where the chosen theme is recorded: the user's own data folder, as the installed Lua
        folder belongs to all users ($XDG_DATA_HOME/Brivota Tessel/LUA/themes/current theme.txt). */
    static juce::File getThemeChoiceFile();

    /** The code fonts a theme may name; any other is passed over. Both are drawn with the
        embedded DejaVu Sans Mono (Source Code Pro is not embedded). */
    static bool isPreferredCodeFont (const juce::String& typeface);

    /** The name of the font the last theme chose ("_hinted_" appended when asked), empty when
        it chose none. */
    const juce::String& getThemeFontName() const noexcept { return themeFontName; }

    //==============================================================================
    bool keyPressed (const juce::KeyPress&) override;
    void handleReturnKey() override;
    void handleTabKey() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The embedded code font at that height. */
    static juce::Font codeFont (float height);

private:
    void codeDocumentTextInserted (const juce::String&, int) override { textChanged(); }
    void codeDocumentTextDeleted (int, int) override { textChanged(); }
    void textChanged();

    /** The toolkit repaints changed lines only up to where the vertical scroll bar stands, and
        draws text under it while it is hidden: what stood there (the end of a long line that
        is gone) would stay on screen. That strip is repainted after the toolkit's own update. */
    void handleAsyncUpdate() override;
    void setScrollBarThumbColour (juce::Colour);
    static bool recordThemeChoice (const juce::File& themeFile);

    juce::CodeDocument& document;
    bool modified = false;
    juce::String themeFontName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaEditor)
};

} // namespace brivota
