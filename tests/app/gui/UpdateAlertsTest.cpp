/*
 * Checks which alert a finished update check puts on screen, and that an address is opened only
 * when the user presses the download button and the result allows it. Each test builds an
 * UpdateCheckResult, passes it to show, waits for the alert by its title and presses a button by
 * its text. The callback given to showUpdateCheckResult launches nothing: it adds the address to
 * opened, which the tests read after the click.
 */
#include <gtest/gtest.h>

#include "app/UpdateChecker.h"
#include "app/gui/MenuBarClicks.h"

namespace brivota::test
{
namespace
{

using Outcome = UpdateCheckResult::Outcome;

class UpdateAlertsTest : public ::testing::Test
{
protected:
    // The alert is shown with host as its window, so host has to be on screen with a native peer
    // first. A failed ASSERT here makes GoogleTest skip the test's body.
    void SetUp() override
    {
        parkPointer();
        host.setBounds (100, 100, 600, 400);
        host.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return host.isShowing() && host.getPeer() != nullptr; }));
    }

    void show (const UpdateCheckResult& result)
    {
        // toString (false) leaves GET parameters out of the recorded address.
        showUpdateCheckResult (result, &host, [this] (const juce::URL& u) { opened.add (u.toString (false)); });
    }

    static UpdateCheckResult offer (const juce::String& address, bool allowed)
    {
        UpdateCheckResult r;
        r.outcome = Outcome::updateAvailable;
        r.offeredVersion = "1.5.10";
        r.downloadAddress = address;
        r.downloadAllowed = allowed;
        return r;
    }

    juce::DocumentWindow host { "Tessel", juce::Colours::darkgrey, 0 };
    juce::StringArray opened;
};

TEST_F (UpdateAlertsTest, ConnectionErrorAndLatestShowOneOkButton)
{
    struct Row { Outcome outcome; const char* title; const char* message; };
    const Row rows[] = {
        { Outcome::connectionError, "Connection error", "Cannot connect to Brivota Web Services. Check your Internet connection and try again!" },
        { Outcome::latestVersion, "Update", "You are using latest version!" },
    };
    for (const auto& row : rows)
    {
        UpdateCheckResult r;
        r.outcome = row.outcome;
        show (r);
        auto* alert = waitForAlert (row.title);
        ASSERT_NE (alert, nullptr) << row.title;
        EXPECT_TRUE (alert->getDescription().contains (row.message)) << alert->getDescription();
        EXPECT_EQ (buttonsOf (*alert), juce::StringArray ("OK"));
        // Dismisses this row's alert, which would otherwise still be up when the next result is
        // shown.
        clickAlertButton (*alert, "OK");
    }
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateAlertsTest, GoToDownloadsOpensTheAllowedAddress)
{
    show (offer ("https://updates.example.com/tessel/download", true));
    auto* alert = waitForAlert ("Update");
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getDescription().contains ("Update v1.5.10 is available for download at https://updates.example.com/tessel/download"))
        << alert->getDescription();
    EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "Go to downloads section", "Close" }));
    pumpMessages (100);
    saveRootWindow ("update-offered");

    clickAlertButton (*alert, "Go to downloads section");
    EXPECT_EQ (opened, juce::StringArray ("https://updates.example.com/tessel/download"));
}

TEST_F (UpdateAlertsTest, NothingOpensForCloseAnotherHostOrNoAddress)
{
    struct Row { const char* address; bool allowed; const char* button; };
    // The address and the permission are both needed: the second row has an address that is not
    // allowed, the third is allowed but has no address. The button is offered in both and its
    // click has no effect.
    const Row rows[] = {
        { "https://updates.example.com/download", true, "Close" },
        { "https://elsewhere.example/download", false, "Go to downloads section" },
        { "", true, "Go to downloads section" },
    };
    for (const auto& row : rows)
    {
        show (offer (row.address, row.allowed));
        auto* alert = waitForAlert ("Update");
        ASSERT_NE (alert, nullptr) << row.address;
        clickAlertButton (*alert, row.button);
        // opened is not cleared between rows, so a row that opens something makes the later rows
        // fail too.
        EXPECT_TRUE (opened.isEmpty()) << row.address << " " << row.button;
    }
}

} // namespace
} // namespace brivota::test
