/*
 * Keeps one process-wide map from a component's address to a host count and a weak pointer,
 * guarded by one mutex. The message thread fills and empties it through add and remove, while
 * lookups may come from other threads. A pointer being looked up is only compared as a key and is
 * not dereferenced here, so an address that is no longer registered is simply not found. Each
 * function takes the lock before it touches the map.
 */
#include "lua/exports/ScriptComponents.h"

namespace brivota::scriptexports
{
std::mutex& ScriptComponents::mutex()
{
    // A function-local static is built on the first call, and the language makes that first call
    // thread-safe. Since callers take this lock before calling registered(), the mutex is built
    // before the map and outlives it at exit.
    static std::mutex m;
    return m;
}

std::map<const void*, ScriptComponents::Registration>& ScriptComponents::registered()
{
    // The reference is handed out bare, so hold mutex() for as long as it, or an iterator or entry
    // from it, is in use.
    static std::map<const void*, Registration> components;
    return components;
}

void ScriptComponents::add (juce::Component* component)
{
    if (component == nullptr)
        return;
    // Made here, on the message thread: a component's weak reference is not made safely elsewhere.
    const juce::Component::SafePointer<juce::Component> safe (component);
    const std::lock_guard<std::mutex> guard (mutex());
    // The first add of an address creates an entry with hosts at 0, which the next line raises to
    // 1. A second host of the same component finds that entry and takes it to 2.
    auto& r = registered()[component];
    ++r.hosts;
    // Written on every add, not just the first, so the entry refers to the component now at this
    // address.
    r.safe = safe;
}

void ScriptComponents::remove (juce::Component* component)
{
    const std::lock_guard<std::mutex> guard (mutex());
    const auto found = registered().find (component);
    // The end test comes first, so a null or unknown pointer changes nothing and no count is
    // lowered for it. With two hosts the first remove takes 2 to 1 and keeps the entry, and the
    // second takes 1 to 0 and erases it. Each add therefore needs its own remove.
    if (found != registered().end() && --found->second.hosts <= 0)
        registered().erase (found);
}

juce::Component::SafePointer<juce::Component> ScriptComponents::safePointerTo (const void* pointer)
{
    const std::lock_guard<std::mutex> guard (mutex());
    const auto found = registered().find (pointer);
    // The copy is made before the guard releases the lock. The component may still be deleted
    // afterwards, which turns the copy null, so callers must test it on the message thread before
    // use.
    return found != registered().end() ? found->second.safe : juce::Component::SafePointer<juce::Component>();
}

bool ScriptComponents::contains (const void* pointer)
{
    const std::lock_guard<std::mutex> guard (mutex());
    // The answer holds only while the lock is held, and the entry may be gone by the time the
    // caller acts on it. Use with() when the component itself is to be touched.
    return registered().count (pointer) != 0;
}

} // namespace brivota::scriptexports
