/*
 * Draws and lays out a window frame with its own title bar, buttons and optional menu bar.
 * lookAndFeelChanged builds the buttons from the requiredButtons bits, resized places them, and
 * paint gives the title the space they leave. A click goes through one shared listener to a
 * handler that a subclass may override. The buttons are rebuilt when the look, the required set or
 * the parent changes, so a pointer from a button getter must not be kept across such a change.
 * With the native title bar no buttons are made and those getters return nullptr.
 */
#include "DocumentWindow.h"

namespace brivota
{

// Finds the pressed button by comparing pointers with the window's current buttons, so it needs no
// update when they are rebuilt. It holds a plain reference to the window that owns it.
class DocumentWindow::ButtonListenerProxy : public juce::Button::Listener
{
public:
    explicit ButtonListenerProxy (DocumentWindow& w) : owner (w) {}

    void buttonClicked (juce::Button* button) override
    {
        // The getters return nullptr for absent buttons, so a null button would match the first
        // one the window lacks and run its handler.
        if (button == nullptr)
            return;
        if (button == owner.getMinimiseButton())         owner.minimiseButtonPressed();
        else if (button == owner.getMaximiseButton())    owner.maximiseButtonPressed();
        else if (button == owner.getCloseButton())       owner.closeButtonPressed();
        else if (button == owner.getAlwaysOnTopButton()) owner.alwaysOnTopButtonPressed();
        else if (button == owner.getAttachAsTabButton()) owner.attachAsTabButtonPressed();
    }

private:
    DocumentWindow& owner;
};

//==============================================================================
// Slots of titleBarButtons, in the order of the bits.
enum { minimiseSlot, maximiseSlot, closeSlot, alwaysOnTopSlot, attachAsTabSlot };

DocumentWindow::DocumentWindow (const juce::String& title, juce::Colour backgroundColour, int buttons)
    : juce::ResizableWindow (title, backgroundColour, true),
      requiredButtons (buttons)
{
    setResizeLimits (32, 32, 32768, 32768);
    // The base constructor cannot reach this class's overrides, so the buttons are made here, once
    // requiredButtons is set.
    DocumentWindow::lookAndFeelChanged();
}

DocumentWindow::~DocumentWindow()
{
    // Members are destroyed in reverse order of declaration, which would take buttonListener away
    // before the buttons that point to it. Clearing them here makes the buttons go first.
    for (auto& b : titleBarButtons)
        b.reset();
    menuBar.reset();
}

void DocumentWindow::repaintTitleBar() { repaint (getTitleBarArea()); }

void DocumentWindow::setName (const juce::String& newName)
{
    if (newName != getName())
    {
        Component::setName (newName);
        repaintTitleBar();
    }
}

void DocumentWindow::setIcon (const juce::Image& imageToUse)
{
    titleBarIcon = imageToUse;
    repaintTitleBar();
}

void DocumentWindow::setTitleBarHeight (int newHeight)
{
    titleBarHeight = newHeight;
    resized();
    repaintTitleBar();
}

int DocumentWindow::getTitleBarHeight() const
{
    // The clamp keeps 4 pixels of the window free of the bar: a window 20 high with a bar of 26
    // gets 16. A native title bar lies outside the component, hence 0.
    return isUsingNativeTitleBar() ? 0 : juce::jmin (titleBarHeight, getHeight() - 4);
}

void DocumentWindow::setTitleBarButtonsRequired (int buttons, bool onLeft)
{
    requiredButtons = buttons;
    positionTitleBarButtonsOnLeft = onLeft;
    lookAndFeelChanged();
}

void DocumentWindow::setTitleBarTextCentred (bool textShouldBeCentred)
{
    drawTitleTextCentred = textShouldBeCentred;
    repaintTitleBar();
}

//==============================================================================
void DocumentWindow::setMenuBar (juce::MenuBarModel* newMenuBarModel)
{
    if (menuBarModel == newMenuBarModel)
        return;

    // The old bar goes before the pointer changes, because a MenuBarComponent listens to its model
    // until it is destroyed. The model is not owned and must outlive the bar that shows it.
    menuBar.reset();
    menuBarModel = newMenuBarModel;
    menuBarHeight = getLookAndFeel().getDefaultMenuBarHeight();

    if (menuBarModel != nullptr)
        setMenuBarComponent (new juce::MenuBarComponent (menuBarModel));

    // For a null model setMenuBarComponent is not reached, and this call gives the freed height
    // back to the content.
    resized();
}

juce::Component* DocumentWindow::getMenuBarComponent() const noexcept { return menuBar.get(); }

void DocumentWindow::setMenuBarComponent (juce::Component* newMenuBarComponent)
{
    // Takes ownership and deletes the previous component. The height stays the one setMenuBar last
    // took from the look, or the initial 24.
    menuBar.reset (newMenuBarComponent);
    // Component's own method: ResizableWindow only wants a content component added.
    Component::addAndMakeVisible (menuBar.get());

    if (menuBar != nullptr)
        menuBar->setEnabled (isActiveWindow());

    resized();
}

//==============================================================================
void DocumentWindow::closeButtonPressed() {}

void DocumentWindow::minimiseButtonPressed() { setMinimised (true); }

void DocumentWindow::maximiseButtonPressed() { setFullScreen (! isFullScreen()); }

void DocumentWindow::alwaysOnTopButtonPressed()
{
    // The button is looked up after this call, which may rebuild the buttons: a pointer taken
    // before it could dangle.
    setAlwaysOnTop (! isAlwaysOnTop());

    if (auto* b = getAlwaysOnTopButton())
        b->setToggleState (isAlwaysOnTop(), juce::dontSendNotification);
}

void DocumentWindow::attachAsTabButtonPressed() {}

juce::Button* DocumentWindow::getMinimiseButton() const noexcept    { return titleBarButtons[minimiseSlot].get(); }
juce::Button* DocumentWindow::getMaximiseButton() const noexcept    { return titleBarButtons[maximiseSlot].get(); }
juce::Button* DocumentWindow::getCloseButton() const noexcept       { return titleBarButtons[closeSlot].get(); }
juce::Button* DocumentWindow::getAlwaysOnTopButton() const noexcept { return titleBarButtons[alwaysOnTopSlot].get(); }
juce::Button* DocumentWindow::getAttachAsTabButton() const noexcept { return titleBarButtons[attachAsTabSlot].get(); }

//==============================================================================
void DocumentWindow::paint (juce::Graphics& g)
{
    ResizableWindow::paint (g);

    const auto titleBarArea = getTitleBarArea();
    g.reduceClipRegion (titleBarArea);
    g.setOrigin (titleBarArea.getPosition());

    int titleSpaceX1 = 6;
    int titleSpaceX2 = titleBarArea.getWidth() - 6;

    // Each button moves the end of the title space to its inner edge plus an eighth of the
    // distance to the far side, and the innermost button wins. On the right, an innermost x of 400
    // ends the space at 400 - 50 = 350. On the left, a right edge of 80 in a window 480 wide
    // starts it at 80 + 50 = 130.
    for (auto& b : titleBarButtons)
    {
        if (b == nullptr)
            continue;
        if (positionTitleBarButtonsOnLeft)
            titleSpaceX1 = juce::jmax (titleSpaceX1, b->getRight() + (getWidth() - b->getRight()) / 8);
        else
            titleSpaceX2 = juce::jmin (titleSpaceX2, b->getX() - (b->getX() / 8));
    }

    drawDocumentWindowTitleBar (*this, g, titleBarArea.getWidth(), titleBarArea.getHeight(), titleSpaceX1,
                                juce::jmax (1, titleSpaceX2 - titleSpaceX1),
                                titleBarIcon.isValid() ? &titleBarIcon : nullptr, ! drawTitleTextCentred);
}

void DocumentWindow::resized()
{
    ResizableWindow::resized();

    // The glyph follows the window state without a notification; a notified change would count as
    // a click and toggle full screen again.
    if (auto* b = getMaximiseButton())
        b->setToggleState (isFullScreen(), juce::dontSendNotification);

    const auto area = getTitleBarArea();
    // Taking off area.getY() makes the buttons lower than the bar by the top border: with a border
    // of 4 and a bar of 26 they are 22 high and (int) 26.4 = 26 wide.
    const auto barHeight = juce::jmin (area.getHeight(), area.getHeight() - area.getY());
    const auto buttonWidth = (int) (barHeight * 1.2);

    // Right: close, maximise, minimise, always on top, attach as a tab, from the edge inwards.
    // Left: close, minimise, maximise, always on top, attach as a tab, from the edge.
    const int rightOrder[] = { closeSlot, maximiseSlot, minimiseSlot, alwaysOnTopSlot, attachAsTabSlot };
    const int leftOrder[] = { closeSlot, minimiseSlot, maximiseSlot, alwaysOnTopSlot, attachAsTabSlot };
    const auto* order = positionTitleBarButtonsOnLeft ? leftOrder : rightOrder;

    // x is the left edge of the next button. From the right, with the bar ending at 496 and
    // buttons 26 wide, close sits at 470 and maximise at 444. A button that does not exist takes
    // no space.
    auto x = positionTitleBarButtonsOnLeft ? area.getX() : area.getRight() - buttonWidth;
    for (int i = 0; i < 5; ++i)
    {
        if (auto& b = titleBarButtons[order[i]])
        {
            b->setBounds (x, area.getY(), buttonWidth, barHeight);
            x += positionTitleBarButtonsOnLeft ? buttonWidth : -buttonWidth;
        }
    }

    if (menuBar != nullptr)
        menuBar->setBounds (area.getX(), area.getBottom(), area.getWidth(), menuBarHeight);
}

juce::BorderSize<int> DocumentWindow::getContentComponentBorder()
{
    // The content starts below both bars: a border of 4, a title bar of 26 and a menu bar of 24
    // give a top of 54. Kiosk mode leaves the plain border, matching the empty title bar area.
    auto border = getBorderThickness();

    if (! isKioskMode())
        border.setTop (border.getTop() + (isUsingNativeTitleBar() ? 0 : titleBarHeight)
                       + (menuBar != nullptr ? menuBarHeight : 0));

    return border;
}

juce::Rectangle<int> DocumentWindow::getTitleBarArea()
{
    if (isKioskMode())
        return {};

    const auto border = getBorderThickness();
    return { border.getLeft(), border.getTop(), getWidth() - border.getLeftAndRight(), getTitleBarHeight() };
}

int DocumentWindow::getDesktopWindowStyleFlags() const
{
    auto styleFlags = ResizableWindow::getDesktopWindowStyleFlags();

    // The enum bits are not the peer's flags, so they are translated one by one. The other two
    // buttons set no flag and exist only as drawn ones.
    if ((requiredButtons & minimiseButton) != 0) styleFlags |= juce::ComponentPeer::windowHasMinimiseButton;
    if ((requiredButtons & maximiseButton) != 0) styleFlags |= juce::ComponentPeer::windowHasMaximiseButton;
    if ((requiredButtons & closeButton) != 0)    styleFlags |= juce::ComponentPeer::windowHasCloseButton;

    return styleFlags;
}

void DocumentWindow::lookAndFeelChanged()
{
    for (auto& b : titleBarButtons)
        b.reset();

    if (! isUsingNativeTitleBar())
    {
        // Slot n stands for bit 1 << n, so slot 2 asks for type 4, the close button. The slot enum
        // and TitleBarButtons must keep the same order.
        for (int slot = 0; slot < 5; ++slot)
            if ((requiredButtons & (1 << slot)) != 0)
                titleBarButtons[slot].reset (createDocumentWindowButton (1 << slot));

        for (auto& b : titleBarButtons)
        {
            if (b == nullptr)
                continue;
            if (buttonListener == nullptr)
                buttonListener = std::make_unique<ButtonListenerProxy> (*this);
            b->addListener (buttonListener.get());
            b->setWantsKeyboardFocus (false);
            Component::addAndMakeVisible (b.get());
        }

        // On Linux a change of the always-on-top state re-creates the peer and with it the
        // buttons: the new pin mirrors the window's state.
        if (auto* b = getAlwaysOnTopButton())
            b->setToggleState (isAlwaysOnTop(), juce::dontSendNotification);

        if (auto* b = getCloseButton())
            b->addShortcut (juce::KeyPress ('-', juce::ModifierKeys::ctrlModifier, 0));
        if (auto* b = getAttachAsTabButton())
            b->addShortcut (juce::KeyPress ('t', juce::ModifierKeys::ctrlModifier, 0));
    }

    // New buttons start out enabled, so the active state is applied to them again. The base call
    // comes last, so that it lays out the finished set of buttons.
    activeWindowStatusChanged();
    ResizableWindow::lookAndFeelChanged();
}

// Going on or off the desktop can change whether the native title bar is in use, and with it
// whether buttons are drawn.
void DocumentWindow::parentHierarchyChanged() { lookAndFeelChanged(); }

void DocumentWindow::activeWindowStatusChanged()
{
    ResizableWindow::activeWindowStatusChanged();
    const bool isActive = isActiveWindow();

    for (auto& b : titleBarButtons)
        if (b != nullptr)
            b->setEnabled (isActive);

    if (menuBar != nullptr)
        menuBar->setEnabled (isActive);
}

void DocumentWindow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // triggerClick sends the double click down the button's own path, so an overridden
    // maximiseButtonPressed applies too, and a window without that button ignores it.
    if (getTitleBarArea().contains (e.x, e.y))
        if (auto* maximise = getMaximiseButton())
            maximise->triggerClick();
}

// A close request from the system ends in the same handler as the close button, so a subclass
// overrides one method for both.
void DocumentWindow::userTriedToCloseWindow() { closeButtonPressed(); }

//==============================================================================
CustomLookAndFeel_DocumentWindowButton::CustomLookAndFeel_DocumentWindowButton (const juce::String& name, juce::Colour c,
                                                                                const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
{
}

void CustomLookAndFeel_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                          bool shouldDrawButtonAsDown)
{
    auto background = juce::Colours::grey;

    if (auto* rw = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* lf = dynamic_cast<juce::LookAndFeel_V4*> (&rw->getLookAndFeel()))
            background = lf->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);

    g.fillAll (background);
    g.setColour ((! isEnabled() || shouldDrawButtonAsDown) ? colour.withAlpha (0.6f) : colour);

    if (shouldDrawButtonAsHighlighted)
    {
        // fillAll without an argument uses the colour set just above, so under the mouse the two
        // colours swap and the shape takes the background's.
        g.fillAll();
        g.setColour (background);
    }

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    // The shape gets a centred square as high as the button, less 0.3 of the height on each side:
    // a button 22 high leaves 22 - 13.2 = 8.8 pixels.
    const auto area = juce::Justification (juce::Justification::centred)
                          .appliedToRectangle (juce::Rectangle<int> (getHeight(), getHeight()), getLocalBounds())
                          .toFloat()
                          .reduced ((float) getHeight() * 0.3f);

    g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
}

// The caller owns the returned button. paintButton scales a shape to fit by its bounds, so each
// drawing may use its own units and even negative coordinates: 0.15 in a unit square looks like 15
// on a grid of 100.
juce::Button* createDocumentWindowButton (int buttonType)
{
    const auto white = juce::Colour (0xffffffff);
    const auto thickness = 0.15f;
    juce::Path shape;

    switch (buttonType)
    {
        case DocumentWindow::minimiseButton:
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
            return new CustomLookAndFeel_DocumentWindowButton ("minimise", white, shape, shape);

        case DocumentWindow::maximiseButton:
        {
            shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

            juce::Path fullScreen;
            fullScreen.startNewSubPath (45.0f, 100.0f);
            fullScreen.lineTo (0.0f, 100.0f);
            fullScreen.lineTo (0.0f, 0.0f);
            fullScreen.lineTo (100.0f, 0.0f);
            fullScreen.lineTo (100.0f, 45.0f);
            // The open line above stops at 45 on both sides, where this front rectangle, reaching
            // from 45 to 145, begins, so the two windows overlap without crossing lines.
            fullScreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            // paintButton only fills paths, so the lines are replaced by their stroked outline
            // here.
            juce::PathStrokeType (30.0f).createStrokedPath (fullScreen, fullScreen);
            return new CustomLookAndFeel_DocumentWindowButton ("maximise", white, shape, fullScreen);
        }

        case DocumentWindow::closeButton:
            shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
            shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
            return new CustomLookAndFeel_DocumentWindowButton ("close", white, shape, shape);

        case DocumentWindow::alwaysOnTopButton:
        {
            const juce::PathStrokeType stroke (15.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

            // Tilted pin: not pinned.
            juce::Path tilted;
            tilted.startNewSubPath (66.0f, 0.0f);
            tilted.lineTo (100.0f, 33.0f);
            tilted.lineTo (33.0f, 100.0f);
            tilted.lineTo (0.0f, 66.0f);
            tilted.lineTo (66.0f, 0.0f);
            tilted.closeSubPath();
            tilted.startNewSubPath (49.5f, 50.5f);
            tilted.lineTo (-25.0f, 125.0f);
            tilted.startNewSubPath (-25.0f, 41.0f);
            tilted.lineTo (59.0f, 125.0f);
            stroke.createStrokedPath (tilted, tilted);

            // Upright pin: pinned.
            juce::Path upright;
            upright.startNewSubPath (33.0f, 0.0f);
            upright.lineTo (66.0f, 0.0f);
            upright.lineTo (66.0f, 66.0f);
            upright.lineTo (33.0f, 66.0f);
            upright.lineTo (33.0f, 0.0f);
            upright.closeSubPath();
            upright.startNewSubPath (50.0f, 100.0f);
            upright.lineTo (50.0f, 66.0f);
            upright.startNewSubPath (0.0f, 66.0f);
            upright.lineTo (100.0f, 66.0f);
            juce::PathStrokeType (15.0f).createStrokedPath (upright, upright);

            return new CustomLookAndFeel_DocumentWindowButton ("always on top", white, tilted, upright);
        }

        case DocumentWindow::attachAsTabButton:
        {
            shape.startNewSubPath (100.0f, 0.0f);
            shape.lineTo (0.0f, 100.0f);
            shape.lineTo (0.0f, 0.0f);
            shape.startNewSubPath (0.0f, 100.0f);
            shape.lineTo (100.0f, 100.0f);
            juce::PathStrokeType (15.0f).createStrokedPath (shape, shape);
            return new CustomLookAndFeel_DocumentWindowButton ("attach as a tab", white, shape, shape);
        }

        default:
            return nullptr;
    }
}

void drawDocumentWindowTitleBar (DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                 int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft)
{
    // The bar has no area in kiosk mode or with the native title bar, and a font of height 0 would
    // be of no use below.
    if (w * h == 0)
        return;

    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    auto& lf = window.getLookAndFeel();
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&lf))
        scheme = v4->getCurrentColourScheme();

    g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground));
    g.fillAll();

    const juce::Font font ((float) h * 0.65f, juce::Font::plain);
    g.setFont (font);

    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0;
    auto iconH = 0;

    if (icon != nullptr)
    {
        iconH = (int) font.getHeight();
        // The icon keeps its proportions at the font height, plus 4 pixels: in a bar 26 high, a 64
        // by 32 icon gets iconH 16 and iconW 64 * 16 / 32 + 4 = 36. Multiplying first keeps the
        // integer division from losing the ratio.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // A title too long for its space is cut at the end.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Centring goes by the whole bar, not by the free space, so it can run under the buttons. Icon
    // and title 100 wide in a bar of 500 start at 200; if the title space ends at 280, the next
    // step pulls them back to 180.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // findColour returns a colour even when none was set, so asking first is what lets the
    // scheme's text colour through.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || lf.isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText));

    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

} // namespace brivota
