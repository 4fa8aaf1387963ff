// Shows the frame, knob skins and themed controls in a real window and saves screenshots for a
// person to look at (the paths are printed).
#include <gtest/gtest.h>

#include <framework/AssetsStore.h>
#include <framework/CustomLookAndFeel.h>
#include <framework/DocumentWindow.h>
#include <framework/KnobLookAndFeel.h>
#include <framework/SettingsFile.h>
#include <support/TestSupport.h>

using namespace brivota;

namespace
{

// Finds an embedded image by its asset name. An unknown name gives a null image, which draws
// nothing; the test checks the knob images for that.
juce::Image imageOf (const juce::String& name)
{
    auto& store = *AssetsStore::getInstance();
    for (int i = 0; i < store.getNumAssets(); ++i)
        if (auto* image = dynamic_cast<AssetsStore::ImageAsset*> (store.getAsset (i)))
            if (image->name == name)
            {
                // A cast to a reference throws std::bad_cast if the image is stored in another
                // way, so this works for embedded images only.
                auto& bytes = dynamic_cast<AssetsStore::Asset::Embedded&> (*image->storage);
                return juce::ImageCache::getFromMemory (bytes.data, bytes.size);
            }
    return {};
}

// Shows frames of filmstrip skins next to the look-and-feels' own controls.
class Showcase : public juce::Component
{
public:
    Showcase()
    {
        for (auto name : { "Std blue", "Std red", "Std green", "Std orange", "Std black", "Std white", "Std lavender", "Std pink" })
            knobs.push_back ({ name, imageOf (name) });
        meter = imageOf ("Vintage VU");
        switches = { imageOf ("Std switch 1"), imageOf ("Std switch 2"), imageOf ("Std switch 3") };

        button.setButtonText ("Themed button");
        addAndMakeVisible (button);
        toggle.setButtonText ("Toggle");
        toggle.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggle);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.6);
        addAndMakeVisible (slider);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Only this slider uses the knob look-and-feel; the other controls keep the default one
        // set by the test.
        knob.setLookAndFeel (KnobLookAndFeel::retainShared());
        knob.setColour (juce::Slider::trackColourId, juce::Colour (0xfff08a1c));
        knob.setRange (0.0, 1.0);
        knob.setValue (0.35);
        addAndMakeVisible (knob);
    }

    // A component must let go of its look-and-feel before that is deleted, and the test deletes
    // the shared ones once the window is gone.
    ~Showcase() override { knob.setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        g.setColour (juce::Colours::white);
        g.setFont (12.0f);
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            // Spreads the knobs over frames 0 to 127, so each shows another position: with eight
            // knobs the first shows frame 0, the fourth 3 * 127 / 7 = 54 and the last 127. It
            // needs at least two knobs, or it divides by zero.
            const int frame = (int) (i * 127 / (knobs.size() - 1));
            const int x = 10 + (int) i * 95;
            // The frames are stacked downwards, 89 pixels each, so frame 54 starts at 54 * 89 =
            // 4806 in the strip.
            g.drawImage (knobs[i].second, x, 10, 89, 89, 0, frame * 89, 89, 89);
            g.drawText (knobs[i].first, x, 100, 89, 16, juce::Justification::centred);
        }
        // Shows the first, middle and last position of the meter: 0, 63 and 127.
        for (int i = 0; i < 3; ++i)
            g.drawImage (meter, 10 + i * 135, 130, 128, 128, 0, (i * 127 / 2) * 128, 128, 128);
        // The third meter ends at 10 + 270 + 128 = 408, so the switches start to the right of it.
        int x = 420;
        for (int i = 0; i < 3; ++i)
        {
            const auto& s = switches[(size_t) i];
            // A switch strip holds two frames, one above the other, and both are drawn with a gap
            // of 8 pixels between them.
            const int fh = s.getHeight() / 2;
            for (int f = 0; f < 2; ++f)
                g.drawImage (s, x, 130 + f * (fh + 8), s.getWidth(), fh, 0, f * fh, s.getWidth(), fh);
            x += s.getWidth() + 15;
        }
    }

    void resized() override
    {
        button.setBounds (10, 380, 160, 32);
        toggle.setBounds (190, 380, 120, 32);
        slider.setBounds (330, 380, 200, 32);
        knob.setBounds (560, 350, 90, 90);
    }

    // Each skin keeps its name beside its image, for the caption and for the test's message when
    // an image is missing.
    std::vector<std::pair<juce::String, juce::Image>> knobs;
    juce::Image meter;
    std::vector<juce::Image> switches;
    juce::TextButton button;
    juce::ToggleButton toggle;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider knob;
};

class ShowcaseWindow : public DocumentWindow
{
public:
    ShowcaseWindow() : DocumentWindow ("Brivota Tessel - frame, skins and themes", juce::Colours::black, DocumentWindow::allButtons)
    {
        // With false the window does not take its size from the content; the bounds set next size
        // both.
        setContentOwned (new Showcase(), false);
        setBounds (20, 20, 780, 470);
    }
};

} // namespace

TEST (Screenshots, FrameKnobSkinsAndThemedControls)
{
    juce::ApplicationProperties properties;
    juce::TemporaryFile settingsFolder;
    // Points the settings at a temporary path, so that applying the theme does not touch the
    // user's own settings.
    properties.setStorageParameters (SettingsFile::makeOptions (settingsFolder.getFile()));

    auto* lf = CustomLookAndFeel::retainShared();
    CustomLookAndFeel::applyColourTheme (*lf, CustomLookAndFeel::themeGrey, properties);
    // Set before the window is made, so its frame and controls are themed from the start.
    juce::LookAndFeel::setDefaultLookAndFeel (lf);

    {
        // Lives in its own block, so the window and its controls are gone before the
        // look-and-feels and assets are deleted below.
        ShowcaseWindow window;
        window.setVisible (true);
        window.toFront (true);
        ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing(); }, 3000));
        test::pumpMessages (500);

        auto* content = dynamic_cast<Showcase*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        // A missing skin would only leave a gap in the picture, so each knob image is checked here
        // by name.
        for (auto& k : content->knobs)
            ASSERT_TRUE (k.second.isValid()) << k.first;

        // The themed button is flat grey: its corner pixel is the button colour, not a rounded edge.
        const auto buttonShot = content->button.createComponentSnapshot (content->button.getLocalBounds());
        EXPECT_EQ (buttonShot.getPixelAt (0, 0), lf->findColour (juce::TextButton::buttonColourId));

        const auto windowShot = window.createComponentSnapshot (window.getLocalBounds());
        const auto file = test::saveScreenshot (windowShot, "frame-skins-themes");
        EXPECT_TRUE (file.existsAsFile());
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;

        // Title bar in the grey scheme's widget colour, behind the title.
        EXPECT_EQ (windowShot.getPixelAt (10, 5), juce::Colour (0xff424242));

        // The picture of the whole screen is optional: without a file only its path goes
        // unprinted, and the test does not fail.
        const auto root = test::saveRootWindow ("root-window");
        if (root.existsAsFile())
            std::cout << "screenshot: " << root.getFullPathName() << std::endl;
    }

    // The default has to be cleared first, as it still points at the shared look-and-feel that the
    // next line deletes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deleteSharedLookAndFeels();
    AssetsStore::deleteInstance();
}
