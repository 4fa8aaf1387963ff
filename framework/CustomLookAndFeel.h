#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** One process-wide instance per look-and-feel class with a count of its users. Components hold
    their reference through a SharedLookAndFeelReference, which gives it back when they go (the
    last one gone deletes the instance); at shut-down the application deletes an instance while it
    is its sole user. Message thread only. */
template <typename LookAndFeelType>
struct SharedLookAndFeel
{
    static LookAndFeelType* retain()
    {
        if (instance == nullptr)
        {
            instance = new LookAndFeelType();
            count = 1;
        }
        else
        {
            ++count;
        }
        return instance;
    }

    /** Gives one reference back; the last deletes the instance. Whoever showed it must have let
        go of it first (setLookAndFeel (nullptr)). */
    static void release()
    {
        if (instance == nullptr || count <= 0)
            return;
        if (--count == 0)
        {
            delete instance;
            instance = nullptr;
        }
    }

    /** Deletes the instance when its count is exactly 1; returns whether it did. */
    static bool deleteIfSoleUser()
    {
        if (instance == nullptr || count != 1)
            return false;
        delete instance;
        instance = nullptr;
        count = 0;
        return true;
    }

    static LookAndFeelType* get() noexcept { return instance; }
    static int getCount() noexcept { return count; }

private:
    inline static LookAndFeelType* instance = nullptr;
    inline static int count = 0;
};

/** One reference to a shared look-and-feel, taken when made and given back when destroyed. A
    component that shows it detaches it in its destructor, before this member goes. */
template <typename LookAndFeelType>
class SharedLookAndFeelReference
{
public:
    SharedLookAndFeelReference() : instance (SharedLookAndFeel<LookAndFeelType>::retain()) {}

    ~SharedLookAndFeelReference()
    {
        // Unless the instance was deleted (and perhaps made again) under it meanwhile.
        if (SharedLookAndFeel<LookAndFeelType>::get() == instance)
            SharedLookAndFeel<LookAndFeelType>::release();
    }

    LookAndFeelType* get() const noexcept { return instance; }

private:
    LookAndFeelType* instance;

    JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeelReference)
};

/** The look of every window, editor and panel: JUCE's V4 with flat, square, outline-free drawing. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Colour-theme command identifiers of the application shell. */
    enum ThemeCommand
    {
        themeCyan   = 0x35000,
        themeViolet = 0x35001,
        themeGrey   = 0x35002,
        themeCustom = 0x35999
    };

    CustomLookAndFeel() = default;

    /** Takes a reference to the shared instance, creating it on first use. */
    static CustomLookAndFeel* retainShared();

    /** Applies a colour theme: the scheme of the theme (for the custom theme the nine colours of
        the settings value "customTheme"), no outlines, and the colours derived from it. Returns
        the custom theme's values that are not colours (see schemeFromCustomTheme). */
    static juce::StringArray applyColourTheme (CustomLookAndFeel& lookAndFeel, int themeCommandId,
                                               juce::ApplicationProperties& properties);

    /** The scheme the custom theme builds from the attributes of a "customTheme" element: each
        a colour parseThemeColour reads; a missing one transparent black; any other text read
        by its hexadecimal digits as before and named in problems, a line each. */
    static ColourScheme schemeFromCustomTheme (const juce::XmlElement& colours, juce::StringArray* problems = nullptr);

    /** A colour as a hand-edited theme gives it: "#RRGGBB" or "#AARRGGBB", "0x" or nothing in
        place of "#", in either case; six digits are opaque. Nothing for any other text. */
    static std::optional<juce::Colour> parseThemeColour (const juce::String& text);

    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    /** JUCE's alert box with its icon drawn whole inside the column left of the text (V4 lets
        it stick out past the top-left corner, where it is cut off). */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** Where drawAlertBox puts the icon of an alert of that size. */
    static juce::Rectangle<int> getAlertIconArea (juce::Rectangle<int> alertBounds);

    /** JUCE's alert, given its desktop window anew once its buttons have set its size. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** JUCE's file browser laid out as V4 does. In a file dialog, its name box is where the
        keyboard focus the dialog gets goes: JUCE's dialog keeps it for itself, and a name typed
        the moment it opens would be lost (Return then chooses the name shown). The box selects
        its text as it takes the focus, so that typing replaces it. */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    /** An alert goes on the desktop as it is made, at the size of its text alone, and grows as its
        buttons are added; a window manager that applies that first size late (X with openbox, on a
        busy machine) shows it with its buttons cut off and the alert cannot be answered. Call this
        once the alert is complete, before it shows: its window is made again at its final size. */
    static void giveFinalWindow (juce::AlertWindow&);

protected:
    /** The square outline every tick box of this family starts with. */
    static void drawTickBoxOutline (juce::Graphics&, juce::Component&, juce::Rectangle<float> box);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

/** Toggle buttons drawn as a switch face without text. */
class SimpleToggleButton : public CustomLookAndFeel
{
public:
    SimpleToggleButton() = default;

    /** Takes a reference to the shared instance, creating it on first use. */
    static SimpleToggleButton* retainShared();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** Toggle buttons with the label above the box. */
class VerticalToggleButton : public CustomLookAndFeel
{
public:
    VerticalToggleButton() = default;

    /** Takes a reference to the shared instance, creating it on first use. */
    static VerticalToggleButton* getShared();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The monospaced typeface of the code editors, embedded in the program; each call adds a
    reference. Created once, kept until exit. */
juce::Typeface::Ptr getSharedWindowsTypeface();

/** At shut-down: deletes each shared look-and-feel whose only user is the application. */
void deleteSharedLookAndFeels();

/** The pointer of a range slider: a square of that side with its top-left at (x, y), moved
    left by half its side for direction 2 and right for direction 4; nothing while the clip is
    empty. */
void createArrowPath (juce::Graphics&, float x, float y, float size, juce::Colour, int direction);

} // namespace brivota
