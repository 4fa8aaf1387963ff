#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "framework/SettingsKeys.h"

namespace brivota::settings
{
/** The scripts this user has run here on purpose, by fingerprint (ScriptTrust): written by
    every compile the user asks for and by "Run scripts", read when a block's state is restored. */
inline constexpr StringKey trustedScripts { "trustedScripts", "" };
} // namespace brivota::settings

namespace brivota
{

/** Which scripts may run as soon as they arrive with a project, a macro file, a graph preset
    or a host's session.

    A script runs with the whole Lua library (files, processes, FFI): one that came from
    somewhere else runs only when the user has run that very text here before. Every text the
    user compiles on purpose (the editor, new and opened scripts, samples, the answer "Run
    scripts") joins the list of the user's settings. (The block trusts its default script,
    the program's own file, without the list.)

    The list keeps the fingerprints (SHA-256 of the text's UTF-8) of the last maxRemembered
    scripts, the most recent first. Message thread. */
class ScriptTrust
{
public:
    static constexpr int maxRemembered = 512;

    /** SHA-256 of the text's UTF-8 bytes, 64 lowercase hexadecimal digits. */
    static juce::String fingerprint (const juce::String& scriptText);

    /** Whether the text's fingerprint is in the user's list; never without settings. */
    static bool isTrusted (juce::ApplicationProperties* settings, const juce::String& scriptText);

    /** Puts the text's fingerprint first in the user's list (nothing without settings). */
    static void trust (juce::ApplicationProperties* settings, const juce::String& scriptText);

    /** The fingerprints kept, the most recent first. */
    static juce::StringArray getTrusted (juce::ApplicationProperties* settings);
};

} // namespace brivota
