#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/SettingsKeys.h"

/*  The update check of the "Check for update" command.

    The main window owns one UpdateChecker. Its command calls start() with the address below and
    the application's version; the result comes back on the message thread, where the window
    hands it to showUpdateCheckResult(), which shows the message box (and opens the download
    page when the user asks for it and the address is allowed). While a check runs, start()
    refuses a second one; deleting the checker cancels a running check at once. */

namespace brivota::settings
{

// The folder of the maker's web server that holds "SoftwareVersions.xml": https, plain http only
// for a loopback host. Empty until the maker names one, which gives the connection error. Read
// by the update check; written by hand only.
inline constexpr StringKey updateServerAddress { "updateServerAddress", "" };

} // namespace brivota::settings

namespace brivota
{

/** What an update check found, with the texts it shows. */
struct UpdateCheckResult
{
    enum class Outcome
    {
        connectionError,
        latestVersion,
        updateAvailable
    };

    Outcome outcome = Outcome::connectionError;
    /** The version the server offers and the download address it names (as named). */
    juce::String offeredVersion, downloadAddress;
    /** Whether the download address may be opened: on the update server's host, by a scheme
        the check itself would use. */
    bool downloadAllowed = false;
    /** Why the check ended in the connection error, for the log; empty otherwise. */
    juce::String problem;

    juce::String getTitle() const;
    juce::String getMessage() const;
};

class UpdateChecker
{
public:
    static constexpr const char* versionRecordName = "SoftwareVersions.xml";

    struct Options
    {
        /** The whole exchange, from connecting to the last byte of the reply. */
        int timeoutMilliseconds = 15000;
        /** Replies longer than this are refused. */
        int maxReplyBytes = 256 * 1024;
        /** Certificates to trust instead of the system's (tests only); none: the system's. */
        juce::File trustedCertificates;
    };

    using Callback = std::function<void (const UpdateCheckResult&)>;

    UpdateChecker();
    explicit UpdateChecker (Options);
    ~UpdateChecker();

    /** Starts a check on a thread of its own: GET "SoftwareVersions.xml" in the folder at
        serverAddress, compare its version with runningVersion. The result goes to onResult on
        the message thread. False (and nothing happens) while a check is still running. */
    bool start (const juce::String& serverAddress, const juce::String& runningVersion, Callback onResult);

    bool isRunning() const noexcept { return worker.joinable(); }

    //==============================================================================
    /** The numbers of a version such as "1.5.10"; none for anything but dot-separated decimal
        numbers. Leading zeros do not count. */
    static std::optional<std::vector<juce::String>> parseVersion (const juce::String& text);

    /** Compares two versions number by number (a missing number counts as 0): negative, 0 or
        positive. Both must parse. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** The address of the version record in the folder at serverAddress; empty, with the
        reason, when the address cannot be used (not https, or http to a host that is not
        loopback, or no host). */
    static juce::String getVersionRecordAddress (const juce::String& serverAddress, juce::String& problem);

    /** Whether a download address named by the record at recordAddress may be opened. */
    static bool isAllowedDownloadAddress (const juce::String& downloadAddress, const juce::String& recordAddress);

    /** The result of a reply: the first "Tessel" element under the root, its "version" and
        "url" texts. A reply that is not XML or lacks one of them is a connection error. */
    static UpdateCheckResult interpretReply (const juce::String& replyText, const juce::String& runningVersion,
                                             const juce::String& recordAddress);

private:
    struct Transfer;

    void finish (const UpdateCheckResult&);

    Options options;
    std::shared_ptr<Transfer> transfer;
    std::thread worker;
    Callback callback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** Shows the result as the main window's message box, tied to associatedComponent. For an
    offered update, "Go to downloads section" hands the download address to openAddress, only
    when it is allowed and not empty. */
void showUpdateCheckResult (const UpdateCheckResult& result, juce::Component* associatedComponent,
                            std::function<void (const juce::URL&)> openAddress = [] (const juce::URL& u) { u.launchInDefaultBrowser(); });

} // namespace brivota
