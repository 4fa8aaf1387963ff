/*
 * Draws one port of a block as a small shape with a label, and turns mouse input on it into wire
 * drags, hover events for the parent block and a menu for names and notes. Labels and notes are
 * properties of the graph node, which getNode looks up at each use, so the methods cope with a
 * node that is gone. The tooltip joins a base made in the constructor with the current label and
 * note, so refreshTooltip has to follow each edit of either. A press starts the wire drag on the
 * canvas panel, which then receives the moves and the release.
 */
#include "editor/PinComponent.h"
#include "editor/LongPress.h"
#include "editor/RenameQuestion.h"
#include "editor/CanvasColours.h"
#include "editor/ConnectorComponent.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "framework/ColourContrast.h"
#include "framework/ContextMenuOptions.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{

    void addTriangle (juce::Path& p, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        p.startNewSubPath (a);
        p.lineTo (b);
        p.lineTo (c);
        p.closeSubPath();
    }
}

//==============================================================================
PinComponent::PinComponent (StructurePanel& p, const NodeAndChannel& e, bool input, int i, bool mutableFlag)
    : isInput (input), index (i), isMutable (mutableFlag), font (11.0f, juce::Font::plain), panel (p), endpoint (e)
{
    // The index counts from 0 but labels from 1: an input at index 2 without a port label becomes
    // "In3", while its property prefix is "InPin.2.".
    defaultLabel = endpoint.portLabel.isNotEmpty() ? endpoint.portLabel
                                                   : juce::String (isInput ? "In" : "Out") + juce::String (index + 1);
    propertyPrefix = juce::String (isInput ? "In" : "Out") + "Pin." + juce::String (index) + ".";

    // Many pins repaint often (activity): each keeps its picture.
    setBufferedToImage (true);
    // Tells JUCE to skip clipping, so whatever paint draws has to stay inside the pin's bounds by
    // itself.
    setPaintingIsUnclipped (true);

    if (auto* node = getNode())
    {
        // Called for its out-parameter: JUCE writes the channel's bus into busIndex, and the
        // returned offset is dropped.
        if (isAudio() && node->getBlock() == nullptr && node->getProcessor() != nullptr)
            node->getProcessor()->getOffsetInBusBufferForAbsoluteChannelIndex (isInput, getEffectiveChannel(), busIndex);

        tooltipBase = makeTooltipBase (*node);
        refreshTooltip();
    }
}

PinComponent::~PinComponent()
{
    // The port-activity refresh works on pins under this lock: never overlap it.
    {
        const juce::ScopedLock sl (panel.activityLock);
    }
    stopTimer();
}

//==============================================================================
AudioProcessorGraph::Node* PinComponent::getNode() const
{
    return panel.getDocument().getGraph().getNodeForId (endpoint.nodeID);
}

juce::String PinComponent::getLabel() const
{
    // Only a void property falls back to the default label. An empty string that was stored counts
    // as a label and shows as such.
    if (auto* node = getNode())
    {
        const auto stored = node->getProperty (getLabelKey(), {});
        if (! stored.isVoid())
            return stored.toString();
    }
    return defaultLabel;
}

juce::String PinComponent::getNote() const
{
    auto* node = getNode();
    return node != nullptr ? node->getProperty (getNoteKey(), {}).toString() : juce::String();
}

juce::String PinComponent::makeTooltipBase (AudioProcessorGraph::Node& node) const
{
    // The larger channel number is the one shown: an audio pin of a block with channel 0 and
    // visible channel 2 reads "Audio Input: 3".
    const int n = juce::jmax (endpoint.channel, endpoint.visibleChannel);
    const auto namePart = endpoint.portName.isNotEmpty() ? " | " + endpoint.portName : juce::String();
    const auto side = juce::String (isInput ? "Input: " : "Output: ");

    // Subtraction makes these numbers start at 1: channel 4096 on a MIDI input reads "MIDI Input:
    // 1", and 8193 on a value input reads "Value Input: 2".
    if (isMidi())
        return "MIDI " + side + juce::String (n - 4095) + namePart;
    if (isValue())
        return "Value " + side + juce::String (n - 8191) + namePart;
    if (node.getBlock() != nullptr)
        return "Audio " + side + juce::String (n + 1) + namePart;

    if (auto* processor = node.getProcessor())
    {
        int bus = 0;
        // Turns the absolute channel into a bus and a position in it: with two stereo input buses,
        // channel 3 is offset 1 of bus 1, shown as that bus's name and "R". Without a valid offset
        // or bus, the plain "Main" text below is used.
        const int offset = processor->getOffsetInBusBufferForAbsoluteChannelIndex (isInput, n, bus);
        if (offset >= 0)
            if (auto* b = processor->getBus (isInput, bus))
            {
                const auto layout = b->getCurrentLayout();
                return b->getName() + ": "
                     + juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (offset));
            }
    }
    return "Main " + side + juce::String (n + 1);
}

void PinComponent::refreshTooltip()
{
    if (getNode() == nullptr)
        return;

    const auto note = getNote();
    setTooltip (tooltipBase + " (" + getLabel() + ")" + (note.isNotEmpty() ? "\n\nNote: " + note : juce::String()));
}

//==============================================================================
void PinComponent::setConnected (bool isNowConnected, juce::Colour wireColour)
{
    // The wire colour passed in is ignored for an unconnected pin, which takes the look-and-feel's
    // ink. Since that ink is compared too, a call after a theme change still repaints.
    const auto newColour = isNowConnected ? wireColour : getBlockInkColour (getLookAndFeel());
    if (isNowConnected == connected && newColour == colour)
        return;

    connected = isNowConnected;
    colour = newColour;
    repaint();
}

void PinComponent::setCompact (bool shouldBeCompact)
{
    if (compact != shouldBeCompact)
    {
        compact = shouldBeCompact;
        repaint();
    }
}

void PinComponent::setActive (bool shouldBeActive)
{
    // The lit state is kept in the endpoint. Repainting only on a change matters because each
    // repaint renews the pin's buffered picture.
    if (endpoint.pinLit != shouldBeActive)
    {
        endpoint.pinLit = shouldBeActive;
        repaint();
    }
}

//==============================================================================
juce::Colour PinComponent::getInk() const
{
    if (auto* block = dynamic_cast<ProcessingBlockComponent*> (getParentComponent()))
        return block->getInkColour();
    return getBlockInkColour (getLookAndFeel());
}

juce::Colour PinComponent::getLabelColour() const
{
    if (! connected)
        return getInk();

    // The wire's colour, darkened, where it reads on the block's frame.
    auto* block = dynamic_cast<ProcessingBlockComponent*> (getParentComponent());
    // The order of the candidates is the preference: the wire's colour at half brightness (a
    // channel of 200 becomes 100), then the block's ink.
    return block != nullptr ? ColourContrast::firstReadable (block->getFrameFill(), { colour.darker (1.0f), getInk() },
                                                             ColourContrast::forText)
                            : colour.darker (1.0f);
}

juce::Colour PinComponent::getFillColour() const
{
    // Lit keeps its own look, whatever the frame under it.
    if (endpoint.pinLit)
    {
        // Activity on a bypassed node shows dark red. Otherwise a colour channel of 200 becomes
        // 215 when lit, against 142 on a connected pin at rest.
        auto* node = getNode();
        return node != nullptr && node->isBypassed() ? juce::Colours::darkred : colour.brighter (0.4f);
    }
    return connected ? colour.darker (0.4f) : getInk();
}

juce::Path PinComponent::getShape() const
{
    juce::Path p;
    const float w = (float) getWidth(), h = (float) getHeight();

    // On a vertical canvas the full shapes sit at fixed heights, between y = 58 and y = 68,
    // whatever the pin's height; only x follows the width. Inputs point up and outputs down.
    if (! panel.isHorizontal())
    {
        if (compact)
        {
            p.addRectangle (1.0f, 1.0f, 4.0f, 4.0f);
            return p;
        }

        const float cx = w * 0.5f + (isValue() ? 0.0f : 1.0f);
        const auto at = [cx] (float dx, float y) { return juce::Point<float> (cx + dx, y); };

        if (isMidi())
        {
            if (isInput)
                addTriangle (p, at (-5, 68), at (0, 61), at (5, 68));
            else
                addTriangle (p, at (-5, 61), at (5, 61), at (0, 68));
        }
        else if (isAudio())
        {
            if (isInput)
            {
                addTriangle (p, at (-5, 68), at (0, 63), at (5, 68));
                addTriangle (p, at (-5, 63), at (0, 58), at (5, 63));
            }
            else
            {
                addTriangle (p, at (-5, 58), at (5, 58), at (0, 63));
                addTriangle (p, at (-5, 63), at (5, 63), at (0, 68));
            }
        }
        else if (isInput)
        {
            // A dome standing on y = 68.
            p.addCentredArc (cx, 68.0f, 5.0f, 6.0f, 0.0f, 1.5f * juce::MathConstants<float>::pi,
                             2.5f * juce::MathConstants<float>::pi, true);
            // JUCE measures arc angles clockwise from the top, so 1.5 pi to 2.5 pi runs from the
            // left over the top to the right. Closing the path adds the flat base.
            p.closeSubPath();
        }
        else
        {
            // A bowl hanging from y = 62.
            p.addCentredArc (cx, 62.0f, 5.0f, 6.0f, 0.0f, 0.5f * juce::MathConstants<float>::pi,
                             1.5f * juce::MathConstants<float>::pi, true);
            p.closeSubPath();
        }
        return p;
    }

    if (compact)
    {
        p.addRectangle (0.0f, 1.0f, 4.0f, 4.0f);
        // Leaves 7 px at the outer side in both directions: the 4 px square of an output starts at
        // w - 11 and ends at w - 7.
        p.applyTransform (juce::AffineTransform::translation (isInput ? 7.0f : w - 11.0f, 0.0f));
        return p;
    }

    const float cy = h * 0.5f + 0.5f;
    // The shape's width, measured from x = 0, which the final shift needs for outputs. With w =
    // 60, an audio shape runs from 36 to 46 and so ends 14 px before the edge; a wrong s would
    // break that margin.
    float s = 10.0f;

    if (isMidi())
    {
        s = isInput ? 6.0f : 7.0f;
        addTriangle (p, { 0.0f, cy + 5.0f }, { s, cy }, { 0.0f, cy - 5.0f });
    }
    else if (isAudio())
    {
        addTriangle (p, { 0.0f, cy + 5.0f }, { 5.0f, cy }, { 0.0f, cy - 5.0f });
        addTriangle (p, { 5.0f, cy + 5.0f }, { 10.0f, cy }, { 5.0f, cy - 5.0f });
    }
    else
    {
        s = 6.0f;
        const float o = isInput ? 0.0f : 1.0f;
        // From 0 to pi the arc covers just the right half of the ellipse, so nothing is drawn at
        // negative x.
        p.addArc (-6.0f - 0.75f * o, cy - 5.0f, 12.0f + o, 10.0f, 0.0f, juce::MathConstants<float>::pi, true);
        p.closeSubPath();
    }

    p.applyTransform (juce::AffineTransform::translation (isInput ? 14.0f : w - 14.0f - s, 0.0f));
    return p;
}

void PinComponent::paint (juce::Graphics& g)
{
    g.setColour (getFillColour());
    g.fillPath (getShape());

    if (compact || getNode() == nullptr)
        return;

    g.setColour (getLabelColour());
    g.setFont (connected ? font.withStyle (juce::Font::underlined) : font);

    const int w = getWidth(), h = getHeight();
    if (! panel.isHorizontal())
    {
        // Reads upward from just above the shape, across the pin's whole width.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) (w / 2), 39.0f));
        // The rotation pivots on y = 39. The rectangle's left edge, 14 px before the pivot, lands
        // at y = 53, and its right edge, 39 px after it, at y = 0, so text starts 5 px above the
        // tallest shape.
        g.drawText (getLabel(), juce::Rectangle<int> (w / 2 - 14, 39 - w / 2, 53, w), juce::Justification::centredLeft, true);
    }
    else
    {
        // Keeps the text clear of the shape, and the jmin keeps its width from going negative: a
        // pin 20 px wide gets a text width of 0.
        const int inset = juce::jmin (w, 28);
        g.drawText (getLabel(), juce::Rectangle<int> (isInput ? inset : 0, 0, w - inset, h),
                    isInput ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
    }
}

//==============================================================================
bool PinComponent::isWired() const
{
    auto* node = getNode();
    if (node == nullptr)
        return false;

    // Hidden links count: a port carries at most one wire unless several are allowed.
    for (auto& w : isInput ? node->inputs : node->outputs)
        if (w.thisChannel == endpoint.channel)
            return true;
    return false;
}

void PinComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && (panel.getAllowMultipleWires() || ! isWired()))
    {
        // The pin supplies its own end and the loose one follows the mouse: an input is the wire's
        // destination, an output its source. The two flags pass on mutability for the pin's end
        // only.
        const auto loose = ConnectorComponent::makeLooseEnd();
        if (auto* block = getParentComponent())
            block->repaint();
        panel.beginConnectorDrag (isInput ? loose : endpoint, isInput ? endpoint : loose,
                                  ! isInput && isMutable, isInput && isMutable, e);
    }

    if (isTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showPopupMenu();
}

void PinComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A finger that wanders more than 5 px, after rounding, is dragging, so the pending long press
    // must not open the menu.
    if (isTouchInput() && juce::roundToInt (e.getDistanceFromDragStart()) > 5)
        stopTimer();

    if (e.mods.isRightButtonDown())
        return;

    panel.dragConnector (e);
    // autoScroll expects viewport coordinates. It scrolls once the mouse is within 21 px of an
    // edge, by at most 5 px a step.
    const auto inViewport = e.getEventRelativeTo (&panel.getViewport()).getPosition();
    panel.getViewport().autoScroll (inViewport.x, inViewport.y, 21, 5);
}

void PinComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isTouchInput())
    {
        stopTimer();
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    // Made before the drag ends, because plugging in or dropping a wire may rebuild the pins; the
    // parent is then only reached if this one survived.
    juce::Component::SafePointer<PinComponent> safe (this);
    panel.endDraggingConnector (e);

    if (safe != nullptr)
        if (auto* block = getParentComponent())
            block->repaint();
}

void PinComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Hovering a pin counts as hovering its block.
    if (auto* block = getParentComponent())
        block->mouseEnter (e.getEventRelativeTo (block));
}

void PinComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* block = getParentComponent())
        block->mouseExit (e.getEventRelativeTo (block));
}

void PinComponent::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes the long press fire once.
    stopTimer();
    showPopupMenu();
}

//==============================================================================
void PinComponent::showPopupMenu()
{
    menu = std::make_unique<juce::PopupMenu>();
    menu->addItem (renamePort, "Rename port");

    // Offered only while a label is stored, since there is otherwise nothing to remove.
    if (auto* node = getNode(); node != nullptr && ! node->getProperty (getLabelKey(), {}).isVoid())
        menu->addItem (setDefaultName, "Set default name");

    menu->addSeparator();
    menu->addItem (addNote, "Add/edit a note");

    // The pins may be rebuilt while the menu is open: a late choice is dropped.
    juce::Component::SafePointer<PinComponent> safe (this);
    showContextMenu (*menu, contextMenuOptions(), [safe] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

void PinComponent::handleMenuResult (int result)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    switch (result)
    {
        case renamePort:
            askRenameQuestion (*this, getLabel(), false, "Rename", "Name", &PinComponent::rename);
            break;

        case setDefaultName:
            // Removed before the refresh, so that getLabel already returns the default for the new
            // tooltip.
            node->removePropertyValue (getLabelKey());
            refreshTooltip();
            repaint();
            panel.getDocument().setChangedFlag (true);
            break;

        case addNote:
            askRenameQuestion (*this, getNote(), true, "Add/edit a note", "Note", &PinComponent::setNote);
            break;

        default:
            break;
    }
}

void PinComponent::rename (const juce::String& text)
{
    // The node is looked up again: it may have gone while the dialog was open.
    auto* node = getNode();
    // Confirming the name already shown stores nothing, so a default label stays a default and the
    // document stays unchanged.
    if (node == nullptr || text == getLabel())
        return;

    node->setProperty (getLabelKey(), text, false);
    refreshTooltip();
    repaint();
    panel.getDocument().setChangedFlag (true);
}

void PinComponent::setNote (const juce::String& text)
{
    if (auto* node = getNode())
    {
        // Compared before the property is written, as getNote would return the new text
        // afterwards. No repaint is needed, because a note appears only in the tooltip.
        const bool changed = getNote() != text;
        node->setProperty (getNoteKey(), text, false);
        refreshTooltip();
        if (changed)
            panel.getDocument().setChangedFlag (true);
    }
}

} // namespace brivota
