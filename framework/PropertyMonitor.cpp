/*
 * Links the rows on show to the object whose properties they show. An updater maps each property
 * name to one monitor and listens to it; a monitor sends a change message as it dies, and the
 * updater then drops it, while a dying updater unregisters from the monitors it still maps. Either
 * side may thus go first. Refreshes run on the message thread.
 */
#include "framework/PropertyMonitor.h"

namespace brivota
{

PropertyMonitor::PropertyMonitor (const juce::String& name, WithProperties* o)
    : propertyName (name), owner (o)
{
}

PropertyMonitor::~PropertyMonitor()
{
    {
        // Synchronous, so that every updater forgets this monitor before it is gone.
        const juce::MessageManagerLock mml;
        sendSynchronousChangeMessage();
    }
    stopTimer();
    // A refresh still queued by refreshPropertyMonitor finds null from here on.
    masterReference.clear();
}

void PropertyMonitor::refreshIfChanged()
{
    if (hasChanged())
        if (auto* component = dynamic_cast<juce::PropertyComponent*> (this))
            component->refresh();
}

void refreshPropertyMonitor (PropertyMonitor* monitor)
{
    if (monitor == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        monitor->refreshIfChanged();
        return;
    }

    juce::WeakReference<PropertyMonitor> weak (monitor);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* m = weak.get())
            m->refreshIfChanged();
    });
}

//==============================================================================
PropertyComponentsUpdater::~PropertyComponentsUpdater()
{
    for (juce::HashMap<juce::String, PropertyMonitor*>::Iterator i (monitors); i.next();)
        i.getValue()->removeChangeListener (this);
}

void PropertyComponentsUpdater::setPropertyComponents (const juce::Array<juce::PropertyComponent*>& components)
{
    // Monitors absent from the new list must not keep a pointer to this updater.
    for (juce::HashMap<juce::String, PropertyMonitor*>::Iterator i (monitors); i.next();)
        i.getValue()->removeChangeListener (this);
    monitors.clear();

    for (auto* component : components)
    {
        if (auto* monitor = dynamic_cast<PropertyMonitor*> (component))
        {
            // The replaced one is no longer tracked, so it need not report its end here.
            if (auto* replaced = getMonitor (monitor->propertyName); replaced != nullptr && replaced != monitor)
                replaced->removeChangeListener (this);
            monitors.set (monitor->propertyName, monitor);
            monitor->addChangeListener (this);
        }
    }
}

void PropertyComponentsUpdater::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Names are collected first because removing an entry would upset the running iterator. The
    // sender is in its destructor, so only its address is used.
    juce::StringArray gone;
    for (juce::HashMap<juce::String, PropertyMonitor*>::Iterator i (monitors); i.next();)
        if (static_cast<juce::ChangeBroadcaster*> (i.getValue()) == source)
            gone.add (i.getKey());

    for (auto& name : gone)
        monitors.remove (name);
}

PropertyMonitor* PropertyComponentsUpdater::getMonitor (const juce::String& name) const
{
    // The map has no lock, hence the message thread rule.
    return monitors.contains (name) ? monitors[name] : nullptr;
}

} // namespace brivota
