#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace brivota
{

/** Functions called on the message thread in a later round of its event loop than the one
    running when they were added.

    JUCE's Linux event loop calls, one after the other, the callbacks of every descriptor that
    one poll found ready, also those that a callback before them unregistered. JUCE's VST3 host
    gives all its instances and editors one run loop with descriptors in that loop, freed with
    the last instance: an editor closed and the last instance deleted in one round free it
    before the round calls it. Each function here waits on a descriptor of its own, made ready
    and registered when it is added: only a later poll finds it, and that poll no longer sees
    what was unregistered before.

    What still waits when this goes, or on callAllNow, is called at once. Message thread. */
class LaterRoundCalls
{
public:
    LaterRoundCalls() = default;
    ~LaterRoundCalls();

    /** False when no descriptor could be made: the function then waits for callAllNow. */
    bool add (std::function<void()>);

    void callAllNow();

    int getNumWaiting() const;

private:
    struct Call;
    std::vector<std::shared_ptr<Call>> calls;

    LaterRoundCalls (const LaterRoundCalls&) = delete;
    LaterRoundCalls& operator= (const LaterRoundCalls&) = delete;
};

} // namespace brivota
