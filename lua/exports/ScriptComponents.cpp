#include "lua/exports/ScriptComponents.h"

namespace brivota::scriptexports
{
std::mutex& ScriptComponents::mutex()
{
    static std::mutex m;
    return m;
}

std::map<const void*, int>& ScriptComponents::registered()
{
    static std::map<const void*, int> components;
    return components;
}

void ScriptComponents::add (juce::Component* component)
{
    if (component == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (mutex());
    ++registered()[component];
}

void ScriptComponents::remove (juce::Component* component)
{
    const std::lock_guard<std::mutex> guard (mutex());
    const auto found = registered().find (component);
    if (found != registered().end() && --found->second <= 0)
        registered().erase (found);
}

bool ScriptComponents::contains (const void* pointer)
{
    const std::lock_guard<std::mutex> guard (mutex());
    return registered().count (pointer) != 0;
}

} // namespace brivota::scriptexports
