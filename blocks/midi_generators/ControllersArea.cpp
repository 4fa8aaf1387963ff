/*
 * Keeps a surface of MIDI controls stacked in sheets and carries out how a control is shown,
 * selected, moved, resized, recoloured and turned back into a layout item. A control is built from
 * an item, data first and widget second, because the range, the colours and the button state are
 * computed from that data. Locked, the widget takes the mouse; unlocked, clicks fall through to
 * the control, which clears the old selection, selects itself and climbs to the top sheet. News
 * travels as asynchronous change messages: controls report moves, sizes, values and chosen
 * colours, the surface reports the selection. The surface does not own the controls, so it
 * detaches them before its sheets go.
 */
#include "blocks/midi_generators/ControllersArea.h"

#include <algorithm>

namespace brivota
{

namespace
{
// Whole-number thirds of each channel with the alpha kept: (200, 100, 30) becomes (66, 33, 10). It
// makes a button's off face, and the label's contrast colour is worked out from the same shade.
juce::Colour dimmed (juce::Colour c)
{
    return juce::Colour ((juce::uint8) (c.getRed() / 3), (juce::uint8) (c.getGreen() / 3), (juce::uint8) (c.getBlue() / 3), c.getAlpha());
}

constexpr float valueBoxContrast = 0.55f;
constexpr int valueBoxWidth = 60;
constexpr int valueBoxHeight = 20;
} // namespace

//==============================================================================
/** A transparent sheet over the whole surface holding some of the controls; a click that
    meets none of them goes on to the sheets below and the surface. */
class ControllersArea::Layer : public juce::Component
{
public:
    // If a sheet counted as hit itself, the topmost one would swallow clicks on empty places, and
    // neither the controls in lower sheets nor the surface's mouseDown would get them.
    Layer() { setInterceptsMouseClicks (false, true); }

    bool hasRoom() const { return getNumChildComponents() < controlsPerLayer; }
};

ControllersArea::ControllersArea()
{
    setText ({});
    // A GroupComponent lets clicks on itself pass by default; mouseDown needs them to clear the
    // selection.
    setInterceptsMouseClicks (true, true);
}

ControllersArea::~ControllersArea()
{
    removeAllControls();
}

// Looks at the last sheet alone. Places freed in lower sheets stay free, since a control put there
// would lie beneath the sheets above instead of on top. The 129th control of a fresh surface opens
// the second sheet.
ControllersArea::Layer& ControllersArea::topLayerWithRoom()
{
    if (layers.empty() || ! layers.back()->hasRoom())
    {
        auto& layer = *layers.emplace_back (std::make_unique<Layer>());
        // resized() reaches just the sheets that exist when it runs, so a new one takes the size
        // here. All sheets share the surface's origin, which lets a control change sheets without
        // changing its coordinates.
        layer.setBounds (getLocalBounds());
        addAndMakeVisible (layer);
    }
    return *layers.back();
}

void ControllersArea::addControl (juce::Component& control)
{
    topLayerWithRoom().addAndMakeVisible (control);
}

void ControllersArea::removeControl (juce::Component& control)
{
    // A control that sits on no sheet, or on a sheet of another surface, is left alone.
    auto* layer = dynamic_cast<Layer*> (control.getParentComponent());
    if (layer == nullptr || layer->getParentComponent() != this)
        return;

    layer->removeChildComponent (&control);
    // An emptied sheet is dropped, even from the middle of the stack, so that back() goes on
    // meaning the sheet with the topmost controls. The layer pointer dangles after the erase.
    if (layer->getNumChildComponents() == 0)
    {
        removeChildComponent (layer);
        layers.erase (std::find_if (layers.begin(), layers.end(), [layer] (const auto& l) { return l.get() == layer; }));
    }
}

void ControllersArea::removeAllControls()
{
    // Each sheet emptied from its end, the sheets from the top: nothing moves the controls left.
    for (auto l = layers.rbegin(); l != layers.rend(); ++l)
        (*l)->removeAllChildren();
    // Takes the sheets themselves off the surface while they still exist; clear() then destroys
    // them.
    removeAllChildren();
    layers.clear();
}

void ControllersArea::bringToFront (juce::Component& control)
{
    // In the top sheet a reorder is enough, and false leaves the keyboard focus where it is. From
    // a lower sheet the control is taken out and added anew: with two full sheets, raising one
    // from the first leaves 127 there and opens a third sheet for it.
    if (! layers.empty() && control.getParentComponent() == layers.back().get())
    {
        control.toFront (false);
        return;
    }

    removeControl (control);
    addControl (control);
}

juce::Array<juce::Component*> ControllersArea::getControls() const
{
    // Sheets from the bottom, and in each the children from back to front, which gives the order
    // of painting.
    juce::Array<juce::Component*> controls;
    for (const auto& layer : layers)
        controls.addArray (layer->getChildren());
    return controls;
}

void ControllersArea::deselectAll()
{
    // Only the controls that were selected are drawn again: the surface is, whole, anyway.
    for (const auto& layer : layers)
        for (auto* child : layer->getChildren())
            if (auto* c = dynamic_cast<Controller*> (child); c != nullptr && c->selected)
            {
                c->selected = false;
                c->repaint();
            }
    repaint();
    // Sent even when nothing was selected. Delivery is asynchronous and pending messages merge, so
    // a control that selects itself right after this call causes one notice, and listeners then
    // find the new selection.
    sendChangeMessage();
}

ControllersArea::Controller* ControllersArea::getSelectedController() const
{
    for (const auto& layer : layers)
        for (auto* child : layer->getChildren())
            if (auto* c = dynamic_cast<Controller*> (child); c != nullptr && c->selected)
                return c;
    return nullptr;
}

void ControllersArea::mouseDown (const juce::MouseEvent&)
{
    deselectAll();
}

void ControllersArea::resized()
{
    for (const auto& layer : layers)
        layer->setBounds (getLocalBounds());
}

// Scales saturation from 0.7 to 1 and brightness from 0.5 to 1 with the value's share of the
// range. For d = 50 and m = 100 the share is 0.5, so saturation is multiplied by 0.85 and
// brightness by 0.75. A range of no width would divide by zero, so it leaves the base colour as it
// is.
juce::Colour ControllersArea::valueColour (juce::Colour base, float d, float m)
{
    const float share = m != 0.0f ? d / m : 1.0f;
    const float saturationFactor = m != 0.0f ? 0.3f * share + 0.7f : 1.0f;
    const float brightnessFactor = m != 0.0f ? 0.5f * share + 0.5f : 1.0f;

    float h, s, b;
    base.getHSB (h, s, b);
    const auto colour1 = juce::Colour (h, juce::jmin (1.0f, saturationFactor * s), b, base.getAlpha());
    colour1.getHSB (h, s, b);
    return juce::Colour (h, s, juce::jmin (1.0f, brightnessFactor * b), colour1.getAlpha());
}

//==============================================================================
ControllersArea::DraggableComponent::DraggableComponent (int t, juce::ComponentDragger& d)
    : type (t), resizer (std::make_unique<Resizer>()), dragger (d)
{
    // Wholly inside the surface.
    constrainer.setMinimumOnscreenAmounts (1000, 1000, 1000, 1000);
    // Added hidden, as a control starts locked; setLocked shows it. The dragger is held by
    // reference and has to outlive the control.
    addChildComponent (*resizer);
}

ControllersArea::DraggableComponent::~DraggableComponent()
{
    // An open chooser must not tell a control that is gone.
    if (auto* chooser = colourChooser.getComponent())
    {
        chooser->removeChangeListener (this);
        if (auto* box = chooser->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }
}

juce::Component& ControllersArea::DraggableComponent::getResizer() noexcept
{
    return *resizer;
}

// Takes ownership of w, which must not be null. Index 0 puts the widget behind the resizer, which
// would otherwise be covered in its corner. The lock is applied again because it may have been set
// while there was no widget to tell.
void ControllersArea::DraggableComponent::setWidget (std::unique_ptr<juce::Component> w)
{
    widget = std::move (w);
    addAndMakeVisible (*widget, 0);
    setLocked (locked);
}

void ControllersArea::DraggableComponent::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    // Unlocked, neither the widget nor its children, such as a slider's value box, take clicks, so
    // they reach this component's mouseDown and mouseDrag. Locked, the children still get theirs:
    // the second flag counts only when the first is false.
    if (widget != nullptr)
        widget->setInterceptsMouseClicks (locked, false);
    resizer->setVisible (! locked);
    repaint();
}

bool ControllersArea::DraggableComponent::isGridEnabled() const
{
    return resizer->isGridEnabled();
}

juce::Point<int> ControllersArea::DraggableComponent::snapToGrid (juce::Point<int> p) noexcept
{
    // Lands on a multiple of 8 plus 2, at least 2: 13 gives 13 - 5 + 2 = 10, 16 gives 18, and -9
    // gives -6, which is raised to 2.
    const auto snap = [] (int v) { return juce::jmax (2, v - v % gridSize + 2); };
    return { snap (p.x), snap (p.y) };
}

void ControllersArea::DraggableComponent::paint (juce::Graphics& g)
{
    if (locked)
        return;
    g.setColour (selected ? juce::Colours::white : juce::Colour (0x7f808080));
    g.drawRect (getLocalBounds(), 1);
}

void ControllersArea::DraggableComponent::mouseDown (const juce::MouseEvent& e)
{
    // Tested before the lock, so a popup click that reaches the control opens the chooser in
    // either mode and leaves the selection alone. A locked control with a widget does not get it,
    // since the widget takes the mouse.
    if (e.mods.isPopupMenu())
    {
        showColourChooser();
        return;
    }
    if (locked)
        return;

    auto* area = findParentComponentOfClass<ControllersArea>();
    // Has to come before selected is set, or it would clear this control's selection as well.
    if (area != nullptr)
        area->deselectAll();
    selected = true;
    if (area != nullptr)
        area->bringToFront (*this);
    else
        toFront (false);
    repaint();
    if (area != nullptr)
        area->sendChangeMessage();
    dragger.startDraggingComponent (this, e);
}

void ControllersArea::DraggableComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (locked || e.mods.isPopupMenu())
        return;

    // The dragger measures the mouse against the point where the control was grabbed, afresh on
    // each event, so what snapping rounds off in one step is made up in the next. A move alone
    // does not call resized(), hence the change message sent here.
    dragger.dragComponent (this, e, &constrainer);
    if (isGridEnabled())
        setTopLeftPosition (snapToGrid (getPosition()));
    sendChangeMessage();
}

void ControllersArea::DraggableComponent::showColourChooser()
{
    auto chooser = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                                           | juce::ColourSelector::editableColour | juce::ColourSelector::showSliders);
    chooser->setName ("Colour");
    chooser->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    chooser->setSize (300, 400);
    // Set silently and before the listener is added: opening the chooser must not count as
    // choosing a colour.
    chooser->setCurrentColour (getBaseColour(), juce::dontSendNotification);
    chooser->addChangeListener (this);
    // Kept before ownership moves to the call-out box. The safe pointer turns null by itself when
    // the box deletes the selector.
    colourChooser = chooser.get();

    // On the desktop, pointing at the control on the screen: a 300 x 400 chooser inside a
    // 200 pixels high editor would be cut off.
    juce::CallOutBox::launchAsynchronously (std::move (chooser), getScreenBounds(), nullptr);
}

void ControllersArea::DraggableComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* chooser = colourChooser.getComponent();
    if (chooser == nullptr || source != chooser)
        return;

    // Virtual: a Controller spreads the colour over its widget according to its type before the
    // change is announced.
    applyChosenColour (chooser->getCurrentColour());
    sendChangeMessage();
}

//==============================================================================
void ControllersArea::ModSlider::setTrackColour (juce::Colour c)
{
    // setColour calls colourChanged before it returns, so the flag need hold just for this scope;
    // the setter restores it on the way out.
    const juce::ScopedValueSetter<bool> trackOnly (changingTrackOnly, true);
    setColour (juce::Slider::trackColourId, c);
}

void ControllersArea::ModSlider::colourChanged()
{
    if (changingTrackOnly)
        repaint();
    else
        Slider::colourChanged();
}

//==============================================================================
void ControllersArea::Resizer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0xb3));
}

void ControllersArea::Resizer::mouseDown (const juce::MouseEvent&)
{
    if (auto* control = getParentComponent())
    {
        // The drag's offset is the total since mouse-down, so it is added to the size from that
        // moment. Added to the current size it would count again on each event.
        startWidth = control->getWidth();
        startHeight = control->getHeight();
    }
}

void ControllersArea::Resizer::mouseDrag (const juce::MouseEvent& e)
{
    auto* control = getParentComponent();
    if (control == nullptr)
        return;

    const auto offset = e.getOffsetFromDragStart();
    const auto size = resizedSize ({ startWidth, startHeight }, offset, isGridEnabled());
    // The size change reaches the control's resized(), which moves this square to the new corner
    // and sends the change message.
    control->setSize (size.x, size.y);
}

juce::Point<int> ControllersArea::Resizer::resizedSize (juce::Point<int> start, juce::Point<int> offset, bool grid) noexcept
{
    // The remainder keeps the offset's sign: offsets are cut toward zero.
    if (grid)
        offset -= juce::Point<int> (offset.x % gridSize, offset.y % gridSize);
    // With the grid on, a 60 x 40 control dragged by (13, -13) has its offset cut to (8, -8) and
    // becomes 68 x 32. The offset is what keeps to the grid, not the size: a width of 61 would
    // become 69.
    return { juce::jmax (minimumSize, start.x + offset.x), juce::jmax (minimumSize, start.y + offset.y) };
}

bool ControllersArea::Resizer::isGridEnabled() const
{
    // The climb goes through the control and its sheet before it meets the surface.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* area = dynamic_cast<ControllersArea*> (c))
            return area->useGrid;
    return true;
}

//==============================================================================
ControllersArea::Controller::Controller (int t, juce::Colour colour, juce::ComponentDragger& d)
    : DraggableComponent (t, d), baseColour (colour)
{
}

ControllersArea::Controller::~Controller()
{
    // knobLook is a member of this class and the widget one of the base, so the look is let go
    // first; the slider must stop using it before that.
    if (widget != nullptr)
        widget->setLookAndFeel (nullptr);
}

std::unique_ptr<ControllersArea::Controller> ControllersArea::Controller::createFromItem (ControllerListener& listener,
                                                                                         juce::ChangeListener& model,
                                                                                         LayoutItem& item,
                                                                                         juce::ComponentDragger& dragger,
                                                                                         bool withWidget)
{
    auto c = std::make_unique<Controller> (item.type, juce::Colour (item.colour), dragger);

    // Minimum and maximum first: the range and the value colours come from them.
    c->kind = item.kind;
    c->channel = item.channel;
    c->number = item.number;
    c->value = item.value;
    c->maximum = item.maximum;
    c->minimum = item.minimum;
    c->showLabel = true;
    c->showValue = true;
    c->label = item.label;
    // The same id goes into the item and later comes back from toItem, which ties the two
    // together.
    item.id = c->id;
    c->setBounds (item.x, item.y, item.w, item.h);

    if (withWidget)
        c->makeWidget (listener);
    // Added last: setBounds above runs resized(), which sends a change message, and the model
    // should not hear of a control that is still being built.
    c->addChangeListener (&model);
    return c;
}

void ControllersArea::Controller::makeWidget (ControllerListener& listener)
{
    if (widget != nullptr)
        return;

    const auto base = baseColour;
    if (type == LayoutItem::fader || type == LayoutItem::knob)
    {
        auto slider = std::make_unique<ModSlider>();
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
        slider->setColour (juce::Slider::textBoxTextColourId, base.contrasting (valueBoxContrast));
        if (type == LayoutItem::knob)
        {
            knobLook = std::make_unique<SharedLookAndFeelReference<KnobLookAndFeel>>();
            slider->setLookAndFeel (knobLook->get());
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            slider->setSliderStyle (juce::Slider::RotaryHorizontalDrag);
        }
        slider->addListener (&listener);
        setWidget (std::move (slider));
        // The order matters. A slider clamps a value to its current range, and a JUCE slider
        // starts at 0 to 10, so 100 set first would become 10. The colour comes after the value
        // because it is read from the slider.
        updateRange();
        getSlider()->setValue (value, juce::dontSendNotification);
        updateColourFromValue();
        // Comes after updateColourFromValue, which has just set the label to a contrast of the
        // track.
        if (type == LayoutItem::knob)
            labelColour = base;
        if (! showValue)
            setShowValue (false);
    }
    else if (type == LayoutItem::momentaryButton || type == LayoutItem::toggleButton)
    {
        auto button = std::make_unique<juce::TextButton>();
        button->setClickingTogglesState (type == LayoutItem::toggleButton);
        button->setTriggeredOnMouseDown (true);
        button->addListener (&listener);
        setWidget (std::move (button));
        setButtonColours (base);
        // On only at exactly the maximum: with a maximum of 127 a stored 64 shows as off, and a
        // toggle then reports its minimum.
        getButton()->setToggleState (value == maximum, juce::dontSendNotification);
    }
    else
    {
        // An item of another type keeps no widget; getValue then answers with the stored value.
        return;
    }

    // The control may have got its bounds before it had a widget, as in createFromItem, so the
    // resized() of that time laid nothing out.
    layOutWidget();
    repaint();
}

void ControllersArea::Controller::setButtonColours (juce::Colour c)
{
    if (auto* button = getButton())
    {
        button->setColour (juce::TextButton::buttonColourId, dimmed (c));
        button->setColour (juce::TextButton::buttonOnColourId, c);
    }
    labelColour = c;
}

juce::uint8 ControllersArea::Controller::getValue() const
{
    // The widget is asked before the stored field, because the user's own moves change it without
    // passing through setValue.
    if (auto* slider = getSlider())
        return (juce::uint8) (int) slider->getValue();
    if (auto* button = getButton())
        return (type == LayoutItem::momentaryButton || button->getToggleState()) ? maximum : minimum;
    return value;
}

bool ControllersArea::Controller::setValue (juce::uint8 v, bool announce)
{
    if (v == value)
        return false;

    if (auto* slider = getSlider())
    {
        slider->setValue (v, juce::dontSendNotification);
        // Reads the slider rather than the value field, which still holds the old value at this
        // point.
        updateColourFromValue();
    }
    else if (auto* button = getButton())
    {
        button->setToggleState (v == maximum, juce::dontSendNotification);
    }
    value = v;
    if (announce)
        sendChangeMessage();
    return true;
}

void ControllersArea::Controller::setBaseColour (juce::Colour c)
{
    baseColour = c;
    // Does nothing for a button or a control without a widget; a button's faces change through
    // setButtonColours.
    updateColourFromValue();
    repaint();
}

void ControllersArea::Controller::updateRange()
{
    auto* slider = getSlider();
    if (slider == nullptr)
        return;

    // A range of no width makes a slider divide by zero: it gets one step, the value colours
    // still count it as none.
    const double start = minimum;
    // A maximum below the minimum counts as the minimum: minimum 100 and maximum 20 give a slider
    // running from 100 to 101.
    const double end = juce::jmax (maximum, minimum);
    slider->setRange (start, end > start ? end : start + 1.0, 1.0);
}

void ControllersArea::Controller::updateColourFromValue()
{
    auto* slider = getSlider();
    if (slider == nullptr)
        return;

    const float start = (float) minimum;
    const float d = (float) slider->getValue() - start;
    // For minimum 20, maximum 120 and value 70, d is 50 and m is 100. A maximum at or below the
    // minimum makes m zero, and the track shows the plain base colour.
    const float m = (float) juce::jmax (maximum, minimum) - start;
    const auto colour = valueColour (baseColour, d, m);
    if (auto* mod = dynamic_cast<ModSlider*> (slider))
        mod->setTrackColour (colour);
    else
        slider->setColour (juce::Slider::trackColourId, colour);
    labelColour = colour.contrasting (valueBoxContrast);
    repaint();
}

void ControllersArea::Controller::setShowValue (bool show)
{
    showValue = show;
    if (auto* slider = getSlider())
    {
        if (show)
            slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
        else
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }
    repaint();
}

void ControllersArea::Controller::applyChosenColour (juce::Colour c)
{
    if (widget == nullptr)
    {
        // Its widget takes the colour when it is made.
        baseColour = c;
        repaint();
    }
    else if (type == LayoutItem::fader)
    {
        auto* slider = getSlider();
        slider->setColour (juce::Slider::textBoxTextColourId, c.contrasting (valueBoxContrast));
        slider->setColour (juce::Slider::trackColourId, c);
        labelColour = c.contrasting (valueBoxContrast);
        // Comes last and settles the track and label colours anew from the slider's value, so
        // below the maximum the track is a weaker shade than the one chosen. The value box text
        // keeps its contrast to the chosen colour.
        setBaseColour (c);
    }
    else if (type == LayoutItem::knob)
    {
        getSlider()->setColour (juce::Slider::trackColourId, c);
        labelColour = c;
        setBaseColour (c);
    }
    else
    {
        setButtonColours (c);
        baseColour = c;
        repaint();
    }
}

LayoutItem ControllersArea::Controller::toItem() const
{
    LayoutItem item;
    item.x = getX();
    item.y = getY();
    item.w = getWidth();
    item.h = getHeight();
    // The base colour, not the shade shown for the current value; saving the shade would weaken
    // the colour with each round of saving and loading.
    item.colour = baseColour.getARGB();
    item.kind = kind;
    item.channel = channel;
    item.number = number;
    item.value = getValue();
    item.maximum = maximum;
    item.minimum = minimum;
    item.type = type;
    item.label = label;
    item.id = id;
    return item;
}

void ControllersArea::Controller::release()
{
    // Whoever holds the control deletes it next; nothing it had queued may reach anyone.
    removeAllChangeListeners();
}

void ControllersArea::Controller::resized()
{
    getResizer().setBounds (getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);
    layOutWidget();
    // Sent for any change of size, whether by the resizer or by code.
    sendChangeMessage();
}

void ControllersArea::Controller::layOutWidget()
{
    if (widget == nullptr)
        return;

    widget->setBounds (getLocalBounds());
    if (type == LayoutItem::fader)
        if (auto* slider = getSlider())
        {
            // A 100 x 40 fader lies down, a 40 x 100 one stands, and a square one stands too.
            const auto style = slider->getSliderStyle();
            if (style == juce::Slider::LinearBarVertical && getHeight() < getWidth())
                slider->setSliderStyle (juce::Slider::LinearBar);
            else if (style == juce::Slider::LinearBar && getHeight() >= getWidth())
                slider->setSliderStyle (juce::Slider::LinearBarVertical);
        }
}

void ControllersArea::Controller::paintOverChildren (juce::Graphics& g)
{
    // Drawn again here because the widget fills the control and covers the frame that paint() drew
    // beneath it.
    DraggableComponent::paint (g);
    if (! showLabel)
        return;

    int boxHeight = 0;
    // Stays transparent until a widget is made, so the label of a control without one does not
    // show.
    juce::Colour colour = labelColour;
    if (auto* slider = getSlider())
    {
        if (slider->getTextBoxPosition() != juce::Slider::NoTextBox)
            boxHeight = slider->getTextBoxHeight();
    }
    else if (auto* button = getButton())
    {
        // Contrasts with the face being shown: the full colour when on, the dimmed one when off.
        colour = (button->getToggleState() ? labelColour : dimmed (labelColour)).contrasting (0.77f);
    }

    g.setColour (colour);
    g.setFont (12.0f);
    // Centres the label in what the value box leaves: 100 high with a 20 high box gives 76,
    // without a box 96. A control lower than the box would give a negative height, which is cut to
    // 0.
    g.drawFittedText (label, 0, 0, getWidth(), juce::jmax (0, getHeight() - (boxHeight + 4)), juce::Justification::centred, 1);
}

} // namespace brivota
