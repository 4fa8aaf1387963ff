/*
 * Moves one borrowed component between the pane and a separate window. The popout pointer tells
 * where it is: while it is set, the pane paints a placeholder and leaves the content's bounds
 * alone. The window's close button leads back to popIn through the message queue, and both moves
 * end by calling onDockChanged.
 */
#include "lua/Dockable.h"

namespace brivota
{

Dockable::Dockable (const juce::String& name, juce::Component& c) : content (c)
{
    setName (name);
    addAndMakeVisible (content);
}

Dockable::~Dockable()
{
    // The window shows the content without owning it.
    if (popout != nullptr)
        popout->clearContentComponent();
    popout.reset();
}

void Dockable::popOut (juce::Point<int> position, bool keepOnTop)
{
    if (popout != nullptr)
        return;

    // Empty content opens at 400 by 300; otherwise it keeps its size, and the window fits itself
    // around it.
    const auto size = content.getBounds().isEmpty() ? juce::Rectangle<int> (400, 300) : content.getLocalBounds();
    popout = std::make_unique<DockablePopout> (getName(), [this]
    {
        // After the window's own button handling: it is deleted by popIn.
        juce::Component::SafePointer<Dockable> safe (this);
        juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->popIn(); });
    });
    popout->setAlwaysOnTop (keepOnTop);
    content.setSize (size.getWidth(), size.getHeight());
    popout->setContentNonOwned (&content, true);
    popout->setTopLeftPosition (position);
    popout->setVisible (true);
    repaint();

    if (onDockChanged)
        onDockChanged (*this);
}

void Dockable::popIn()
{
    if (popout == nullptr)
        return;

    popout->clearContentComponent();
    addAndMakeVisible (content);
    // Reset before resized(), which would otherwise skip laying out the returned content.
    popout.reset();
    resized();
    repaint();

    if (onDockChanged)
        onDockChanged (*this);
}

void Dockable::paint (juce::Graphics& g)
{
    if (popout == nullptr)
        return;

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (placeholderTextColour));
    g.drawText (getName() + " window popped out !", getLocalBounds(), juce::Justification::centred, false);
}

void Dockable::resized()
{
    if (popout == nullptr)
        content.setBounds (getLocalBounds());
}

} // namespace brivota
