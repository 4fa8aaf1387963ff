#pragma once

#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsKeys.h"
#include "framework/TemporarySettings.h"

namespace brivota::test
{

/** One colour theme a user can pick; the custom one with a set of colours of its own. */
struct ThemeCase
{
    const char* name;
    int command;
    juce::StringPairArray customColours;   // for the custom theme, over its default colours
};

/** Every theme of the program: the three built-in ones, the custom one as the program writes
    it first (dark), and the custom one edited into JUCE's light scheme. */
inline std::vector<ThemeCase> everyTheme()
{
    // JUCE's light scheme, written into the custom theme's nine colours (in the scheme's order).
    juce::StringPairArray light;
    const auto scheme = juce::LookAndFeel_V4::getLightColourScheme();
    for (int i = 0; i < juce::LookAndFeel_V4::ColourScheme::numColours; ++i)
        light.set (settings::customThemeColours[i].name,
                   "0x" + scheme.getUIColour ((juce::LookAndFeel_V4::ColourScheme::UIColour) i).toString());

    return { { "cyan", CustomLookAndFeel::themeCyan, {} },
             { "violet", CustomLookAndFeel::themeViolet, {} },
             { "grey", CustomLookAndFeel::themeGrey, {} },
             { "custom", CustomLookAndFeel::themeCustom, {} },
             { "custom-light", CustomLookAndFeel::themeCustom, light } };
}

/** Applies the theme to the look-and-feel as the program does at start-up, from settings of
    its own. */
inline void applyTheme (CustomLookAndFeel& lookAndFeel, const ThemeCase& theme)
{
    TemporarySettings settings;
    auto colours = settings::customTheme.makeDefault();
    for (auto& key : theme.customColours.getAllKeys())
        colours->setAttribute (key, theme.customColours[key]);
    settings.user().setValue (settings::customTheme.name, colours.get());
    CustomLookAndFeel::applyColourTheme (lookAndFeel, theme.command, settings.properties);
}

} // namespace brivota::test
