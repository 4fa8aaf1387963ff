/*
 * Forwards icon lookups to one installable function held in a function-local static; until one is
 * set, lookups yield an empty path.
 */
#include "framework/IconPaths.h"

namespace brivota
{

namespace
{
    IconPathSource& iconPathSource()
    {
        static IconPathSource source;
        return source;
    }
}

juce::Path getIconPath (const juce::String& iconName)
{
    if (auto& source = iconPathSource())
        return source (iconName);
    return {};
}

void setIconPathSource (IconPathSource source)
{
    iconPathSource() = std::move (source);
}

} // namespace brivota
