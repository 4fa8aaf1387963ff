#include <optional>
#include <gtest/gtest.h>

#include "app/LoopbackHttpServer.h"
#include "app/UpdateChecker.h"
#include "support/TestSupport.h"

namespace brivota
{
namespace
{

using test::LoopbackHttpServer;
using test::pumpUntil;
using Outcome = UpdateCheckResult::Outcome;

constexpr auto runningVersion = "1.5.2";

juce::String versionRecord (const juce::String& version, const juce::String& url)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SoftwareVersions><Other><version>9.9.9</version></Other>"
           "<Tessel><version>" + version + "</version><url>" + url + "</url></Tessel></SoftwareVersions>";
}

/** Runs one check and waits for its result on the message thread. */
std::optional<UpdateCheckResult> check (UpdateChecker& checker, const juce::String& address, int timeoutMs = 10000)
{
    std::optional<UpdateCheckResult> result;
    if (! checker.start (address, runningVersion, [&] (const UpdateCheckResult& r) { result = r; }))
        return std::nullopt;
    pumpUntil ([&] { return result.has_value(); }, timeoutMs);
    return result;
}

int freeLoopbackPort()
{
    juce::StreamingSocket s;
    if (! s.createListener (0, "127.0.0.1"))
        return 0;
    const auto port = s.getBoundPort();
    s.close();
    return port;
}

//==============================================================================
TEST (UpdateCheckerVersions, ComparedNumberByNumber)
{
    struct Row { const char* a; const char* b; int expected; };
    const Row rows[] = {
        { "1.5.2", "1.5.2", 0 },
        { "1.5.3", "1.5.2", 1 },
        { "1.5.10", "1.5.2", 1 },     // compared as text this would be older
        { "1.5.2", "1.5.10", -1 },
        { "1.10", "1.9.9", 1 },
        { "2", "1.99.99", 1 },
        { "1.5", "1.5.0", 0 },
        { "1.5.0.1", "1.5", 1 },
        { "01.05.002", "1.5.2", 0 },
        { " 1.5.2 ", "1.5.2", 0 },
        { "1.123456789012345678901", "1.123456789012345678900", 1 },
        { "0.0.0", "0", 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (UpdateChecker::compareVersions (row.a, row.b), row.expected) << row.a << " vs " << row.b;
}

TEST (UpdateCheckerVersions, OnlyDotSeparatedNumbersAreVersions)
{
    for (auto* bad : { "", " ", "1..2", "1.5a", "v1.5", "1.5-beta", "1.-5", ".1", "1.", "1,5", "１.５" })
        EXPECT_FALSE (UpdateChecker::parseVersion (bad).has_value()) << "\"" << bad << "\"";
    for (auto* good : { "1", "1.5.2", "10.0.0.12", "007" })
        EXPECT_TRUE (UpdateChecker::parseVersion (good).has_value()) << good;
}

TEST (UpdateCheckerAddresses, RecordAddressIsHttpsOrLoopbackHttp)
{
    struct Row { const char* server; const char* expected; };
    const Row rows[] = {
        { "https://updates.example.com/tessel/", "https://updates.example.com/tessel/SoftwareVersions.xml" },
        { "https://updates.example.com/tessel", "https://updates.example.com/tessel/SoftwareVersions.xml" },
        { "https://updates.example.com", "https://updates.example.com/SoftwareVersions.xml" },
        { "https://updates.example.com:8443/a?b=c#d", "https://updates.example.com:8443/a/SoftwareVersions.xml" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/SoftwareVersions.xml" },
        { "http://localhost/v/", "http://localhost/v/SoftwareVersions.xml" },
        { "http://[::1]:81", "http://[::1]:81/SoftwareVersions.xml" },
        { "", "" },
        { "   ", "" },
        { "http://updates.example.com/", "" },      // plain http leaves this machine
        { "http://127.0.0.1.example.com/", "" },
        { "http://localhost.example.com/", "" },
        { "ftp://updates.example.com/", "" },
        { "file:///usr/share/", "" },
        { "https://user:secret@updates.example.com/", "" },
        { "updates.example.com/tessel", "" },
    };
    for (const auto& row : rows)
    {
        juce::String problem;
        const auto address = UpdateChecker::getVersionRecordAddress (row.server, problem);
        EXPECT_EQ (address, juce::String (row.expected)) << row.server;
        EXPECT_EQ (problem.isEmpty(), address.isNotEmpty()) << row.server << ": " << problem;
    }
}

TEST (UpdateCheckerAddresses, DownloadOpenedOnlyOnTheServersHost)
{
    const juce::String record = "https://updates.example.com/tessel/SoftwareVersions.xml";
    struct Row { const char* download; bool allowed; };
    const Row rows[] = {
        { "https://updates.example.com/downloads", true },
        { "https://UPDATES.example.com:444/x.deb", true },
        { "https://other.example.com/downloads", false },
        { "https://updates.example.com.evil.example/", false },
        { "https://updates.example.com@evil.example/", false },
        { "https://evil.example@updates.example.com/", false },
        { "http://updates.example.com/downloads", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "/downloads", false },
        { "", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (UpdateChecker::isAllowedDownloadAddress (row.download, record), row.allowed) << row.download;

    EXPECT_TRUE (UpdateChecker::isAllowedDownloadAddress ("http://127.0.0.1:9/get", "http://127.0.0.1:8/SoftwareVersions.xml"));
}

TEST (UpdateCheckerResult, TextsOfTheThreeOutcomes)
{
    UpdateCheckResult r;
    EXPECT_EQ (r.getTitle(), "Connection error");
    EXPECT_EQ (r.getMessage(), "Cannot connect to Brivota Web Services. Check your Internet connection and try again!");
    r.outcome = Outcome::latestVersion;
    EXPECT_EQ (r.getTitle(), "Update");
    EXPECT_EQ (r.getMessage(), "You are using latest version!");
    r.outcome = Outcome::updateAvailable;
    r.offeredVersion = "1.6.0";
    r.downloadAddress = "https://h/d";
    EXPECT_EQ (r.getTitle(), "Update");
    EXPECT_EQ (r.getMessage(), "Update v1.6.0 is available for download at https://h/d");
}

//==============================================================================
TEST (UpdateCheckerServer, OutcomesOfTheReplies)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto here = server.address ("/dl/tessel.deb");

    struct Row
    {
        const char* name;
        int status;
        juce::String body;
        Outcome outcome;
        const char* offered;
        bool downloadAllowed;
    };
    const Row rows[] = {
        { "newer", 200, versionRecord ("1.5.3", here), Outcome::updateAvailable, "1.5.3", true },
        { "newer two-digit number", 200, versionRecord ("1.5.10", here), Outcome::updateAvailable, "1.5.10", true },
        { "spaces around the texts", 200, versionRecord (" 1.6 ", " " + here + "\n"), Outcome::updateAvailable, "1.6", true },
        { "same", 200, versionRecord ("1.5.2", here), Outcome::latestVersion, "", false },
        { "older", 200, versionRecord ("1.4.99", here), Outcome::latestVersion, "", false },
        { "download on another host", 200, versionRecord ("2.0", "https://elsewhere.example/tessel.deb"), Outcome::updateAvailable, "2.0", false },
        { "download by plain http elsewhere", 200, versionRecord ("2.0", "http://elsewhere.example/x"), Outcome::updateAvailable, "2.0", false },
        { "empty download address", 200, versionRecord ("2.0", ""), Outcome::updateAvailable, "2.0", false },
        { "not XML", 200, "Service temporarily unavailable", Outcome::connectionError, "", false },
        { "server error", 500, versionRecord ("2.0", here), Outcome::connectionError, "", false },
        { "no Tessel element", 200, "<SoftwareVersions><Other><version>2.0</version><url>x</url></Other></SoftwareVersions>", Outcome::connectionError, "", false },
        { "no url", 200, "<SoftwareVersions><Tessel><version>2.0</version></Tessel></SoftwareVersions>", Outcome::connectionError, "", false },
        { "version not numbers", 200, versionRecord ("2.0-beta", here), Outcome::connectionError, "", false },
        { "entity declarations", 200, "<!DOCTYPE x [<!ENTITY v \"9.9\">]><x><Tessel><version>&v;</version><url>u</url></Tessel></x>", Outcome::connectionError, "", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        server.setReply ("/tessel/SoftwareVersions.xml", { row.status, row.body, false });
        UpdateChecker checker;
        const auto result = check (checker, server.address ("/tessel"));
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (result->outcome, row.outcome) << result->problem;
        EXPECT_EQ (result->offeredVersion, juce::String (row.offered));
        EXPECT_EQ (result->downloadAllowed, row.downloadAllowed) << result->downloadAddress;
        EXPECT_EQ (result->outcome == Outcome::connectionError, result->problem.isNotEmpty()) << result->problem;
    }

    // One GET of the record per check, in the folder the address names.
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), (int) std::size (rows));
    for (auto& r : requests)
        EXPECT_EQ (r, "GET /tessel/SoftwareVersions.xml HTTP/1.1");
}

TEST (UpdateCheckerServer, MessageNamesTheOfferedVersionAndAddress)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setReply ("/SoftwareVersions.xml", { 200, versionRecord ("1.5.10", server.address ("/get")), false });
    UpdateChecker checker;
    const auto result = check (checker, server.address());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->getMessage(), "Update v1.5.10 is available for download at " + server.address ("/get"));
}

TEST (UpdateCheckerServer, NoServerOrNoAddressIsAConnectionError)
{
    const auto port = freeLoopbackPort();
    ASSERT_GT (port, 0);
    for (auto address : { "http://127.0.0.1:" + juce::String (port) + "/", juce::String(), juce::String ("http://updates.example.com/") })
    {
        UpdateChecker checker;
        const auto result = check (checker, address);
        ASSERT_TRUE (result.has_value()) << address;
        EXPECT_EQ (result->outcome, Outcome::connectionError) << address;
        EXPECT_TRUE (result->problem.isNotEmpty());
    }
}

TEST (UpdateCheckerServer, RedirectsAreNotFollowed)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setReply ("/SoftwareVersions.xml", { 302, "moved", false });
    UpdateChecker checker;
    const auto result = check (checker, server.address());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->outcome, Outcome::connectionError);
    EXPECT_TRUE (result->problem.contains ("302")) << result->problem;
}

TEST (UpdateCheckerServer, RepliesBeyondTheLimitAreRefused)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setReply ("/SoftwareVersions.xml", { 200, versionRecord ("2.0", "x") + juce::String::repeatedString (" ", 5000), false });
    UpdateChecker::Options options;
    options.maxReplyBytes = 4096;
    UpdateChecker checker (options);
    const auto result = check (checker, server.address());
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->outcome, Outcome::connectionError);
}

TEST (UpdateCheckerServer, RunsOffTheMessageThreadAndTimesOut)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setReply ("/SoftwareVersions.xml", { 200, {}, true });

    UpdateChecker::Options options;
    options.timeoutMilliseconds = 300;
    UpdateChecker checker (options);

    std::optional<UpdateCheckResult> result;
    bool messageThreadRan = false;
    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (checker.start (server.address(), runningVersion, [&] (const UpdateCheckResult& r) { result = r; }));
    const auto startTook = juce::Time::getMillisecondCounter() - started;
    EXPECT_TRUE (checker.isRunning());
    EXPECT_FALSE (checker.start (server.address(), runningVersion, [] (const UpdateCheckResult&) {}));

    juce::MessageManager::callAsync ([&] { messageThreadRan = ! result.has_value(); });
    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }, 10000));
    const auto took = juce::Time::getMillisecondCounter() - started;

    EXPECT_LT (startTook, 200u);
    EXPECT_TRUE (messageThreadRan);
    EXPECT_EQ (result->outcome, Outcome::connectionError);
    EXPECT_GE (took, 250u);
    EXPECT_LT (took, 8000u);
    EXPECT_FALSE (checker.isRunning());
}

TEST (UpdateCheckerServer, DeletingTheCheckerCancelsAtOnce)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.setReply ("/SoftwareVersions.xml", { 200, {}, true });

    bool called = false;
    auto checker = std::make_unique<UpdateChecker>();   // the default time-out: seconds
    ASSERT_TRUE (checker->start (server.address(), runningVersion, [&] (const UpdateCheckResult&) { called = true; }));
    ASSERT_TRUE (pumpUntil ([&] { return server.getRequests().size() == 1; }));

    const auto before = juce::Time::getMillisecondCounter();
    checker.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 500u);
    test::pumpMessages (100);
    EXPECT_FALSE (called);
}

//==============================================================================
/** openssl's test server on 127.0.0.1 with a certificate for "localhost" made for the test,
    serving the files of a folder. */
class TlsTestServer
{
public:
    TlsTestServer()
    {
        folder.createDirectory();
        juce::ChildProcess makeCertificate;
        if (! makeCertificate.start (juce::StringArray { "/usr/bin/openssl", "req", "-x509", "-newkey", "ec",
                                                         "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                                         "-keyout", key().getFullPathName(), "-out", certificate().getFullPathName(),
                                                         "-days", "2", "-subj", "/CN=localhost",
                                                         "-addext", "subjectAltName=DNS:localhost" }, 0)
            || ! makeCertificate.waitForProcessToFinish (20000) || ! certificate().existsAsFile())
            return;

        port = freeLoopbackPort();
        const auto command = "cd '" + folder.getFullPathName() + "' && exec /usr/bin/openssl s_server -quiet -WWW -accept 127.0.0.1:"
                           + juce::String (port) + " -cert cert.pem -key key.pem";
        if (! server.start (juce::StringArray { "/bin/sh", "-c", command }, 0))
            return;

        ready = pumpUntil ([this]
        {
            juce::StreamingSocket probe;
            return probe.connect ("127.0.0.1", port, 100);
        }, 10000);
    }

    ~TlsTestServer()
    {
        server.kill();
        server.waitForProcessToFinish (2000);
        folder.deleteRecursively();
    }

    bool isReady() const noexcept { return ready; }
    int getPort() const noexcept { return port; }
    juce::File certificate() const { return folder.getChildFile ("cert.pem"); }
    void serve (const juce::String& name, const juce::String& text) { folder.getChildFile (name).replaceWithText (text); }

private:
    juce::File key() const { return folder.getChildFile ("key.pem"); }

    juce::File folder { juce::File::createTempFile ("tls-server") };
    juce::ChildProcess server;
    int port = 0;
    bool ready = false;
};

TEST (UpdateCheckerTls, SelfSignedCertificateIsRefused)
{
    TlsTestServer tls;
    ASSERT_TRUE (tls.isReady());
    tls.serve ("SoftwareVersions.xml", versionRecord ("1.6.0", "https://localhost/get"));
    const auto address = "https://localhost:" + juce::String (tls.getPort()) + "/";

    UpdateChecker untrusting;
    const auto refused = check (untrusting, address);
    ASSERT_TRUE (refused.has_value());
    EXPECT_EQ (refused->outcome, Outcome::connectionError);
    EXPECT_TRUE (refused->problem.containsIgnoreCase ("certificate") || refused->problem.containsIgnoreCase ("SSL"))
        << refused->problem;

    // The same server, with its certificate trusted: the check goes through over TLS.
    UpdateChecker::Options trusting;
    trusting.trustedCertificates = tls.certificate();
    UpdateChecker trustingChecker (trusting);
    const auto accepted = check (trustingChecker, address);
    ASSERT_TRUE (accepted.has_value());
    EXPECT_EQ (accepted->outcome, Outcome::updateAvailable) << accepted->problem;
    EXPECT_EQ (accepted->offeredVersion, "1.6.0");
    EXPECT_TRUE (accepted->downloadAllowed);

    // Trusted, but for another name than the address's host.
    UpdateChecker wrongName (trusting);
    const auto mismatch = check (wrongName, "https://127.0.0.1:" + juce::String (tls.getPort()) + "/");
    ASSERT_TRUE (mismatch.has_value());
    EXPECT_EQ (mismatch->outcome, Outcome::connectionError);
}

} // namespace
} // namespace brivota
