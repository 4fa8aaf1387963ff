#pragma once

#include "framework/SettingsKeys.h"

namespace brivota::settings
{

// The plug-in edition reads "doublePrecisionProcessing" in its own file with one default,
// double precision, wherever it reads it.
inline constexpr BoolKey pluginDoublePrecisionProcessing { "doublePrecisionProcessing", true };
// The plug-in edition's device state; "audioDeviceState" is read when it is missing.
inline constexpr XmlKey pluginAudioDeviceState { "pluginAudioDeviceState", "DEVICESETUP" };

} // namespace brivota::settings
