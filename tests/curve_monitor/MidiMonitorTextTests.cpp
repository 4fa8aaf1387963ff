// The MIDI Monitor's log texts: one line per message by the first rule that matches, and the
// three time formats.

#include <vector>
#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiMonitorEditor.h"

namespace brivota::test
{
namespace
{
using MonitorTextEditor = MidiMonitorEditor;
using Bytes = std::vector<juce::uint8>;

// Checks the editor's text functions directly, without a block or a window: describeMessage(),
// bytesText(), formatTime() and the two functions that turn a parameter from 0 to 1 into ticks or
// a frame rate. What a message reads as depends on the switches passed with it, so AllOn supplies
// a full set, and a test that needs one off changes its own copy. The nine values are written out;
// if numSwitches grew, the new switches would start as false here.
struct AllOn
{
    bool on[MidiMonitorPlugin::numSwitches] { true, true, true, true, true, true, true, true, true };
};

// The default switches are a temporary that lives until the end of the statement with the call, so
// the pointer is good while the text is being made but must not be kept.
juce::String describe (const Bytes& b, const bool* on = AllOn().on)
{
    return MonitorTextEditor::describeMessage (b.data(), (int) b.size(), on);
}

TEST (MidiMonitorText, EachRuleWritesItsLine)
{
    struct Case { Bytes bytes; const char* text; };
    // The numbers follow from the bytes. Data bytes carry seven bits, low part first: a pitch
    // wheel of 0x00 0x40 is 64 * 128 = 8192, the centre, and song position 0x10 0x02 is 2 * 128 +
    // 16 = 272. Tempo 0x07A120 is 500,000 microseconds, or 0.5 seconds a quarter note, and the
    // time signature's 3 is a power of two, so 8. A SysEx length leaves out the first and last
    // byte. Note 60 is C3, which puts note 0 at C-2.
    const Case cases[] = {
        { { 0x90, 0x3C, 0x64 }, "Ch.1  Note On: C3 (60), Velocity: 100" },
        { { 0x92, 0x3C, 0x00 }, "Ch.3  Note Off: C3 (60), Velocity: 0" },      // velocity 0 is an off
        { { 0x8F, 0x00, 0x40 }, "Ch.16  Note Off: C-2 (0), Velocity: 64" },
        { { 0x91, 0x7F, 0x01 }, "Ch.2  Note On: G8 (127), Velocity: 1" },
        { { 0xB0, 0x07, 0x65 }, "Ch.1  CC #7 (Volume (coarse)), Value: 101" },
        { { 0xB0, 0x03, 0x05 }, "Ch.1  CC #3 (), Value: 5" },                  // a controller without a name
        { { 0xE0, 0x00, 0x00 }, "Ch.1  Pitch Wheel: 0 (-8192)" },
        { { 0xE0, 0x7F, 0x7F }, "Ch.1  Pitch Wheel: 16383 (+8191)" },
        { { 0xE0, 0x00, 0x40 }, "Ch.1  Pitch Wheel: 8192 (Center)" },
        { { 0xA4, 0x3D, 0x22 }, "Ch.5  Poly Aftertouch: C#3 (61), Value: 34" },
        { { 0xD0, 0x55 }, "Ch.1  Channel Pressure: 85" },
        { { 0xC0, 0x00 }, "Ch.1  Program Change: 1" },
        { { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, "Sysex: 3 bytes" },
        { { 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08 }, "Time Signature: 6 / 8" },
        { { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }, "Tempo: 0.5" },
        { { 0xFA }, "MIDI Start" },
        { { 0xFB }, "MIDI Continue" },
        { { 0xFC }, "MIDI Stop" },
        { { 0xF2, 0x10, 0x02 }, "Song Position: 272" },
        { { 0xF3, 0x05 }, "Select Song: 5" },
        { { 0xF1, 0x35 }, "MTC Quarter Frame: 3 5" },
        { { 0xF8 }, "MIDI Clock" },
        { { 0xFE }, "Active Sense" },
        { { 0xFF }, "MIDI Reset" },
        { { 0xF3, 0x05, 0x01 }, "??? (3 bytes)" },
        { { 0xF4 }, "??? (1 bytes)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (c.bytes), c.text) << MonitorTextEditor::bytesText (c.bytes.data(), (int) c.bytes.size());
}

TEST (MidiMonitorText, SystemExclusiveRulesDependOnTheSwitches)
{
    const Bytes mmcPlay { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
    const Bytes mmcOther { 0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7 };
    const Bytes fullFrame { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0xF7 };

    EXPECT_EQ (describe (mmcPlay), "Sysex: 4 bytes") << "SysEx comes before the other rules";

    // With SysEx off the more exact rules get their turn. A machine control command without a
    // known name still gets its "MMC: " label, and in the full frame the byte 0x61 holds both the
    // frame rate and hour 1.
    AllOn otherOnly;
    otherOnly.on[MidiMonitorPlugin::useSysEx] = false;
    EXPECT_EQ (describe (mmcPlay, otherOnly.on), "MMC: play");
    EXPECT_EQ (describe (mmcOther, otherOnly.on), "MMC: ");
    EXPECT_EQ (describe (fullFrame, otherOnly.on), "MTC Full Frame: 1:2:3:4 timecode: fps30");

    AllOn none;
    for (auto& s : none.on)
        s = false;
    EXPECT_EQ (describe (mmcPlay, none.on), "");
    EXPECT_EQ (describe ({ 0x90, 0x3C, 0x64 }, none.on), "") << "rule 22: no line";

    // A note whose switch went off after it was queued falls through, without a channel.
    AllOn noNotes;
    noNotes.on[MidiMonitorPlugin::useNotes] = false;
    EXPECT_EQ (describe ({ 0x90, 0x3C, 0x64 }, noNotes.on), "??? (3 bytes)");
}

TEST (MidiMonitorText, BytesAreUpperCasePairs)
{
    // 0x0B checks the zero in front of a small value; there is one space between pairs and none at
    // the end.
    const Bytes b { 0x9A, 0x0B, 0xFF };
    EXPECT_EQ (MonitorTextEditor::bytesText (b.data(), 3), "9A 0B FF");
}

struct TimeCase
{
    // In beats for modes 0 and 1; in mode 2 the block number with the sample offset in the
    // fraction.
    double t;
    int numerator, denominator, mode;
    // Parameter values from 0 to 1 that pick a resolution, not tick counts or frame rates
    // themselves.
    float ticks, frames;
    const char* text;
};

TEST (MidiMonitorText, TimeFormats)
{
    // 29.97 drop frame: N frames at 120 bpm is t = 2 * N / 29.97 beats (plus a little, against
    // the rounding down of N).
    const auto frames = [] (int n) { return (n + 0.5) / 29.97 * 2.0; };
    // In mode 0, 5.5 beats in 4/4 are one full bar, one beat and half of 960 ticks: "2|2|480". In
    // 6/8 the beat is an eighth, so 1.5 quarters are 3 beats and the text says beat 4. 3.9999
    // rounds up to a full beat, which must carry into the next bar. In mode 1, 3 beats at 120 bpm
    // are 1.5 seconds, at 25 fps 12.5 frames past the second: frame 12 and "50". Drop frame skips
    // the labels 00 and 01 at the minute, so frame 1800 reads 02.
    const TimeCase cases[] = {
        { 0.0, 4, 4, 0, 0.0f, 0.0f, "1|1|000" },
        { 0.0, 4, 4, 0, 1.0f, 0.0f, "1|1" },
        { 5.5, 4, 4, 0, 0.0f, 0.0f, "2|2|480" },
        { 5.5, 4, 4, 0, 1.0f, 0.0f, "2|2" },
        { 3.9999, 4, 4, 0, 0.0f, 0.0f, "2|1|000" },
        { 1.5, 6, 8, 0, 0.0f, 0.0f, "1|4|000" },
        { -1.0, 4, 4, 0, 0.0f, 0.0f, "0|3|959" },
        { -5.0, 4, 4, 0, 0.0f, 0.0f, "-1|3|959" },
        { 0.25, 4, 4, 0, 0.7f, 0.0f, "1|1|12" },     // 48 ticks
        { 0.1, 4, 4, 0, 0.95f, 0.0f, "1|1|0" },      // 4 ticks: no zeros in front
        { 0.05, 4, 4, 0, 0.6f, 0.0f, "1|1|05" },     // 100 ticks
        { frames (1798), 4, 4, 1, 0.0f, 0.45f, "00;00;59;28::" },
        { frames (1800), 4, 4, 1, 0.0f, 0.45f, "00;01;00;02::" },
        { 3.0, 4, 4, 1, 0.0f, 0.0f, "00:00:01.500::00" },       // 1.5 s in milliseconds
        { 3.0, 4, 4, 1, 0.0f, 0.35f, "00:00:01:12::50" },       // 25 fps
        { 3.0, 4, 4, 1, 0.0f, 0.05f, "00:00:01:5::00" },        // 10 fps
        { 3.0, 4, 4, 1, 0.0f, 1.0f, "00:00:01:060::00" },       // 120 fps
        { -3.0, 4, 4, 1, 0.0f, 0.35f, "-00:00:01:12::50" },
        { 1234.000056, 4, 4, 2, 0.0f, 0.0f, "b.1234 s.0056" },
        { 7.25, 4, 4, 2, 0.0f, 0.0f, "b.7 s.250000" },
    };
    for (const auto& c : cases)
    {
        const auto text = MonitorTextEditor::formatTime (c.t, c.numerator, c.denominator, 120.0, c.mode, c.ticks, c.frames);
        // Only the beginning is compared, so a text may go on after the part given in the table.
        EXPECT_TRUE (text.startsWith (c.text)) << c.t << " mode " << c.mode << ": " << text;
    }
}

TEST (MidiMonitorText, ValueBands)
{
    EXPECT_EQ (MonitorTextEditor::ticksPerBeatFor (0.0f), 960);
    EXPECT_EQ (MonitorTextEditor::ticksPerBeatFor (0.051f), 768);
    EXPECT_EQ (MonitorTextEditor::ticksPerBeatFor (0.61f), 100);
    EXPECT_EQ (MonitorTextEditor::ticksPerBeatFor (0.65f), 96);
    // 0 ticks means that the tick part is left out, as in the "1|1" row of the time formats. In
    // the same way a frame rate of 0 stands for milliseconds.
    EXPECT_EQ (MonitorTextEditor::ticksPerBeatFor (1.0f), 0);
    EXPECT_EQ (MonitorTextEditor::frameRateFor (0.0f), 0.0);
    // Compared exactly: the function has to return the constant 29.97 itself and not a value
    // worked out from the parameter.
    EXPECT_EQ (MonitorTextEditor::frameRateFor (0.4f), 29.97);
    EXPECT_EQ (MonitorTextEditor::frameRateFor (0.5f), 30.0);
    EXPECT_EQ (MonitorTextEditor::frameRateFor (1.0f), 120.0);
}

} // namespace
} // namespace brivota::test
