// The Button block through a real graph: its modes, Low and High, "Value" from the panel, the
// Alt-click pulse, the self release of a Momentary press from the input, its state; and its
// editor without a window: mouse rules, colours, faces and rows.

#include <cmath>

#include "blocks/panel/PanelButtonEditor.h"
#include "framework/AssetsStore.h"
#include "framework/CustomActions.h"
#include "framework/CustomLookAndFeel.h"
#include "panel/PanelEditorFixture.h"

namespace brivota::test
{
namespace
{

/** Whether the button went down at any moment: a momentary press is drawn down for a tenth of a
    second only, which a loaded machine may let pass between two looks. */
struct DownWatch : juce::Button::Listener
{
    explicit DownWatch (juce::Button& b) : button (b) { button.addListener (this); }
    ~DownWatch() override { button.removeListener (this); }
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button* b) override { wentDown = wentDown || b->getState() == juce::Button::buttonDown; }

    juce::Button& button;
    bool wentDown = false;
};

class ButtonTest : public PanelEditorFixture<PanelButton, PanelButton::PanelButtonEditor>
{
protected:
    void SetUp() override { block = button = &build<PanelButton> ("Button"); }

    PanelButton::PanelButtonEditor& open()
    {
        auto& e = PanelEditorFixture::open();
        e.setSize (128, 128);
        return e;
    }

    void setMode (int mode)
    {
        button->setProperty ("Mode", mode, true);
        pumpMessages (5);
    }

    /** Blocks rendered until one sends something, at most `limit`; how many, and what it sent. */
    std::pair<int, Events> renderUntilSent (int limit)
    {
        for (int n = 1; n <= limit; ++n)
            if (auto sent = renderBlock(); ! sent.empty())
                return { n, sent };
        return { limit, {} };
    }

    juce::MouseEvent mouseAt (juce::Component& c)
    {
        return mouseEventAt (c, { 10.0f, 10.0f });
    }

    void altClick()
    {
        juce::Component canvas;
        button->customActions->onAltMouseDown (mouseAt (canvas));
    }

    PanelButton* button = nullptr;
};

TEST_F (ButtonTest, IsAPanelBlockWhoseStateIsItsPropertiesInOrder)
{
    EXPECT_EQ (PanelButton::getPluginDescription().name, "Button");
    expectPanelBlockTraits (*button, "Button");

    const auto [tag, names, values] = freshState ("Button");
    EXPECT_EQ (tag, "PLUGINSETTINGSButton");
    EXPECT_EQ (names, juce::StringArray ({ "High", "Low", "Value", "Mode", "Touchable", "FaceStyle", "Colour",
                                           "ShowLabel", "ShowValue" }));
    EXPECT_EQ (values, juce::StringArray ({ "127", "0", "0", "0", "1", PanelButton::defaultFace, "0", "1", "0" }));
}

TEST_F (ButtonTest, ModesTurnInputEventsIntoLowAndHighEachPendingOutputCarryingTheValueWhenItLeaves)
{
    struct Case { const char* what; int mode; Events in; Events out; };
    const Case cases[] = {
        { "Toggle: 127, 127", PanelButton::toggle, { { 3, 127 }, { 9, 127 } }, { { 0, 127 }, { 1, 127 } } },
        { "Toggle: then 0", PanelButton::toggle, { { 0, 0 } }, { { 0, 0 } } },
        { "Toggle: between is ignored", PanelButton::toggle, { { 0, 64 }, { 1, 0.5 }, { 2, 126.9 } }, {} },
        { "Toggle: beyond snaps", PanelButton::toggle, { { 0, 300 } }, { { 0, 127 } } },
        { "Toggle: below snaps", PanelButton::toggle, { { 5, -4 } }, { { 0, 0 } } },
        { "Latch: 127 then 0 in one block", PanelButton::latch, { { 1, 127 }, { 2, 0 } }, { { 0, 0 }, { 1, 0 } } },
        { "Latch: between is ignored", PanelButton::latch, { { 0, 100 } }, {} },
        { "Momentary: 0 is ignored", PanelButton::momentary, { { 0, 0 }, { 4, -20 } }, {} },
        { "Momentary: between is ignored", PanelButton::momentary, { { 0, 1 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setMode (c.mode);
        for (auto [p, v] : c.in)
            feed ({ { p, v } });
        EXPECT_EQ (renderBlock(), c.out);
    }

    // "Value" follows the input on the message thread.
    setMode (PanelButton::latch);
    feed ({ { 0, 200 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    tick();
    pumpMessages (5);
    EXPECT_EQ (text ("Value"), "127");
    EXPECT_EQ (button->getCurrentValue(), 127.0);
}

TEST_F (ButtonTest, AMomentaryPressFromTheInputReleasesItselfAHundredMillisecondsLaterWithoutAnEditor)
{
    feed ({ { 10, 127 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    const auto [blocks, sent] = renderUntilSent (200);
    EXPECT_EQ (sent, (Events { { 0, 0 } }));
    EXPECT_EQ (blocks * blockSize, 4800);   // 100 ms at 48 kHz
    EXPECT_EQ (button->getCurrentValue(), 0.0);
    tick();
    pumpMessages (5);
    EXPECT_EQ (text ("Value"), "0");

    // A second press while the first counts down starts the count again.
    feed ({ { 0, 127 } });
    renderBlock();
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (renderBlock().empty());
    feed ({ { 0, 127 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    EXPECT_EQ (renderUntilSent (200).first * blockSize, 4800);

    // An Alt-click during the count still pulses: High, then Low in the block after.
    feed ({ { 0, 127 } });
    renderBlock();
    renderBlock();
    altClick();
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    EXPECT_EQ (renderBlock(), (Events { { 0, 0 } }));
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE (renderBlock().empty()) << i;
}

TEST_F (ButtonTest, AMomentaryPressFromTheInputWithTheEditorOpenShowsDownAndIsReleasedOnce)
{
    auto& e = open();
    pumpMessages (10);
    renderBlock();
    DownWatch down (e.getButton());
    feed ({ { 0, 127 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    tick();
    ASSERT_TRUE (pumpUntil ([&] { return down.wentDown; }));

    // Rendering here is not paced by the clock: on a starved machine the editor's 100 ms may
    // already be over (it settles the button and releases the block in one step). Then the
    // release comes at once; else the block's own count releases, after 100 ms of audio.
    const bool editorReleasedAlready = e.getButton().getState() != juce::Button::buttonDown;
    const auto [blocks, sent] = renderUntilSent (200);
    EXPECT_EQ (sent, (Events { { 0, 0 } }));
    if (! editorReleasedAlready)
        EXPECT_EQ (blocks * blockSize, 4800);

    // The editor's own release of this press comes to nothing more.
    ASSERT_TRUE (pumpUntil ([&] { return e.getButton().getState() == juce::Button::buttonNormal; }));
    pumpMessages (20);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (renderBlock().empty());
}

TEST_F (ButtonTest, AltClickSendsHighThenLowInEveryMode)
{
    for (int mode : { PanelButton::momentary, PanelButton::latch, PanelButton::toggle })
    {
        SCOPED_TRACE (mode);
        setMode (mode);
        altClick();
        EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
        EXPECT_EQ (renderBlock(), (Events { { 0, 0 } }));
        EXPECT_TRUE (renderBlock().empty());
        tick();
        pumpMessages (5);
        EXPECT_EQ (text ("Value"), "0");
    }
    // The canvas label shows "Value".
    type ("Value", "127");
    EXPECT_EQ (button->customActions->labelText(), "127");
}

TEST_F (ButtonTest, ValueFromThePanelIsHeldBetweenLowAndHighAndSentBeyondWithoutClamping)
{
    type ("Value", "64");
    EXPECT_EQ (button->getCurrentValue(), 64.0);
    EXPECT_TRUE (renderBlock().empty());

    type ("Value", "200");
    EXPECT_EQ (button->getCurrentValue(), 200.0);
    EXPECT_EQ (renderBlock(), (Events { { 0, 200 } }));
    EXPECT_TRUE (renderBlock().empty());
    EXPECT_EQ (text ("Value"), "200");

    // A NaN is held too, and settles nothing in a loop.
    type ("Value", "nan");
    EXPECT_TRUE (std::isnan (button->getCurrentValue()));
    EXPECT_EQ (text ("Value"), "nan");
    const auto sent = renderBlock();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (std::isnan (sent[0].second));
}

TEST_F (ButtonTest, AStoredModeOutsideTheThreeSnapsInputsButNoMousePressActs)
{
    auto& e = open();
    pumpMessages (10);
    renderBlock();
    for (const char* mode : { "9", "nan", "-1e300" })
    {
        SCOPED_TRACE (mode);
        type ("Mode", mode);
        EXPECT_EQ (button->getMode(), -1);
        feed ({ { 0, 127 } });
        EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
        feed ({ { 0, 0 } });
        EXPECT_EQ (renderBlock(), (Events { { 0, 0 } }));
        e.mouseDown (mouseAt (e));
        e.mouseUp (mouseAt (e));
        pumpMessages (5);
        EXPECT_TRUE (renderBlock().empty());
    }
}

TEST_F (ButtonTest, HighNotAboveLowAndLowNotBelowHighAreRefused)
{
    type ("High", "0");
    EXPECT_EQ (text ("High"), "127");
    EXPECT_EQ (button->getHigh(), 127.0);
    type ("Low", "127");
    EXPECT_EQ (text ("Low"), "0");
    type ("Low", "nan");
    EXPECT_EQ (button->getLow(), 0.0);

    type ("Low", "20");
    type ("High", "30");
    EXPECT_EQ (button->getLow(), 20.0);
    EXPECT_EQ (button->getHigh(), 30.0);
    type ("High", "20");
    EXPECT_EQ (text ("High"), "30");

    // The accepted bounds are what the input snaps to.
    setMode (PanelButton::toggle);
    feed ({ { 0, 50 }, { 1, 25 }, { 2, 5 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 20 }, { 1, 20 } }));
}

TEST_F (ButtonTest, EditorMouseRulesFollowTheModeWhileTouchable)
{
    auto& e = open();
    auto& b = e.getButton();
    pumpMessages (10);
    renderBlock();
    bool clicks = true, childClicks = true;
    b.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    // Latch: High while held, Low on release.
    setMode (PanelButton::latch);
    e.mouseEnter (mouseAt (e));
    EXPECT_EQ (b.getState(), juce::Button::buttonOver);
    e.mouseDown (mouseAt (e));
    EXPECT_EQ (b.getState(), juce::Button::buttonDown);
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    e.mouseUp (mouseAt (e));
    EXPECT_EQ (b.getState(), juce::Button::buttonOver);
    EXPECT_EQ (renderBlock(), (Events { { 0, 0 } }));

    // Toggle: each press flips.
    setMode (PanelButton::toggle);
    e.mouseDown (mouseAt (e));
    e.mouseUp (mouseAt (e));
    EXPECT_TRUE (b.getToggleState());
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    e.mouseDown (mouseAt (e));
    e.mouseUp (mouseAt (e));
    EXPECT_FALSE (b.getToggleState());
    EXPECT_EQ (renderBlock(), (Events { { 0, 0 } }));

    // Momentary: High now, Low about 100 ms later.
    setMode (PanelButton::momentary);
    e.mouseDown (mouseAt (e));
    e.mouseUp (mouseAt (e));
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    ASSERT_TRUE (pumpUntil ([&] { return renderBlock() == Events { { 0, 0 } }; }));
    EXPECT_EQ (b.getState(), juce::Button::buttonOver);

    // Not touchable: presses do nothing, the mouse still shows "over".
    type ("Touchable", "0");
    e.mouseExit (mouseAt (e));
    EXPECT_EQ (b.getState(), juce::Button::buttonNormal);
    e.mouseEnter (mouseAt (e));
    EXPECT_EQ (b.getState(), juce::Button::buttonOver);
    for (int mode : { PanelButton::momentary, PanelButton::latch, PanelButton::toggle })
    {
        setMode (mode);
        e.mouseDown (mouseAt (e));
        e.mouseUp (mouseAt (e));
        pumpMessages (5);
        EXPECT_TRUE (renderBlock().empty()) << mode;
    }
}

TEST_F (ButtonTest, AnEditorClosedDuringAMomentaryPressStillLetsTheBlockRelease)
{
    open();
    pumpMessages (10);
    renderBlock();
    {
        DownWatch down (editor->getButton());
        type ("Value", "127");
        ASSERT_TRUE (pumpUntil ([&] { return down.wentDown; }));
    }
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    editor.reset();

    ASSERT_TRUE (pumpUntil ([&] { return renderBlock() == Events { { 0, 0 } }; }));
    EXPECT_EQ (button->getCurrentValue(), 0.0);
}

TEST_F (ButtonTest, ColoursFaceAndLabel)
{
    auto& e = open();
    auto& b = e.getButton();
    const auto chosen = text ("Colour");
    EXPECT_NE (chosen, "0");
    EXPECT_EQ (juce::Colour (button->colour).getAlpha(), 255);

    type ("Colour", "ff906030");
    const juce::Colour c (0xff906030), d (0xff302010);
    EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), c);
    EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), d);
    EXPECT_EQ (b.findColour (juce::TextButton::textColourOnId), c.contrasting (d, 0.33f).withAlpha (1.0f));
    EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), d.contrasting (c, 0.33f).withAlpha (1.0f));

    button->setProperty ("displayName", "Go", true);
    type ("ShowValue", "1");
    EXPECT_EQ (b.getButtonText(), "Go = 0");
    type ("ShowLabel", "0");
    EXPECT_EQ (b.getButtonText(), "0");

    // An image face: the first frame up, the second down or on; the editor then fills with the colour.
    const auto ids = AssetsStore::getInstance()->getImageAssetIds (AssetsStore::buttonKind);
    ASSERT_FALSE (ids.isEmpty());
    type ("FaceStyle", ids[0].toString());
    EXPECT_FALSE (b.useDefaultLook);
    ASSERT_TRUE (b.faceImage.isValid());
    const auto up = b.getFrameArea();
    EXPECT_EQ (up.getPosition(), juce::Point<int> ());
    setMode (PanelButton::latch);
    e.mouseDown (mouseAt (e));
    const auto down = b.getFrameArea();
    EXPECT_NE (down.getPosition(), juce::Point<int> ());
    EXPECT_EQ (down.getWidth() * (b.faceHorizontal == 1 ? 2 : 1), b.faceImage.getWidth());
    e.mouseUp (mouseAt (e));
    EXPECT_EQ (b.getFrameArea(), up);
    const auto shot = e.createComponentSnapshot (e.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (shot.getPixelAt (0, 0), c);

    // A skin missing here leaves the face as it was; "Default" brings the plain look back.
    type ("FaceStyle", "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE (b.useDefaultLook);
    type ("FaceStyle", PanelButton::defaultFace);
    EXPECT_TRUE (b.useDefaultLook);

    // Rows.
    juce::OwnedArray<juce::PropertyComponent> rows;
    EXPECT_EQ (listRows (e, rows), juce::StringArray ({ "Value", "Low", "High", "Mode", "Face style", "Colour", "Show label",
                                           "Show value", "Touchable" }));
    auto* modes = dynamic_cast<juce::ChoicePropertyComponent*> (rows[3]);
    ASSERT_NE (modes, nullptr);
    EXPECT_EQ (modes->getChoices(), juce::StringArray ({ "Momentary", "Latch", "Toggle" }));
    auto* faces = dynamic_cast<juce::ChoicePropertyComponent*> (rows[4]);
    ASSERT_NE (faces, nullptr);
    auto expected = AssetsStore::getInstance()->getImageAssetNames (AssetsStore::buttonKind);
    expected.add ("Default");
    EXPECT_EQ (faces->getChoices(), expected);
}

} // namespace
} // namespace brivota::test
