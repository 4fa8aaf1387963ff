#include "app/TitleBarComponent.h"
#include "app/TransportBar.h"
#include "app/UIRootFixture.h"
#include "engine/CallbackTestDevice.h"

namespace brivota::test
{
namespace
{

class TransportBarTest : public UIRootFixture
{
protected:
    TitleBarComponent::TransportBar& transport() { return root->getTitleBar().getTransportBar(); }
    double documentTempo() { return document().getProperties().getWithDefault ("bpm", -1.0); }
    double playerTempo() { return document().getPlayer().getPositionRecord().bpm; }

    /** The text as a user leaves it in the label's editor. */
    void type (const juce::String& text) { transport().getTempoLabel().setText (text, juce::sendNotification); }
};

TEST_F (TransportBarTest, TypedTempoIsHeldWithinOneAndFourHundred)
{
    struct Case
    {
        const char* typed;
        const char* shown;
        double stored;
    };
    const Case cases[] = {
        { "150", "150", 150.0 },
        { "98.25", "98.25", 98.25 },
        { "0", "1", 1.0 },         // too low
        { "0.5", "1", 1.0 },
        { "-20", "1", 1.0 },
        { "999", "400", 400.0 },   // too high
        { "400.9", "400", 400.0 }, // its integer part is in range, the tempo is not
        { "1e3", "400", 400.0 },
        { "tempo", "1", 1.0 },     // not a number
        { " 133", "133", 133.0 },
    };

    for (auto& c : cases)
    {
        type ("77");
        ASSERT_EQ (documentTempo(), 77.0);
        type (c.typed);
        EXPECT_EQ (transport().getTempoLabel().getText(), c.shown) << c.typed;
        EXPECT_EQ (documentTempo(), c.stored) << c.typed;
        EXPECT_EQ (playerTempo(), c.stored) << c.typed;
    }

    // An empty text stores nothing; the label shows the tempo that stays.
    type ("77");
    type ("");
    EXPECT_EQ (documentTempo(), 77.0);
    EXPECT_EQ (playerTempo(), 77.0);
    EXPECT_EQ (transport().getTempoLabel().getText(), "77");
}

TEST_F (TransportBarTest, TimeSignatureChoicesReachDocumentAndPlayer)
{
    auto& numerator = transport().getNumeratorLabel();
    auto& denominator = transport().getDenominatorLabel();
    using Bar = TitleBarComponent::TransportBar;

    Bar::timeSignatureChosen (7, &numerator);
    Bar::timeSignatureChosen (4, &denominator);   // the fourth item: 16
    EXPECT_EQ (numerator.getText(), "7");
    EXPECT_EQ (denominator.getText(), "16");
    EXPECT_EQ ((int) document().getProperties()["timeSigN"], 7);
    EXPECT_EQ ((int) document().getProperties()["timeSigD"], 16);
    auto record = document().getPlayer().getPositionRecord();
    EXPECT_EQ (record.timeSigNumerator, 7);
    EXPECT_EQ (record.timeSigDenominator, 16);

    // A dismissed menu, and a label gone before the menu answered, change nothing.
    Bar::timeSignatureChosen (0, &numerator);
    Bar::timeSignatureChosen (0, &denominator);
    Bar::timeSignatureChosen (3, nullptr);
    EXPECT_EQ (numerator.getText(), "7");
    EXPECT_EQ ((int) document().getProperties()["timeSigN"], 7);
    EXPECT_EQ ((int) document().getProperties()["timeSigD"], 16);
    EXPECT_EQ (document().getPlayer().getPositionRecord().timeSigNumerator, 7);

    // A label outside any transport bar is no transport bar's.
    juce::Label stray ("N", "4");
    Bar::timeSignatureChosen (3, &stray);
    EXPECT_EQ ((int) document().getProperties()["timeSigN"], 7);
}

TEST_F (TransportBarTest, StopStopsThenRewindsAndPlayPlays)
{
    CallbackTestDevice device (48000.0, 512, 0, 2);
    auto& player = document().getPlayer();
    device.start (&player);
    auto& stop = transport().getStopButton();
    auto& play = transport().getPlayButton();
    EXPECT_TRUE (stop.getToggleState());
    EXPECT_FALSE (play.getToggleState());

    play.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (play.getToggleState());
    EXPECT_FALSE (stop.getToggleState());
    device.runBlocks (10);
    EXPECT_TRUE (player.getPositionRecord().isPlaying);
    const auto playedTo = player.getPositionRecord().timeInSamples;
    EXPECT_EQ (playedTo, 10 * 512);

    // The first stop only stops.
    stop.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (player.getPositionRecord().isPlaying);
    EXPECT_EQ (player.getPositionRecord().timeInSamples, playedTo);
    EXPECT_TRUE (stop.getToggleState());
    EXPECT_FALSE (play.getToggleState());

    // The second rewinds.
    stop.triggerClick();
    pumpMessages (20);
    const auto record = player.getPositionRecord();
    EXPECT_FALSE (record.isPlaying);
    EXPECT_EQ (record.timeInSamples, 0);
    EXPECT_EQ (record.ppqPosition, 0.0);
    EXPECT_TRUE (stop.getToggleState());

    device.stop();
}

} // namespace
} // namespace brivota::test
