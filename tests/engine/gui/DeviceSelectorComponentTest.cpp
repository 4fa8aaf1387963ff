/*
 * Drives the audio and MIDI device panel against a fake device manager, so layout, selection and
 * error handling can be checked without real hardware. The fixture first builds a manager whose
 * factories create fake audio types and a fake MIDI backend, then builds a panel on that manager.
 * Tests find the controls by walking the component tree for label or button text, operate them as
 * a user would, and compare the result with the manager's state. Change messages and triggered
 * clicks arrive through the message loop, so checks that depend on them come after pumping. Fake
 * devices have to be configured before the manager is built, and a panel has to be destroyed
 * before the manager it refers to.
 */
#include "engine/DeviceSelectorComponent.h"
#include "engine/FakeDeviceManager.h"
#include "framework/CustomLookAndFeel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brivota;
using namespace brivota::test;

namespace
{
/** A device that reports its own control panel and, optionally, no sample rate. */
class PanelFakeDevice : public FakeAudioDevice
{
public:
    using FakeAudioDevice::FakeAudioDevice;
    bool hasControlPanel() const override { return withPanel; }
    // Filled in by PanelFakeType::createDevice, so that getIndexOfDevice can later find the device
    // under its input name as well.
    juce::String inputName;
    // Zero stands for a driver that is open but reports no rate. The list of available rates is
    // not touched by this flag.
    double getCurrentSampleRate() override { return zeroRate ? 0.0 : FakeAudioDevice::getCurrentSampleRate(); }
    // Copied from the flags of the same name in the type just after construction, so changing the
    // type later does not affect a device that already exists.
    bool withPanel = false, zeroRate = false;
};

// A device type that creates PanelFakeDevice objects in place of the base's devices. Its flags are
// set through setUpType before the manager opens anything, and are handed on to the devices it
// creates.
class PanelFakeType : public FakeAudioDeviceType
{
public:
    using FakeAudioDeviceType::FakeAudioDeviceType;

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // The base version runs first because its refusal must count here too: a null result is
        // passed on and no PanelFakeDevice is made.
        std::unique_ptr<juce::AudioIODevice> plain (FakeAudioDeviceType::createDevice (outputName, inputName));
        if (plain == nullptr)
            return nullptr;
        plain.reset();   // only the checks and counters of the base were wanted

        // Both stay null when no entry has the requested name, as for a device opened on an output
        // alone. If a name occurred twice, the later entry would win, since the loops do not stop
        // at a match.
        const FakeAudioDeviceSpec* out = nullptr;
        const FakeAudioDeviceSpec* in = nullptr;
        for (auto& d : outputs)
            if (d.name == outputName) out = &d;
        for (auto& d : inputs)
            if (d.name == inputName) in = &d;

        // The device below is constructed directly, not through the base's createDevice, so it has
        // to be counted by hand.
        ++liveDevices;
        auto* device = new PanelFakeDevice (*this, getTypeName(), out, in);
        device->withPanel = withPanel;
        device->zeroRate = zeroRate;
        device->inputName = inputName;
        // The caller owns the returned device; the type only remembers its address.
        lastCreated = device;
        return device;
    }

    // A device opened on an output and an input is found under either name.
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // An input lookup goes by the stored input name and gives -1 if that name is not listed.
        // Output lookups, and devices of another class, fall through to the base.
        if (auto* d = dynamic_cast<PanelFakeDevice*> (device); d != nullptr && asInput)
            return getDeviceNames (true).indexOf (d->inputName);
        return FakeAudioDeviceType::getIndexOfDevice (device, asInput);
    }

    bool withPanel = false, zeroRate = false;
    // Not owned, and overwritten by the next createDevice call. It may be dereferenced only while
    // that device is still alive.
    PanelFakeDevice* lastCreated = nullptr;
};

FakeAudioDeviceSpec spec (const juce::String& name, int channels)
{
    FakeAudioDeviceSpec s;
    s.name = name;
    s.numChannels = channels;
    return s;
}

// Builds a click at a position relative to c, with no modifier keys and no drag. The event is
// passed straight to a list's handler, so no window or real mouse is needed. The x position
// decides whether the lists see a click on the tick box or on the name.
juce::MouseEvent mouseAt (juce::Component& c, int x, int y, int clicks = 1)
{
    const juce::Point<float> p ((float) x, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false);
}

// Calls f on root and then on all its descendants, depth first, parents before children. Hidden
// components are visited too, so finding a control says nothing about its visibility. f must not
// add or remove children, because the loop is walking the live child list.
void visit (juce::Component& root, const std::function<void (juce::Component&)>& f)
{
    f (root);
    for (auto* c : root.getChildren())
        visit (*c, f);
}

/** The control a label with that text is attached to. */
template <typename T>
T* findLabelled (juce::Component& root, const juce::String& text)
{
    // An attached label is a sibling of its component, so the tree walk reaches it. The first
    // label with a matching text and an attached component of type T wins. The result is null both
    // when the label is missing and when it belongs to another kind of control.
    T* found = nullptr;
    visit (root, [&] (juce::Component& c)
    {
        if (auto* l = dynamic_cast<juce::Label*> (&c); l != nullptr && l->getText() == text && found == nullptr)
            found = dynamic_cast<T*> (l->getAttachedComponent());
    });
    return found;
}

// Finds a label by its exact text, for checks on the label itself and not on its control. With
// several matches the last one visited is returned.
juce::Label* findLabel (juce::Component& root, const juce::String& text)
{
    juce::Label* found = nullptr;
    visit (root, [&] (juce::Component& c)
    {
        if (auto* l = dynamic_cast<juce::Label*> (&c); l != nullptr && l->getText() == text)
            found = l;
    });
    return found;
}

// Matches the exact button text, and like findLabel returns the last match or null. Hidden buttons
// are found as well, so tests check isVisible separately.
juce::TextButton* findButton (juce::Component& root, const juce::String& text)
{
    juce::TextButton* found = nullptr;
    visit (root, [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (&c); b != nullptr && b->getButtonText() == text)
            found = b;
    });
    return found;
}

// Collects the texts in display order, so one comparison covers content, order and number of
// items.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

// Alert windows are top-level desktop components and cannot be reached from the panel's own tree,
// so they are searched for on the desktop.
juce::Array<juce::AlertWindow*> openAlerts()
{
    juce::Array<juce::AlertWindow*> alerts;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alerts.add (a);
    return alerts;
}

class DeviceSelectorTest : public ::testing::Test
{
protected:
    /** Builds the manager with the given number of device types (each a PanelFakeType with the
        devices that setUpType gives it) and opens the default devices. */
    void makeManager (int numTypes, int channelsNeeded = 2)
    {
        // The manager calls these factories itself, and the lists they fill take ownership of the
        // types and the backend. The fixture keeps plain pointers to them, which are valid only as
        // long as this manager lives.
        manager = std::make_unique<FakeDeviceManager> (
            [this, numTypes] (juce::OwnedArray<juce::AudioIODeviceType>& list)
            {
                for (int i = 0; i < numTypes; ++i)
                {
                    auto* t = new PanelFakeType (i == 0 ? "Alpha" : "Beta");
                    // The card and microphone names carry the number of the type, so a test can
                    // tell from "Card 2" that the second type is shown. "Busy card" is listed like
                    // any other output but fails when it is opened.
                    t->outputs = { spec ("Card " + juce::String (i + 1), 8), spec ("Busy card", 2) };
                    t->outputs[1].openError = "The device is busy";
                    t->inputs = { spec ("Mic " + juce::String (i + 1), 2) };
                    // Runs after the default devices are filled in and before the type is added to
                    // types. A hook can therefore change the defaults, and can recognise the first
                    // type by types still being empty.
                    if (setUpType)
                        setUpType (*t);
                    // Entries are appended, never replaced. A test that builds a second manager
                    // must clear types first, or types[0] would still point into the old one.
                    types.push_back (t);
                    list.add (t);
                }
            },
            [this] (juce::OwnedArray<MidiBackend>& list)
            {
                midi = new FakeMidiBackend();
                midi->inputNames = midiIns;
                midi->outputNames = midiOuts;
                list.add (midi);
            });
        manager->initialise (channelsNeeded, channelsNeeded, nullptr, true);
        // Until this call midi is null, and tests use it directly after makeManager returns.
        manager->getMidiBackends();   // created on first use
        // Delivers messages left over from the start-up, so that they do not reach a panel created
        // afterwards.
        pumpMessages (20);
    }

    // The same channel limit is used for inputs and outputs. At a width of 500 the column of
    // controls starts at x = 175 and is 300 wide, which the layout checks rely on. The height
    // given here is only a start value: the panel sets its own from its content.
    std::unique_ptr<DeviceSelectorComponent> makePanel (bool hideAdvanced, int maxChannels = 2)
    {
        auto panel = std::make_unique<DeviceSelectorComponent> (*manager, maxChannels, maxChannels, hideAdvanced);
        panel->setSize (500, 650);
        return panel;
    }

    void TearDown() override
    {
        // An alert left open would still be on the desktop in the next test, where it would upset
        // the check for exactly one alert. Leaving the modal state is completed through the
        // message loop, hence the pumping afterwards.
        for (auto* a : openAlerts())
            a->exitModalState (0);
        pumpMessages (20);
    }

    // Optional hook, called once for each type created. It stays set for later makeManager calls
    // in the same test.
    std::function<void (PanelFakeType&)> setUpType;
    // Copied into the backend when it is created. After makeManager, a test has to change
    // midi->inputNames or midi->outputNames instead.
    juce::StringArray midiIns { "Keys A", "Keys B" }, midiOuts { "Synth A", "Synth B" };
    std::unique_ptr<FakeDeviceManager> manager;
    // In creation order, which is also the order in the type box: types[0] is "Alpha" and types[1]
    // is "Beta". Owned by the manager.
    std::vector<PanelFakeType*> types;
    FakeMidiBackend* midi = nullptr;
};
} // namespace

//==============================================================================
TEST_F (DeviceSelectorTest, TypeBoxOnlyWithSeveralTypesAndSettingsOffsetFollows)
{
    // With one type the settings start at the top margin of 15. With two, the box height of 24 and
    // three gaps of 6 are added, giving 57.
    struct Case { int numTypes; bool hasBox; int settingsY; };
    for (auto c : { Case { 1, false, 15 }, Case { 2, true, 15 + 24 + 3 * 6 } })
    {
        SCOPED_TRACE (c.numTypes);
        types.clear();
        makeManager (c.numTypes);
        auto panel = makePanel (false);

        EXPECT_EQ (panel->getDeviceTypeBox() != nullptr, c.hasBox);
        EXPECT_EQ (findLabel (*panel, "Audio device type:") != nullptr, c.hasBox);
        ASSERT_NE (panel->getAudioSettings(), nullptr);
        EXPECT_EQ (panel->getAudioSettings()->getY(), c.settingsY);
        EXPECT_EQ (panel->getAudioSettings()->getX(), 0);
        EXPECT_EQ (panel->getAudioSettings()->getWidth(), 500);

        if (c.hasBox)
        {
            auto* box = panel->getDeviceTypeBox();
            EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (175, 15, 300, 24));
            EXPECT_EQ (itemTexts (*box), juce::StringArray ({ "Alpha", "Beta" }));
            EXPECT_EQ (box->getText(), "Alpha");
        }
        // The panel holds a reference to the manager, so it has to go first.
        panel.reset();
        manager.reset();
    }
}

TEST_F (DeviceSelectorTest, LayoutColumnAndPanelHeight)
{
    makeManager (1);
    auto panel = makePanel (false);
    auto& settings = *panel->getAudioSettings();

    auto* output = findLabelled<juce::ComboBox> (*panel, "Output:");
    auto* input = findLabelled<juce::ComboBox> (*panel, "Input:");
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (175, 0, 300, 24));
    // Input row: the level meter takes a sixth at the right, a space between.
    EXPECT_EQ (input->getBounds(), juce::Rectangle<int> (175, 30, 300 - 50 - 6, 24));

    // The MIDI lists follow the settings, one space apart; the rescan button ends the column.
    auto& ins = panel->getMidiInputsList();
    auto& outs = panel->getMidiOutputsList();
    // Positions are compared with the neighbour above and not with fixed numbers, so the check
    // holds whatever height the audio settings need.
    EXPECT_EQ (ins.getY(), settings.getBottom() + 6);
    EXPECT_EQ (ins.getX(), 175);
    // Two rows of 22 plus 2 make 46, which is also the height an empty list keeps.
    EXPECT_EQ (ins.getHeight(), 2 * 22 + 2);
    EXPECT_EQ (outs.getY(), ins.getBottom() + 6);
    auto& rescan = panel->getRescanButton();
    EXPECT_EQ (rescan.getY(), outs.getBottom() + 6);
    EXPECT_EQ (rescan.getHeight(), 24);
    // The panel ends one gap below the last control, so the 650 set by makePanel does not survive.
    EXPECT_EQ (panel->getHeight(), rescan.getBottom() + 6);
    EXPECT_EQ (rescan.getTooltip(), "Rescan Audio and MIDI devices");

    // Labels sit on the left of their lists.
    auto* inLabel = findLabel (*panel, "Active MIDI inputs:");
    ASSERT_NE (inLabel, nullptr);
    EXPECT_EQ (inLabel->getAttachedComponent(), &ins);
    EXPECT_LE (inLabel->getRight(), ins.getX());
    EXPECT_EQ (inLabel->getJustificationType(), juce::Justification (juce::Justification::topRight));
}

TEST_F (DeviceSelectorTest, APanelThatGrowsWithANewTypeShowsEveryMidiDeviceUpToEightRows)
{
    midiIns = { "In 1", "In 2", "In 3", "In 4", "In 5", "In 6" };
    midiOuts = { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7", "Out 8", "Out 9", "Out 10" };
    // The first type has no device: its settings are one row.
    setUpType = [this] (PanelFakeType& t)
    {
        // The hook runs before the type is recorded, so types is empty just for the first one.
        // "Beta" keeps its default devices.
        if (types.empty())
        {
            t.outputs.clear();
            t.inputs.clear();
        }
    };
    makeManager (2);
    auto panel = makePanel (false, 256);
    const int before = panel->getHeight();

    // Type ids count from 1, so 2 is "Beta". The synchronous notification runs the panel's handler
    // inside this call.
    panel->getDeviceTypeBox()->setSelectedId (2, juce::sendNotificationSync);
    pumpMessages (50);
    ASSERT_EQ (manager->getCurrentAudioDeviceType(), "Beta");
    EXPECT_GT (panel->getHeight(), before);
    // Six rows need 6 * 22 + 2 = 134, which is below the limit. Ten rows would need 222, so the
    // output list stops at 8 * 24 = 192 and has to scroll.
    EXPECT_EQ (panel->getMidiInputsList().getHeight(), 6 * 22 + 2);
    EXPECT_EQ (panel->getMidiOutputsList().getHeight(), 8 * 24);
    EXPECT_EQ (panel->getHeight(), panel->getRescanButton().getBottom() + 6);
}

TEST_F (DeviceSelectorTest, EmptyMidiListsShowTheirGreyTextInTheTopHalf)
{
    midiIns.clear();
    midiOuts.clear();
    makeManager (1);
    auto panel = makePanel (false);

    for (auto* list : { &panel->getMidiInputsList(), &panel->getMidiOutputsList() })
    {
        EXPECT_EQ (list->getNumRows(), 0);
        EXPECT_EQ (list->getHeight(), 2 * 22 + 2);

        const auto image = list->createComponentSnapshot (list->getLocalBounds());
        // Counts pixels whose red, green and blue all lie between 109 and 147, which picks out
        // mid-grey text. Two pixels at each side are left out so the list's border is not counted.
        auto greyish = [&] (int y0, int y1)
        {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = 2; x < image.getWidth() - 2; ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    if (std::abs (p.getRed() - 128) < 20 && std::abs (p.getGreen() - 128) < 20
                        && std::abs (p.getBlue() - 128) < 20)
                        ++n;
                }
            return n;
        };
        // For the height of 46, rows 2 to 22 must contain the text and rows 24 to 43 must have no
        // grey at all. More than 10 pixels is enough to prove that something was drawn without
        // depending on the font.
        EXPECT_GT (greyish (2, image.getHeight() / 2), 10);
        EXPECT_EQ (greyish (image.getHeight() / 2 + 1, image.getHeight() - 2), 0);
    }
    saveScreenshot (panel->getMidiOutputsList().createComponentSnapshot (panel->getMidiOutputsList().getLocalBounds()),
                    "device-panel-empty-midi-outputs");

    // With devices present no empty text is drawn.
    midi->inputNames = { "Keys A" };
    // Calling onClick directly runs the handler at once, so the new row count can be read without
    // pumping. triggerClick would only post the click.
    panel->getRescanButton().onClick();
    EXPECT_EQ (panel->getMidiInputsList().getNumRows(), 1);
}

TEST_F (DeviceSelectorTest, OutputChannelsAsPairsAndTheMaximumOfOnePair)
{
    makeManager (1);
    auto panel = makePanel (false, 2);

    auto* list = findLabelled<AudioDeviceSettingsPanel::ChannelSelectorListBox> (*panel, "Active output channels:");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getItems(), juce::StringArray ({ "Out 1 + 2", "Out 3 + 4", "Out 5 + 6", "Out 7 + 8" }));
    // Bit 0 is the first channel, so the first pair is 0b11 and the second is 0b1100.
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b11);

    list->listBoxItemClicked (1, mouseAt (*list, 5, 3));   // inside the tick box
    // The limit of two channels leaves room for one pair, so ticking the second pair removes the
    // first instead of being refused.
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b1100);

    list->listBoxItemClicked (3, mouseAt (*list, 60, 3));  // on the name: selects only
    EXPECT_EQ (list->getSelectedRow(), 3);
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b1100);

    list->returnKeyPressed (0);   // back to the first pair, the second goes
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b11);

    // The last pair may be switched off: the minimum is 0.
    list->listBoxItemDoubleClicked (0, mouseAt (*list, 60, 3));
    // A double click on the name toggles the row, whereas the single click at the same x above
    // only selected it.
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0);
}

TEST_F (DeviceSelectorTest, DialogOffersEveryPair)
{
    makeManager (1);
    auto panel = makePanel (false, 256);
    auto* list = findLabelled<AudioDeviceSettingsPanel::ChannelSelectorListBox> (*panel, "Active output channels:");
    ASSERT_NE (list, nullptr);

    // Rows 2 and 3 are channels 5 to 8, bits 4 to 7. With a limit of 256 nothing is pushed out, so
    // the first pair stays on and the result is 0b11110011.
    list->flipEnablement (2);
    list->flipEnablement (3);
    EXPECT_EQ (manager->getAudioDeviceSetup().outputChannels.toInteger(), 0b11110011);
    // Four rows fit the limit of 100: 22 * 4 + 2.
    EXPECT_EQ (list->getHeight(), 90);
}

TEST_F (DeviceSelectorTest, ChannelPairNamesAndLimits)
{
    using List = AudioDeviceSettingsPanel::ChannelSelectorListBox;
    // The second name loses the part it shares with the first, ignoring case, but a number is
    // never split: "Input 11" and "Input 12" give "11 + 12", not "11 + 2". Names with nothing in
    // common are joined whole, and the trailing space of "out 1 " is dropped.
    struct NameCase { const char* a; const char* b; const char* pair; };
    for (auto c : { NameCase { "Out 1", "Out 2", "Out 1 + 2" }, NameCase { "Input 11", "Input 12", "Input 11 + 12" },
                    NameCase { "Left", "Right", "Left + Right" }, NameCase { "out 1 ", "OUT 2", "out 1 + 2" } })
        EXPECT_EQ (List::getNameForChannelPair (c.a, c.b), c.pair) << c.a << " / " << c.b;

    // One bit stands for one list row here. In the last case 0b0001 with bit 2 flipped stays below
    // the maximum of 4, so the bit is simply added and gives 0b0101.
    struct FlipCase { int bits; int index; int min; int max; int expected; };
    for (auto c : { FlipCase { 0b0001, 1, 0, 1, 0b0010 },    // full: the first active one goes
                    FlipCase { 0b0110, 0, 0, 2, 0b0011 },    // new one below the first: the highest goes
                    FlipCase { 0b0001, 0, 1, 2, 0b0001 },    // at the minimum: stays on
                    FlipCase { 0b0011, 1, 0, 2, 0b0001 },
                    FlipCase { 0b0001, 2, 0, 4, 0b0101 } })
    {
        juce::BigInteger b;
        b.setBitRangeAsInt (0, 8, (juce::uint32) c.bits);
        List::flipBit (b, c.index, c.min, c.max);
        EXPECT_EQ (b.toInteger(), c.expected) << c.bits << " flip " << c.index;
    }

    // An odd last channel stands alone.
    setUpType = [] (PanelFakeType& t) { t.outputs[0].numChannels = 3; };
    makeManager (1);
    auto panel = makePanel (false, 256);
    auto* list = findLabelled<List> (*panel, "Active output channels:");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getItems(), juce::StringArray ({ "Out 1 + 2", "Out 3" }));
}

TEST_F (DeviceSelectorTest, AdvancedSettingsHiddenInTheRootPanelShownInTheDialog)
{
    // The reset button is offered just for devices that have a control panel, so without this flag
    // its checks would find nothing.
    setUpType = [] (PanelFakeType& t) { t.withPanel = true; };
    makeManager (1);

    {
        auto dialog = makePanel (false, 256);
        auto* rate = findLabelled<juce::ComboBox> (*dialog, "Sample rate:");
        auto* size = findLabelled<juce::ComboBox> (*dialog, "Audio buffer size:");
        ASSERT_NE (rate, nullptr);
        ASSERT_NE (size, nullptr);
        EXPECT_TRUE (rate->isVisible());
        EXPECT_TRUE (size->isVisible());
        EXPECT_EQ (findButton (*dialog, "Show advanced settings..."), nullptr);
        auto* reset = findButton (*dialog, "Reset Device");
        ASSERT_NE (reset, nullptr);
        EXPECT_TRUE (reset->isVisible());
        EXPECT_EQ (size->getY(), rate->getBottom() + 6);
        EXPECT_EQ (reset->getY(), size->getBottom() + 12);
        EXPECT_EQ (dialog->getAudioSettings()->getHeight(), reset->getBottom() + 6);
        // Even though the device reports a control panel, the dialog has no separate button to
        // open it.
        EXPECT_EQ (findButton (*dialog, "Control Panel"), nullptr);
    }

    auto root = makePanel (true, 2);
    // The hidden controls exist from the start and can be found, so the test can hold on to them
    // and watch their visibility change.
    auto* rate = findLabelled<juce::ComboBox> (*root, "Sample rate:");
    auto* size = findLabelled<juce::ComboBox> (*root, "Audio buffer size:");
    auto* reset = findButton (*root, "Reset Device");
    auto* advanced = findButton (*root, "Show advanced settings...");
    ASSERT_NE (rate, nullptr);
    ASSERT_NE (size, nullptr);
    ASSERT_NE (reset, nullptr);
    ASSERT_NE (advanced, nullptr);
    EXPECT_FALSE (rate->isVisible());
    EXPECT_FALSE (size->isVisible());
    EXPECT_FALSE (reset->isVisible());
    EXPECT_TRUE (advanced->isVisible());
    EXPECT_LT (advanced->getWidth(), 300);   // as wide as its text

    // A refresh from the manager keeps them hidden.
    manager->sendChangeMessage();
    pumpMessages (30);
    EXPECT_FALSE (rate->isVisible());
    EXPECT_TRUE (advanced->isVisible());

    // Both positions are read before the click, because the layout changes with it.
    const int advancedY = advanced->getY();
    const int listYBefore = root->getMidiInputsList().getY();
    advanced->triggerClick();
    // triggerClick posts the click, so the test waits up to two seconds for its effect and does
    // not check at once.
    ASSERT_TRUE (pumpUntil ([&] { return rate->isVisible(); }, 2000));
    EXPECT_FALSE (advanced->isVisible());
    EXPECT_TRUE (size->isVisible());
    EXPECT_TRUE (reset->isVisible());
    EXPECT_EQ (rate->getY(), advancedY);   // the rate box takes the button's row
    // Buffer size row and device-button row joined the settings: the MIDI lists moved down.
    EXPECT_EQ (root->getMidiInputsList().getY(), listYBefore + 2 * (24 + 6));
}

TEST_F (DeviceSelectorTest, SampleRateAndBufferSizeTexts)
{
    // The time shown is size * 1000 / rate with one decimal: 256 samples at 48000 Hz last 5.33 ms
    // and show as 5.3. In the last case 96 samples give 2.0 ms at the assumed 48000, where the
    // listed rate of 44100 would have given 2.2.
    struct Case { double rate; bool zeroRate; juce::Array<int> sizes; juce::StringArray texts; };
    const Case cases[] = {
        { 48000.0, false, { 48, 256, 480 }, { "48 samples (1.0 ms)", "256 samples (5.3 ms)", "480 samples (10.0 ms)" } },
        { 44100.0, false, { 64, 1024 }, { "64 samples (1.5 ms)", "1024 samples (23.2 ms)" } },
        { 96000.0, false, { 512 }, { "512 samples (5.3 ms)" } },
        { 44100.0, true, { 96 }, { "96 samples (2.0 ms)" } },   // no rate reported: 48000 assumed
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.texts[0]);
        setUpType = [&] (PanelFakeType& t)
        {
            t.outputs[0].sampleRates = { c.rate };
            t.outputs[0].bufferSizes = c.sizes;
            t.outputs[0].defaultBufferSize = c.sizes[0];
            t.zeroRate = c.zeroRate;
        };
        // Each round builds a new manager, and the pointers from the previous round are no longer
        // valid.
        types.clear();
        makeManager (1);
        auto panel = makePanel (false);
        auto* size = findLabelled<juce::ComboBox> (*panel, "Audio buffer size:");
        ASSERT_NE (size, nullptr);
        EXPECT_EQ (itemTexts (*size), c.texts);
        // The item ids are the buffer sizes themselves, so a selected id can be used as a size
        // without a lookup.
        for (int i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ (size->getItemId (i), c.sizes[i]);
        EXPECT_EQ (size->getSelectedId(), c.sizes[0]);

        auto* rate = findLabelled<juce::ComboBox> (*panel, "Sample rate:");
        ASSERT_NE (rate, nullptr);
        // The rate box is filled from the rates the device offers, so it still shows 44100 Hz when
        // the current rate is reported as zero.
        EXPECT_EQ (rate->getItemText (0), juce::String (juce::roundToInt (c.rate)) + " Hz");
        EXPECT_EQ (rate->getItemId (0), juce::roundToInt (c.rate));
        panel.reset();
        manager.reset();
    }
}

TEST_F (DeviceSelectorTest, ChoosingRateAndSizeAppliesThem)
{
    makeManager (1);
    auto panel = makePanel (false);
    auto* rate = findLabelled<juce::ComboBox> (*panel, "Sample rate:");
    auto* size = findLabelled<juce::ComboBox> (*panel, "Audio buffer size:");
    ASSERT_NE (rate, nullptr);
    ASSERT_NE (size, nullptr);
    // Opening the default device does not count as a choice by the user, so there is no state to
    // store yet.
    EXPECT_EQ (manager->createStateXml(), nullptr);
    EXPECT_EQ (itemTexts (*rate), juce::StringArray ({ "44100 Hz", "48000 Hz", "96000 Hz" }));
    EXPECT_EQ (rate->getSelectedId(), 44100);

    rate->setSelectedId (96000, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().sampleRate, 96000.0);
    pumpMessages (30);
    // The refresh rebuilt the sizes for the new rate.
    size = findLabelled<juce::ComboBox> (*panel, "Audio buffer size:");
    // The same 64 samples now last 64 / 96000 s, about 0.67 ms, which shows that the texts follow
    // the new rate.
    EXPECT_EQ (size->getItemText (0), "64 samples (0.7 ms)");

    size->setSelectedId (128, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().bufferSize, 128);
    pumpMessages (30);
    // The box is looked up again after the refresh, so the check does not depend on the panel
    // keeping the same object.
    EXPECT_EQ (findLabelled<juce::ComboBox> (*panel, "Audio buffer size:")->getSelectedId(), 128);
    EXPECT_FALSE (manager->createStateXml() == nullptr);   // treated as chosen
}

TEST_F (DeviceSelectorTest, DeviceBoxesListNamesAndNoneAndFollowTheManager)
{
    makeManager (1);
    auto panel = makePanel (false);
    auto* output = findLabelled<juce::ComboBox> (*panel, "Output:");
    auto* input = findLabelled<juce::ComboBox> (*panel, "Input:");
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (itemTexts (*output), juce::StringArray ({ "Card 1", "Busy card", "<< none >>" }));
    // Real devices have ids counted from 1, so -1 cannot clash with one of them.
    EXPECT_EQ (output->getItemId (2), -1);
    EXPECT_EQ (output->getText(), "Card 1");
    EXPECT_EQ (input->getText(), "Mic 1");

    // Taking the output away must leave the input open. Its channel list disappears, as there are
    // no output channels to choose from.
    output->setSelectedId (-1, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "");
    EXPECT_EQ (manager->getAudioDeviceSetup().inputDeviceName, "Mic 1");
    pumpMessages (30);
    EXPECT_EQ (findLabelled<juce::ComboBox> (*panel, "Output:")->getSelectedId(), -1);
    EXPECT_EQ (findLabelled<AudioDeviceSettingsPanel::ChannelSelectorListBox> (*panel, "Active output channels:"),
               nullptr);

    manager->closeAudioDevice();
    manager->sendChangeMessage();
    pumpMessages (30);
    // Nothing open: no channel lists, no rate or size, both boxes on "none".
    EXPECT_EQ (findLabelled<juce::ComboBox> (*panel, "Sample rate:"), nullptr);
    EXPECT_EQ (findLabelled<juce::ComboBox> (*panel, "Audio buffer size:"), nullptr);
    EXPECT_EQ (findLabelled<juce::ListBox> (*panel, "Active input channels:"), nullptr);
    // These are the boxes fetched at the start of the test, so the refreshes must update them in
    // place and not replace them.
    EXPECT_EQ (output->getSelectedId(), -1);
    EXPECT_EQ (input->getSelectedId(), -1);
}

TEST_F (DeviceSelectorTest, AFailedOpenShowsTheErrorAlertAndTheActualState)
{
    makeManager (1);
    auto panel = makePanel (false);
    auto* output = findLabelled<juce::ComboBox> (*panel, "Output:");
    ASSERT_NE (output, nullptr);

    output->setSelectedId (2, juce::sendNotificationSync);   // "Busy card"
    // The alert does not have to be open when the selection call returns, so the test waits for
    // it. Exactly one is expected, which relies on TearDown having closed those of earlier tests.
    ASSERT_TRUE (pumpUntil ([] { return openAlerts().size() == 1; }, 2000));
    auto* alert = openAlerts()[0];
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    EXPECT_NE (findButton (*alert, "OK"), nullptr);
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    saveScreenshot (alert->createComponentSnapshot (alert->getLocalBounds()), "device-panel-open-error");

    pumpMessages (30);
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    // The failed open leaves no device, and the box falls back to "none" instead of keeping the
    // name that was clicked.
    EXPECT_EQ (output->getSelectedId(), -1);
}

TEST_F (DeviceSelectorTest, ResetButtonOnlyForDevicesWithTheirOwnPanel)
{
    makeManager (1);
    {
        // The inner scope destroys this panel before the next makeManager replaces the manager it
        // refers to.
        auto panel = makePanel (false);
        EXPECT_EQ (findButton (*panel, "Reset Device"), nullptr);
    }

    types.clear();
    setUpType = [] (PanelFakeType& t) { t.withPanel = true; };
    makeManager (1);
    auto panel = makePanel (false);
    auto* reset = findButton (*panel, "Reset Device");
    ASSERT_NE (reset, nullptr);
    EXPECT_TRUE (reset->getTooltip().startsWith ("Resets the audio interface"));

    // Only checked for null. A reset may delete this device, and a new one could get the same
    // address, so comparing the two pointers would prove nothing.
    auto* before = manager->getCurrentAudioDevice();
    ASSERT_NE (before, nullptr);
    reset->onClick();
    auto* after = dynamic_cast<PanelFakeDevice*> (manager->getCurrentAudioDevice());
    ASSERT_NE (after, nullptr);
    // lastCreated changes with each createDevice call, so this ties the current device to the
    // newest one made, and the count of 1 shows that it was opened once.
    EXPECT_EQ (after, types[0]->lastCreated);
    EXPECT_EQ (after->openCount, 1);
    EXPECT_EQ (after->getName(), "Card 1");
}

TEST_F (DeviceSelectorTest, TickingMidiDevicesEnablesThemInTheManager)
{
    makeManager (1);
    // Set on the backend before anything is ticked, so that just this output refuses to open.
    midi->failingOpens = { "Synth B" };
    auto panel = makePanel (false);
    auto& ins = panel->getMidiInputsList();
    auto& outs = panel->getMidiOutputsList();
    EXPECT_EQ (ins.getItems(), juce::StringArray ({ "Keys A", "Keys B" }));

    ins.listBoxItemClicked (1, mouseAt (ins, 60, 3));   // on the name: selection only
    EXPECT_EQ (ins.getSelectedRow(), 1);
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys B"));

    ins.listBoxItemClicked (1, mouseAt (ins, 10, 3));   // in the tick box
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys B"));
    // Checks the backend as well as the manager's flag: the port was really opened, and not twice.
    EXPECT_EQ (midi->openInputsNamed ("Keys B"), 1);
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys A"));

    ins.listBoxItemDoubleClicked (0, mouseAt (ins, 60, 3));
    EXPECT_TRUE (manager->isMidiInputEnabled ("Keys A"));
    // The return key toggles as the double click does, so it switches off the input that was
    // ticked before.
    ins.returnKeyPressed (1);
    EXPECT_FALSE (manager->isMidiInputEnabled ("Keys B"));
    EXPECT_FALSE (manager->createStateXml() == nullptr);   // the state was updated

    outs.listBoxItemClicked (0, mouseAt (outs, 10, 3));
    EXPECT_TRUE (manager->isMidiOutputEnabled ("Synth A"));

    // A device that does not open stays unticked.
    outs.listBoxItemClicked (1, mouseAt (outs, 10, 3));
    pumpMessages (30);
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Synth B"));

    // Disabling an output returns at once.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    outs.listBoxItemClicked (0, mouseAt (outs, 10, 3));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0);
    EXPECT_FALSE (manager->isMidiOutputEnabled ("Synth A"));
}

TEST_F (DeviceSelectorTest, SwitchingTypeRebuildsTheSettingsWithoutRescanning)
{
    makeManager (2);
    auto panel = makePanel (false);
    ASSERT_EQ (types.size(), 2u);
    // Taken after the panel is built, so the scans needed at start-up do not count and any later
    // one shows up as a difference.
    const int alphaScans = types[0]->scanCount, betaScans = types[1]->scanCount;

    auto* box = panel->getDeviceTypeBox();
    ASSERT_NE (box, nullptr);
    // Used only before the switch. Changing the type builds new settings, after which this pointer
    // must not be followed.
    auto* oldSettings = panel->getAudioSettings();
    EXPECT_EQ (oldSettings->getDeviceType().getTypeName(), "Alpha");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    box->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);

    EXPECT_EQ (manager->getCurrentAudioDeviceType(), "Beta");
    ASSERT_NE (panel->getAudioSettings(), nullptr);
    EXPECT_EQ (panel->getAudioSettings()->getDeviceType().getTypeName(), "Beta");
    // Follows directly after the synchronous selection, so the new settings must be complete
    // without any message being pumped.
    EXPECT_EQ (findLabelled<juce::ComboBox> (*panel, "Output:")->getText(), "Card 2");
    pumpMessages (30);
    EXPECT_EQ (box->getText(), "Beta");

    // MIDI ticks and change messages never scan the audio types again.
    for (int i = 0; i < 6; ++i)
    {
        // Rows 0 and 1 take turns, so both are flipped three times and the lists change in each
        // round.
        panel->getMidiInputsList().flipEnablement (i % 2);
        panel->getMidiOutputsList().flipEnablement (i % 2);
        pumpMessages (5);
    }
    // Going back to a type that was already shown must also use the names found earlier.
    box->setSelectedId (1, juce::sendNotificationSync);
    pumpMessages (30);
    EXPECT_EQ (panel->getAudioSettings()->getDeviceType().getTypeName(), "Alpha");
    EXPECT_EQ (types[0]->scanCount, alphaScans);
    EXPECT_EQ (types[1]->scanCount, betaScans);
}

TEST_F (DeviceSelectorTest, ListsFollowChangeMessagesAndRescanButNeverPoll)
{
    makeManager (1);
    auto panel = makePanel (false);
    auto& ins = panel->getMidiInputsList();

    midi->inputNames = { "Keys A", "Keys B", "Pads" };   // changed without telling anyone
    // Long enough for a timer in the panel to fire if there were one. The row count has to stay at
    // 2.
    pumpMessages (300);
    EXPECT_EQ (ins.getNumRows(), 2);

    panel->getRescanButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ins.getNumRows() == 3; }, 2000));
    EXPECT_EQ (ins.getItems()[2], "Pads");

    // The rescan reads the current audio type again, and only that one.
    ASSERT_EQ (types.size(), 1u);
    const int scans = types[0]->scanCount;
    types[0]->outputs.push_back (spec ("New card", 2));
    // Runs the handler directly, so the scan count and the box can be checked on the next lines.
    panel->getRescanButton().onClick();
    EXPECT_EQ (types[0]->scanCount, scans + 1);
    EXPECT_EQ (itemTexts (*findLabelled<juce::ComboBox> (*panel, "Output:")),
               juce::StringArray ({ "Card 1", "Busy card", "New card", "<< none >>" }));

    midi->outputNames = { "Synth A" };
    // The MIDI lists are read again on a change message alone, without the rescan button.
    manager->sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return panel->getMidiOutputsList().getNumRows() == 1; }, 2000));
}

TEST_F (DeviceSelectorTest, Screenshot)
{
    // Declared before host and panel, so it is destroyed after both of them.
    CustomLookAndFeel lookAndFeel;
    auto* lf = &lookAndFeel;
    midiOuts.clear();
    // The state is chosen to show much in one picture: the type box, one ticked MIDI input, a
    // selected row and the empty text of the output list.
    makeManager (2);
    manager->setMidiInputEnabled ("Keys A", true);

    juce::Component host;
    host.setLookAndFeel (lf);
    host.setSize (500, 650);
    auto panel = makePanel (false, 256);
    // Adding the panel does not pass on ownership; the unique_ptr still deletes it.
    host.addAndMakeVisible (panel.get());
    panel->getMidiInputsList().selectRow (1);

    juce::Image image (juce::Image::ARGB, 500, 650, true);
    {
        // The graphics context ends with this block, so drawing is finished before the image is
        // saved.
        juce::Graphics g (image);
        g.fillAll (lf->findColour (juce::ResizableWindow::backgroundColourId));
        host.paintEntireComponent (g, false);
    }
    const auto file = saveScreenshot (image, "device-settings-panel");
    EXPECT_TRUE (file.existsAsFile());
    // The panel is taken out of the host while both still exist, and the host lets go of the look
    // and feel before that object is destroyed, as JUCE requires.
    host.removeChildComponent (panel.get());
    host.setLookAndFeel (nullptr);
}
