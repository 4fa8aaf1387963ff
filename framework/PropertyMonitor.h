#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class WithProperties;

/** Mixin of every property component: knows which property of which object it shows and
    refreshes itself when that value changes. */
class PropertyMonitor : public juce::Timer,
                        public juce::ChangeBroadcaster
{
public:
    PropertyMonitor (const juce::String& propertyName, WithProperties* owner);
    ~PropertyMonitor() override;

    /** Calls PropertyComponent::refresh on this object when hasChanged. */
    virtual void refreshIfChanged();

    /** Whether the value on show differs from the owner's value. */
    virtual bool hasChanged() = 0;

    void timerCallback() override { refreshIfChanged(); }

    juce::String propertyName;
    WithProperties* owner = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (PropertyMonitor)
};

/** Refreshes a monitor on the message thread; a posted refresh is dropped when the monitor
    is gone by then. */
void refreshPropertyMonitor (PropertyMonitor* monitor);

/** Keeps track of the property components on show, by property name. */
class PropertyComponentsUpdater : public juce::ChangeListener
{
public:
    PropertyComponentsUpdater() = default;
    ~PropertyComponentsUpdater() override;

    /** Takes note of the monitors among the components; a later one of a name replaces an
        earlier one. */
    void setPropertyComponents (const juce::Array<juce::PropertyComponent*>& components);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Monitor on show for the name, or null. Message thread only. */
    PropertyMonitor* getMonitor (const juce::String& name) const;

protected:
    juce::HashMap<juce::String, PropertyMonitor*> monitors { 101 };
};

} // namespace brivota
