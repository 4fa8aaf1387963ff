/*
 * Keeps a space-separated list of script fingerprints in the user's settings; a lookup hashes the
 * text again and searches that list, so changing one byte makes it a different script.
 */
#include "lua/ScriptTrust.h"

#include <juce_cryptography/juce_cryptography.h>

namespace brivota
{

juce::String ScriptTrust::fingerprint (const juce::String& scriptText)
{
    return juce::SHA256 (scriptText.toRawUTF8(), scriptText.getNumBytesAsUTF8()).toHexString();
}

juce::StringArray ScriptTrust::getTrusted (juce::ApplicationProperties* settings)
{
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    if (user == nullptr)
        return {};
    return juce::StringArray::fromTokens (settings::trustedScripts.get (*user), " ", {});
}

bool ScriptTrust::isTrusted (juce::ApplicationProperties* settings, const juce::String& scriptText)
{
    return getTrusted (settings).contains (fingerprint (scriptText));
}

void ScriptTrust::trust (juce::ApplicationProperties* settings, const juce::String& scriptText)
{
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    if (user == nullptr)
        return;

    auto list = getTrusted (settings);
    const auto f = fingerprint (scriptText);
    // Already the most recent: nothing to write. On an empty list, list[0] is an empty string,
    // which equals no fingerprint.
    if (list[0] == f)
        return;

    list.removeString (f);
    list.insert (0, f);
    // Drops the oldest: a new script on a full list makes 513 entries, and the one at index 512
    // goes.
    list.removeRange (maxRemembered, list.size());
    settings::trustedScripts.set (*user, list.joinIntoString (" "));
}

} // namespace brivota
