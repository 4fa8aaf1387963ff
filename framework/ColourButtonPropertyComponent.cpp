/*
 * Shows a colour property as a button and lets the user change it in a call-out. The property's
 * text is the source: refresh() parses it into the cached colour and paints the button, and
 * hasChanged() compares the two. A change in the selector comes back through
 * changeListenerCallback(), which caches the colour, writes it to the owner and refreshes. The
 * selector belongs to the call-out box, so the row only watches it and has to unregister itself.
 */
#include "framework/ColourButtonPropertyComponent.h"

namespace brivota
{

ColourButtonPropertyComponent::ColourButtonPropertyComponent (WithProperties* o, const juce::String& name,
                                                              const juce::String& label, bool alpha)
    : juce::PropertyComponent (label, 14),
      PropertyMonitor (name, o),
      allowAlpha (alpha)
{
    addAndMakeVisible (button);
    button.setTriggeredOnMouseDown (true);
    button.onClick = [this] { showColourSelector(); };
    refresh();
}

ColourButtonPropertyComponent::~ColourButtonPropertyComponent()
{
    // The call-out box may outlive the row.
    if (auto* s = openSelector.getComponent())
        s->removeChangeListener (this);
}

juce::Colour ColourButtonPropertyComponent::parseColour (const juce::String& text)
{
    // The cast keeps the low 32 bits, read as alpha, red, green, blue. Six digits therefore leave
    // alpha at zero: "ff8000" is a fully transparent orange, "ffff8000" an opaque one.
    return juce::Colour ((juce::uint32) text.getHexValue64());
}

bool ColourButtonPropertyComponent::hasChanged()
{
    // Compares texts and not parsed colours; without an owner there is nothing to follow and the
    // answer is false.
    return owner != nullptr && owner->getProperty (propertyName, juce::var()).toString() != colour.toString();
}

void ColourButtonPropertyComponent::refresh()
{
    if (owner == nullptr)
        return;

    colour = parseColour (owner->getProperty (propertyName, juce::var()).toString());

    // Halves each channel's distance to 255 and drops the fraction: 0 gives 127, 100 gives 177 and
    // 255 stays. Alpha is passed on unchanged.
    const auto halfwayToWhite = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 0.5); };
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId,
                      juce::Colour (halfwayToWhite (colour.getRed()), halfwayToWhite (colour.getGreen()),
                                    halfwayToWhite (colour.getBlue()), colour.getAlpha()));
}

void ColourButtonPropertyComponent::resized()
{
    button.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}

void ColourButtonPropertyComponent::showColourSelector()
{
    int flags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
              | juce::ColourSelector::showColourspace;
    if (allowAlpha)
        flags |= juce::ColourSelector::showAlphaChannel;

    auto selector = std::make_unique<juce::ColourSelector> (flags);
    selector->setName ("Colour");
    selector->addChangeListener (this);
    selector->setCurrentColour (colour);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);

    // An earlier selector may still be open. Its listener goes now, because openSelector remembers
    // one selector only and the destructor could no longer reach the older one; from here on only
    // the newest writes to the property.
    if (auto* previous = openSelector.getComponent())
        previous->removeChangeListener (this);
    // Taken before the move below gives the selector away. The SafePointer turns null once the
    // selector is deleted.
    openSelector = selector.get();

    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void ColourButtonPropertyComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    auto chosen = selector->getCurrentColour();
    // With no alpha slider to set it, a transparent starting colour would stay invisible: 0080ff40
    // is stored as ff80ff40.
    if (! allowAlpha)
        chosen = chosen.withAlpha ((juce::uint8) 255);

    // Cached before the write, so a hasChanged() asked during setProperty() already compares with
    // the new colour.
    colour = chosen;
    if (owner != nullptr)
        owner->setProperty (propertyName, chosen.toString(), true);
    // Reads the property back, so the button shows what the owner now holds and not merely what
    // was chosen.
    refresh();
}

} // namespace brivota
