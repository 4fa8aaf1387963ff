#pragma once

#include "framework/SettingsKeys.h"

namespace brivota::settings
{

// The plug-in list window's position and size, as a JUCE window state. Written when the window
// closes, read when it opens (PluginListWindow).
inline constexpr StringKey listWindowPos { "listWindowPos", "" };

// "lastPluginScanPath_" + a plug-in format's name ("VST3"): the folders last chosen for a scan
// of that format, as a juce::FileSearchPath string. Written when a folder scan starts, removed
// when blank (BlocksManager::getLastSearchPath and setLastSearchPath).
inline juce::String lastPluginScanPath (const juce::String& formatName)
{
    return "lastPluginScanPath_" + formatName;
}

} // namespace brivota::settings
