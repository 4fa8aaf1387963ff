#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "blocks/midi_generators/LayoutsModel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/Slider.h"

namespace brivota
{

/** What hears the widgets of a controller surface and the fields of its editor. */
class ControllerListener : public juce::Button::Listener,
                           public juce::Slider::Listener,
                           public juce::TextEditor::Listener,
                           public juce::ComboBox::Listener
{
};

/** The MIDI data of a control of the surface. */
struct MidiController
{
    juce::uint8 kind = 11;
    juce::uint8 channel = 0;
    juce::uint8 number = 0;
    juce::uint8 value = 0;
    juce::uint8 maximum = 127;
    juce::uint8 minimum = 0;
    bool showLabel = true;
    bool showValue = true;
};

/** The surface of the MIDI Controller editor: it holds the user's controls. In play mode the
    controls' widgets take the mouse; in edit mode the controls are selected, moved (snapped to
    the grid when it is on), resized and recoloured. Sends its change message whenever the
    selection changes. Message thread. */
class ControllersArea : public juce::GroupComponent,
                        public juce::ChangeBroadcaster
{
public:
    static constexpr int gridSize = 8;

    class Controller;
    class Resizer;

    /** A movable, resizable control: a widget filling it and a resizer in its corner. Sends its
        change message when it moved, was resized or recoloured. */
    class DraggableComponent : public juce::Component,
                               public juce::ChangeListener,
                               public juce::ChangeBroadcaster
    {
    public:
        static constexpr int resizerSize = 12;

        DraggableComponent (int type, juce::ComponentDragger& dragger);
        ~DraggableComponent() override;

        virtual void setBaseColour (juce::Colour) {}
        virtual juce::Colour getBaseColour() const { return {}; }

        /** Locked is play mode: the widget takes the mouse and the resizer is hidden. */
        void setLocked (bool shouldBeLocked);
        bool isLocked() const noexcept { return locked; }

        /** A colour selector in a call-out box next to the control; each change of it becomes
            the control's colour. */
        void showColourChooser();
        /** The selector of the open call-out box; null when none is open. */
        juce::ColourSelector* getColourChooser() const noexcept { return colourChooser.getComponent(); }

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        /** Where a moved control's top-left corner lands with the grid on. */
        static juce::Point<int> snapToGrid (juce::Point<int> p) noexcept;

        juce::Component* getWidget() const noexcept { return widget.get(); }
        juce::Component& getResizer() noexcept;

        const int type;
        bool selected = false;
        juce::Colour labelColour { juce::Colours::transparentBlack };

    protected:
        /** The chooser's colour applied to the widget, per type. */
        virtual void applyChosenColour (juce::Colour c) { setBaseColour (c); }

        void setWidget (std::unique_ptr<juce::Component>);
        bool isGridEnabled() const;

        std::unique_ptr<juce::Component> widget;

    private:
        std::unique_ptr<Resizer> resizer;
        juce::ComponentDragger& dragger;
        juce::ComponentBoundsConstrainer constrainer;
        juce::Component::SafePointer<juce::ColourSelector> colourChooser;
        bool locked = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableComponent)
    };

    /** The fader and knob widget: the editors' slider, which the arrow keys step. */
    class ModSlider : public Slider
    {
    public:
        ModSlider() = default;

        /** The track colour, which follows every value: only the track is drawn again (a
            slider remakes its value box on any colour change, which a tick of incoming values
            would do for every control). */
        void setTrackColour (juce::Colour);

        void colourChanged() override;

    private:
        bool changingTrackOnly = false;
    };

    /** The 12 x 12 square in a control's corner that resizes it: in steps of the grid (offsets cut
        toward zero) when the grid is on, never below 8 x 8. */
    class Resizer : public juce::Component
    {
    public:
        static constexpr int minimumSize = LayoutItem::minimumExtent;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        /** The grid of the first surface above; on when there is none. */
        bool isGridEnabled() const;

        /** A control's new size from its size at mouse-down and the drag's offset. */
        static juce::Point<int> resizedSize (juce::Point<int> start, juce::Point<int> offset, bool grid) noexcept;

    private:
        int startWidth = 0, startHeight = 0;
    };

    /** One control: a fader, knob, momentary or toggle button with its MIDI data, label and
        colours, tied to its layout item by id. */
    class Controller : public DraggableComponent,
                       public MidiController,
                       public LayoutsModel::Control
    {
    public:
        Controller (int type, juce::Colour baseColour, juce::ComponentDragger& dragger);
        ~Controller() override;

        /** A control built from an item, its changes heard by model, with its widget heard by
            listener, or without one until makeWidget when withWidget is false. The item takes
            the control's id. */
        static std::unique_ptr<Controller> createFromItem (ControllerListener& listener, juce::ChangeListener& model,
                                                           LayoutItem& item, juce::ComponentDragger& dragger,
                                                           bool withWidget = true);

        /** Gives a control made without a widget its widget, set up from the control's data;
            nothing when it has one. Until then the control keeps its value and draws nothing. */
        void makeWidget (ControllerListener& listener);
        bool hasWidget() const noexcept { return widget != nullptr; }

        /** A slider's value; a momentary button's maximum; a toggle's maximum when on, else its
            minimum. */
        juce::uint8 getValue() const;
        /** Shows v without notifying the widget's listeners and sends the change message (unless
            whoever calls tells the model itself); nothing when v is the value already. Returns
            whether the value changed. */
        bool setValue (juce::uint8 v, bool announce = true);

        void setBaseColour (juce::Colour) override;
        juce::Colour getBaseColour() const override { return baseColour; }

        /** The slider's track and the label follow the value: 70 % of the saturation and 50 % of
            the brightness at the range's start, all of them at its end. */
        void updateColourFromValue();
        /** A slider's range [minimum, max (maximum, minimum)] in steps of 1. */
        void updateRange();
        /** The value box below a slider (60 x 20, editable) when on, none when off. */
        void setShowValue (bool);

        juce::Slider* getSlider() const noexcept { return dynamic_cast<juce::Slider*> (widget.get()); }
        juce::Button* getButton() const noexcept { return dynamic_cast<juce::Button*> (widget.get()); }

        /** A control on its way out: its item goes with it. */
        void markDeleted() noexcept { deleted = true; }

        bool isMarkedDeleted() const override { return deleted; }
        LayoutItem toItem() const override;
        void release() override;

        void resized() override;
        void paintOverChildren (juce::Graphics&) override;

        juce::String label;
        const juce::Uuid id;

    protected:
        void applyChosenColour (juce::Colour c) override;

    private:
        void setButtonColours (juce::Colour c);
        /** The widget fills the control; a fader lies down when it is wider than high. */
        void layOutWidget();

        juce::Colour baseColour;
        bool deleted = false;
        std::unique_ptr<SharedLookAndFeelReference<KnobLookAndFeel>> knobLook;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Controller)
    };

    ControllersArea();
    ~ControllersArea() override;

    /** Snapping of moves and resizes. */
    bool useGrid = false;

    /** Controls are kept in layers of at most this many, each layer as large as the surface:
        JUCE paints a component's children by looking, for each child in view, at every child
        above it, which for a hundred thousand controls in view is ten billion looks. */
    static constexpr int controlsPerLayer = 128;

    /** Shows the control above every other one (the surface does not own it). */
    void addControl (juce::Component& control);
    /** Takes the control off the surface. */
    void removeControl (juce::Component& control);
    /** Takes every control off the surface. */
    void removeAllControls();
    /** Moves the control above every other one, keeping its place on the surface. */
    void bringToFront (juce::Component& control);
    /** The controls from the lowest to the topmost. */
    juce::Array<juce::Component*> getControls() const;

    /** Clears every control's selection, repaints and sends the change message. */
    void deselectAll();
    /** The lowest selected control; null when none is. */
    Controller* getSelectedController() const;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** The shown colour of a slider's value (d above the start of a range m wide). */
    static juce::Colour valueColour (juce::Colour base, float d, float m);

private:
    class Layer;
    Layer& topLayerWithRoom();

    std::vector<std::unique_ptr<Layer>> layers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersArea)
};

} // namespace brivota
