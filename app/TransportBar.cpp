/*
 * Runs the transport buttons and edits tempo and time signature, with the document's properties as
 * the source of truth. Edits travel from label to property to player, while updateFromDocument
 * carries stored values the other way, into labels and player. Labels are set without notification
 * except while dragging, where the notification is what leads to tempoTextChanged; this keeps a
 * refresh from storing what it has just read. In the plug-in edition the labels are neither shown
 * nor listened to, and updateFromDocument returns at once.
 */
#include "app/TransportBar.h"

#include "app/UIRoot.h"
#include "framework/ContextMenuOptions.h"
#include "framework/NumberText.h"

namespace brivota
{

TitleBarComponent::TransportBar::TransportBar (UIRoot& root)
    : uiRoot (root)
{
    // The toggles start as stopped and are set by hand from then on, without notification.
    stopButton.setToggleState (true, juce::dontSendNotification);
    playButton.setToggleState (false, juce::dontSendNotification);

    tempoLabel.setJustificationType (juce::Justification::centred);
    // A single click does not open the text editor, a double click does, which leaves the plain
    // press free for dragging.
    tempoLabel.setEditable (false, true);
    tempoLabel.onTextChange = [this] { tempoTextChanged(); };
    tempoCaption.setJustificationType (juce::Justification::centred);
    tempoCaption.setFont (tempoCaption.getFont().withHeight (9.0f));

    numeratorLabel.setJustificationType (juce::Justification::right);
    numeratorLabel.setBorderSize ({});
    slashLabel.setJustificationType (juce::Justification::centred);
    slashLabel.setBorderSize ({});
    denominatorLabel.setJustificationType (juce::Justification::left);
    denominatorLabel.setBorderSize ({});
    timingCaption.setJustificationType (juce::Justification::centred);
    timingCaption.setFont (timingCaption.getFont().withHeight (9.0f));

    // The item ID is the numerator itself. IDs begin at 1, as a menu returns 0 when dismissed.
    for (int i = 1; i <= 32; ++i)
        numeratorMenu.addItem (i, juce::String (i));
    // Here the ID is the power of two: 1 to 5 show 2, 4, 8, 16 and 32. timeSignatureChosen repeats
    // the same shift, so the two must change together.
    for (int i = 1; i <= 5; ++i)
        denominatorMenu.addItem (i, juce::String (1 << i));

    stopButton.addListener (this);
    playButton.addListener (this);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (playButton);

    // Inside a host the host's play head rules time: only Stop and Play, the labels stay empty.
    if (uiRoot.isPluginEdition())
    {
        for (auto* label : { &tempoLabel, &tempoCaption, &numeratorLabel, &slashLabel, &denominatorLabel, &timingCaption })
            label->setText ({}, juce::dontSendNotification);
        return;
    }

    for (auto* c : std::initializer_list<juce::Component*> { &tempoLabel, &tempoCaption, &numeratorLabel, &slashLabel,
                                                             &denominatorLabel, &timingCaption })
        addAndMakeVisible (c);

    // The presses land on the labels, not on this bar; as their listener it gets the events with
    // eventComponent naming the label.
    for (auto* label : { &tempoLabel, &numeratorLabel, &denominatorLabel })
        label->addMouseListener (this, false);
}

TitleBarComponent::TransportBar::~TransportBar()
{
    // The labels are members and outlive this body, so they are still there to be detached from.
    // Where the listener was never added, removing it does nothing.
    for (auto* label : { &tempoLabel, &numeratorLabel, &denominatorLabel })
        label->removeMouseListener (this);
}

//==============================================================================
void TitleBarComponent::TransportBar::resized()
{
    const int h = getHeight();
    // The labels get the upper 16 pixels, the captions the rest. At a height of 30 a label is 12
    // high from y 2 and a caption 12 high from y 17; in a very low bar the heights stop at 0
    // instead of going negative.
    const int top = juce::jmin (h, 16);
    const int labelHeight = juce::jmax (0, top - 4);
    const int captionHeight = juce::jmax (0, h - top - 2);

    // Cells from the left, none wider than what is left of the bar.
    int x = 0;
    const auto cut = [&] (int width)
    {
        const int start = x;
        // At a width of 200 the tempo cell spans 60 to 93 and the denominator 129 to 151. At a
        // width of 100 the slash starts at 100 with no width, so what does not fit vanishes rather
        // than overlapping.
        x = juce::jmin (getWidth(), x + width);
        return juce::Range<int> (start, x);
    };

    const auto stop = cut (18);
    stopButton.setBounds (stop.getStart(), 0, stop.getLength(), h);
    cut (12);
    const auto play = cut (18);
    playButton.setBounds (play.getStart(), 0, play.getLength(), h);
    cut (12);
    const auto tempo = cut (33);
    tempoLabel.setBounds (tempo.getStart(), 2, tempo.getLength(), labelHeight);
    tempoCaption.setBounds (tempo.getStart(), top + 1, tempo.getLength(), captionHeight);
    cut (2);
    const auto numerator = cut (22);
    const auto slash = cut (12);
    const auto denominator = cut (22);
    numeratorLabel.setBounds (numerator.getStart(), 2, numerator.getLength(), labelHeight);
    slashLabel.setBounds (slash.getStart(), 2, slash.getLength(), labelHeight);
    denominatorLabel.setBounds (denominator.getStart(), 2, denominator.getLength(), labelHeight);
    // One caption lies under numerator, slash and denominator together.
    timingCaption.setBounds (numerator.getStart(), top + 1, denominator.getEnd() - numerator.getStart(), captionHeight);
}

//==============================================================================
void TitleBarComponent::TransportBar::buttonClicked (juce::Button* button)
{
    auto& player = uiRoot.getDocument().getPlayer();

    if (button == &stopButton)
    {
        // A first press stops, a second one (already stopped) rewinds.
        const bool wasPlaying = player.getPositionRecord().isPlaying;
        player.transportPlay (false);
        stopButton.setToggleState (true, juce::dontSendNotification);
        playButton.setToggleState (false, juce::dontSendNotification);
        if (! wasPlaying)
            player.transportRewind();
    }
    else if (button == &playButton)
    {
        player.transportPlay (true);
        playButton.setToggleState (true, juce::dontSendNotification);
        stopButton.setToggleState (false, juce::dontSendNotification);
    }
}

void TitleBarComponent::TransportBar::mouseDown (const juce::MouseEvent& e)
{
    // In the label's own coordinates, as are the positions mouseDrag compares it with.
    pressPosition = e.getPosition();

    if (e.eventComponent == &tempoLabel)
    {
        // Kept for the whole drag: mouseDrag adds the total distance to it, so steps do not pile
        // up.
        tempoAtPress = uiRoot.getDocument().getProperties().getWithDefault ("bpm", 120.0);
    }
    else if (e.eventComponent == &numeratorLabel || e.eventComponent == &denominatorLabel)
    {
        auto* label = static_cast<juce::Label*> (e.eventComponent);
        auto& menu = label == &numeratorLabel ? numeratorMenu : denominatorMenu;
        // The menu's answer comes later, when the label may be gone. Only this guarded pointer is
        // captured, and the static handler finds the bar through it.
        juce::Component::SafePointer<juce::Label> safe (label);
        showContextMenu (menu, juce::PopupMenu::Options(), [safe] (int result) { timeSignatureChosen (result, safe.getComponent()); });
    }
}

void TitleBarComponent::TransportBar::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
        return;

    // Up or right raises the tempo, a pixel a beat per minute; the larger movement counts.
    const auto position = e.getPosition();
    const int dy = pressPosition.y - position.y;
    const int dx = position.x - pressPosition.x;
    // Six up and two right from 120 gives 126; eight down and three right gives 112. On a tie the
    // vertical movement counts.
    const int change = std::abs (dy) < std::abs (dx) ? dx : dy;
    // The sum is cut to a whole number, so a drag from 120.5 by 3 gives 123. It may lie outside
    // the range here; tempoTextChanged, run by the notification, brings it back.
    tempoLabel.setText (juce::String ((juce::int64) (tempoAtPress + change)), juce::sendNotificationAsync);
}

void TitleBarComponent::TransportBar::tempoTextChanged()
{
    // Only the integer part is judged in this first step: "0.5" reads as 0 and becomes "1", "1200"
    // becomes "400". An empty text is left alone, to be handled below.
    const auto whole = tempoLabel.getText().getLargeIntValue();
    if (tempoLabel.getText().isNotEmpty())
    {
        if (whole < (juce::int64) minimumTempo)
            tempoLabel.setText ("1", juce::dontSendNotification);
        else if (whole > (juce::int64) maximumTempo)
            tempoLabel.setText ("400", juce::dontSendNotification);
    }

    auto& document = uiRoot.getDocument();
    const auto text = tempoLabel.getText();
    if (text.isEmpty())
    {
        // Nothing is stored: the label shows the tempo that stays.
        tempoLabel.setText (tempoToText (document.getProperties().getWithDefault ("bpm", 120.0)), juce::dontSendNotification);
        return;
    }

    // The whole text counts, not its integer part: 400.9 is above the limit too.
    const double tempo = juce::jlimit (minimumTempo, maximumTempo, readNumberText (text));
    document.getProperties().set ("bpm", tempo);
    document.getPlayer().setBpm (tempo);
    // Shows the stored value, so "400.9" turns into "400". The silent set keeps this method from
    // calling itself.
    tempoLabel.setText (tempoToText (tempo), juce::dontSendNotification);
}

juce::String TitleBarComponent::TransportBar::tempoToText (double bpm)
{
    // 120.0 becomes "120" and 120.5 keeps its decimals. The size limit keeps the cast within the
    // 64-bit range, and sends infinity to the plain conversion below.
    if (bpm == std::floor (bpm) && std::abs (bpm) < 1.0e15)
        return juce::String ((juce::int64) bpm);
    return juce::String (bpm);
}

void TitleBarComponent::TransportBar::timeSignatureChosen (int result, juce::Label* label)
{
    if (result == 0 || label == nullptr)
        return;

    // A static method has no bar of its own, so it is found among the label's parents; a label no
    // longer inside one changes nothing.
    auto* bar = label->findParentComponentOfClass<TransportBar>();
    if (bar == nullptr)
        return;

    auto& properties = bar->uiRoot.getDocument().getProperties();
    // The component name given at construction tells the labels apart, so renaming the numerator
    // label would send its choice to the denominator.
    if (label->getName() == "N")
    {
        label->setText (juce::String (result), juce::dontSendNotification);
        properties.set ("timeSigN", result);
    }
    else
    {
        // Item 3 gives 1 << 3 = 8. The limit keeps the shift within what an int can hold.
        const int denominator = 1 << juce::jlimit (0, 30, result);
        label->setText (juce::String (denominator), juce::dontSendNotification);
        properties.set ("timeSigD", denominator);
    }
    // After the property is set, as the call reads both values back from the document.
    bar->sendTimeSignatureToPlayer();
}

void TitleBarComponent::TransportBar::sendTimeSignatureToPlayer()
{
    auto& document = uiRoot.getDocument();
    auto& player = document.getPlayer();
    // Both parts are sent whichever was chosen; one that was never stored counts as 4.
    player.setTimeSigNumerator (document.getProperties().getWithDefault ("timeSigN", 4));
    player.setTimeSigDenominator (document.getProperties().getWithDefault ("timeSigD", 4));
}

void TitleBarComponent::TransportBar::updateFromDocument()
{
    if (uiRoot.isPluginEdition())
        return;

    auto& document = uiRoot.getDocument();
    auto& properties = document.getProperties();
    const double bpm = properties.getWithDefault ("bpm", 120.0);
    const int numerator = properties.getWithDefault ("timeSigN", 4);
    const int denominator = properties.getWithDefault ("timeSigD", 4);

    // Set silently: a notification would run tempoTextChanged and write the tempo back into the
    // document it came from.
    tempoLabel.setText (tempoToText (bpm), juce::dontSendNotification);
    numeratorLabel.setText (juce::String (numerator), juce::dontSendNotification);
    denominatorLabel.setText (juce::String (denominator), juce::dontSendNotification);

    auto& player = document.getPlayer();
    player.setTimeSigNumerator (numerator);
    player.setTimeSigDenominator (denominator);
    player.setBpm (bpm);
}

} // namespace brivota
