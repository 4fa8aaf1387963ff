#pragma once

#include <map>
#include <mutex>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota::scriptexports
{
/** The components handed to scripts (the custom GUI panels), process-wide: the Component_
    functions touch a pointer a script passes only while it is one of these. A host registers
    its panel while the panel is set and unregisters it before the panel goes, on the message thread. */
class ScriptComponents
{
public:
    static void add (juce::Component* component);
    static void remove (juce::Component* component);

    /** Calls use (component) under the lock when the pointer is a registered component, so the
        component cannot be unregistered (and deleted) meanwhile; false otherwise. Keep use short
        and free of other locks. */
    template <typename Use>
    static bool with (const void* pointer, Use&& use)
    {
        const std::lock_guard<std::mutex> guard (mutex());
        const auto found = registered().find (pointer);
        if (found == registered().end())
            return false;
        use (*static_cast<juce::Component*> (const_cast<void*> (pointer)));
        return true;
    }

    static bool contains (const void* pointer);

    /** A safe pointer to the component when it is registered, else a null one: made when the
        component was registered, on the message thread, and only copied here (any thread). */
    static juce::Component::SafePointer<juce::Component> safePointerTo (const void* pointer);

private:
    struct Registration
    {
        int hosts = 0;
        juce::Component::SafePointer<juce::Component> safe;
    };

    static std::mutex& mutex();
    static std::map<const void*, Registration>& registered();
};

} // namespace brivota::scriptexports
