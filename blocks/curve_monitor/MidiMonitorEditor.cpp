/*
 * Shows incoming MIDI messages as lines of text, and offers switches, a settings menu and saving
 * to file. On each timer tick the editor empties the block's display queue, drops the messages the
 * filters reject, writes the rest as lines and trims the oldest. ruleFor picks a rule number for a
 * message and describeMessage turns that number into words, so the two must agree. Settings live
 * in the block: the controls write there, and refreshFromBlock copies them back into the editor.
 * lineLengths mirrors the lines in the listing, so whatever changes the text must change it too.
 */
#include "blocks/curve_monitor/MidiMonitorEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace brivota
{
namespace
{
template <typename... Args>
juce::String printf (const char* format, Args... args)
{
    char text[96];
    // snprintf cuts a longer result to 95 characters plus the terminator instead of running over
    // the buffer.
    std::snprintf (text, sizeof (text), format, args...);
    return juce::String (text);
}

// A byte beyond the end reads as 0, so a message cut short can still be described.
int byteAt (const juce::uint8* b, int n, int i) noexcept
{
    return i < n ? (int) b[i] : 0;
}

const char* mmcName (int command) noexcept
{
    switch (command)
    {
        case 1: return "stop";
        case 2: return "play";
        case 3: return "deferredplay";
        case 4: return "fastforward";
        case 5: return "rewind";
        case 6: return "recordStart";
        case 7: return "recordStop";
        case 9: return "pause";
        default: return "";
    }
}

constexpr const char* saveTitle = "Save MIDI file/log...";
} // namespace

//==============================================================================
MidiMonitorEditor::MidiMonitorEditor (MidiMonitorPlugin& b)
    : InternalPluginEditor (b), block (b)
{
    // The size the block keeps is the user's: read before the first layout (the resize limits
    // make one) stores the editor's size in the block.
    const int savedWidth = block.uiWidth.load(), savedHeight = block.uiHeight.load();

    for (auto* button : { &clearButton, &powerButton, &thruButton, &bytesButton, &wrapButton, &timeButton, &saveButton, &menuButton })
    {
        button->setToggleState (true, juce::dontSendNotification);
        button->addListener (this);
        if (button != &timeButton)
        {
            button->setWantsKeyboardFocus (false);
            button->setMouseClickGrabsKeyboardFocus (false);
        }
        addAndMakeVisible (button);
    }

    listing.setMultiLine (true, false);
    listing.setReadOnly (true);
    listing.setScrollbarsShown (true);
    listing.setScrollBarThickness (12);
    listing.setCaretVisible (false);
    listing.setReturnKeyStartsNewLine (false);
    listing.setPopupMenuEnabled (true);
    listing.setMouseClickGrabsKeyboardFocus (false);
    listing.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    addAndMakeVisible (listing);

    lost.setJustificationType (juce::Justification::centredRight);
    lost.setColour (juce::Label::textColourId, juce::Colours::orange);
    addAndMakeVisible (lost);

    maxLinesSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    maxLinesSlider.setRange (1.0, 1000.0, 1.0);
    maxLinesSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    // The slider is not a child of the editor: makeMenu places it in the popup menu, at this same
    // size.
    maxLinesSlider.setSize (200, 16);
    maxLinesSlider.addListener (this);

    // Room for a full queue's worth of messages, taken at each tick.
    taken.reserve ((size_t) MidiDisplayQueue::messageCapacity);
    // Four bytes per message is only a starting size; the vector grows when a tick brings many
    // long messages.
    takenBytes.reserve ((size_t) MidiDisplayQueue::messageCapacity * 4);

    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setResizable (true, false);
    setSize (juce::jlimit (minWidth, maxWidth, savedWidth), juce::jlimit (minHeight, maxHeight, savedHeight));

    // Messages left from an earlier editor are stale: the log starts from now.
    block.display.discardAll();
    block.setEditorOpen (true);
    startTimer (timerMs);

    lineCount = 0;
    block.changeNotifier.addChangeListener (this);
    refreshFromBlock();

    // The log kept while no editor was open: its newest lines, as many as the listing shows.
    const auto& kept = block.logText;
    // Lengths are counted in characters and include the line break, because timerCallback later
    // deletes old lines by character range. A last line without a break counts as well.
    lineLengths.clear();
    int length = 0;
    for (auto c = kept.getCharPointer(); ! c.isEmpty();)
        if (++length, c.getAndAdvance() == '\n')
        {
            lineLengths.push_back (length);
            length = 0;
        }
    if (length > 0)
        lineLengths.push_back (length);
    // Sums the lengths of the surplus oldest lines, so the kept text can be cut once at that
    // position.
    int from = 0;
    while ((int) lineLengths.size() > maxShownLines)
    {
        from += lineLengths.front();
        lineLengths.pop_front();
    }
    listing.setText (from > 0 ? kept.substring (from) : kept, false);
    // These lines do not count towards lineLimit: timerCallback adds them on top of it until the
    // log is cleared.
    openedLines = (int) lineLengths.size();
    listing.moveCaretToEnd();
}

MidiMonitorEditor::~MidiMonitorEditor()
{
    // The listing's text goes back into the block here, and the constructor of the next editor
    // reads it from there.
    block.setEditorOpen (false);
    auto text = listing.getText();
    // One line ending, not one more at every reopening.
    if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
        text << "\n";
    block.logText = text;
    stopTimer();
    block.changeNotifier.removeChangeListener (this);
    maxLinesSlider.removeListener (this);
}

// The power button is also found as "POWER", since its own text switches between "ON" and "OFF".
juce::TextButton* MidiMonitorEditor::findButton (const juce::String& text)
{
    for (auto* button : { &clearButton, &powerButton, &thruButton, &bytesButton, &wrapButton, &timeButton, &saveButton, &menuButton })
        if (button->getButtonText() == text || (button == &powerButton && text == "POWER"))
            return button;
    return nullptr;
}

void MidiMonitorEditor::resized()
{
    clearButton.setBounds (8, 2, 52, 20);
    saveButton.setBounds (72, 2, 52, 20);
    menuButton.setBounds (136, 2, 52, 20);
    powerButton.setBounds (200, 2, 52, 20);
    bytesButton.setBounds (264, 2, 52, 20);
    wrapButton.setBounds (328, 2, 52, 20);
    timeButton.setBounds (392, 2, 52, 20);
    thruButton.setBounds (456, 2, 52, 20);
    // Starts 8 pixels after the last button and leaves 8 at the right edge: 516 + (width - 524) =
    // width - 8. jmax keeps the size from going negative in a narrow window.
    lost.setBounds (516, 2, juce::jmax (0, getWidth() - 524), 20);
    listing.setBounds (8, 26, juce::jmax (0, getWidth() - 16), juce::jmax (0, getHeight() - 30));

    // refreshFromBlock compares the editor with these values, so a resize must be stored or the
    // next refresh would set the old size again.
    block.uiWidth.store (getWidth());
    block.uiHeight.store (getHeight());
}

//==============================================================================
void MidiMonitorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFromBlock();
}

void MidiMonitorEditor::refreshFromBlock()
{
    const float timeModeValue = block.getParameterValue (MidiMonitorPlugin::timeModeIndex);
    lineLimit = juce::jmax (1, block.maxLines.load());
    showBytes = block.isOn (MidiMonitorPlugin::showBytesIndex);
    // The parameter has three zones: exactly 0 is bars and beats, 1 or more is the sample delta,
    // and anything between is SMPTE.
    timeMode = timeModeValue == 0.0f ? 0 : (timeModeValue >= 1.0f ? 2 : 1);
    // Set silently, because sliderValueChanged would send another change message and so lead back
    // here. The slider ends at 1000 while lineLimit keeps a larger value from the block.
    maxLinesSlider.setValue (lineLimit, juce::dontSendNotification);

    const bool power = block.isOn (MidiMonitorPlugin::powerIndex);
    powerButton.setButtonText (power ? "ON" : "OFF");
    powerButton.setToggleState (power, juce::dontSendNotification);
    thruButton.setToggleState (block.isOn (MidiMonitorPlugin::thruIndex), juce::dontSendNotification);
    wrapButton.setToggleState (block.isOn (MidiMonitorPlugin::wordWrapIndex), juce::dontSendNotification);
    bytesButton.setToggleState (showBytes, juce::dontSendNotification);
    timeButton.setToggleState (block.isOn (MidiMonitorPlugin::showTimeIndex), juce::dontSendNotification);

    const int w = juce::jlimit (minWidth, maxWidth, block.uiWidth.load());
    const int h = juce::jlimit (minHeight, maxHeight, block.uiHeight.load());
    if (w != getWidth() || h != getHeight())
        setSize (w, h);

    const bool wrap = block.isOn (MidiMonitorPlugin::wordWrapIndex);
    if (wrap != wordWrap)
    {
        wordWrap = wrap;
        listing.setMultiLine (true, wrap);
    }
    repaint();
}

//==============================================================================
void MidiMonitorEditor::timerCallback()
{
    const bool showTime = block.isOn (MidiMonitorPlugin::showTimeIndex);
    // Read once per tick, so the pass that counts lines and the pass that writes them judge by the
    // same filters even if a switch changes meanwhile.
    bool on[MidiMonitorPlugin::numSwitches];
    for (int s = 0; s < MidiMonitorPlugin::numSwitches; ++s)
        on[s] = block.getSwitch (s);

    taken.clear();
    takenBytes.clear();
    // The bytes are valid only during the callback, so they are copied. An offset is kept rather
    // than a pointer, since takenBytes may move when it grows.
    block.display.popAll ([this] (const juce::uint8* bytes, int size, double time)
    {
        const auto offset = takenBytes.size();
        taken.push_back ({ (int) offset, size, time });
        takenBytes.resize (offset + (size_t) size);
        std::memcpy (takenBytes.data() + offset, bytes, (size_t) size);
    });
    showLostCounts();

    // Which messages get a line.
    int numLines = 0;
    // A negative size marks a message without a line. That is unambiguous because push refuses
    // sizes below 1.
    for (auto& t : taken)
        if (ruleFor (takenBytes.data() + t.offset, t.size, on) != 22)
            ++numLines;
        else
            t.size = -t.size; // no line

    // The log keeps its opening lines plus the line limit, and shows at most maxShownLines of
    // them: of a burst only the lines it shows are written.
    lineCount = (int) juce::jmin ((juce::int64) lineLimit, (juce::int64) lineCount + numLines);
    const int shown = (int) juce::jmin ((juce::int64) maxShownLines, (juce::int64) openedLines + lineCount);
    const int skipped = juce::jmax (0, numLines - shown);
    const int numerator = block.timeSigNumerator.load(), denominator = block.timeSigDenominator.load();
    const double tempo = block.tempo.load();

    juce::String text;
    std::vector<int> newLengths;
    newLengths.reserve ((size_t) (numLines - skipped));
    int seen = 0;
    for (const auto& t : taken)
    {
        // The order of the tests matters: seen advances only for messages that have a line, so
        // exactly the oldest skipped lines are left out.
        if (t.size < 0 || seen++ < skipped)
            continue;

        const auto* bytes = takenBytes.data() + t.offset;
        auto line = describeMessage (bytes, t.size, on);
        if (showBytes)
            line = bytesText (bytes, t.size) + "    " + line;
        if (showTime)
            line = formatTime (t.time, numerator, denominator, tempo) + "    " + line;
        line << "\n";
        newLengths.push_back (line.length());
        text << line;
    }

    // With nothing to add or trim, the listing is left alone, so a user who has scrolled back is
    // not thrown to the end. After the limit is lowered, the second test fails and the trimming
    // runs even without new messages.
    if (newLengths.empty() && (int) lineLengths.size() <= shown)
        return;

    if ((int) newLengths.size() >= shown)
    {
        // The new lines fill the log: they replace it in one go.
        listing.setText (text, false);
        lineLengths.assign (newLengths.begin(), newLengths.end());
    }
    else
    {
        // One insertion at the end, then the oldest lines leave in one deletion. Read-only, the
        // listing keeps no undo copies of either.
        if (text.isNotEmpty())
        {
            listing.moveCaretToEnd();
            listing.insertTextAtCaret (text);
            lineLengths.insert (lineLengths.end(), newLengths.begin(), newLengths.end());
        }

        // Adds up the characters of the lines that leave: two lines of 2 and 3 characters, breaks
        // included, give the region 0 to 5. Inserting empty text over that selection deletes it.
        int surplus = 0;
        while ((int) lineLengths.size() > shown)
        {
            surplus += lineLengths.front();
            lineLengths.pop_front();
        }
        if (surplus > 0)
        {
            listing.setHighlightedRegion ({ 0, surplus });
            listing.insertTextAtCaret ({});
        }
    }
    listing.moveCaretToEnd();
}

void MidiMonitorEditor::showLostCounts()
{
    // Both are running totals, not counts for this tick; a total of zero leaves its part out.
    const auto dropped = block.display.getNumDropped();
    const auto unrecorded = block.getNumNotRecorded();
    juce::StringArray parts;
    if (dropped > 0)
        parts.add ("not shown: " + juce::String (dropped));
    if (unrecorded > 0)
        parts.add ("not recorded: " + juce::String (unrecorded));
    const auto text = parts.joinIntoString (", ");
    if (lost.getText() != text)
        lost.setText (text, juce::dontSendNotification);
}

//==============================================================================
int MidiMonitorEditor::ruleFor (const juce::uint8* b, int n, const bool* on) noexcept
{
    using M = MidiMonitorPlugin;
    if (b == nullptr || n < 1)
        return 22;

    const int status = b[0];
    const int kind = status & 0xF0;
    if ((kind == 0x80 || kind == 0x90) && on[M::useNotes]) return 1;
    if (kind == 0xB0 && on[M::useCC]) return 2;
    if (kind == 0xE0 && on[M::usePB]) return 3;
    if (kind == 0xA0 && on[M::usePA]) return 4;
    if (kind == 0xD0 && on[M::useCP]) return 5;
    if (kind == 0xC0 && on[M::usePC]) return 6;
    if (status == 0xF0 && on[M::useSysEx]) return 7;

    if (on[M::useOther])
    {
        if (n >= 2 && status == 0xFF && b[1] == 0x58) return 8;
        if (n >= 2 && status == 0xFF && b[1] == 0x51) return 9;
        if (MidiMonitorPlugin::isMachineControl (b, n)) return 10;
        if (status == 0xFA) return 11;
        if (status == 0xFB) return 12;
        if (status == 0xFC) return 13;
        if (status == 0xF2) return 14;
        if (status == 0xF3 && n == 2) return 15;
        if (status == 0xF1) return 16;
        // The length test also protects describeMessage, which reads bytes 5 to 8 for this rule
        // without byteAt.
        if (n >= 10 && status == 0xF0 && b[1] == 0x7F && b[3] == 0x01 && b[4] == 0x01) return 17;
    }
    if (status == 0xF8 && on[M::useClock]) return 18;
    if (on[M::useOther])
    {
        if (status == 0xFE) return 19;
        if (status == 0xFF) return 20;
        return 21;
    }
    return 22;
}

juce::String MidiMonitorEditor::noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 60 gives index 0 and 60 / 12 - 2 = 3, so "C3"; note 0 is "C-2" and note 127 is "G8".
    // The note must not be negative.
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

juce::String MidiMonitorEditor::describeMessage (const juce::uint8* b, int n, const bool* on)
{
    const int rule = ruleFor (b, n, on);
    if (rule == 22)
        return {};

    const int d1 = byteAt (b, n, 1), d2 = byteAt (b, n, 2);
    // Built for every rule but used only by the channel messages, rules 1 to 6. The low four bits
    // count from 0, the display from 1.
    const auto channel = "Ch." + juce::String ((b[0] & 0x0F) + 1) + "  ";
    switch (rule)
    {
        case 1:
            // A note-on with velocity 0 is shown as "Off", as MIDI treats it as a note-off.
            return channel + "Note " + ((b[0] & 0xF0) == 0x90 && d2 != 0 ? "On: " : "Off: ") + noteName (d1) + " ("
                   + juce::String (d1) + "), Velocity: " + juce::String (d2);
        case 2:
        {
            const char* controller = juce::MidiMessage::getControllerName (d1);
            return channel + "CC #" + juce::String (d1) + " (" + (controller != nullptr ? controller : "") + "), Value: " + juce::String (d2);
        }
        case 3:
        {
            // The second data byte holds the upper seven bits: 0x00 0x40 gives 8192, the centre,
            // and 0x00 0x41 gives 8320, shown as (+128).
            const int v = d2 * 128 + d1;
            const auto offset = v == 8192 ? juce::String (" (Center)")
                                          : (v < 8192 ? " (" + juce::String (v - 8192) + ")" : " (+" + juce::String (v - 8192) + ")");
            return channel + "Pitch Wheel: " + juce::String (v) + offset;
        }
        case 4: return channel + "Poly Aftertouch: " + noteName (d1) + " (" + juce::String (d1) + "), Value: " + juce::String (d2);
        case 5: return channel + "Channel Pressure: " + juce::String (d1);
        case 6: return channel + "Program Change: " + juce::String (d1 + 1);
        // The count leaves out the first and last byte, the 0xF0 and 0xF7 that frame the message:
        // 6 bytes are shown as 4.
        case 7: return "Sysex: " + juce::String (n - 2) + " bytes";
        // The denominator is stored as a power of two: byte 3 = 6 and byte 4 = 3 give 6 / 8. The
        // limit of 30 keeps the shift within an int for a damaged message.
        case 8: return "Time Signature: " + juce::String (byteAt (b, n, 3)) + " / " + juce::String (1 << juce::jmin (30, byteAt (b, n, 4)));
        case 9:
        {
            // A 24-bit number, highest byte first, in microseconds per quarter note: 07 A1 20 is
            // 500000 and is shown in seconds, as 0.5.
            const int micros = (byteAt (b, n, 3) << 16) | (byteAt (b, n, 4) << 8) | byteAt (b, n, 5);
            return "Tempo: " + juce::String (micros / 1000000.0);
        }
        case 10: return juce::String ("MMC: ") + mmcName (byteAt (b, n, 4));
        case 11: return "MIDI Start";
        case 12: return "MIDI Continue";
        case 13: return "MIDI Stop";
        case 14: return "Song Position: " + juce::String (d2 * 128 + d1);
        case 15: return "Select Song: " + juce::String (d1);
        case 16: return "MTC Quarter Frame: " + juce::String (d1 >> 4) + " " + juce::String (d1 & 0x0F);
        case 17:
        {
            static const char* const rates[] = { "fps24", "fps25", "fps30drop", "fps30" };
            // This byte holds two values: the low five bits are the hour, the two above them the
            // rate. 0x61 gives hour 1 and rate 3, "fps30".
            const int hours = b[5];
            return "MTC Full Frame: " + juce::String (hours & 0x1F) + ":" + juce::String (b[6]) + ":" + juce::String (b[7]) + ":"
                   + juce::String (b[8]) + " timecode: " + rates[(hours >> 5) & 3];
        }
        case 18: return "MIDI Clock";
        case 19: return "Active Sense";
        case 20: return "MIDI Reset";
        default: return "??? (" + juce::String (n) + " bytes)";
    }
}

juce::String MidiMonitorEditor::bytesText (const juce::uint8* b, int n)
{
    // Upper case on purpose: JUCE's toHexString writes lower case.
    static const char digits[] = "0123456789ABCDEF";
    juce::String text;
    // Two digits and a separator per byte, so the text need not grow while it is built.
    text.preallocateBytes ((size_t) juce::jmax (0, n) * 3 + 1);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            text << ' ';
        text << digits[b[i] >> 4] << digits[b[i] & 0x0F];
    }
    return text;
}

//==============================================================================
int MidiMonitorEditor::ticksPerBeatFor (float v) noexcept
{
    if (v == 0.0f) return 960;
    if (v < 0.1f) return 768;
    if (v < 0.2f) return 480;
    if (v < 0.3f) return 384;
    if (v < 0.4f) return 240;
    if (v < 0.5f) return 192;
    if (v < 0.6f) return 120;
    if (v < 0.65f) return 100;
    if (v < 0.7f) return 96;
    if (v < 0.8f) return 48;
    if (v < 0.9f) return 16;
    if (v < 1.0f) return 4;
    return 0;
}

double MidiMonitorEditor::frameRateFor (float v) noexcept
{
    if (v == 0.0f) return 0.0;
    if (v < 0.1f) return 10.0;
    if (v < 0.2f) return 15.0;
    if (v < 0.3f) return 24.0;
    if (v < 0.4f) return 25.0;
    if (v < 0.5f) return 29.97;
    if (v < 0.6f) return 30.0;
    if (v < 0.7f) return 50.0;
    if (v < 0.8f) return 60.0;
    if (v < 0.9f) return 75.0;
    if (v < 1.0f) return 100.0;
    return 120.0;
}

juce::String MidiMonitorEditor::formatTime (double displayTime, int numerator, int denominator, double tempo) const
{
    return formatTime (displayTime, numerator, denominator, tempo, timeMode,
                       block.getParameterValue (MidiMonitorPlugin::ticksPerBeatIndex),
                       block.getParameterValue (MidiMonitorPlugin::framesPerSecIndex));
}

// t is read in one of two ways: modes 0 and 1 take it as quarter notes, while mode 2 splits it
// into a whole part and millionths. The sign is kept apart, since the calculations of modes 0 and
// 1 use the absolute value.
juce::String MidiMonitorEditor::formatTime (double t, int numerator, int denominator, double tempo, int mode,
                                            float ticksValue, float framesValue)
{
    const char* sign = t < 0.0 ? "-" : "";
    // Written as a negation so that NaN is replaced as well. Together with the 4/4 fallback below,
    // it keeps the divisions away from zero.
    if (! (tempo > 0.0))
        tempo = 120.0;
    if (numerator <= 0 || denominator <= 0)
        numerator = denominator = 4;

    if (mode == 2)
    {
        const double whole = std::trunc (t);
        // Rounding recovers the whole number that the binary fraction only approximates: 12.000256
        // becomes "b.12 s.0256". The padding sets a minimum of four digits; larger values take
        // more.
        const auto micros = (juce::int64) std::llround ((t - whole) * 1000000.0);
        return "b." + juce::String ((juce::int64) whole) + " s." + juce::String (micros).paddedLeft ('0', 4);
    }

    if (mode == 1)
    {
        // At tempo 120, t = 5 is 2.5 seconds. At 25 frames per second, f is 62 % 25 = 12 and the
        // part after "::" is the hundredths of a frame, 50, so the text is "00:00:02:12::50".
        const double seconds = std::abs (t * 60.0 / tempo);
        const double rate = frameRateFor (framesValue);
        const auto h = (int) (seconds / 3600.0);
        const auto m = (int) (seconds / 60.0) % 60;
        const auto s = (int) seconds % 60;
        juce::String text;
        if (rate == 0.0)
        {
            text = printf ("%s%02d:%02d:%02d.%03d", sign, h, m, s, (int) (seconds * 1000.0) % 1000);
            return text + "::" + printf ("%02d", (int) (1000.0 * seconds * 100.0) % 100);
        }

        const int f = (int) (rate * seconds) % juce::jmax (1, (int) rate);
        // An exact comparison works here because frameRateFor returns this same literal.
        if (rate == 29.97)
        {
            // Drop-frame numbering skips labels, not frames: two at each minute except every
            // tenth, so ten minutes hold 17982 frames and skip 18 labels. Frame 1799 is labelled
            // 00;00;59;29. For frame 1800, (1800 - 2) / 1798 = 1 adds 2, and label 1802 reads
            // 00;01;00;02. Below 2, mm - 2 is negative but the division still gives 0.
            const int frames = (int) (seconds * 29.97);
            const int d = frames / 17982, mm = frames % 17982;
            const int labelled = frames + 18 * d + 2 * ((mm - 2) / 1798);
            text = printf ("%s%02d;%02d;%02d;%.2d", sign, (labelled / 108000) % 24, (labelled / 1800) % 60, (labelled / 30) % 60, labelled % 30);
        }
        else if (rate == 10.0)
            text = printf ("%s%02d:%02d:%02d:%.1d", sign, h, m, s, f);
        else if (rate == 120.0)
            text = printf ("%s%02d:%02d:%02d:%03d", sign, h, m, s, f);
        else
            text = printf ("%s%02d:%02d:%02d:%.2d", sign, h, m, s, f);
        return text + "::" + printf ("%02d", (int) (rate * seconds * 100.0) % 100);
    }

    const int ticksPerBeat = ticksPerBeatFor (ticksValue);
    // The bar's length in quarter notes, 3 for 6/8; p is then the position within the bar, in
    // beats of the denominator. In 4/4 with 960 ticks, t = 5.5 lies in bar 2 with p = 1.5, so the
    // text is "2|2|480".
    const double quarters = numerator * 4.0 / denominator;
    const double at = std::abs (t);
    int bar = (int) (at / quarters) + 1;
    const double p = std::fmod (at, quarters) / quarters * numerator;
    int beat = (int) p + 1;
    const double frac = p - std::floor (p);
    int ticks = ticksPerBeat == 960 ? (int) std::lround (960.0 * frac) : (int) (ticksPerBeat * frac);

    // Only the rounding used for 960 ticks can reach a full beat: a fraction of 0.9999 rounds to
    // 960. The carry then moves on to the next beat and, after the last one, to the next bar.
    if (ticksPerBeat != 0 && ticks == ticksPerBeat)
    {
        ticks = 0;
        if (++beat > numerator)
        {
            beat = 1;
            ++bar;
        }
    }
    // Before zero, beats and ticks are counted back from the end of the bar. In 4/4 with 960
    // ticks, t = -0.5 first gives 1|1|480 and turns into 0|4|479; t = -5.5 becomes -1|3|479. Bar 0
    // is written without a sign.
    if (t < 0.0)
    {
        --bar;
        beat = numerator - beat + 1;
        ticks = ticksPerBeat - ticks - 1;
    }

    juce::String text;
    if (bar != 0)
        text << sign;
    text << bar << "|" << beat;
    if (ticksPerBeat != 0)
    {
        text << "|";
        // Pads to the width of the largest tick number, so columns line up: three digits above 100
        // ticks, two from 10 to 100 (100 ticks end at 99), and none for 4.
        if (ticksPerBeat > 100)
            text << (ticks < 10 ? "00" : (ticks < 100 ? "0" : ""));
        else if (ticksPerBeat >= 10 && ticks < 10)
            text << "0";
        text << ticks;
    }
    return text;
}

//==============================================================================
void MidiMonitorEditor::buttonClicked (juce::Button* button)
{
    // Changes only the parameter; the look of the button is left to refreshFromBlock.
    const auto toggle = [this] (int index)
    {
        // The index-based call is what this block's parameters are (JUCE 7 deprecates it).
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        block.setParameterNotifyingHost (index, block.isOn (index) ? 0.0f : 1.0f);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    };

    if (button == &clearButton)
    {
        // The counters must be cleared with the text: a leftover lineLengths would make the next
        // trimming delete characters that are no longer there.
        listing.clear();
        block.resetRecording();
        lineCount = 0;
        openedLines = 0;
        lineLengths.clear();
    }
    else if (button == &powerButton) toggle (MidiMonitorPlugin::powerIndex);
    else if (button == &thruButton) toggle (MidiMonitorPlugin::thruIndex);
    else if (button == &bytesButton) toggle (MidiMonitorPlugin::showBytesIndex);
    else if (button == &wrapButton) toggle (MidiMonitorPlugin::wordWrapIndex);
    else if (button == &timeButton) toggle (MidiMonitorPlugin::showTimeIndex);
    else if (button == &saveButton) chooseFile();
    else if (button == &menuButton) showMenu();
}

void MidiMonitorEditor::sliderValueChanged (juce::Slider*)
{
    // Nothing is trimmed here: the change message leads to refreshFromBlock, which takes over the
    // limit, and the next timer tick shortens the listing.
    block.maxLines.store (juce::jlimit (1, 5000000, (int) maxLinesSlider.getValue()));
    block.changeNotifier.sendChangeMessage();
}

// The ids are a contract with menuItemChosen: 1 to 9 filters, 30 to 42 ticks, 50 to 61 frame
// rates, 101 to 103 time modes. An item moved or added here needs the same change in the tables
// there.
juce::PopupMenu MidiMonitorEditor::makeMenu()
{
    using M = MidiMonitorPlugin;
    const float ticks = block.getParameterValue (M::ticksPerBeatIndex);
    const float frames = block.getParameterValue (M::framesPerSecIndex);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Time Mode:");
    menu.addItem (101, "Bars|Beats|Ticks", true, timeMode == 0);

    juce::PopupMenu ticksMenu;
    static const char* const tickNames[] = { "hide ticks", "4", "16", "48", "96", "100", "120", "192", "240", "384", "480", "768", "960" };
    static const int tickValues[] = { 0, 4, 16, 48, 96, 100, 120, 192, 240, 384, 480, 768, 960 };
    // The tick mark compares the resulting number, not the raw parameter, so a value from anywhere
    // within a range marks its item.
    for (int i = 0; i < 13; ++i)
        ticksMenu.addItem (30 + i, tickNames[i], true, ticksPerBeatFor (ticks) == tickValues[i]);
    menu.addSubMenu ("Ticks per beat", ticksMenu, timeMode == 0);

    menu.addItem (102, "SMPTE", true, timeMode == 1);
    juce::PopupMenu framesMenu;
    struct FrameItem { int id; const char* name; double rate; };
    // Listed by falling rate, but "29.97 drop" has id 61, the last one, so its value stands at the
    // end of frameValues and not in display order.
    static const FrameItem frameItems[] = { { 50, "ms (1000)", 0.0 }, { 51, "120", 120.0 }, { 52, "100", 100.0 }, { 53, "75", 75.0 },
                                            { 54, "60", 60.0 }, { 55, "50", 50.0 }, { 56, "30", 30.0 }, { 61, "29.97 drop", 29.97 },
                                            { 57, "25", 25.0 }, { 58, "24", 24.0 }, { 59, "15", 15.0 }, { 60, "10", 10.0 } };
    for (const auto& item : frameItems)
        framesMenu.addItem (item.id, item.name, true, frameRateFor (frames) == item.rate);
    menu.addSubMenu ("Frames per second", framesMenu, timeMode == 1);

    menu.addItem (103, "Sample Delta", true, timeMode == 2);
    menu.addSeparator();
    menu.addSectionHeader ("Max Lines:");
    // The menu only refers to the slider, which stays a member of the editor. The final false
    // keeps a click on it from choosing the item and closing the menu.
    menu.addCustomItem (200, maxLinesSlider, 200, 16, false);
    menu.addSeparator();
    menu.addSectionHeader ("Filter Events:");
    static const char* const filterNames[] = { "Notes", "CCs", "Pitch Wheel", "Program Change", "Poly Aftertouch", "Channel Pressure", "Clock", "SysEx", "Other" };
    static const int filterSwitches[] = { M::useNotes, M::useCC, M::usePB, M::usePC, M::usePA, M::useCP, M::useClock, M::useSysEx, M::useOther };
    for (int i = 0; i < 9; ++i)
        menu.addItem (1 + i, filterNames[i], true, block.getSwitch (filterSwitches[i]));
    return menu;
}

void MidiMonitorEditor::showMenu()
{
    // The menu answers later, when the editor may already be gone; the safe pointer is then null
    // and the choice is ignored.
    juce::Component::SafePointer<MidiMonitorEditor> safe (this);
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe] (int id)
    {
        if (safe != nullptr)
            safe->menuItemChosen (id);
    });
}

void MidiMonitorEditor::menuItemChosen (int id)
{
    using M = MidiMonitorPlugin;
    static const int filterSwitches[] = { M::useNotes, M::useCC, M::usePB, M::usePC, M::usePA, M::useCP, M::useClock, M::useSysEx, M::useOther };
    static const float tickValues[] = { 1.0f, 0.91f, 0.81f, 0.71f, 0.65f, 0.61f, 0.51f, 0.41f, 0.31f, 0.21f, 0.11f, 0.051f, 0.0f };
    static const float frameValues[] = { 0.0f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f, 0.4f };

    // An id outside these ranges, such as 0 for a dismissed menu or 200 for the slider, changes
    // nothing.
    if (id >= 1 && id <= 9)
    {
        const int s = filterSwitches[id - 1];
        block.setSwitch (s, ! block.getSwitch (s));
        block.changeNotifier.sendChangeMessage();
    }
    else if (id >= 101 && id <= 103)
        block.setParameter (M::timeModeIndex, id == 101 ? 0.0f : (id == 102 ? 0.5f : 1.0f));
    else if (id >= 30 && id <= 42)
        block.setParameter (M::ticksPerBeatIndex, tickValues[id - 30]);
    else if (id >= 50 && id <= 61)
        block.setParameter (M::framesPerSecIndex, frameValues[id - 50]);
}

//==============================================================================
MidiMonitorEditor::SaveTargets MidiMonitorEditor::targetsFor (const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    const auto path = chosen.getFullPathName();
    const int dot = path.lastIndexOfChar ('.');
    // A dot counts only after the last slash: in "/a.b/take" it belongs to the folder, so the name
    // has no extension and both take.mid and take.txt are written. "take.mid" gives only the MIDI
    // file, and any other extension only the text.
    const bool hasExtension = dot > path.lastIndexOfChar ('/');
    if (! hasExtension)
        return { chosen.withFileExtension (".mid"), chosen.withFileExtension (".txt") };
    if (chosen.hasFileExtension ("mid"))
        return { chosen, {} };
    return { {}, chosen };
}

void MidiMonitorEditor::chooseFile()
{
    // Held in a member because the chooser must outlive this method: the dialog runs
    // asynchronously.
    fileChooser = std::make_unique<juce::FileChooser> (saveTitle, juce::File::getCurrentWorkingDirectory(), "*.txt; *.mid", nativeFileDialogs);
    juce::Component::SafePointer<MidiMonitorEditor> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            safe->saveLog (chooser.getResult());
    });
}

void MidiMonitorEditor::saveLog (const juce::File& chosen)
{
    const auto targets = targetsFor (chosen);
    if (targets.midiFile == juce::File() && targets.textFile == juce::File())
        return; // cancelled

    // Checked here because the dialog shows only the name typed, while targetsFor may have made
    // two file names from it. One question covers both.
    juce::StringArray existing;
    for (const auto& f : { targets.midiFile, targets.textFile })
        if (f != juce::File() && f.exists())
            existing.add (f.getFullPathName());

    juce::Component::SafePointer<MidiMonitorEditor> safe (this);
    // Captures copies, since the answer may come after this method has returned and after the
    // editor has closed.
    const auto write = [safe, targets] (bool go)
    {
        if (safe == nullptr || ! go)
            return;
        for (const auto& problem : safe->writeLog (targets))
            reportProblem (safe->onProblem, saveTitle, problem);
    };

    if (existing.isEmpty())
    {
        write (true);
        return;
    }

    const auto question = "Replace " + existing.joinIntoString (" and ") + "?";
    if (confirm != nullptr)
        confirm (question, write);
    else
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, saveTitle, question, "Replace", "Cancel", this,
                                            juce::ModalCallbackFunction::create ([write] (int result) { write (result != 0); }));
}

// The two files are independent: a failure of the first does not stop the second. An empty list
// means there is nothing to report; a recording that was written but had filled up also adds an
// entry.
juce::StringArray MidiMonitorEditor::writeLog (const SaveTargets& targets)
{
    juce::StringArray problems;
    if (targets.midiFile != juce::File())
    {
        const auto saved = block.saveMidiFile (targets.midiFile);
        if (! saved.written)
            problems.add ("The MIDI file " + targets.midiFile.getFullPathName() + " was not saved: " + saved.error);
        else if (saved.notRecorded > 0)
            problems.add ("The recording was full: " + juce::String (saved.notRecorded)
                          + " later messages are not in " + targets.midiFile.getFileName() + ".");
    }
    // Saves what the listing holds now, so lines already trimmed or filtered out are absent. The
    // text is written without a byte order mark and with "\r\n" line ends.
    if (targets.textFile != juce::File() && ! targets.textFile.replaceWithText (listing.getText(), false, false, "\r\n"))
        problems.add ("The log " + targets.textFile.getFullPathName() + " was not saved.");
    return problems;
}

} // namespace brivota
