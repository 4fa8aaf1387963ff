#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The frame of our own top-level windows: a drawn title bar with up to five buttons (minimise,
    maximise, close, always on top, attach as a tab), an optional menu bar and a content
    component. Subclasses override the button handlers. */
class DocumentWindow : public juce::ResizableWindow
{
public:
    enum TitleBarButtons
    {
        minimiseButton    = 1,
        maximiseButton    = 2,
        closeButton       = 4,
        alwaysOnTopButton = 8,
        attachAsTabButton = 16,
        allButtons        = 31
    };

    enum ColourIds
    {
        textColourId = juce::DocumentWindow::textColourId
    };

    DocumentWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons);
    ~DocumentWindow() override;

    void setName (const juce::String& newName) override;
    void setIcon (const juce::Image& imageToUse);
    void setTitleBarHeight (int newHeight);
    int getTitleBarHeight() const;
    void setTitleBarButtonsRequired (int requiredButtons, bool positionTitleBarButtonsOnLeft);
    void setTitleBarTextCentred (bool textShouldBeCentred);

    /** Shows a menu bar for the model (none for nullptr) at the look-and-feel's menu-bar height. */
    void setMenuBar (juce::MenuBarModel* menuBarModel);
    juce::Component* getMenuBarComponent() const noexcept;
    void setMenuBarComponent (juce::Component* newMenuBarComponent);

    virtual void closeButtonPressed();
    virtual void minimiseButtonPressed();
    virtual void maximiseButtonPressed();
    virtual void alwaysOnTopButtonPressed();
    virtual void attachAsTabButtonPressed();

    juce::Button* getCloseButton() const noexcept;
    juce::Button* getMinimiseButton() const noexcept;
    juce::Button* getMaximiseButton() const noexcept;
    juce::Button* getAlwaysOnTopButton() const noexcept;
    juce::Button* getAttachAsTabButton() const noexcept;

    juce::Rectangle<int> getTitleBarArea();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    void userTriedToCloseWindow() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::BorderSize<int> getContentComponentBorder() override;

private:
    class ButtonListenerProxy;

    int titleBarHeight = 26;
    int menuBarHeight = 24;
    int requiredButtons;
    bool positionTitleBarButtonsOnLeft = false;
    bool drawTitleTextCentred = true;
    std::unique_ptr<juce::Button> titleBarButtons[5];
    juce::Image titleBarIcon;
    std::unique_ptr<juce::Component> menuBar;
    juce::MenuBarModel* menuBarModel = nullptr;
    std::unique_ptr<ButtonListenerProxy> buttonListener;

    void repaintTitleBar();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindow)
};

/** A title-bar button: a white shape on the window's widget background, another shape while
    toggled on. */
class CustomLookAndFeel_DocumentWindowButton : public juce::Button
{
public:
    CustomLookAndFeel_DocumentWindowButton (const juce::String& name, juce::Colour colour,
                                            const juce::Path& normalShape, const juce::Path& toggledShape);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour colour;
    juce::Path normalShape, toggledShape;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_DocumentWindowButton)
};

/** The title-bar button for one DocumentWindow::TitleBarButtons bit; nullptr for anything else. */
juce::Button* createDocumentWindowButton (int buttonType);

/** Draws a title bar the way JUCE's V4 look does, in the colours of the window's scheme. */
void drawDocumentWindowTitleBar (DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                 int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft);

} // namespace brivota
