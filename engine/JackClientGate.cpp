#include "engine/JackClientGate.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace brivota
{

struct JackClientGate::Client
{
    jack_client_t* client = nullptr;
    std::function<void()> serverStopped;
    std::atomic<bool> stopped { false };

    void stop();
};

struct JackClientGate::State
{
    std::mutex lock;                                  // one open or close at a time
    std::vector<std::unique_ptr<Client>> clients;     // under lock
    std::atomic<int> numOpen { 0 };
    // Set on JACK's threads when a server stops; cleared when the last client of ours closes.
    std::atomic<bool> stopSeen { false };
};

JackClientGate::State& JackClientGate::state()
{
    // Never destroyed: JACK's threads of a client left open at exit may still tell of a stop.
    static auto* s = new State();
    return *s;
}

// JACK's thread, uncancellable. Opening is held back before the owner hears of the stop, and
// nothing is waited for: closing a client waits for this thread.
void JackClientGate::Client::stop()
{
    state().stopSeen = true;
    stopped = true;
    if (serverStopped != nullptr)
        serverStopped();
}

jack_client_t* JackClientGate::open (const juce::String& clientName, const juce::String& serverName,
                                     std::function<void()> serverStopped)
{
    auto& s = state();
    const std::lock_guard<std::mutex> sl (s.lock);

    // libjack would free every client of ours still open, under their owners' feet.
    if (s.stopSeen.load())
        return nullptr;

    // Never start a server of our own: the program only joins one that the user runs.
    int options = JackNoStartServer;
    if (serverName.isNotEmpty())
        options |= JackServerName;

    jack_status_t status {};
    auto* c = jack_client_open (clientName.toRawUTF8(), (jack_options_t) options, &status, serverName.toRawUTF8());
    if (c == nullptr)
        return nullptr;

    auto record = std::make_unique<Client>();
    record->client = c;
    record->serverStopped = std::move (serverStopped);
    jack_on_info_shutdown (c, [] (jack_status_t, const char*, void* arg)
    {
        runJackCallback ([&] { static_cast<Client*> (arg)->stop(); });
    }, record.get());

    s.clients.push_back (std::move (record));
    s.numOpen = (int) s.clients.size();
    return c;
}

void JackClientGate::close (jack_client_t* client, const JackNotificationThread* notifications)
{
    if (client == nullptr)
        return;

    auto& s = state();
    const std::lock_guard<std::mutex> sl (s.lock);

    const auto found = std::find_if (s.clients.begin(), s.clients.end(),
                                     [client] (const auto& r) { return r->client == client; });
    jassert (found != s.clients.end());   // not opened here

    if (found != s.clients.end() && (*found)->stopped.load() && notifications != nullptr)
        notifications->waitUntilEnded (JackNotificationThread::closeTimeoutMs);

    // Waits for JACK's threads of the client: its stop is told, if at all, before this returns.
    jack_client_close (client);

    if (found != s.clients.end())
        s.clients.erase (found);
    s.numOpen = (int) s.clients.size();
    if (s.clients.empty())
        s.stopSeen = false;
}

bool JackClientGate::isHoldingBack()
{
    return state().stopSeen.load();
}

int JackClientGate::getNumOpen()
{
    return state().numOpen.load();
}

} // namespace brivota
