/*
 * Turns clicks, drags and choices into direct calls on the block, and polls the block for what to
 * show. The player's state stays in the block, so a new editor starts from whatever the block is
 * doing. The timer refreshes tempo, position and times silently, which keeps a shown value from
 * coming back as a command. The track list is filled at construction and after a file has been
 * chosen in the dialog, whose answer arrives later through chooseFile's callback.
 */
#include "blocks/midi_generators/MIDIPlayerEditor.h"

#include <cmath>

namespace brivota
{

MIDIPlayer::MIDIPlayerEditor::MIDIPlayerEditor (MIDIPlayer& p)
    : InternalPluginEditor (p), block (p)
{
    for (auto* button : { &loadButton, &playButton, &pauseButton, &continueButton, &resetButton, &loopButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    loopButton.setClickingTogglesState (true);
    loopButton.setToggleState (block.isLooping(), juce::dontSendNotification);

    timeLabel.setJustificationType (juce::Justification::centred);
    timeLabel.setMinimumHorizontalScale (0.5f);   // a failed path is long
    addAndMakeVisible (timeLabel);

    // The slider runs over a fraction of the file, not seconds, so a file of another length needs
    // no new range.
    positionSlider.setRange (0.0, 1.0, 0.0);
    positionSlider.addListener (this);
    addAndMakeVisible (positionSlider);

    tempoSlider.setRange (0.1, 4.0, 0.05);
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    tempoSlider.setValue (block.tempoFactor->get(), juce::dontSendNotification);
    tempoSlider.addListener (this);
    addAndMakeVisible (tempoSlider);

    trackBox.addListener (this);
    addAndMakeVisible (trackBox);

    updateTrackList();
    showTimes();

    setSize (400, 240);
    setResizable (false, false);
    startTimer (timerPeriodMs);
}

MIDIPlayer::MIDIPlayerEditor::~MIDIPlayerEditor()
{
    stopTimer();
    fileChooser.reset();
}

void MIDIPlayer::MIDIPlayerEditor::resized()
{
    const int rowHeight = getHeight() / 6;
    const int columnWidth = 380;
    const int left = (getWidth() - columnWidth) / 2;
    const int controlHeight = 24;

    const auto row = [&] (int index)
    {
        const int top = index * rowHeight;
        const int height = index == 5 ? getHeight() - top : rowHeight;
        return top + (height - controlHeight) / 2;
    };

    loadButton.setBounds (left, row (0), columnWidth, controlHeight);
    timeLabel.setBounds (left, row (1), columnWidth, controlHeight);
    positionSlider.setBounds (left, row (2), columnWidth, controlHeight);

    int x = left;
    for (auto* button : { &playButton, &pauseButton, &continueButton, &resetButton, &loopButton })
    {
        button->setBounds (x, row (3), 70, controlHeight);
        x += 77;
    }

    tempoSlider.setBounds (left, row (4), columnWidth, controlHeight);
    trackBox.setBounds (left, row (5), columnWidth, controlHeight);
}

// The small addition keeps a product such as 1000.9999999 from being floored a millisecond short.
// 3725.5 seconds are 3725500 ms: 62 minutes wrap to 2, leaving 5 seconds and 500 ms, shown as
// "02:05:500".
juce::String MIDIPlayer::MIDIPlayerEditor::formatTime (double seconds)
{
    // The duration's own minutes and seconds: no calendar time, so no time zone.
    const auto millis = std::isfinite (seconds) && seconds > 0.0 ? (juce::int64) std::floor (seconds * 1000.0 + 1e-6) : (juce::int64) 0;
    const auto minutes = (int) ((millis / 60000) % 60);
    const auto secs = (int) ((millis / 1000) % 60);
    const auto ms = (int) (millis % 1000);
    return juce::String (minutes).paddedLeft ('0', 2) + ":" + juce::String (secs).paddedLeft ('0', 2) + ":"
         + juce::String (ms).paddedLeft ('0', 3);
}

void MIDIPlayer::MIDIPlayerEditor::showTimes()
{
    // An error stands in place of the times, tick after tick, until a load opens its file.
    const auto failed = block.getLoadError();
    if (failed.isNotEmpty())
    {
        timeLabel.setText ("Could not open " + block.getFailedPath() + ": " + failed, juce::dontSendNotification);
        return;
    }
    timeLabel.setText (formatTime (block.getPlayPosition()) + " / " + formatTime (block.getFileLength()),
                       juce::dontSendNotification);
}

void MIDIPlayer::MIDIPlayerEditor::timerCallback()
{
    if (! juce::approximatelyEqual (tempoSlider.getValue(), (double) block.tempoFactor->get()))
        tempoSlider.setValue (block.tempoFactor->get(), juce::dontSendNotification);

    const double length = block.getFileLength();
    const double shown = length > 0.0 ? block.getPlayPosition() / length : 0.0;
    // While the mouse holds the slider, the player's progress must not pull it away from the hand.
    if (! positionSlider.isMouseButtonDown())
        positionSlider.setValue (shown, juce::dontSendNotification);

    showTimes();
}

void MIDIPlayer::MIDIPlayerEditor::buttonClicked (juce::Button* button)
{
    if (button == &loadButton)
        chooseFile();
    else if (button == &playButton)
        block.play();
    else if (button == &pauseButton)
        block.pause();
    else if (button == &continueButton)
        block.continuePlaying();
    else if (button == &resetButton)
        block.reset();
    else if (button == &loopButton)
        block.setLooping (loopButton.getToggleState());
}

// The position slider's fraction becomes seconds: 0.25 of a 200 s file asks for 50 s.
void MIDIPlayer::MIDIPlayerEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &tempoSlider)
        block.setTempoFactor ((float) tempoSlider.getValue());
    else if (slider == &positionSlider)
        block.setPlayPosition (positionSlider.getValue() * block.getFileLength());
}

void MIDIPlayer::MIDIPlayerEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Ids are one above the block's numbering, because 0 is the box's id for nothing selected: id
    // 1 is choice 0, all tracks, and id 4 is track 3.
    if (box == &trackBox && block.getNumTracks() != 0 && trackBox.getSelectedId() > 0)
        block.selectTrack (trackBox.getSelectedId() - 1);
}

void MIDIPlayer::MIDIPlayerEditor::updateTrackList()
{
    // Silent, like the selection below: a rebuild must not reach comboBoxChanged, as selectTrack
    // would mark a track change and silence the notes.
    trackBox.clear (juce::dontSendNotification);
    const int tracks = block.getNumTracks();
    if (tracks == 0)
        return;

    trackBox.addItem ("All tracks", 1);
    for (int k = 1; k <= tracks; ++k)
        trackBox.addItem ("Track number " + juce::String (k), k + 1);
    trackBox.setSelectedId (block.getSelectedTrack() + 1, juce::dontSendNotification);
}

void MIDIPlayer::MIDIPlayerEditor::chooseFile()
{
    // Held in a member because launchAsync returns before the dialog is answered; the chooser has
    // to live until then.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a MIDI file to open...",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.mid", nativeFileDialogs);

    // The editor may be gone when the answer comes; the SafePointer is then null.
    juce::Component::SafePointer<MIDIPlayerEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();
        if (safe == nullptr || chosen == juce::File())
            return;
        // The result needs no test: the two calls after it read the track count and the error from
        // the block, and so fit a failed load as well.
        safe->block.loadMidiFile (chosen);
        safe->updateTrackList();
        safe->showTimes();
    });
}

} // namespace brivota
