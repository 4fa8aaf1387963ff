#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/*  The icons of the user interface: SVG texts compiled into the program (resources/icons),
    by block display name or command name. Filled on first use, parsed once per fill; lookups
    return cached objects, so painting code may ask on every paint. Message thread only. */

/** Fills the registry unless it is filled already; every other call does this first. */
void initIconRegistry();

/** A new drawable of the named icon, owned by the caller; null for an unknown name. */
std::unique_ptr<juce::Drawable> createIconDrawable (const juce::String& name);

/** The registry's drawable of the named icon (valid until resetIconRegistry); null for an
    unknown name. */
juce::Drawable* getIconDrawable (const juce::String& name);

/** The outline of the named icon; an empty path for an unknown name. */
juce::Path getIconPath (const juce::String& name);

/** Empties the registry, deleting its drawables; the next call fills it again. The main
    window's shut-down calls it once the components that paint icons are gone. */
void resetIconRegistry();

} // namespace brivota
