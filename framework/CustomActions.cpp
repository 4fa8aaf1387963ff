/*
 * Passes a block's requests on as action messages: ports text is stored first and then announced,
 * while label changes wait in a flag that the shared timer turns into a message.
 */
#include "framework/CustomActions.h"
#include "framework/GlobalTimer.h"

namespace brivota
{

namespace
{
void sendMessage (InternalPlugin::CustomActions& actions, const juce::String& message)
{
    actions.sendActionMessage (message);
}
} // namespace

InternalPlugin::CustomActions::CustomActions (InternalPlugin* o) : owner (o)
{
    auto* timer = GlobalTimer::getInstance();
    timer->addFlag (new GlobalTimer::Flag_S (owner, &labelDirty, sendMessage, "refreshLabel"));
    if (! timer->isTimerRunning())
        timer->startTimer (GlobalTimer::intervalMs);
}

InternalPlugin::CustomActions::~CustomActions()
{
    if (auto* timer = GlobalTimer::getInstanceWithoutCreating())
        if (timer->removeFlagsOf (owner) == 0)
            GlobalTimer::deleteInstance();
}

void InternalPlugin::CustomActions::refreshPorts (const juce::String& text)
{
    // Text and flag are set before the message goes out, so a listener calling takePortsText finds
    // them; a second text stored before then replaces the first.
    portsPending = true;
    portsText = text;
    sendActionMessage ("refreshPorts");
}

void InternalPlugin::CustomActions::postRefreshPorts()
{
    sendActionMessage ("postRefreshPorts");
}

juce::String InternalPlugin::CustomActions::takePortsText (bool& pending)
{
    auto text = portsText;
    portsText = {};
    pending = portsPending;
    return text;
}

} // namespace brivota
