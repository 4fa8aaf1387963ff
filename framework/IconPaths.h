#pragma once

#include <functional>
#include <juce_graphics/juce_graphics.h>

namespace brivota
{

/** The outline of a named icon from the application's icon registry; an empty path when the name
    is unknown or no registry is installed. Message thread. */
juce::Path getIconPath (const juce::String& iconName);

/** The application shell installs its registry here (it lives in a later layer). */
using IconPathSource = std::function<juce::Path (const juce::String&)>;
void setIconPathSource (IconPathSource source);

} // namespace brivota
