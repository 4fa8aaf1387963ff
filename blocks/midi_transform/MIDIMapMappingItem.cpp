/*
 * One row of the rule list: it shows a copy of a rule as two captions and turns clicks, menu
 * choices and dialog texts into changes of that copy. Each change ends in setAction, which stores
 * the action with the rule and its id and sends a change message; the list model then applies it
 * to the block and hands the row its rule again through setRule. Menu item ids carry the type and
 * data value packed into one number, which menuItemChosen takes apart. At most one message dialog
 * is open per row, and it belongs to the rule shown when it was opened.
 */
#include "blocks/midi_transform/MIDIMapMappingItem.h"

#include "blocks/midi_transform/MIDIMapMessageDialog.h"
#include "framework/NativeDialog.h"

namespace brivota
{

using MappingItem = MIDIMap::MappingListBoxModel::MappingItem;

namespace
{
constexpr int noteOff = 0x80, noteOn = 0x90, polyPressure = 0xa0, controlChange = 0xb0, programChange = 0xc0,
              channelPressure = 0xd0, pitchBend = 0xe0;

// The six types with a data value to choose, in menu order.
constexpr int valueTypes[] = { noteOff, noteOn, polyPressure, controlChange, programChange, channelPressure };

// Built once and shared, since each row fills its menus from these labels. Octaves count from -2:
// 60 gives "C", 60 / 12 - 2 = 3, so "C3 (0x3C) (60)", and 0 gives "C-2 (0x00) (0)".
const juce::StringArray& getNoteLabels()
{
    static const juce::StringArray labels = []
    {
        const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        juce::StringArray l;
        for (int n = 0; n < 128; ++n)
            l.add (names[n % 12] + juce::String (n / 12 - 2) + " (" + intToHexString (n, 2) + ") (" + juce::String (n) + ")");
        return l;
    }();
    return labels;
}

// Drops the channel nibble: 0x95 becomes 0x90.
int typeOf (int code) noexcept { return code & 0xf0; }

// The data part of a caption: a note label for the note types, else hexadecimal and decimal.
juce::String describeValue (int type, int value)
{
    switch (typeOf (type))
    {
        case controlChange:
        case programChange:
        case channelPressure:
            return juce::isPositiveAndBelow (value, 128) ? intToHexString (value, 2) + " (" + juce::String (value) + ")"
                                                        : "? (" + juce::String (value) + ")";
        default:
            return MappingItem::getNoteLabel (value);
    }
}

juce::String menuLabel (int type, int value)
{
    switch (type)
    {
        case controlChange:
        {
            auto label = juce::String (value) + " (" + intToHexString (value, 2) + ")";
            // getControllerName returns null for a controller number without a name; the label
            // then ends after the hexadecimal value.
            if (const auto* controller = juce::MidiMessage::getControllerName (value))
                label << " (" << controller << ")";
            return label;
        }
        case programChange:
            return juce::String (value);
        default:
            return MappingItem::getNoteLabel (value);
    }
}

void addValueSubmenus (juce::PopupMenu& menu, const char* lastItem)
{
    for (const int type : valueTypes)
    {
        juce::PopupMenu values;
        // The id is type * 256 + value, so Note On 60 is 0x90 * 256 + 60 = 36924.
        for (int v = 0; v < 128; ++v)
            values.addItem (type * 256 + v, menuLabel (type, v));
        // The last item has the value 128, one above the data bytes. As a source it is anyNumber
        // as it stands; as a destination menuItemChosen adds 1, which makes it fromInput (129).
        values.addItem (type * 256 + 0x80, lastItem);
        menu.addSubMenu (MappingItem::getTypeName (type), values);
    }
}
} // namespace

//==============================================================================
juce::String MappingItem::getTypeName (int type)
{
    switch (typeOf (type))
    {
        case noteOff:         return "Note Off";
        case noteOn:          return "Note On";
        case polyPressure:    return "Poly Pressure";
        case controlChange:   return "Control Change";
        case programChange:   return "Program Change";
        case channelPressure: return "Channel Pressure";
        case pitchBend:       return "Pitch Bend";
        default:              return "? (" + juce::String (type) + ")";
    }
}

juce::String MappingItem::getNoteLabel (int value)
{
    return juce::isPositiveAndBelow (value, 128) ? getNoteLabels()[value] : "? (" + juce::String (value) + ")";
}

juce::String MappingItem::describeSource (const Mapping& r)
{
    if (r.sourceMappingType == customSource)
        return r.sourceData;
    if (r.sourceT == 0)
        return "<Nothing>";

    auto caption = getTypeName (r.sourceT);
    // Pitch bend rules have no data value to choose, so the caption is the type name alone.
    if (typeOf (r.sourceT) != pitchBend)
        caption << " | " << (r.sourceC == anyNumber ? juce::String ("Any") : describeValue (r.sourceT, r.sourceC));
    return caption;
}

juce::String MappingItem::describeDestination (const Mapping& r)
{
    if (r.destMappingType == filteredDestination)
        return "Filtered";
    if (r.destMappingType == customDestination)
        return r.destData;

    auto caption = getTypeName (r.destT);
    // destC is one higher than the byte sent: 61 is shown as note 60, "C3". An unset 0 becomes -1
    // and is shown as "? (-1)".
    if (typeOf (r.destT) != pitchBend)
        caption << " | " << (r.destC == fromInput ? juce::String ("As input") : describeValue (r.destT, r.destC - 1));
    return caption;
}

//==============================================================================
MappingItem::MappingItem()
{
    // The menu callback tells the two buttons apart by the name "source", so these names are more
    // than labels.
    sourceButton.setName ("source");
    destinationButton.setName ("destination");

    for (juce::Button* b : { (juce::Button*) &sourceButton, (juce::Button*) &destinationButton, (juce::Button*) &deleteButton,
                             (juce::Button*) &upButton, (juce::Button*) &downButton, (juce::Button*) &stopButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // The three narrow buttons stand almost together; drawn as a group they keep room for their texts.
    deleteButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    upButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    downButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    addValueSubmenus (sourceMenu, "Any");
    sourceMenu.addItem (pitchBendSource, "Pitch Bend");
    sourceMenu.addItem (customItem, "Custom");

    addValueSubmenus (destinationMenu, "Map from input");
    destinationMenu.addItem (pitchBendDestination, "Pitch Bend");
    destinationMenu.addItem (customItem, "Custom");
    destinationMenu.addItem (filteredItem, "Filtered");

    // Offered in place of destinationMenu when the source is a pattern, which cannot be combined
    // with a type destination.
    customSourceDestinationMenu.addItem (customItem, "Custom");
    customSourceDestinationMenu.addItem (filteredItem, "Filtered");

    refreshCaptions();
}

MappingItem::~MappingItem()
{
    // The dialog's content was given a reference to this row, so it has to go before the row does.
    closeDialog();
}

void MappingItem::setRule (int newRow, juce::uint32 newRuleId, const Mapping& newRule)
{
    // The list reuses rows, so a call may bring another rule. An open dialog would then hold the
    // text of the former rule and is closed; with the same id it stays open, even if the rule has
    // moved to another row number.
    const bool sameRule = newRuleId == ruleId;
    if (! sameRule)
        closeDialog();

    // A change not yet taken by the model stays in the copy.
    if (! sameRule || pendingAction == noAction)
        rule = newRule;

    row = newRow;
    ruleId = newRuleId;
    // Silent, because a refresh is no user action: a notification could reach buttonClicked and
    // post a change.
    stopButton.setToggleState (rule.stopIfMapped, juce::dontSendNotification);
    refreshCaptions();
}

void MappingItem::refreshCaptions()
{
    sourceButton.setButtonText (describeSource (rule));
    destinationButton.setButtonText (describeDestination (rule));
}

void MappingItem::resized()
{
    const auto inner = getLocalBounds().reduced (3);
    // Widths count in units of 4.8 % of the inner width, rounded down. With an inner width of 300
    // the unit is 14: the source button gets 94 pixels and a gap of 7, and the stop button ends at
    // 290.
    const int u = (int) (inner.getWidth() * 0.048);
    int x = inner.getX();

    const auto place = [&] (juce::Component& c, double width, int gapAfter)
    {
        // The last controls shrink, down to a width of 0, when the row runs out of room.
        const int w = juce::jlimit (0, (int) (width * u), inner.getRight() - x);
        c.setBounds (x, inner.getY(), w, inner.getHeight());
        x += w + gapAfter;
    };

    place (sourceButton, 6.75, (int) (0.5 * u));
    place (destinationButton, 6.75, (int) (0.5 * u));
    place (deleteButton, 1.4, u / 8);
    place (upButton, 1.25, u / 8);
    place (downButton, 1.35, u / 8);
    place (stopButton, 2.25, 0);
}

//==============================================================================
void MappingItem::buttonClicked (juce::Button* b)
{
    if (b == &sourceButton || b == &destinationButton)
    {
        auto& menu = b == &sourceButton ? sourceMenu
                         : (rule.sourceMappingType == customSource ? customSourceDestinationMenu : destinationMenu);

        // The menu answers later, when the list may have deleted the row. The button is deleted
        // along with its row, so the pointer is null by then and the choice is dropped.
        juce::Component::SafePointer<juce::Button> button (b);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (b), [button] (int chosen)
        {
            if (auto* clicked = button.getComponent())
                if (auto* item = dynamic_cast<MappingItem*> (clicked->getParentComponent()))
                    item->menuItemChosen (clicked->getName() == "source", chosen);
        });
    }
    else if (b == &deleteButton)
    {
        setAction (deleteRule);
    }
    else if (b == &upButton)
    {
        setAction (moveUp);
    }
    else if (b == &downButton)
    {
        setAction (moveDown);
    }
    else if (b == &stopButton)
    {
        rule.stopIfMapped = stopButton.getToggleState();
        setAction (ruleChanged);
    }
}

void MappingItem::menuItemChosen (bool sourceButtonChosen, int itemId)
{
    // JUCE reports 0 when the menu is dismissed without a choice.
    if (itemId == 0)
        return;

    // The rule stays unchanged until the dialog hands its text to applyMessage, so closing the
    // dialog without that keeps the old setting.
    if (itemId == customItem)
    {
        openMessageDialog (sourceButtonChosen);
        return;
    }

    if (sourceButtonChosen)
    {
        // Undoes the packing of addValueSubmenus: 36924 gives type 0x90 and value 60, and "Any"
        // gives 128, which is anyNumber.
        rule.sourceT = itemId / 256;
        rule.sourceC = itemId % 256;
        rule.sourceMappingType = typeSource;
    }
    else
    {
        const int type = itemId / 256;
        // A pattern source can only be filtered or sent to a custom message.
        if (rule.sourceMappingType != customSource || type == filteredType)
        {
            // Values are stored one higher, so that 0 can mean unset: note 60 becomes 61, and "Map
            // from input" 128 + 1 = fromInput.
            rule.destC = itemId == filteredItem ? 0 : itemId % 256 + 1;
            rule.destT = type;
            rule.destMappingType = type == filteredType ? filteredDestination : typeDestination;
        }
    }

    setAction (ruleChanged);
    refreshCaptions();
}

// The message arrives later, and by then the row may show another rule, so id and rule are copied
// now. Being asynchronous, it also keeps the model from deleting the row inside its own click.
// Calls made before delivery merge into one message, and the last action counts.
void MappingItem::setAction (Action action)
{
    pendingAction = action;
    pendingRuleId = ruleId;
    pendingRule = rule;
    sendChangeMessage();
}

//==============================================================================
void MappingItem::openMessageDialog (bool forSource)
{
    // The row keeps a pointer to a single dialog, so an earlier one is closed before it is
    // replaced.
    closeDialog();

    auto& button = forSource ? sourceButton : destinationButton;
    auto content = std::make_unique<MIDIEditor> (*this, forSource, forSource ? rule.sourceData : rule.destData);
    content->setSize (140, 60);

    const auto background = button.findColour (juce::ResizableWindow::backgroundColourId);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Custom";
    // Ownership of the content passes to the dialog window; the row must not delete it.
    options.content.setOwned (content.release());
    options.componentToCentreAround = &button;
    // Scales a colour part to five sevenths, 210 to 150. The product is computed as int, so 255 *
    // 5 does not overflow.
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) (c * 5 / 7); };
    options.dialogBackgroundColour = juce::Colour::fromRGBA (darker (background.getRed()), darker (background.getGreen()),
                                                             darker (background.getBlue()), background.getAlpha());
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;

    dialog = launchWithNativeTitleBar (options, { 140, 60 }, { 140, 60 });
}

void MappingItem::applyMessage (bool toSource, juce::uint32 forRuleId, const juce::String& text)
{
    // A text meant for a rule that this row no longer shows is ignored, so it cannot land on
    // another rule.
    if (forRuleId != ruleId)
        return;

    if (toSource)
    {
        rule.sourceData = text;
        rule.sourceMappingType = customSource;
        // A pattern source has no type destination, so that one falls back to "Filtered"; a custom
        // destination message is kept.
        if (rule.destMappingType == typeDestination)
            rule.destMappingType = filteredDestination;
    }
    else
    {
        rule.destData = text;
        rule.destMappingType = customDestination;
    }

    setAction (ruleChanged);
    refreshCaptions();
}

// The pointer is null when no dialog was opened or the window is already gone, and deleting null
// does nothing, so this may be called at any time.
void MappingItem::closeDialog()
{
    // Deleting a modal window takes it out of the modal stack at once.
    delete dialog.getComponent();
    dialog = nullptr;
}

} // namespace brivota
