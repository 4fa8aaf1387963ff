#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "framework/InternalPluginEditor.h"
#include "framework/ProblemReport.h"

namespace brivota
{

/** The MIDI Monitor's editor: a row of buttons over a read-only log. Five times a second it
    takes what the block queued, writes one line per message (with time and bytes in front
    when asked) in one insertion and trims the log to the line limit in one deletion. Of a
    burst only the lines the log shows are written, and it shows at most maxShownLines.

    Message thread only; it meets the audio thread only through the block's queue and atomics. */
class MidiMonitorEditor : public InternalPluginEditor,
                          private juce::Timer,
                          private juce::ChangeListener,
                          private juce::Button::Listener,
                          private juce::Slider::Listener
{
public:
    static constexpr int timerMs = 200;

    /** The most lines the log shows, whatever the line limit (a stored state may ask for up to
        5,000,000; the slider goes to 1,000): the text editor lays its whole text out on every
        change, and a tick must not hold the message thread for long. */
    static constexpr int maxShownLines = 2000;
    static constexpr int minWidth = 580, maxWidth = 840, minHeight = 200, maxHeight = 800;

    explicit MidiMonitorEditor (MidiMonitorPlugin& block);
    ~MidiMonitorEditor() override;

    void resized() override;

    //==============================================================================
    /** The first rule of the table that matches (1 to 21), or 22: no line. */
    static int ruleFor (const juce::uint8* bytes, int numBytes, const bool* switches) noexcept;
    /** One message's text, empty when it gets no line. */
    static juce::String describeMessage (const juce::uint8* bytes, int numBytes, const bool* switches);
    /** The bytes as upper-case hexadecimal pairs separated by single spaces. */
    static juce::String bytesText (const juce::uint8* bytes, int numBytes);
    /** A note's name with its octave: 60 is C3. */
    static juce::String noteName (int note);

    /** Ticks per beat for the TicksPerBeat value (0: ticks hidden). */
    static int ticksPerBeatFor (float value) noexcept;
    /** Frames per second for the FramesPerSec value: 0 milliseconds, 29.97 drop frame. */
    static double frameRateFor (float value) noexcept;
    /** A display time: timeMode 0 bars|beats|ticks, 1 SMPTE, 2 sample delta. */
    static juce::String formatTime (double displayTime, int numerator, int denominator, double tempo,
                                    int timeMode, float ticksPerBeatValue, float framesPerSecValue);
    juce::String formatTime (double displayTime, int numerator, int denominator, double tempo) const;

    //==============================================================================
    void timerCallback() override;
    void refreshFromBlock();
    void menuItemChosen (int itemId);
    /** The MENU popup as it is shown now. */
    juce::PopupMenu makeMenu();

    /** What SAVE writes for a chosen file: the MIDI file, the text file or both. */
    struct SaveTargets
    {
        juce::File midiFile, textFile;
    };
    static SaveTargets targetsFor (const juce::File& chosen);

    /** SAVE's end: asks before replacing files that exist, then writes (failures are reported). */
    void saveLog (const juce::File& chosen);
    /** Writes the targets without asking; returns the problems (empty when all went well). */
    juce::StringArray writeLog (const SaveTargets& targets);

    juce::TextEditor& getListing() noexcept { return listing; }
    juce::TextButton* findButton (const juce::String& text);
    juce::Slider& getMaxLinesSlider() noexcept { return maxLinesSlider; }
    int getLineCount() const noexcept { return lineCount; }
    int getTimeMode() const noexcept { return timeMode; }

    /** Where problems go (tests set it); the warning window otherwise. */
    ProblemHandler onProblem;
    /** Asks whether to replace files (tests set it); an OK/Cancel window otherwise. */
    std::function<void (const juce::String& question, std::function<void (bool)> answer)> confirm;
    /** Whether SAVE uses the desktop's file dialog. */
    bool nativeFileDialogs = true;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void showMenu();
    void chooseFile();
    void showLostCounts();

    MidiMonitorPlugin& block;
    juce::TextButton clearButton { "CLEAR" }, powerButton { "POWER" }, thruButton { "THRU" }, bytesButton { "BYTES" },
        wrapButton { "WRAP" }, timeButton { "TIME" }, saveButton { "SAVE" }, menuButton { "MENU" };
    juce::TextEditor listing { "Listing" };
    juce::Slider maxLinesSlider { "MaxLines" };
    juce::Label lost;

    int timeMode = 0;
    bool showBytes = true;
    bool wordWrap = false;
    int lineLimit = 256;
    int lineCount = 0;
    /** Lines the log held when it opened: they are not counted against the limit. */
    int openedLines = 0;
    /** The length of each line of the log, "\n" included, oldest first. */
    std::deque<int> lineLengths;

    struct Taken
    {
        int offset, size;
        double time;
    };
    std::vector<Taken> taken;
    std::vector<juce::uint8> takenBytes;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorEditor)
};

} // namespace brivota
