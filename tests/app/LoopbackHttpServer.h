/*
 * Serves canned HTTP replies to tests from a thread of its own. The constructor binds the socket
 * and starts the thread, which takes a connection, reads the request head, logs its first line and
 * writes the reply found for the path. The reply table and the request log are shared with the
 * test's thread under one lock; the port is set before the thread starts and does not change
 * afterwards.
 */
#pragma once

#include <map>
#include <mutex>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** A plain HTTP server on 127.0.0.1 at a free port, answering each GET from a table of replies
    (404 for paths not in it), one connection at a time. A reply marked silent accepts the
    request and never answers, until the server is deleted. */
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        int status = 200;
        juce::String body;
        bool silent = false;
    };

    LoopbackHttpServer() : juce::Thread ("test http server")
    {
        // Port 0 lets the system pick a free one. If binding fails, port stays 0, no thread runs
        // and isListening() is false.
        if (listener.createListener (0, "127.0.0.1"))
        {
            port = listener.getBoundPort();
            startThread();
        }
    }

    ~LoopbackHttpServer() override
    {
        // The flag comes before the close, so that the loop, woken from its wait for a connection,
        // sees it and ends. The 5 seconds leave room for a read that is still in its 2 second
        // wait.
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>" followed by the path. */
    juce::String address (const juce::String& path = "/") const
    {
        return "http://127.0.0.1:" + juce::String (port) + path;
    }

    void setReply (const juce::String& path, Reply reply)
    {
        const std::lock_guard<std::mutex> l (lock);
        replies[path] = std::move (reply);
    }

    /** The request lines received so far ("GET /path HTTP/1.1"). */
    juce::StringArray getRequests() const
    {
        const std::lock_guard<std::mutex> l (lock);
        return requests;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Owned for one turn of the loop, so the connection closes when the turn ends.
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr || threadShouldExit())
                continue;

            const auto head = readHead (*client);
            const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
            // The part between the first two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1", so a
            // query is part of the key.
            const auto path = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

            Reply reply { 404, "not here", false };
            {
                // Held only to log and to copy the reply, so a slow client does not block
                // setReply() or getRequests().
                const std::lock_guard<std::mutex> l (lock);
                requests.add (requestLine);
                if (auto found = replies.find (path); found != replies.end())
                    reply = found->second;
            }

            if (reply.silent)
            {
                // The client stays open meanwhile, and as there is one thread, later connections
                // get no answer either.
                while (! threadShouldExit())
                    wait (20);
                continue;
            }

            // Content-Length counts bytes, not characters, hence the UTF-8 form.
            const auto body = reply.body.toStdString();
            const auto text = "HTTP/1.1 " + juce::String (reply.status) + " Test\r\nContent-Type: text/xml\r\nContent-Length: "
                            + juce::String ((int) body.size()) + "\r\nConnection: close\r\n\r\n" + juce::String (body);
            client->write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        }
    }

    static juce::String readHead (juce::StreamingSocket& client)
    {
        juce::MemoryBlock data;
        char buffer[1024];
        // Ends at the blank line after the headers. A client that pauses for 2 seconds, closes or
        // sends 64 KB without one ends it too, and what has arrived is used.
        while (! data.toString().contains ("\r\n\r\n") && data.getSize() < 65536)
        {
            if (client.waitUntilReady (true, 2000) != 1)
                break;
            // Without blocking for a full buffer: a short request would never fill 1024 bytes.
            const auto n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            data.append (buffer, (size_t) n);
        }
        return data.toString();
    }

    juce::StreamingSocket listener;
    int port = 0;
    mutable std::mutex lock;
    std::map<juce::String, Reply> replies;
    juce::StringArray requests;
};

} // namespace brivota::test
