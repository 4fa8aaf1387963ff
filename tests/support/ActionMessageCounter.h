#pragma once

#include <juce_events/juce_events.h>

namespace brivota::test
{

/** Counts the action messages of one text that a broadcaster sends while it lives. */
class ActionMessageCounter : private juce::ActionListener
{
public:
    ActionMessageCounter (juce::ActionBroadcaster& b, const juce::String& m) : broadcaster (b), message (m)
    {
        broadcaster.addActionListener (this);
    }

    ~ActionMessageCounter() override { broadcaster.removeActionListener (this); }

    int count = 0;

private:
    void actionListenerCallback (const juce::String& m) override { count += m == message ? 1 : 0; }

    juce::ActionBroadcaster& broadcaster;
    const juce::String message;
};

} // namespace brivota::test
