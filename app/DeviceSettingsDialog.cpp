/*
 * Wraps a settings panel in a modal dialog that deletes itself. launch() builds, places and shows
 * it, then starts a 50 ms timer that serves two jobs: gaining the keyboard focus and repainting
 * after a resize. childBoundsChanged() starts the timer again whenever the panel changes size, and
 * the timer stops once neither job is left.
 */
#include "app/DeviceSettingsDialog.h"

namespace brivota
{

DeviceSettingsDialog::DeviceSettingsDialog (std::unique_ptr<juce::Component> panel, juce::Colour background,
                                            const juce::String& dialogTitle, bool nativeTitleBar)
    : juce::DialogWindow (dialogTitle, background, true, false)
{
    // Chosen before the content is set, because fitting the window to the panel includes the
    // border, which depends on the title bar.
    setUsingNativeTitleBar (nativeTitleBar);
    setResizable (false, false);
    // Follows the panel's own size from now on (ResizableWindow::childBoundsChanged).
    setContentOwned (panel.release(), true);
}

DeviceSettingsDialog* DeviceSettingsDialog::launch (std::unique_ptr<juce::Component> panel, juce::Colour background,
                                                    juce::Component* centreAround, std::function<void()> onDismissed,
                                                    const juce::String& dialogTitle, bool nativeTitleBar)
{
    auto* dialog = new DeviceSettingsDialog (std::move (panel), background, dialogTitle, nativeTitleBar);
    dialog->centreAroundComponent (centreAround, dialog->getWidth(), dialog->getHeight());
    dialog->keepOnScreen();
    // Before the native window exists: set afterwards, it would be made anew.
    dialog->setAlwaysOnTop (true);
    dialog->addToDesktop();
    dialog->setVisible (true);
    // The last argument makes JUCE delete the dialog on dismissal, so the pointer returned from
    // launch() is valid only until then.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([onDismissed] (int)
    {
        if (onDismissed != nullptr)
            onDismissed();
    }), true);
    dialog->toFront (true);
    dialog->startTimer (50);
    return dialog;
}

void DeviceSettingsDialog::timerCallback()
{
    if (repaintsAfterResize > 0)
    {
        --repaintsAfterResize;
        repaint();
    }

    auto* peer = getPeer();
    // Two seconds are plenty for any window manager to have mapped it.
    const bool focusDone = (peer != nullptr && peer->isFocused()) || focusAttempts > 40;
    // Attempts are counted even while there is no peer, so the wait is bounded: after 41 ticks of
    // 50 ms, about two seconds, focusDone stays true.
    if (! focusDone)
    {
        ++focusAttempts;
        if (peer != nullptr && isShowing())
        {
            toFront (true);
            peer->grabFocus();
        }
    }

    if (focusDone && repaintsAfterResize == 0)
        stopTimer();
}

void DeviceSettingsDialog::closeButtonPressed()
{
    // Only ends the modal state; the deletion asked for in launch() follows from that.
    exitModalState (0);
}

void DeviceSettingsDialog::childBoundsChanged (juce::Component* child)
{
    // The base class fits the window to the panel first, so keepOnScreen() below works with the
    // new size.
    juce::DialogWindow::childBoundsChanged (child);
    if (child == getContentComponent())
    {
        keepOnScreen();
        // Eight ticks of 50 ms keep repainting for about 0.4 seconds; a further resize starts the
        // count again.
        repaintsAfterResize = 8;
        startTimer (50);
    }
}

void DeviceSettingsDialog::keepOnScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;

    const auto area = display->userArea;
    auto bounds = getBounds();
    if (bounds.getBottom() > area.getBottom())
        bounds.setY (area.getBottom() - bounds.getHeight());
    if (bounds.getRight() > area.getRight())
        bounds.setX (area.getRight() - bounds.getWidth());
    // Done last so that the top left corner wins when the dialog is larger than the area. With an
    // area from 0 to 1000, a height of 1200 gives y = -200 above, raised to 0 here.
    bounds.setPosition (juce::jmax (bounds.getX(), area.getX()), juce::jmax (bounds.getY(), area.getY()));
    if (bounds != getBounds())
        setBounds (bounds);
}

} // namespace brivota
