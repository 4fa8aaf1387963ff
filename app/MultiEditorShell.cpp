/*
 * Holds one block's editor inside a multi-editor and keeps three things in step: the frame's
 * bounds, the editor's bounds and the node's X, Y, Width and Height properties. The editor is a
 * sibling of the frame, not its child, so each move or resize is passed on by hand. The stage
 * orders the calls: attachEditor brings the frame to 2, completeSetup from 2 to 3, and
 * releaseEditor back to 2, each doing nothing from an unsuitable stage. The mode decides who gets
 * the mouse and what is drawn, either by the frame or by an overlay placed inside a panel editor.
 * A nested constrainer applies the grid and the size limits to drags.
 */
#include "app/MultiEditorShell.h"

#include "app/UIRoot.h"
#include "framework/EditorWithProperties.h"
#include "framework/HashName.h"
#include "framework/InternalPluginEditor.h"
#include "framework/PropertyComponents.h"
#include "framework/SettingsKeys.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
    juce::Colour randomFrameColour()
    {
        // Each channel falls between 55 and 254, which keeps very dark colours out. The channels
        // are drawn in separate statements because C++ leaves the evaluation order of function
        // arguments open.
        auto& random = juce::Random::getSystemRandom();
        const auto channel = [&random] { return (juce::uint8) (55 + random.nextInt (200)); };
        const auto r = channel();
        const auto g = channel();
        const auto b = channel();
        return juce::Colour (r, g, b);
    }

    void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Colour background, juce::Rectangle<int> area)
    {
        // The background may be translucent, as the overlay's is, so the text is made fully opaque
        // to stay readable.
        g.setColour (background.contrasting (1.0f).withAlpha ((juce::uint8) 0xff));
        g.setFont (20.0f);
        g.drawFittedText (caption, area.reduced (5), juce::Justification::centred, 2);
    }
}

MultiEditor::Shell::Shell (MultiEditor& m, NodeID id, int z)
    : nodeId (id),
      colour (randomFrameColour()),
      constrainer (std::make_unique<GridComponentBoundsConstrainer> (m.getOwner().getAppProperties())),
      multiEditor (m),
      zOrder (z)
{
    title = "Multieditor";
    setBufferedToImage (buffered);

    // The node follows the frame's bounds from the start; the caller's setBounds writes the real ones.
    if (auto* node = getNode())
        for (auto* name : { "Width", "Height", "X", "Y" })
            node->setProperty (name, 0, true);
}

MultiEditor::Shell::~Shell()
{
    // Posted property reactions find the object gone.
    WithProperties::masterReference.clear();
    // The editor may have been deleted before the frame, in which case the pointer is null. If it
    // lives on, both listeners that the frame's setup put there must go.
    if (auto* c = content.getComponent())
    {
        c->removeComponentListener (this);
        c->removeComponentListener (&multiEditor);
    }
    if (auto* node = getNode())
        node->propertyListeners.removeAllInstancesOf (this);
    // The overlay is a child of the editor, not of the frame; deleting it here takes it out of an
    // editor that outlives this frame.
    overlay.reset();
    corner.reset();
}

AudioProcessorGraph::Node* MultiEditor::Shell::getNode() const
{
    // Looked up by its identifier on each call and not kept, since the node can leave the graph
    // while the frame exists. Callers must handle null.
    return multiEditor.getOwner().getGraph().getNodeForId (nodeId);
}

//==============================================================================
void MultiEditor::Shell::attachEditor (juce::Component& editor)
{
    // A frame keeps the living editor it has; one whose editor was deleted takes a new one, even
    // at a later stage.
    if (stage > 1 && content != nullptr)
        return;

    // Stored before the sizes are settled, because setSize runs resized, which passes the frame's
    // bounds on to the content. A frame with a size imposes it on the editor; an empty one takes
    // the editor's.
    content = &editor;
    editor.addComponentListener (this);
    if (getWidth() != 0 && getHeight() != 0)
        editor.setBounds (getBounds());
    else
        setSize (editor.getWidth(), editor.getHeight());
    stage = 2;
}

void MultiEditor::Shell::completeSetup (juce::ComponentListener* listener, int newMode)
{
    auto* c = content.getComponent();
    // A second call finds stage 3 and returns, so the overlay and the corner are not built twice.
    if (stage != 2 || c == nullptr)
        return;

    c->setBounds (getBounds());
    if (listener != nullptr)
        c->addComponentListener (listener);
    setVisible (true);

    auto* withProperties = dynamic_cast<EditorWithProperties*> (c);
    hasOverlay = withProperties != nullptr && withProperties->isPanelElement();
    if (hasOverlay)
    {
        // Being a child of the editor, the overlay moves with it. It takes a copy of the caption
        // because setCaption may have run before it existed, and it stays hidden until setMode
        // shows it.
        overlay = std::make_unique<Overlay> (*this);
        overlay->caption = caption;
        c->addChildComponent (overlay.get());
        overlay->setBounds (0, 0, getWidth(), getHeight());
        overlay->toFront (false);
    }

    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c);
    if (auto* own = editor != nullptr ? editor->getConstrainer() : nullptr)
    {
        // JUCE wants minimums above 0; a pixel makes no difference to a frame.
        const int minW = juce::jmax (1, own->getMinimumWidth());
        // The maximum is also raised to the minimum where needed: an editor reporting 0 for both
        // ends up with limits of 1 and 1, not with a range turned upside down.
        const int minH = juce::jmax (1, own->getMinimumHeight());
        constrainer->setSizeLimits (minW, minH, juce::jmax (minW, own->getMaximumWidth()), juce::jmax (minH, own->getMaximumHeight()));
    }

    if (auto* node = getNode())
        node->propertyListeners.addIfNotAlreadyThere (this);

    // The values are for the top, left, bottom and right. JUCE lets a frame go over an edge only
    // by what exceeds the given amount, so with 10000 a 300 pixel frame cannot pass the top or
    // left at all, while 10 pixels must stay visible at the bottom and right.
    constrainer->setMinimumOnscreenAmounts (10000, 10000, 10, 10);

    if (editor != nullptr && editor->isResizable())
    {
        corner = std::make_unique<juce::ResizableCornerComponent> (this, constrainer.get());
        addAndMakeVisible (corner.get());
        corner->setAlwaysOnTop (true);
        corner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
    }

    // From here on a resize of the editor resizes the frame; until now the frame's size was the
    // one that counted.
    stage = 3;

    // The mode is applied from a later message, and the frame may be deleted before that arrives,
    // hence the safe pointer. It is forced because the stored mode may already equal the new one
    // while the overlay and corner have not been adjusted to it.
    juce::Component::SafePointer<Shell> safe (this);
    juce::MessageManager::callAsync ([safe, newMode]
    {
        if (safe != nullptr)
            safe->setMode (newMode, true);
    });
}

void MultiEditor::Shell::releaseEditor (juce::ComponentListener* listener)
{
    auto* c = content.getComponent();
    // Only a completed setup is undone. The content pointer and this frame's own listener stay, so
    // a later completeSetup can take up the same editor again.
    if (c == nullptr || stage != 3)
        return;

    setVisible (false);
    c->setVisible (false);
    if (listener != nullptr)
        c->removeComponentListener (listener);

    // Must go while the editor is still known to the frame, as the editor would otherwise keep a
    // cover that belongs to the frame.
    overlay.reset();
    hasOverlay = false;

    // setMode changes how the editor resizes and, under an overlay, shuts out its clicks; both are
    // set again before the editor is used elsewhere.
    editorLimits.applyTo (*c);
    c->setInterceptsMouseClicks (true, true);

    corner.reset();
    if (auto* node = getNode())
        node->propertyListeners.removeAllInstancesOf (this);
    // Back at 2, a resize of the editor no longer changes the frame, which keeps the user's
    // arrangement while the tab is away.
    stage = 2;
}

//==============================================================================
void MultiEditor::Shell::setMode (int newMode, bool force)
{
    if (newMode == mode && ! force)
        return;

    mode = newMode;
    repaint();

    const bool editing = mode == MultiEditor::editMode;
    auto* c = content.getComponent();

    if (c != nullptr)
    {
        // While editing, an editor without an overlay is hidden and the frame paints in its place;
        // a panel editor stays visible beneath its overlay.
        c->setVisible (! editing || hasOverlay);

        // The editor resizes itself only where it may and only while editing; a fixed editor
        // gets no corner that would promise otherwise.
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
        {
            const bool resizable = editorLimits.resizable && editing;
            editor->setResizable (resizable, resizable);
        }

        if (hasOverlay)
        {
            // While editing, neither the panel editor nor anything inside it catches the mouse, so
            // clicks fall through to the frame, which has the same bounds.
            c->setInterceptsMouseClicks (! editing, ! editing);
            if (overlay != nullptr)
                overlay->setVisible (editing);
        }
    }

    if (corner != nullptr)
    {
        corner->setVisible (editorLimits.resizable && editing);
        corner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
    }

    // With both arguments false, in locked mode, clicks pass through the frame and its corner to
    // the editor. While editing, the frame catches them itself.
    setInterceptsMouseClicks (editing, false);
}

void MultiEditor::Shell::setSelected (bool shouldBeSelected, bool force)
{
    if (shouldBeSelected == selected && ! force)
        return;

    selected = shouldBeSelected;
    buffered = selected;
    // Only the selected frame is buffered, and only while its size is suitable; resized repeats
    // the test because the size may change during the selection.
    setBufferedToImage (buffered && fitsABuffer (*this));
    if (overlay != nullptr)
    {
        overlay->colour = juce::Colours::white.withAlpha (selected ? Overlay::selectedAlpha : Overlay::normalAlpha);
        overlay->repaint();
    }
    // Called after the new state is stored, since the multi-editor searches the frames for the one
    // that is selected.
    multiEditor.selectionChanged();
    repaint();
}

void MultiEditor::Shell::setCaption (const juce::String& text)
{
    caption = text;
    if (overlay != nullptr)
    {
        overlay->caption = text;
        overlay->repaint();
    }
    repaint();
}

std::unique_ptr<juce::XmlElement> MultiEditor::Shell::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("EDITORITEM");
    xml->setAttribute ("nodeID", (int) nodeId);
    xml->setAttribute ("x", getX());
    xml->setAttribute ("y", getY());
    xml->setAttribute ("width", getWidth());
    xml->setAttribute ("height", getHeight());

    // A frame whose tab was not shown yet keeps the place it was read with, so that saving
    // again does not lose the stacking.
    auto* c = content.getComponent();
    auto* holder = getParentComponent();
    const int index = c != nullptr && holder != nullptr ? holder->getIndexOfChildComponent (c) : -1;
    // The editor's index counts, not the frame's. An editor at index 4 writes 4; a frame still
    // below stage 2 without an editor writes the order it was made with; a later one whose editor
    // is gone writes -1, which createFrame takes as on top.
    xml->setAttribute ("zorder", index >= 0 || stage > 1 ? index : zOrder);
    return xml;
}

//==============================================================================
void MultiEditor::Shell::mouseDown (const juce::MouseEvent& e)
{
    if (mode != MultiEditor::editMode)
        return;

    dragger.startDraggingComponent (this, e);
    // The others are deselected first, so that when this frame reports its selection no earlier
    // frame in the list is found instead.
    multiEditor.deselectAllExcept (nodeId);
    setSelected (true, false);
}

void MultiEditor::Shell::mouseDrag (const juce::MouseEvent& e)
{
    // A distance below half a pixel rounds to 0 and is treated as a click, not as a drag.
    if (mode != MultiEditor::editMode || juce::roundToInt (e.getDistanceFromDragStart()) < 1)
        return;

    dragger.dragComponent (this, e, constrainer.get());
}

void MultiEditor::Shell::paintOverChildren (juce::Graphics& g)
{
    // With an overlay the tint and caption are drawn there; drawing them here too would show them
    // twice.
    if (mode == MultiEditor::lockedMode || hasOverlay)
        return;

    g.fillAll (colour.withAlpha (selected ? Overlay::selectedAlpha : Overlay::normalAlpha));
    drawCaption (g, caption, colour, getLocalBounds());
}

void MultiEditor::Shell::resized()
{
    setBufferedToImage (buffered && fitsABuffer (*this));
    if (overlay != nullptr)
        overlay->setBounds (0, 0, getWidth(), getHeight());
    // At stage 3 this comes back through componentMovedOrResized. An editor that took the size
    // ends the exchange, as setting an equal size changes nothing; one that settled on another
    // size pulls the frame to it.
    if (auto* c = content.getComponent())
        c->setBounds (getBounds());
    if (corner != nullptr)
        corner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);

    mirrorInNode ("Width", getWidth());
    mirrorInNode ("Height", getHeight());
}

void MultiEditor::Shell::moved()
{
    if (auto* c = content.getComponent())
        c->setBounds (getBounds());

    mirrorInNode ("X", getX());
    mirrorInNode ("Y", getY());
}

void MultiEditor::Shell::mirrorInNode (const juce::String& name, int value)
{
    if (auto* node = getNode())
    {
        node->setProperty (name, value, false);
        refreshPropertyMonitor (node->getMonitor (name));
    }
}

void MultiEditor::Shell::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves of the editor are ignored: the frame leads the position, while the size can be led by
    // either side.
    if (wasResized && stage > 2 && &component == content.getComponent())
    {
        setSize (component.getWidth(), component.getHeight());
        // The multi-editor may have heard of the editor before the frame followed it.
        multiEditor.fitToFrames();
    }
}

//==============================================================================
void MultiEditor::Shell::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties*)
{
    if (auto* node = getNode())
        node->getPropertyComponents (components, this);

    if (auto* blockEditor = dynamic_cast<InternalPluginEditor*> (content.getComponent()))
        blockEditor->getPropertyComponents (components, nullptr);

    // These names are the ones propertyChanged acts on, so the two places must stay in step.
    components.add (new ButtonPropertyComponent (this, "BringToFront", "To front"));
    components.add (new ButtonPropertyComponent (this, "SendToBack", "To back"));

    if (editorLimits.resizable)
        return;

    // An editor of fixed size still shows its Width and Height rows, but their labels can be
    // neither edited nor focused.
    for (auto* row : components)
    {
        auto* number = dynamic_cast<NumericalPropertyComponent*> (row);
        if (number != nullptr && (number->propertyName == "Width" || number->propertyName == "Height"))
        {
            if (auto* label = number->getLabel())
            {
                label->setEditable (false, false);
                label->setWantsKeyboardFocus (false);
            }
        }
    }
}

double MultiEditor::Shell::currentNumber (const juce::String& name, const juce::var& given)
{
    // Bounds mirrored into the node arrive here later, after the frame may have moved on: the
    // node's value now is the one to follow, not the one that was posted.
    return (double) (getNode() != nullptr ? fetchValue (name, given) : given);
}

void MultiEditor::Shell::propertyChanged (const juce::String& name, const juce::var& value)
{
    if (auto* blockEditor = dynamic_cast<InternalPluginEditor*> (content.getComponent()))
        blockEditor->propertyChanged (name, value);

    // The case labels are hashes worked out at compile time, so two names with the same hash would
    // not compile.
    switch (hashName (name))
    {
        case hashName ("X"):
        case hashName ("Y"):
        {
            const double v = currentNumber (name, value);
            // An X of -12 is replaced by 0 in the property, and this call returns without moving
            // the frame. Fractions are cut off when a valid value is applied: 40.7 places the
            // frame at 40.
            if (v < 0)
            {
                setProperty (name, 0, true);
                return;
            }
            if (name == "X")
                setTopLeftPosition ((int) v, getY());
            else
                setTopLeftPosition (getX(), (int) v);
            break;
        }
        case hashName ("Width"):
        case hashName ("Height"):
        {
            const double v = currentNumber (name, value);
            // Too small a size is handled like a negative position: the property is set to the
            // minimum and this call leaves the frame as it is.
            if (v < minimumSize)
            {
                setProperty (name, minimumSize, true);
                return;
            }
            if (name == "Width")
                setSize ((int) v, getHeight());
            else
                setSize (getWidth(), (int) v);
            break;
        }
        case hashName ("BringToFront"):
            // The editor goes up first and the frame after it, so the frame ends directly above
            // its panel editor. SendToBack reverses the order for the same result: the frame goes
            // down first, then the editor beneath it.
            if (hasOverlay && content != nullptr)
                content->toFront (true);
            toFront (true);
            break;
        case hashName ("SendToBack"):
            toBack();
            if (hasOverlay && content != nullptr)
                content->toBack();
            break;
        default:
            break;
    }
}

void MultiEditor::Shell::storeValue (const juce::String& name, const juce::var& value)
{
    if (auto* node = getNode())
        node->setProperty (name, value, true);
}

juce::var MultiEditor::Shell::fetchValue (const juce::String& name, const juce::var& defaultValue)
{
    if (auto* node = getNode())
        return node->getProperty (name, defaultValue);
    // Without a node the result is an empty value and not the default, which is why currentNumber
    // checks for the node first.
    return {};
}

//==============================================================================
MultiEditor::Shell::Overlay::Overlay (Shell& s) : shell (s)
{
    setBufferedToImage (true);
}

void MultiEditor::Shell::Overlay::resized()
{
    // Buffering is decided anew at each size, as an overlay that has grown may no longer fit.
    setBufferedToImage (fitsABuffer (*this));
}

void MultiEditor::Shell::Overlay::paint (juce::Graphics& g)
{
    if (shell.getMode() != MultiEditor::editMode)
        return;

    g.fillAll (colour);
    drawCaption (g, caption, colour, getLocalBounds());
}

// The positions are converted to the frame's coordinates, because the dragger measures from the
// component it moves.
void MultiEditor::Shell::Overlay::mouseDown (const juce::MouseEvent& e) { shell.mouseDown (e.getEventRelativeTo (&shell)); }
void MultiEditor::Shell::Overlay::mouseDrag (const juce::MouseEvent& e) { shell.mouseDrag (e.getEventRelativeTo (&shell)); }
void MultiEditor::Shell::Overlay::mouseUp (const juce::MouseEvent& e) { shell.mouseUp (e.getEventRelativeTo (&shell)); }

//==============================================================================
MultiEditor::Shell::GridComponentBoundsConstrainer::GridComponentBoundsConstrainer (juce::ApplicationProperties& p)
    : properties (p)
{
}

void MultiEditor::Shell::GridComponentBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                      const juce::Rectangle<int>& previousBounds,
                                                                      const juce::Rectangle<int>& limits,
                                                                      bool isStretchingTop, bool isStretchingLeft,
                                                                      bool isStretchingBottom, bool isStretchingRight)
{
    auto* user = properties.getUserSettings();
    const bool useGrid = user != nullptr ? settings::useGrid.get (*user) : settings::useGrid.defaultValue;
    // Shift reverses the setting for as long as it is held: grid on without Shift snaps, grid on
    // with Shift does not, and grid off with Shift snaps.
    snapping = useGrid != juce::ModifierKeys::currentModifiers.isShiftDown();

    // Integer division rounds toward zero.
    if (snapping && (isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight))
        bounds.setSize (bounds.getWidth() / gridSize * gridSize, bounds.getHeight() / gridSize * gridSize);

    // Runs after the size was rounded down, so that the limits have the last word: a width rounded
    // below the minimum is raised to it again.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);

    // The position is snapped only when it changed, so pulling the bottom right corner does not
    // shift a frame that lies off the grid.
    if (snapping && bounds.getPosition() != previousBounds.getPosition())
        bounds.setPosition (bounds.getX() / gridSize * gridSize, bounds.getY() / gridSize * gridSize);
}

} // namespace brivota
