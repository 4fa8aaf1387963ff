#pragma once

#include <iterator>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/SafeXml.h"

/*  Settings keys: each key of the settings file is one constant that carries its name, its type
    and the value a reader gets when the key is missing. Read and write through the constant
    (`settings::useGrid.get (props)`, `settings::useGrid.set (props, false)`), never through the
    name spelled again.

    The keys of the shell, the structure editor and the expression blocks are the table below.
    A layer that owns keys of its own declares them the same way in its own header, next to the
    code that uses them, for example

        namespace brivota::settings
        {
            inline constexpr BoolKey followPlayHead { "followPlayHead", true };
        }

    and documents there who reads and writes them. Bools are stored as 1 or 0, ints as decimal
    text, XML values as child elements of the file (JUCE's properties format). */

namespace brivota::settings
{

struct BoolKey
{
    const char* name;
    bool defaultValue;

    bool get (const juce::PropertySet&) const;
    void set (juce::PropertySet&, bool value) const;
};

struct IntKey
{
    const char* name;
    int defaultValue;

    int get (const juce::PropertySet&) const;
    void set (juce::PropertySet&, int value) const;
};

struct StringKey
{
    const char* name;
    const char* defaultValue;

    juce::String get (const juce::PropertySet&) const;
    void set (juce::PropertySet&, const juce::String& value) const;
};

struct XmlAttribute
{
    const char* name;
    const char* value;
};

struct XmlKey
{
    const char* name;
    /** The root tag a stored value must have; a value under another tag reads as missing. */
    const char* rootTag;
    /** The attributes of the default element, in order; none: the key has no default. */
    const XmlAttribute* defaultAttributes = nullptr;
    size_t numDefaultAttributes = 0;

    /** The stored element, read by the safe XML reader; null when the key is missing, refused
        by that reader or under another root tag. */
    std::unique_ptr<juce::XmlElement> get (const juce::PropertySet&) const;

    /** The stored element, or why it cannot be used: neither element nor error when the key
        is missing or its text empty; an error when the safe reader refuses the text or its
        root has another tag. */
    XmlReadResult read (const juce::PropertySet&) const;
    void set (juce::PropertySet&, const juce::XmlElement& value) const;

    /** Why a value whose root has that tag cannot be used (read says so). */
    juce::String describeOtherRoot (const juce::String& tag) const;

    /** The default element (null for a key without one). */
    std::unique_ptr<juce::XmlElement> makeDefault() const;

    /** Stores the default when the key is missing, whatever an existing value holds;
        returns whether it stored anything. */
    bool storeDefaultIfMissing (juce::PropertySet&) const;
};

//==============================================================================
inline constexpr XmlAttribute customThemeColours[] = {
    { "windowBackground", "0xff000000" },
    { "widgetBackground", "0xff333333" },
    { "menuBackground", "0xff555555" },
    { "outline", "0xff777777" },
    { "defaultText", "0xffffffff" },
    { "defaultFill", "0xff000000" },
    { "highlightedText", "0xff000000" },
    { "highlightedFill", "0xffffffff" },
    { "menuText", "0xffffffff" },
};

inline constexpr XmlAttribute exprSyntaxColours[] = {
    { "Error", "0xFFE60000" },
    { "Comment", "0xFF72D20C" },
    { "Keyword", "0xFFEE6F6F" },
    { "Operator", "0xFFC4EB19" },
    { "Identifier", "0xFFCFCFCF" },
    { "Integer", "0xFF42C8C4" },
    { "Float", "0xff885500" },
    { "String", "0xFFBC45DD" },
    { "Bracket", "0xFF058202" },
    { "Punctuation", "0xFFCFBEFF" },
    { "Preprocessor_Text", "0xFFF8F631" },
    { "Function", "0xFF7733CC" },
    { "Spec_Var", "0xFF1155CC" },
};

// The nine custom colours; read when "colourTheme" is the custom theme. Edited by hand.
inline constexpr XmlKey customTheme { "customTheme", "themeColours", customThemeColours, std::size (customThemeColours) };
// Command id of the chosen colour theme.
inline constexpr IntKey colourTheme { "colourTheme", CustomLookAndFeel::themeCyan };
// Token colours of the expression and script editors. Edited by hand.
inline constexpr XmlKey exprSyntax { "exprSyntax", "tokenColours", exprSyntaxColours, std::size (exprSyntaxColours) };
// The script editors' saved scripts: "ExpressionsCount", then key_i/val_i pairs (PairLibrary).
// Read when an editor opens and on Load; changed entry by entry on Save and Delete.
inline constexpr XmlKey savedExpressions { "Expressions", "SavedExpressions" };
inline constexpr BoolKey showSplashScreenOnStart { "showSplashScreenOnStart", true };
// The device manager's "DEVICESETUP" state.
inline constexpr XmlKey audioDeviceState { "audioDeviceState", "DEVICESETUP" };
// JUCE's known-plug-in list.
inline constexpr XmlKey pluginList { "pluginList", "KNOWNPLUGINS" };
// Set by hand only: every start instantiates each built-in block once more.
inline constexpr BoolKey testLoadingPlugins { "testLoadingPlugins", false };
// Full path of the template project.
inline constexpr StringKey templateFile { "templateFile", "" };
// JUCE's recently-opened-files list: one path per line, newest first.
inline constexpr StringKey recentFilterGraphFiles { "recentFilterGraphFiles", "" };
inline constexpr BoolKey mainWindowAlwaysOnTop { "mainWindowAlwaysOnTop", false };
inline constexpr BoolKey doublePrecisionProcessing { "doublePrecisionProcessing", false };
inline constexpr BoolKey showConnectors { "showConnectors", true };
inline constexpr BoolKey allowMultipleWires { "allowMultipleWires", false };
inline constexpr BoolKey isLeftCommandBarVisible { "isLeftCommandBarVisible", true };
inline constexpr BoolKey isRightPanelVisible { "isRightPanelVisible", true };
inline constexpr BoolKey useGrid { "useGrid", true };
inline constexpr BoolKey pluginWindowsAlwaysOnTop { "pluginWindowsAlwaysOnTop", true };

} // namespace brivota::settings
