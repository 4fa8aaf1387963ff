/*
 * Draws progress lines over a splash picture and lets other threads wait until their line has been
 * painted. A posting thread takes a ticket from the shared channel, the message thread appends the
 * line and records the ticket, and paint() publishes it as painted and wakes the waiters. The
 * channel's mutex guards only the tickets; the lines themselves belong to the message thread.
 */
#include "app/LoadingSplashScreen.h"

#include <BrivotaResources.h>

#include "framework/SafeImageFile.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

LoadingSplashScreen::LoadingSplashScreen (const juce::String& title, const juce::Image& image)
    : juce::SplashScreen (title, image, false)
{
}

LoadingSplashScreen* LoadingSplashScreen::showIfWanted (juce::PropertiesFile& userSettings, const juce::String& applicationName)
{
    if (! settings::showSplashScreenOnStart.get (userSettings))
        return nullptr;
    return new LoadingSplashScreen ("Loading " + applicationName, getSplashImage());
}

LoadingSplashScreen::~LoadingSplashScreen()
{
    // A thread still waiting for a paint goes on now.
    const std::lock_guard<std::mutex> guard (channel->lock);
    // Reaches the highest ticket handed out, so every waiter's condition holds at once instead of
    // running into the timeout.
    channel->lastPainted = channel->lastTicket;
    channel->painted.notify_all();
}

juce::Image LoadingSplashScreen::getSplashImage()
{
    return SafeImageFile::decodeBuiltIn (BrivotaResources::splash_jpg, (size_t) BrivotaResources::splash_jpgSize);
}

void LoadingSplashScreen::appendLine (const juce::String& text)
{
    currentMessage = text;
    lines.add (text);
    repaint();
}

void LoadingSplashScreen::setMessage (const juce::String& text)
{
    // The message thread does the painting itself, so waiting for a ticket here would block the
    // very paint it waits for.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        appendLine (text);
        // Let the paint happen now. Nothing of this object is touched afterwards: the loop may
        // run the timer that deletes the splash.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (22);
        return;
    }

    // A local reference keeps the mutex and condition alive if the splash is deleted during the
    // wait; from here on the members are not used.
    const auto shared = channel;
    juce::int64 ticket = 0;
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        ticket = ++shared->lastTicket;
    }

    juce::Component::SafePointer<LoadingSplashScreen> safe (this);
    juce::MessageManager::callAsync ([safe, shared, ticket, text]
    {
        if (safe != nullptr)
        {
            {
                const std::lock_guard<std::mutex> guard (shared->lock);
                shared->lastAppended = ticket;
            }
            safe->appendLine (text);
        }
        else
        {
            // The splash is gone and no paint will come, so the ticket counts as painted. jmax
            // keeps the value from falling below a later ticket.
            const std::lock_guard<std::mutex> guard (shared->lock);
            shared->lastPainted = juce::jmax (shared->lastPainted, ticket);
            shared->painted.notify_all();
        }
    });

    std::unique_lock<std::mutex> guard (shared->lock);
    // One paint can release several threads: if tickets 4 and 5 are appended before it,
    // lastPainted becomes 5 and both conditions hold.
    if (! shared->painted.wait_for (guard, std::chrono::milliseconds (paintWaitMilliseconds),
                                    [&] { return shared->lastPainted >= ticket; }))
        juce::Logger::writeToLog ("Start-up: the splash line \"" + text + "\" was not painted within "
                                  + juce::String (paintWaitMilliseconds) + " ms; going on");
}

juce::Point<int> LoadingSplashScreen::getSlotPosition (int width, int slot)
{
    // At width 594, slot 1 lies at x = 264 and baseline 33 + 15 = 48. jmax keeps x from going
    // negative in a narrow splash.
    return { juce::jmax (0, width - 66) / 2, firstBaseline + lineSpacing * slot };
}

int LoadingSplashScreen::getLineIndexForSlot (int numLines, int slot)
{
    // With 3 lines, slot 0 gives index 3, which is out of range and so empty, slot 1 gives the
    // newest line, 2, and slot 3 the oldest, 0.
    const int index = juce::jmin (numLines, maxLines) - slot;
    return index >= 0 && index < numLines ? index : -1;
}

void LoadingSplashScreen::paint (juce::Graphics& g)
{
    juce::SplashScreen::paint (g);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) fontHeight, juce::Font::plain));

    const int count = lines.size();
    // The bound is inclusive because slot 0 is empty with 12 lines, and the oldest of them then
    // falls in slot 12.
    for (int slot = 0; slot <= maxLines; ++slot)
    {
        const int index = getLineIndexForSlot (count, slot);
        if (index < 0)
            continue;
        const auto at = getSlotPosition (getWidth(), slot);
        // The x position is also passed as the maximum width, so longer text wraps.
        g.drawMultiLineText (lines[index], at.x, at.y, at.x, juce::Justification::left, 0.0f);
    }

    {
        const std::lock_guard<std::mutex> guard (channel->lock);
        // Takes lastAppended rather than lastTicket, since a ticket may have been handed out whose
        // line has not reached the message thread yet.
        channel->lastPainted = juce::jmax (channel->lastPainted, channel->lastAppended);
        channel->painted.notify_all();
    }

    // Called after the lock is released, so a slow handler does not hold up the waiting threads.
    if (onPainted != nullptr)
        onPainted (lines);
}

} // namespace brivota
