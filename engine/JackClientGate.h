#pragma once

#include "engine/JackCallbacks.h"

#include <juce_core/juce_core.h>

#include <functional>

struct _jack_client;

namespace brivota
{

/** Opens and closes every JACK client of the program (the MIDI client, the audio device, the
    audio type's scan and server check), in an order libjack survives.

    libjack keeps one "server running" flag for the whole process, cleared as soon as any client
    is told that its server stopped, and set again by the next client that opens. A client opened
    while the flag is clear and another client is still open makes libjack close and free every
    open client of the process itself ("Jack server was closed but clients are still allocated,
    cleanup..."); their owners' own close then works on freed memory and the program dies. So
    once a client of ours has been told that its server stopped, no client is opened until every
    client of ours is closed: an open meanwhile fails as when no server runs, and whoever wanted
    it tries again later (the lost-device watch does, a few times a second). The flag is the
    process's, not a server's: a client of another server holds opening back too.

    Opening and closing may be called from any thread, one call at a time; the program calls
    them on the message thread.
*/
class JackClientGate
{
public:
    /** A client of the named server (libjack's default when empty) that never starts a server,
        or null: no server runs, or clients of ours are open after a server stopped.
        serverStopped is called once, on one of JACK's threads and uncancellable
        (runJackCallback), when the server shuts down or drops the client; it must not wait for
        anything that opening or closing a client holds. */
    static _jack_client* open (const juce::String& clientName, const juce::String& serverName,
                               std::function<void()> serverStopped = {});

    /** Closes a client that open() gave. The client of a server that stopped is closed only
        once its notification thread (when one was noted) has ended: the close cancels that
        thread at any instruction, and cancelled inside the handling of the server's last
        notifications it would leave a lock of libjack taken for good. */
    static void close (_jack_client* client, const JackNotificationThread* notifications = nullptr);

    /** True while opening is held back: a client of ours was told that its server stopped,
        and clients of ours are still open. */
    static bool isHoldingBack();

    /** Clients of ours open now. */
    static int getNumOpen();

private:
    struct Client;
    struct State;
    static State& state();
};

} // namespace brivota
