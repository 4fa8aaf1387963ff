#include "editor/CanvasFixture.h"
#include "editor/CanvasSettings.h"
#include "editor/ActivityScene.h"
#include "framework/CustomActions.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class PortActivity : public ActivityScene
{
};
} // namespace

//==============================================================================
TEST_F (PortActivity, PinsOfPortsThatCarriedEventsLightAtTheNextRefresh)
{
    makeCanvas();
    build();
    ASSERT_TRUE (panel->isShowingPortsActivity());
    EXPECT_EQ (panel->getTimerInterval (StructurePanel::portsActivityTimer), 100);
    EXPECT_FALSE (anyPinLit());

    // The hosted plug-in reports its program and a changed parameter in the first two blocks;
    // ten blocks later (more than 100 ms) only what keeps coming is lit.
    render (12);
    ASSERT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive(); }, 1000));

    // The merger: its first input and its output; its second input carried nothing.
    EXPECT_TRUE (pin (merger, midi, true).isActive());
    EXPECT_FALSE (pin (merger, midi + 1, true).isActive());

    // The hosted plug-in: "MIDI In", "Parameter Index", "Parameter Value" on the left, the
    // same on the right; it sends MIDI and takes a parameter value, and each pin shows its own
    // port.
    EXPECT_EQ (litPattern().upToFirstOccurrenceOf (" ", false, false), "001100");

    // The macro's pins show the port blocks inside: MIDI in and out, the value input (a value
    // port block's port 0); its value output carried nothing.
    EXPECT_TRUE (pin (macro, midi, true).isActive());
    EXPECT_TRUE (pin (macro, value, true).isActive());
    EXPECT_TRUE (pin (macro, midi, false).isActive());
    EXPECT_FALSE (pin (macro, value, false).isActive());

    // The port blocks inside light their own pins too.
    EXPECT_TRUE (pin (valueIn, value, false).isActive());
    EXPECT_FALSE (pin (valueOut, value, true).isActive());
}

TEST_F (PortActivity, PinsGoDarkOnceTheHoldTimeHasPassedWithoutEvents)
{
    makeCanvas();
    build();
    render();
    ASSERT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive(); }, 1000));

    // 100 ms at 48 kHz is less than ten blocks of 512 samples; the hosted plug-in reports
    // the parameter the first block set in the second.
    sendNotes = false;
    source->nextValues[0].clear();
    source->nextValues[1].clear();
    render (10);
    pumpMessages (250);
    EXPECT_EQ (litPattern(), "000011 000 0000");
    render (1);
    EXPECT_TRUE (pumpUntil ([&] { return ! anyPinLit(); }, 1000)) << litPattern();
}

TEST_F (PortActivity, NothingLightsWhileTheSettingIsOff)
{
    settings::showPortsActivity.set (settings(), false);
    makeCanvas();
    build();
    EXPECT_FALSE (panel->isShowingPortsActivity());

    // Selecting, which starts the display, does not either.
    panel->selectBlock (merger);
    EXPECT_FALSE (panel->isShowingPortsActivity());

    render();
    pumpMessages (300);
    EXPECT_FALSE (anyPinLit());

    // Turned on again, the display lights the pins of the next traffic.
    settings::showPortsActivity.set (settings(), true);
    panel->updatePortsActivity (true);
    EXPECT_TRUE (panel->isShowingPortsActivity());
    render();
    EXPECT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive(); }, 1000));
}

TEST_F (PortActivity, SuspendingProcessingStopsTheDisplayAndDarkensEveryPin)
{
    makeCanvas();
    build();
    render();
    ASSERT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive(); }, 1000));

    panel->setProcessingSuspended (true);
    EXPECT_FALSE (panel->isShowingPortsActivity());
    EXPECT_FALSE (anyPinLit());
    for (auto id : { hosted, merger, midiIn })
        EXPECT_FALSE (node (id)->getExtensions().portActivityEnabled.load()) << id;

    render();
    pumpMessages (300);
    EXPECT_FALSE (anyPinLit());

    panel->setProcessingSuspended (false);
    EXPECT_TRUE (panel->isShowingPortsActivity());
    for (auto id : { hosted, merger, midiIn })
        EXPECT_TRUE (node (id)->getExtensions().portActivityEnabled.load()) << id;
    render();
    EXPECT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive() && pin (macro, value, true).isActive(); }, 1000));
}

TEST_F (PortActivity, AUserPauseIsNotEndedBySelecting)
{
    makeCanvas();
    build();
    panel->setProcessingSuspended (true);

    panel->selectBlock (merger);
    EXPECT_FALSE (panel->isShowingPortsActivity());
    EXPECT_TRUE (document->isProcessingSuspended());
}

TEST_F (PortActivity, APortRefreshPausesTheDisplayUntilItEnds)
{
    makeCanvas();
    auto owner = std::make_unique<ActionsBlock>();
    auto* b = owner.get();
    addProcessor (std::move (owner), { 64, 64 });
    sync();
    // The component built the block's pins through a refresh, which ended.
    EXPECT_TRUE (panel->isShowingPortsActivity());

    b->customActions->refreshPorts ("m.0");
    ASSERT_TRUE (pumpUntil ([&] { return document->isProcessingSuspended(); }));
    EXPECT_FALSE (panel->isShowingPortsActivity());

    b->customActions->postRefreshPorts();
    ASSERT_TRUE (pumpUntil ([&] { return ! document->isProcessingSuspended(); }));
    EXPECT_TRUE (panel->isShowingPortsActivity());
}
