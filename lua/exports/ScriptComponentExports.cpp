// The component functions exported for scripts. A script may pass any pointer: only a component
// handed to scripts (ScriptComponents) is touched, and only while it is registered. Repaints are
// posted to the message thread, so a script may ask for them from any thread.
#include <cmath>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "lua/exports/ScriptComponents.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptImageLimits.h"
#include "lua/exports/ScriptImages.h"
#include "lua/exports/ScriptRecordConversions.h"
#include "lua/exports/ScriptRefusals.h"

using namespace brivota::scriptexports;

namespace
{
/** Posts a repaint of the area (of all the component, with its size then, when empty). The
    component may be gone by the time the job runs. */
void postRepaint (void* component, std::optional<juce::Rectangle<int>> area)
{
    auto safe = ScriptComponents::safePointerTo (component);
    if (safe == nullptr)
        return;
    juce::MessageManager::callAsync ([safe, area] {
        if (auto* target = safe.getComponent())
        {
            if (area.has_value())
                target->repaint (*area);
            else
                target->repaint();
        }
    });
}

bool isMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

} // namespace

//==============================================================================
int Component_getWidth (void* component)
{
    int width = 0;
    ScriptComponents::with (component, [&width] (juce::Component& c) { width = c.getWidth(); });
    return width;
}

int Component_getHeight (void* component)
{
    int height = 0;
    ScriptComponents::with (component, [&height] (juce::Component& c) { height = c.getHeight(); });
    return height;
}

void Component_repaint (void* component)
{
    postRepaint (component, std::nullopt);
}

void Component_repaint2 (void* component, int x, int y, int width, int height)
{
    if (areCoordinates ("Component_repaint2", { x, y, width, height }))
        postRepaint (component, juce::Rectangle<int> (x, y, width, height));
}

void Component_repaint3 (void* component, tessel_RectI area)
{
    if (areCoordinates ("Component_repaint3", { area.x, area.y, area.width, area.height }))
        postRepaint (component, toRectangle (area));
}

void* Component_createComponentSnapshot (void* component, tessel_RectI areaToGrab, bool clipImageToComponentBounds,
                                         float scaleFactor)
{
    // Painting is the message thread's, where the panel is also deleted: once found registered
    // there it stays while it paints, and no lock is held over the script's gui_paint.
    if (! isMessageThread() || ! ScriptComponents::contains (component) || ! (scaleFactor > 0.0f) || ! std::isfinite (scaleFactor)
        || ! areCoordinates ("Component_createComponentSnapshot", { areaToGrab.x, areaToGrab.y, areaToGrab.width, areaToGrab.height }))
        return nullptr;
    auto& c = *static_cast<juce::Component*> (component);
    auto area = toRectangle (areaToGrab);
    if (clipImageToComponentBounds)
        area = area.getIntersection (c.getLocalBounds());
    if (area.isEmpty())
        return new juce::Image();
    const auto width = std::round ((double) scaleFactor * area.getWidth());
    const auto height = std::round ((double) scaleFactor * area.getHeight());
    if (width > largestImageSide || height > largestImageSide || ! isAllowedImageSize ((int) width, (int) height))
    {
        refuse ("Component_createComponentSnapshot", "an image of %.0f x %.0f (sides 1 to %d, at most %lld pixels)", width, height,
                largestImageSide, (long long) mostImagePixels);
        return nullptr;
    }
    // Counted before it is made, as the ARGB image JUCE makes at most.
    auto charge = chargeForImage ("Component_createComponentSnapshot", juce::Image::ARGB, (int) width, (int) height);
    if (charge == nullptr)
        return nullptr;
    return handOver ("Component_createComponentSnapshot",
                     c.createComponentSnapshot (toRectangle (areaToGrab), clipImageToComponentBounds, scaleFactor), std::move (charge));
}
