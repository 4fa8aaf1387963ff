/*
 * Runs dialog openers first in, first out: a free queue opens one at once, otherwise a timer polls
 * until the open flag and JUCE's modal count are both clear.
 */
#include "framework/DialogQueue.h"

namespace brivota
{

JUCE_IMPLEMENT_SINGLETON (DialogQueue)

DialogQueue::~DialogQueue()
{
    stopTimer();
    clearSingletonInstance();
}

void DialogQueue::openInTurn (Opener opener)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    auto& queue = *getInstance();
    queue.waiting.push_back (std::move (opener));

    if (queue.isFree())
        queue.openNext();
    else
        queue.startTimer (checkMilliseconds);
}

bool DialogQueue::isFree() const
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    return ! open && (modal == nullptr || modal->getNumModalComponents() == 0);
}

void DialogQueue::timerCallback()
{
    if (waiting.empty() && ! open)
        stopTimer();
    else if (! waiting.empty() && isFree())
        openNext();
}

void DialogQueue::openNext()
{
    // Taken out and marked open before the call, because the opener may report closed at once or
    // hand over another dialog.
    auto opener = std::move (waiting.front());
    waiting.pop_front();
    open = true;
    const auto turn = ++serial;

    // If dialog 1 reports closed again while dialog 2 is up, its turn 1 no longer matches serial 2
    // and the call is ignored.
    opener ([turn]
    {
        // Later: what the answer opens is up by then, and counts as a modal window.
        if (auto* queue = getInstanceWithoutCreating(); queue != nullptr && queue->serial == turn)
        {
            queue->open = false;
            if (! queue->waiting.empty())
                queue->startTimer (checkMilliseconds);
        }
    });

    if (! waiting.empty())
        startTimer (checkMilliseconds);
}

} // namespace brivota
