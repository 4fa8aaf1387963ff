/*
 * Fetches a small XML version record with libcurl and turns it into one of three outcomes: no
 * connection, up to date, or an update on offer. start() runs on the message thread and gives a
 * worker thread copies of what it needs. The worker builds the record's address, fetches it,
 * interprets the reply and posts the result back, where finish() joins the worker and calls the
 * callback. The checker and its worker share one Transfer, through which the destructor interrupts
 * a running fetch. Failures travel as a reason in the result's problem text, which finish() logs.
 * Addresses are checked before the fetch and again before a download page may be opened.
 */
#include "app/UpdateChecker.h"

#include <atomic>
#include <mutex>
#include <curl/curl.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/ProblemReport.h"
#include "framework/SafeXml.h"

namespace brivota
{

namespace
{

void initialiseCurlOnce()
{
    // Not thread-safe in every libcurl: done once, before any transfer thread starts.
    static std::once_flag once;
    // A second caller waits here until the first has finished, so nobody returns before libcurl is
    // ready.
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

/** An address as libcurl reads it, so that what is checked is what is fetched. */
struct ParsedAddress
{
    juce::String scheme, host;
    bool hasUser = false;
    // True only when the text parsed and named a host; an address that parses without a host still
    // fills in its scheme.
    bool ok = false;
};

// Copies one part into a juce string and frees the text libcurl allocated. A missing part and an
// empty one both come back as an empty string.
juce::String getPart (CURLU* u, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get (u, part, &text, 0) != CURLUE_OK || text == nullptr)
        return {};
    juce::String s = juce::String::fromUTF8 (text);
    curl_free (text);
    return s;
}

ParsedAddress parseAddress (const juce::String& text)
{
    ParsedAddress p;
    std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> u (curl_url(), &curl_url_cleanup);
    // No flags: a scheme must be named, and only schemes libcurl knows are read.
    if (u == nullptr || curl_url_set (u.get(), CURLUPART_URL, text.trim().toRawUTF8(), 0) != CURLUE_OK)
        return p;
    // Lower case lets usesAllowedScheme() compare exactly. The host keeps its case, so host
    // comparisons ignore case instead.
    p.scheme = getPart (u.get(), CURLUPART_SCHEME).toLowerCase();
    p.host = getPart (u.get(), CURLUPART_HOST);
    p.hasUser = getPart (u.get(), CURLUPART_USER).isNotEmpty() || getPart (u.get(), CURLUPART_PASSWORD).isNotEmpty();
    p.ok = p.host.isNotEmpty();
    return p;
}

bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
        return true;
    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    // The length and digit tests come first, so getIntValue() reads three digits at most and
    // cannot overflow.
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

/** https anywhere, plain http only to this machine. */
bool usesAllowedScheme (const ParsedAddress& a)
{
    return a.scheme == "https" || (a.scheme == "http" && isLoopbackHost (a.host));
}

struct Reply
{
    juce::MemoryBlock body;
    size_t limit = 0;
    bool tooLong = false;
};

// libcurl calls this for each chunk, on the thread that drives the transfer. The size is tested
// before appending, so the body never exceeds the limit, and a reply of exactly the limit passes.
// With a limit of 262144 and 262000 bytes held, a chunk of 144 fits, while one of 200 is refused
// whole.
size_t collectReply (char* data, size_t size, size_t count, void* user)
{
    auto& reply = *static_cast<Reply*> (user);
    const auto n = size * count;
    if (reply.body.getSize() + n > reply.limit)
    {
        // Lets fetch() name the real reason, since libcurl itself only reports a failed write.
        reply.tooLong = true;
        return 0;   // makes libcurl stop with a write error
    }
    reply.body.append (data, n);
    return n;
}

} // namespace

//==============================================================================
/** A running transfer, shared by the checker and its thread: cancel() wakes the thread's
    wait, so a deleted checker never waits for the network. */
struct UpdateChecker::Transfer
{
    // Set by cancel() and read by the worker. It is never cleared, so a Transfer serves one check
    // and start() makes a new one each time.
    std::atomic<bool> cancelled { false };
    // Guards the multi pointer, not the transfer itself. Holding it during the wakeup keeps
    // fetch() from destroying the handle in the meantime.
    std::mutex lock;
    // Borrowed from fetch(), which owns the handle; null outside its transfer loop.
    CURLM* multi = nullptr;

    void cancel()
    {
        // The flag must be set before the wakeup, or the woken loop could see it still false and
        // wait again. If fetch() has not published its handle yet, the flag alone stops the loop
        // at its first test.
        cancelled = true;
        const std::lock_guard<std::mutex> l (lock);
        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

    /** GETs the address; the reply's text, or empty with the reason in problem. */
    juce::String fetch (const juce::String& address, bool loopback, const Options& options, juce::String& problem)
    {
        std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), &curl_easy_cleanup);
        std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> m (curl_multi_init(), &curl_multi_cleanup);
        if (easy == nullptr || m == nullptr)
        {
            problem = "no transfer could be started";
            return {};
        }

        Reply reply;
        // The lower bound of 1 keeps a negative option from turning into a huge size_t.
        reply.limit = (size_t) juce::jmax (1, options.maxReplyBytes);
        // Zeroed so that an empty text later shows that libcurl added no detail.
        char errorText[CURL_ERROR_SIZE] = {};
        auto* e = easy.get();
        // Repeats the rule of usesAllowedScheme() inside libcurl, so the transfer itself is bound
        // by it too.
        const auto* protocols = loopback ? "http,https" : "https";
        const auto userAgent = juce::String ("Brivota Tessel update check");

        curl_easy_setopt (e, CURLOPT_URL, address.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, protocols);
        // A redirect is not followed: it ends as a status other than 200 and so as a problem. The
        // address that was checked stays the only one asked.
        curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
        // Keeps libcurl from using signals for its timeouts, which does not suit a transfer on a
        // worker thread.
        curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) options.timeoutMilliseconds);
        curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) options.timeoutMilliseconds);
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the host being contacted.
        curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt (e, CURLOPT_USERAGENT, userAgent.toRawUTF8());
        curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, collectReply);
        curl_easy_setopt (e, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt (e, CURLOPT_ERRORBUFFER, errorText);
        if (loopback)
            curl_easy_setopt (e, CURLOPT_NOPROXY, "*");   // this machine is never reached through a proxy
        const auto certificates = options.trustedCertificates.getFullPathName();
        if (options.trustedCertificates != juce::File())
        {
            curl_easy_setopt (e, CURLOPT_CAINFO, certificates.toRawUTF8());
            // Clears the default certificate folder, so that only the given file counts.
            curl_easy_setopt (e, CURLOPT_CAPATH, nullptr);
        }

        curl_multi_add_handle (m.get(), e);
        {
            // The handle is published under the lock just before the loop, so a cancel() from here
            // on can interrupt the poll.
            const std::lock_guard<std::mutex> l (lock);
            multi = m.get();
        }

        // Starts at 1 so that the loop is entered; curl_multi_perform() then stores the true
        // count.
        int running = 1;
        while (running > 0 && ! cancelled)
        {
            if (curl_multi_perform (m.get(), &running) != CURLM_OK)
                break;
            // Sleeps until there is network activity, a wakeup or one second has passed. A wakeup
            // sent just before the poll is not lost: it makes the poll return at once.
            if (running > 0)
                curl_multi_poll (m.get(), nullptr, 0, 1000, nullptr);
        }

        {
            // Must come before m is destroyed on return; afterwards cancel() finds null and leaves
            // the handle alone.
            const std::lock_guard<std::mutex> l (lock);
            multi = nullptr;
        }

        // This value remains when the loop ended by cancelling or by a multi error, because no
        // completion message is queued then.
        auto code = CURLE_ABORTED_BY_CALLBACK;
        int queued = 0;
        while (auto* message = curl_multi_info_read (m.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;

        long status = 0;
        if (code == CURLE_OK)
            curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &status);
        // Comes after the messages are read, since they do not survive the removal, and before
        // either handle is cleaned up.
        curl_multi_remove_handle (m.get(), e);

        if (code != CURLE_OK)
        {
            problem = reply.tooLong ? juce::String ("the reply is longer than ") + juce::String (reply.limit) + " bytes"
                                    : juce::String (curl_easy_strerror (code)) + (errorText[0] != 0 ? ": " + juce::String (errorText) : juce::String());
            return {};
        }
        if (status != 200)
        {
            problem = "the server answered " + juce::String (status);
            return {};
        }
        // An empty body with status 200 also returns empty text but leaves problem empty, so
        // callers must test problem and not the text. The cast to int holds because the limit came
        // from an int.
        return juce::String::fromUTF8 (static_cast<const char*> (reply.body.getData()), (int) reply.body.getSize());
    }
};

//==============================================================================
juce::String UpdateCheckResult::getTitle() const
{
    return outcome == Outcome::connectionError ? "Connection error" : "Update";
}

juce::String UpdateCheckResult::getMessage() const
{
    switch (outcome)
    {
        case Outcome::latestVersion:   return "You are using latest version!";
        case Outcome::updateAvailable: return "Update v" + offeredVersion + " is available for download " + "at " + downloadAddress;
        case Outcome::connectionError: break;
    }
    // One text serves every failure; the particular reason only reaches the log.
    return "Cannot connect to Brivota Web Services. Check your Internet connection and try again!";
}

//==============================================================================
UpdateChecker::UpdateChecker() : UpdateChecker (Options()) {}
UpdateChecker::UpdateChecker (Options o) : options (std::move (o)) {}

// Cancelling comes first, or the join could last until the transfer's timeout. A result already
// posted does no harm: its weak reference is null by the time it is delivered.
UpdateChecker::~UpdateChecker()
{
    if (transfer != nullptr)
        transfer->cancel();
    if (worker.joinable())
        worker.join();
}

// A worker stays joinable after its thread has ended, until finish() joins it. A second check is
// therefore refused until the first result is about to be delivered.
bool UpdateChecker::start (const juce::String& serverAddress, const juce::String& runningVersion, Callback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (worker.joinable())
        return false;

    initialiseCurlOnce();
    callback = std::move (onResult);
    transfer = std::make_shared<Transfer>();

    // The thread touches no member of the checker: it holds copies, its share of the Transfer and
    // a weak reference that is only resolved on the message thread. The functions it calls on
    // UpdateChecker are static.
    worker = std::thread ([t = transfer, serverAddress, runningVersion, opts = options, self = juce::WeakReference<UpdateChecker> (this)]
    {
        UpdateCheckResult result;
        const auto record = getVersionRecordAddress (serverAddress, result.problem);
        if (record.isNotEmpty())
        {
            const auto reply = t->fetch (record, isLoopbackHost (parseAddress (record).host), opts, result.problem);
            // A failed step leaves the result at its default outcome, the connection error, with
            // the reason filled in. Otherwise the interpreted reply replaces the whole result.
            if (result.problem.isEmpty())
                result = interpretReply (reply, runningVersion, record);
        }
        if (t->cancelled)
            return;
        juce::MessageManager::callAsync ([self, result]
        {
            if (auto* checker = self.get())
                checker->finish (result);
        });
    });
    return true;
}

void UpdateChecker::finish (const UpdateCheckResult& result)
{
    // The join is short, as posting was the thread's last act. It also makes the worker
    // unjoinable, so the callback may start a new check.
    if (worker.joinable())
        worker.join();
    transfer.reset();
    if (result.outcome == UpdateCheckResult::Outcome::connectionError)
        logProblems ("Update check", { result.problem });

    // Moved to a local before the call, because the callback may start another check, which stores
    // a new one, or delete this checker. No member is touched after the call.
    auto c = std::move (callback);
    callback = nullptr;
    if (c)
        c (result);
}

//==============================================================================
std::optional<std::vector<juce::String>> UpdateChecker::parseVersion (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text.trim(), ".", {});
    if (parts.isEmpty())
        return std::nullopt;

    // The numbers stay text, so their size has no limit. "1.05.10" gives 1, 5 and 10, "000" gives
    // 0, and "1..2" or "v1.2" gives nothing.
    std::vector<juce::String> numbers;
    for (auto& part : parts)
    {
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return std::nullopt;
        const auto digits = part.trimCharactersAtStart ("0");
        numbers.push_back (digits.isEmpty() ? juce::String ("0") : digits);
    }
    return numbers;
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto x = parseVersion (a), y = parseVersion (b);
    jassert (x && y);
    if (! x || ! y)
        return 0;

    // Runs to the longer version, so "1.5" equals "1.5.0". For "1.5.10" against "1.5.9" the third
    // pair differs in length, 2 to 1, which makes the first the larger.
    const auto count = std::max (x->size(), y->size());
    for (size_t i = 0; i < count; ++i)
    {
        const juce::String p = i < x->size() ? (*x)[i] : juce::String ("0");
        const juce::String q = i < y->size() ? (*y)[i] : juce::String ("0");
        // Digits without leading zeros: the longer is the larger, else the first digit that differs.
        if (p.length() != q.length())
            return p.length() < q.length() ? -1 : 1;
        if (const auto c = p.compare (q); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

juce::String UpdateChecker::getVersionRecordAddress (const juce::String& serverAddress, juce::String& problem)
{
    if (serverAddress.trim().isEmpty())
    {
        problem = "no update server address is set (\"" + juce::String (settings::updateServerAddress.name) + "\")";
        return {};
    }

    const auto parsed = parseAddress (serverAddress);
    if (! parsed.ok || parsed.hasUser)
    {
        problem = "the update server address \"" + serverAddress + "\" is not a usable address";
        return {};
    }
    if (! usesAllowedScheme (parsed))
    {
        problem = "the update server address \"" + serverAddress + "\" is not https (plain http only reaches this machine)";
        return {};
    }

    // The record lies in the folder the address names.
    std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> u (curl_url(), &curl_url_cleanup);
    if (u == nullptr || curl_url_set (u.get(), CURLUPART_URL, serverAddress.trim().toRawUTF8(), 0) != CURLUE_OK)
    {
        problem = "the update server address cannot be read";
        return {};
    }
    auto path = getPart (u.get(), CURLUPART_PATH);
    if (! path.endsWithChar ('/'))
        curl_url_set (u.get(), CURLUPART_PATH, (path + "/").toRawUTF8(), 0);
    curl_url_set (u.get(), CURLUPART_URL, versionRecordName, 0);
    return getPart (u.get(), CURLUPART_URL);
}

// The hosts must match as text apart from case, so a subdomain of the record's host is refused;
// port and path are not compared. An empty download address does not parse and gives false.
bool UpdateChecker::isAllowedDownloadAddress (const juce::String& downloadAddress, const juce::String& recordAddress)
{
    const auto download = parseAddress (downloadAddress);
    const auto record = parseAddress (recordAddress);
    return download.ok && record.ok && ! download.hasUser && usesAllowedScheme (download)
        && download.host.equalsIgnoreCase (record.host);
}

UpdateCheckResult UpdateChecker::interpretReply (const juce::String& replyText, const juce::String& runningVersion,
                                                 const juce::String& recordAddress)
{
    UpdateCheckResult result;

    XmlLimits limits;
    limits.maxBytes = 1024 * 1024;
    limits.maxDepth = 32;
    limits.maxNodes = 10000;
    const auto read = parseXmlSafely (replyText, limits);
    if (! read.wasOk())
    {
        result.problem = "the reply is not XML: " + read.error;
        return result;
    }

    const auto* tessel = read.xml->getChildByName ("Tessel");
    const auto* version = tessel != nullptr ? tessel->getChildByName ("version") : nullptr;
    const auto* url = tessel != nullptr ? tessel->getChildByName ("url") : nullptr;
    if (version == nullptr || url == nullptr)
    {
        result.problem = "the reply holds no \"Tessel\" element with \"version\" and \"url\"";
        return result;
    }

    const auto offered = version->getAllSubText().trim();
    // Both are tested first because compareVersions() returns 0 for an unreadable version, which
    // would pass as up to date.
    if (! parseVersion (offered) || ! parseVersion (runningVersion))
    {
        result.problem = "the version \"" + offered + "\" is not made of dot-separated numbers";
        return result;
    }

    // An older offer counts as up to date too: 1.5.9 offered to a running 1.5.10 ends here, with
    // no version or address in the result.
    if (compareVersions (offered, runningVersion) <= 0)
    {
        result.outcome = UpdateCheckResult::Outcome::latestVersion;
        return result;
    }

    result.outcome = UpdateCheckResult::Outcome::updateAvailable;
    result.offeredVersion = offered;
    result.downloadAddress = url->getAllSubText().trim();
    // The address is kept even when it is not allowed, because the message still shows it.
    result.downloadAllowed = isAllowedDownloadAddress (result.downloadAddress, recordAddress);
    return result;
}

//==============================================================================
void showUpdateCheckResult (const UpdateCheckResult& result, juce::Component* associatedComponent,
                            std::function<void (const juce::URL&)> openAddress)
{
    if (result.outcome != UpdateCheckResult::Outcome::updateAvailable)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, result.getTitle(), result.getMessage(),
                                                "OK", associatedComponent);
        return;
    }

    auto* window = new juce::AlertWindow (result.getTitle(), result.getMessage(), juce::MessageBoxIconType::InfoIcon,
                                          associatedComponent);
    window->addButton ("Go to downloads section", 0);
    window->addButton ("Close", 1);

    // Left empty for a refused address, so the button is still shown but opens nothing.
    const auto address = result.downloadAllowed ? result.downloadAddress : juce::String();
    if (result.downloadAddress.isNotEmpty() && ! result.downloadAllowed)
        logProblems ("Update check", { "the download address \"" + result.downloadAddress
                                       + "\" is not on the update server's host: it is not opened" });

    CustomLookAndFeel::giveFinalWindow (*window);
    // The call returns at once, so the callback holds copies rather than the result. The final
    // true has the window deleted when it is dismissed.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([address, openAddress] (int choice)
    {
        if (choice == 0 && address.isNotEmpty() && openAddress)
            openAddress (juce::URL (address));
    }), true);
}

} // namespace brivota
