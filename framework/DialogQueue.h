#pragma once

#include <deque>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Puts the program's dialogs up one at a time, in the order they were handed over: a dialog
    handed over while another one of the queue is open, while others wait before it, or while
    any other modal window is up (JUCE's message boxes, a dialog, a menu), opens once all of
    those have closed. So the window in front is always the one that takes the input.

    An opener puts its dialog up and calls `closed` once the dialog has been answered and what
    the answer opens (another modal window) is up; an opener that shows nothing after all
    calls it at once. Message thread. */
class DialogQueue : private juce::Timer,
                    public juce::DeletedAtShutdown
{
public:
    using Opener = std::function<void (std::function<void()> closed)>;

    /** How often a waiting dialog looks whether its turn has come. */
    static constexpr int checkMilliseconds = 50;

    ~DialogQueue() override;
    JUCE_DECLARE_SINGLETON (DialogQueue, false)

    /** Opens the dialog now when nothing is up and nothing waits; otherwise in its turn. */
    static void openInTurn (Opener);

    /** Whether a dialog of the queue is open or waiting. */
    bool isBusy() const noexcept { return open || ! waiting.empty(); }

private:
    DialogQueue() = default;

    void timerCallback() override;
    bool isFree() const;
    void openNext();

    std::deque<Opener> waiting;
    bool open = false;
    juce::uint32 serial = 0;

    JUCE_DECLARE_NON_COPYABLE (DialogQueue)
};

} // namespace brivota
