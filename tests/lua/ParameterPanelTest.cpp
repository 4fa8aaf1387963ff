// The parameter panel over a "LUA Script" block: labels from the script's names, bar texts from
// its texts, typed texts read by it or by the slider, a move reaching the block as a host's
// change, refreshes, and the layout at narrow and wide sizes.

#include "LuaBlockFixture.h"

#include "lua/ParameterPanel.h"

namespace brivota::test
{
namespace
{

// Only parameter 3 gets a name, a text and a reading of typed text; for other indices these
// functions return nothing, which lets one script show both the script's answers and the panel's
// fallbacks. The text scales the value by 1000 and rounds, so 0.5 gives "500 Hz", and the reading
// divides the first run of digits by 1000, so "250 Hz" gives 0.25. plugin_paramChanged prints for
// every index, which puts a trace of each call in the block's log.
const char* const namingScript =
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_getParameterName (i) if i == 3 then return 'Cutoff' end end\n"
    "function plugin_getParameterText (i) if i == 3 then return string.format ('%d Hz', math.floor (params[i] * 1000 + 0.5)) end end\n"
    "function plugin_parameterText2Double (i, t) if i == 3 then local n = tonumber (string.match (t, '%d+')) if n then return n / 1000 end end end\n"
    "function plugin_paramChanged (i) print ('changed ' .. i .. ' ' .. string.format ('%.4f', params[i])) end\n";

// Records, in order of arrival, the parameter changes a host would hear of. A test declares it
// after the block, so it is destroyed first and has to be removed from the block before the test
// ends.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<std::pair<int, float>> changes;
};

/** The text the bar shows. */
juce::String shownText (juce::Slider& slider)
{
    // A slider without a label inside yields a text no test expects, so the comparison fails
    // readably instead of dereferencing null.
    auto* label = findInside<juce::Label> (slider);
    return label != nullptr ? label->getText() : juce::String ("(no text box)");
}

using ParameterPanelTest = LuaBlockTest;

TEST_F (ParameterPanelTest, WithoutAScriptRowsAreGreyAndShowFourDecimals)
{
    auto block = makeBlockRunning ("");
    ParameterPanel panel (*block);
    panel.setSize (500, 400);

    // The bracketed index counts from 0 while the default name counts from 1.
    EXPECT_EQ (panel.getLabel (0).getText(), "[0] Parameter 1");
    EXPECT_EQ (panel.getLabel (126).getText(), "[126] Parameter 127");
    EXPECT_EQ (panel.getLabel (0).findColour (juce::Label::textColourId).getARGB(), 0xff808080u);
    EXPECT_EQ (panel.getSlider (0).getTextFromValue (panel.getSlider (0).getValue()), "0.5000");
    EXPECT_EQ (panel.getSlider (0).getValue(), 0.5);
    EXPECT_FALSE (panel.getLabel (0).isEditableOnSingleClick() || panel.getLabel (0).isEditableOnDoubleClick());
}

TEST_F (ParameterPanelTest, TheScriptNamesAndShowsItsParameters)
{
    auto block = makeBlockRunning (namingScript);
    ParameterPanel panel (*block);
    panel.setSize (500, 400);

    EXPECT_EQ (panel.getLabel (3).getText(), "[3] Cutoff");
    EXPECT_EQ (panel.getLabel (3).findColour (juce::Label::textColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (panel.getLabel (2).getText(), "[2] Parameter 3");
    // The argument 0.0 would give "0 Hz" if it were used; the 0.5 held by the block gives 500.
    EXPECT_EQ (panel.getSlider (3).getTextFromValue (0.0), "500 Hz") << "the text of the block's value";
    EXPECT_EQ (panel.getSlider (2).getTextFromValue (0.0), "0.5000");
}

TEST_F (ParameterPanelTest, TypedTextsAreReadByTheScriptElseByTheSlider)
{
    auto block = makeBlockRunning (namingScript);
    ParameterPanel panel (*block);

    EXPECT_DOUBLE_EQ (panel.getSlider (3).getValueFromText ("250 Hz"), 0.25);
    // No number from the script: the slider reads the text itself.
    // The script gives no number for a text without digits: the slider's reading.
    EXPECT_DOUBLE_EQ (panel.getSlider (3).getValueFromText ("off"), 0.0);
    EXPECT_DOUBLE_EQ (panel.getSlider (5).getValueFromText ("0.3"), 0.3);
    EXPECT_DOUBLE_EQ (panel.getSlider (5).getValueFromText ("abc"), 0.0);
    // The slider takes the leading number and ignores what follows; with no leading number, as in
    // "abc", it reads 0.
    EXPECT_DOUBLE_EQ (panel.getSlider (5).getValueFromText ("0.6x"), 0.6);

    // A script without plugin_parameterText2Double: typed letters are the slider's to read.
    ASSERT_TRUE (block->compileScript ("function plugin_getParameterName (i) return 'P' end"));
    EXPECT_DOUBLE_EQ (panel.getSlider (3).getValueFromText ("0.4 volts"), 0.4);
    EXPECT_DOUBLE_EQ (panel.getSlider (3).getValueFromText ("volts"), 0.0);
}

TEST_F (ParameterPanelTest, AMoveSetsTheBlocksParameterAsAHostsChange)
{
    auto block = makeBlockRunning (namingScript);
    ParameterPanel panel (*block);
    HostListener host;
    block->addListener (&host);
    // Discards a request left over from the setup, so that the one found after the move comes from
    // the move.
    block->takeParameterPanelRefresh();

    // The synchronous notification runs the listeners before setValue returns, so the checks below
    // need no message loop. The value has more digits than a float holds, which makes the
    // narrowing visible.
    panel.getSlider (7).setValue (0.123456789, juce::sendNotificationSync);

    EXPECT_EQ (block->getParameterValue (7), (double) 0.123456789f) << "narrowed to single precision";
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, 7);
    EXPECT_TRUE (block->takeParameterPanelRefresh());
    // The script prints params[i] itself, so this line also shows that the new value was stored
    // before the script was called.
    EXPECT_EQ (logOf (*block).strings.getLast(), "changed 7 0.1235");
    EXPECT_EQ (shownText (panel.getSlider (7)), "0.1235");
    block->removeListener (&host);
}

TEST_F (ParameterPanelTest, RefreshesTakeTheBlocksValuesAndTheScriptsNames)
{
    auto block = makeBlockRunning ("");
    ParameterPanel panel (*block);
    HostListener host;
    block->addListener (&host);

    // 0.25 is exact in single precision, so the slider's double can be compared for equality after
    // the refresh.
    block->setParameter (4, 0.25f);
    EXPECT_EQ (panel.getSlider (4).getValue(), 0.5) << "until refreshed";
    panel.refreshValues();
    EXPECT_EQ (panel.getSlider (4).getValue(), 0.25);
    EXPECT_EQ (shownText (panel.getSlider (4)), "0.2500");
    EXPECT_TRUE (host.changes.empty()) << "a refresh is no change of the user's";

    ASSERT_TRUE (block->compileScript (namingScript));
    // Compiling alone leaves the labels as they were; the new names appear with refreshNames.
    EXPECT_EQ (panel.getLabel (3).getText(), "[3] Parameter 4");
    panel.refreshNames();
    EXPECT_EQ (panel.getLabel (3).getText(), "[3] Cutoff");
    block->removeListener (&host);
}

TEST_F (ParameterPanelTest, RowsAndBarsFollowTheWidth)
{
    auto block = makeBlockRunning ("");
    ParameterPanel panel (*block);

    // The content is 10 narrower than the panel but at least 320, and the bar is 120 narrower than
    // the content. At 329 there is room for 319, one too few, so it scrolls; at 330 the 320 just
    // fit; at 600 the content is 590 and the bar 470.
    struct Case { int width; int barWidth; int contentWidth; bool scrollsSideways; };
    for (auto [width, barWidth, contentWidth, scrollsSideways] : { Case { 300, 200, 320, true }, Case { 329, 200, 320, true },
                                                                   Case { 330, 200, 320, false }, Case { 600, 470, 590, false } })
    {
        panel.setSize (width, 400);
        EXPECT_EQ (panel.getSlider (0).getWidth(), barWidth) << width;
        EXPECT_EQ (panel.getContent().getWidth(), contentWidth) << width;
        // 128 times the row pitch of 36. Row 126 starts at 18 + 36 * 126 = 4554 and ends at 4576,
        // inside the content.
        EXPECT_EQ (panel.getContent().getHeight(), 4608);
        // The first call tells only whether the bar is permitted, the second whether it is showing
        // now.
        EXPECT_EQ (panel.isHorizontalScrollBarShown() && panel.getHorizontalScrollBar().isVisible(), scrollsSideways) << width;
    }

    for (int i : { 0, 1, 126 })
    {
        EXPECT_EQ (panel.getLabel (i).getBounds(), juce::Rectangle<int> (10, 18 + 36 * i, 100, 22)) << i;
        // The width is zeroed because it depends on the panel's width, checked above; position and
        // height do not.
        EXPECT_EQ (panel.getSlider (i).getBounds().withWidth (0), juce::Rectangle<int> (110, 18 + 36 * i, 0, 22)) << i;
        EXPECT_EQ (panel.getSlider (i).getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_EQ (panel.getSlider (i).getRange(), juce::Range<double> (0.0, 1.0));
        // An interval of 0 means no snapping, so a bar can hold any value in its range.
        EXPECT_EQ (panel.getSlider (i).getInterval(), 0.0);
    }
}

} // namespace
} // namespace brivota::test
