// The script log's lines: their time of day, their marks, tabs, and the cut that keeps the log
// short.

#include <gtest/gtest.h>

#include "lua/ScriptLog.h"

namespace brivota::test
{
namespace
{

TEST (ScriptLogTest, TheTimeOfDayIsOnTheTwelveHourClock)
{
    struct Case { int hours, minutes, seconds; const char* shown; };
    // Midnight and noon both show as 12, told apart only by am and pm. The hour has no leading
    // zero, while minutes and seconds keep theirs: 9, 5, 0 gives 9:05:00am.
    const Case cases[] = {
        { 15, 7, 7, "3:07:07pm" },
        { 0, 0, 0, "12:00:00am" },
        { 12, 30, 59, "12:30:59pm" },
        { 9, 5, 0, "9:05:00am" },
        { 23, 59, 1, "11:59:01pm" },
    };
    for (auto& c : cases)
        EXPECT_EQ (ScriptLog::formatTimeOfDay (juce::Time (2024, 5, 17, c.hours, c.minutes, c.seconds)), c.shown);
}

TEST (ScriptLogTest, EachLineHasItsTimeItsMarkAndNoTabs)
{
    ScriptLog log;
    log.setClock ([] { return juce::Time (2024, 0, 1, 15, 7, 7); });
    log.add ("a\tb");
    log.add ("print (x)", true);
    // The newline comes before each line, not after it. The tab became four spaces, and passing
    // true to add changed the mark from - to >.
    EXPECT_EQ (log.getText(), "\n3:07:07pm - a    b\n3:07:07pm > print (x)");
}

TEST (ScriptLogTest, ALogOfMoreThan4000CharactersIsCutToItsLast3000BeforeTheNextLine)
{
    ScriptLog log;
    log.setClock ([] { return juce::Time (2024, 0, 1, 1, 2, 3); });
    // 13 characters with the newline, so the first line below needs 3987 more to reach 4000.
    const auto prefix = juce::String ("\n1:02:03am - ");

    // Exactly 4000 characters stay whole.
    log.add (juce::String::repeatedString ("é", 4000 - prefix.length()));
    ASSERT_EQ (log.getText().length(), 4000);
    log.add ("x");
    // The length is checked before appending, so the log may pass 4000 until the next add: here
    // 4000 + 13 + 1 = 4014.
    EXPECT_EQ (log.getText().length(), 4000 + prefix.length() + 1);

    // 4001: cut first, then the line.
    log.clear();
    log.add (juce::String::repeatedString ("é", 4001 - prefix.length() - 1) + "!");
    ASSERT_EQ (log.getText().length(), 4001);
    // Taken before the next add, which drops the older text.
    const auto kept = log.getText().getLastCharacters (3000);
    log.add ("next");
    EXPECT_EQ (log.getText(), kept + prefix + "next");
    EXPECT_TRUE (kept.endsWith ("é!"));
}

TEST (ScriptLogTest, PostedLinesComeBeforeTheNextLineAddedHere)
{
    ScriptLog log;
    int tick = 0;
    // Each reading of the clock moves it on a second, so the times below show which line was
    // stamped first.
    log.setClock ([&tick] { return juce::Time (2024, 0, 1, 13, 0, tick++); });
    const char posted[] = "from elsewhere";
    EXPECT_TRUE (log.post (posted, sizeof (posted) - 1));
    EXPECT_EQ (log.getText(), "");
    log.add ("here");
    EXPECT_EQ (log.getText(), "\n1:00:00pm - from elsewhere\n1:00:01pm - here");
    // The add above already took in the posted line, so none is left to append.
    EXPECT_FALSE (log.appendPosted());
}

} // namespace
} // namespace brivota::test
