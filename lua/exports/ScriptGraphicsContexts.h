#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivota::scriptexports
{
/** The Graphics objects scripts draw with, process-wide: those Graphics_new made (owned here,
    with the image context they draw through) and the one a paint call lends for its length.
    Only owned ones may be deleted. Each keeps the saves and layers the script opened, so that a
    layer is ended only when one is open (JUCE would dereference an empty stack) and what a
    paint leaves open is closed before the Graphics goes back to its owner. */
class ScriptGraphicsContexts
{
public:
    /** A new Graphics drawing into the image, or null for an invalid image. */
    static juce::Graphics* create (const juce::Image& image);
    /** Deletes a Graphics that create made; false (nothing done) for any other pointer. */
    static bool destroy (void* graphics);

    static void saveState (juce::Graphics& g);
    static void restoreState (juce::Graphics& g);
    static void beginTransparencyLayer (juce::Graphics& g, float opacity);
    static void endTransparencyLayer (juce::Graphics& g);

    /** Registers a Graphics a script may use for the lifetime of this object (a paint). */
    class Lending
    {
    public:
        explicit Lending (juce::Graphics& g);
        ~Lending();

    private:
        juce::Graphics& graphics;
        bool lent = false;
        JUCE_DECLARE_NON_COPYABLE (Lending)
    };
};

} // namespace brivota::scriptexports
