#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/*  The "MIDI/Audio Devices" dialog of the main window around the device settings panel.

    The panel sets its own height whenever its content changes (a device type with more
    controls, a device with channel lists): the dialog follows it at once and stays on the
    screen. It is put on the desktop already always on top (making a shown window always on
    top makes a new native window on Linux, which loses the first click and the focus), and it
    takes the keyboard focus when it shows. Modal, deleted when dismissed; escape closes it. */

namespace brivota
{

class DeviceSettingsDialog : public juce::DialogWindow,
                             private juce::Timer
{
public:
    /** Takes the panel, sized to its content. */
    DeviceSettingsDialog (std::unique_ptr<juce::Component> panel, juce::Colour background,
                          const juce::String& dialogTitle = title, bool nativeTitleBar = true);

    /** Shows it centred around the component, always on top and modal; onDismissed runs when
        it is closed. */
    static DeviceSettingsDialog* launch (std::unique_ptr<juce::Component> panel, juce::Colour background,
                                         juce::Component* centreAround, std::function<void()> onDismissed,
                                         const juce::String& dialogTitle = title, bool nativeTitleBar = true);

    static constexpr const char* title = "MIDI/Audio Devices";

    void closeButtonPressed() override;
    void childBoundsChanged (juce::Component*) override;

    /** Moves the dialog as little as possible so that it lies on the screen it is on. */
    void keepOnScreen();

private:
    /** Until the window has the keyboard focus (a window manager may map it without, and the
        first click then only moves the focus: a menu it opens closes at once), and for a while
        after each growth: the X server enlarges the window after JUCE has already painted at the
        new size, and nothing else paints the new part (it stays white). */
    void timerCallback() override;

    int focusAttempts = 0;
    int repaintsAfterResize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsDialog)
};

} // namespace brivota
