// The "MIDI/Audio Devices" dialog of the program's main window, as a new user meets it: opened
// with its key, switched between a device type without devices and one with a device of many
// channels by clicks on the type box, every control on screen after each switch.
#include "app/DeviceSettingsDialog.h"
#include "app/gui/MainHostWindowFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "engine/DeviceSelectorComponent.h"

namespace brivota::test
{
namespace
{

class DeviceSettingsDialogTest : public MainHostWindowFixture
{
protected:
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        // As on a machine where ALSA finds no card and a JACK server runs.
        audioTypes = [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (new FakeAudioDeviceType ("ALSA"));
            auto* jack = new FakeAudioDeviceType ("JACK");
            FakeAudioDeviceSpec system;
            system.name = "system";
            system.numChannels = 8;
            jack->outputs = { system };
            jack->inputs = { system };
            types.add (jack);
        };
    }

    static juce::DialogWindow* findDevicesDialog()
    {
        auto found = windows<juce::DialogWindow> ([] (juce::DialogWindow& d) { return d.getName() == DeviceSettingsDialog::title; });
        return found.empty() ? nullptr : found.front();
    }

    /** The controls of the panel a user should see, each wholly inside the dialog on the screen;
        names those that are not. */
    static juce::StringArray controlsOutside (juce::DialogWindow& dialog, juce::Component& panel)
    {
        juce::StringArray outside;
        const auto shown = dialog.getScreenBounds();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (shown);
        if (display == nullptr || ! display->userArea.contains (shown))
            outside.add ("the dialog itself at " + shown.toString());

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (! child->isVisible())
                    continue;
                const bool isControl = dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                                    || dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ListBox*> (child) != nullptr;
                if (isControl && ! shown.contains (child->getScreenBounds()))
                    outside.add (child->getName() + " " + juce::String (typeid (*child).name()) + " at " + child->getScreenBounds().toString());
                if (dynamic_cast<juce::ComboBox*> (child) == nullptr && dynamic_cast<juce::ListBox*> (child) == nullptr)
                    visit (*child);
            }
        };
        visit (panel);
        return outside;
    }

    /** The dialog and its window on the server have the panel's size. */
    static bool fitsThePanel (juce::DialogWindow& dialog, juce::Component& panel)
    {
        return dialog.getContentComponent() == &panel && panel.getBounds() == dialog.getLocalBounds()
            && waitForServerSize (dialog, 200);
    }

    /** The share of the dialog's pixels on the screen that are pure white: its background and
        controls are dark, only text is white; an unpainted part of the window is all white. */
    static double whiteShareOnScreen (juce::DialogWindow& dialog, const juce::String& screenshotName)
    {
        pumpMessages (400);
        const auto file = saveRootWindow (screenshotName);
        const auto image = juce::ImageFileFormat::loadFrom (file);
        if (! image.isValid())
            return 1.0;
        const auto area = dialog.getScreenBounds().getIntersection (image.getBounds());
        int white = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == 0xffffffff)
                    ++white;
        return area.isEmpty() ? 1.0 : (double) white / (double) (area.getWidth() * area.getHeight());
    }

    /** Picks a device type with real clicks on the type box and its menu. A click made while
        the window manager still moves the focus about may open no menu, or one that closes at
        once (as for the menu bar's menus): tried again, quickly. */
    static bool chooseType (juce::DialogWindow& dialog, DeviceSelectorComponent& panel, const juce::String& type)
    {
        auto* box = panel.getDeviceTypeBox();
        for (int attempt = 0; box != nullptr && attempt < 6; ++attempt)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (50);
            if (! movePointerOnto (*box))
                continue;
            PeerMouse (dialog).click (*box);
            auto* menu = waitForMenu (1000);
            if (menu == nullptr)
                continue;
            const int index = findMenuItem (*menu, type);
            juce::String failure;
            if (index >= 0 && clickMenuItem (*menu, index, failure))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F (DeviceSettingsDialogTest, FitsItsContentOnScreenAfterEveryTypeChangeAndTakesItsFirstClick)
{
    auto& w = showStartedWindow (true);
    ASSERT_EQ (w.getDeviceManager().getCurrentAudioDeviceType(), "ALSA");
    ASSERT_TRUE (takeFocus (w));
    pressKey (w, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE (pumpUntil ([] { return findDevicesDialog() != nullptr; }));
    auto* dialog = findDevicesDialog();
    auto* panel = dynamic_cast<DeviceSelectorComponent*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    ASSERT_TRUE (pumpUntil ([&] { return fitsThePanel (*dialog, *panel); }, 5000));

    saveRootWindow ("devices-dialog-opened");

    // A user reads the dialog before clicking: by then the window manager has given it the focus.
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getPeer() != nullptr && dialog->getPeer()->isFocused(); }));

    // The first click a user makes on the dialog, with the real pointer, ticks a MIDI input.
    auto& inputs = panel->getMidiInputsList();
    ASSERT_FALSE (w.getDeviceManager().isMidiInputEnabled ("Pads"));
    // Relative to the dialog's own X window: where the window manager put it can differ from
    // where JUCE believes it is until the next configure, and a user clicks what is shown.
    const auto tick = dialog->getLocalPoint (&inputs, juce::Point<int> (inputs.getRowHeight() / 2,
                                                                        inputs.getRowHeight() + inputs.getRowHeight() / 2 + 1));
    const auto xWindow = juce::String ((juce::int64) (juce::pointer_sized_uint) dialog->getWindowHandle());
    ASSERT_TRUE (runXdotool ("mousemove --sync --window " + xWindow + " " + juce::String (tick.x) + " " + juce::String (tick.y)
                             + " click 1"));
    EXPECT_TRUE (pumpUntil ([&] { return w.getDeviceManager().isMidiInputEnabled ("Pads"); })) << "the first click was lost";
    EXPECT_TRUE (w.getDeviceManager().isMidiInputEnabled ("Keys"));
    pumpMessages (300);

    EXPECT_EQ (controlsOutside (*dialog, *panel), juce::StringArray());
    EXPECT_LT (whiteShareOnScreen (*dialog, "devices-dialog-alsa-without-devices"), 0.05);
    const int alsaHeight = panel->getHeight();

    // JACK: a device with channels; the dialog grows to show all of it.
    ASSERT_TRUE (chooseType (*dialog, *panel, "JACK"));
    ASSERT_TRUE (pumpUntil ([&] { return w.getDeviceManager().getCurrentAudioDeviceType() == "JACK"
                                         && panel->getAudioSettings() != nullptr
                                         && panel->getAudioSettings()->getHeight() > 100; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return fitsThePanel (*dialog, *panel); }, 5000))
        << dialog->getBounds().toString() << " " << panel->getBounds().toString();
    EXPECT_GT (panel->getHeight(), alsaHeight);
    pumpMessages (300);
    EXPECT_EQ (controlsOutside (*dialog, *panel), juce::StringArray());
    EXPECT_TRUE (panel->getRescanButton().isShowing());
    // Each MIDI list shows every device without scrolling.
    for (auto* list : { &panel->getMidiInputsList(), &panel->getMidiOutputsList() })
        EXPECT_GE (list->getHeight(), list->getNumRows() * list->getRowHeight());
    EXPECT_LT (whiteShareOnScreen (*dialog, "devices-dialog-jack-with-channels"), 0.05);

    // Back to ALSA: the dialog shrinks with it.
    ASSERT_TRUE (chooseType (*dialog, *panel, "ALSA"));
    ASSERT_TRUE (pumpUntil ([&] { return w.getDeviceManager().getCurrentAudioDeviceType() == "ALSA"
                                         && panel->getHeight() == alsaHeight && fitsThePanel (*dialog, *panel); }, 5000))
        << panel->getHeight() << " after " << alsaHeight;
    EXPECT_EQ (controlsOutside (*dialog, *panel), juce::StringArray());
    EXPECT_LT (whiteShareOnScreen (*dialog, "devices-dialog-back-to-alsa"), 0.05);

    dialog->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([] { return findDevicesDialog() == nullptr; }));
}

} // namespace brivota::test
