/*
 * Checks the velocity arithmetic of MIDIVelocityAmp first on its own and then through whole
 * blocks. The static rescale function is compared with exact rounding for every range and
 * velocity. Next, AmpCase rows set up an amp in the fixture, whose run method sends all 128
 * velocities under one status byte and returns the results by velocity, for note-ons and for
 * note-offs. The last tests cover messages that must pass unchanged and settings that change
 * between blocks. Processing is in place: a single port holds the input and then the output.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"

namespace brivota::test
{
namespace
{

TEST (VelocityAmp, RangeMappingIsTheExactRoundedValueForEveryRangeAndVelocity)
{
    int mismatches = 0;
    for (int lo = 0; lo < 128; ++lo)
        for (int hi = 0; hi < 128; ++hi)
            for (int v = 0; v < 128; ++v)
            {
                // The divisor 127 is odd, so the quotient never ends in exactly one half and the
                // rule for ties plays no part. Range 10 to 50 with velocity 2 gives 10 + 80 / 127
                // = 10.63, so 11.
                const auto exact = std::lround (lo + v * (hi - lo) / 127.0);
                // The count goes up only on a mismatch, because && stops at the first false
                // operand. All mismatches are counted, but only the first five are printed out of
                // some two million combinations.
                if (MIDIVelocityAmp::rescale (v, lo, hi, 1.0f) != exact && ++mismatches <= 5)
                    ADD_FAILURE() << "range " << lo << "-" << hi << ", velocity " << v;
            }
    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
struct AmpCase
{
    const char* name;
    // lo may be above hi, which turns the mapping round: with 127 and 0, velocity 1 becomes 126.
    int lo, hi;
    float factor;
    bool noteOffs, zeros;
    std::vector<std::pair<int, int>> spotChecks;   // note-on velocity -> result
};

void PrintTo (const AmpCase& c, std::ostream* os) { *os << c.name; }

/** The result worked out independently: the mapped value to the nearest integer, then the
    product (exact for the factors of the table) to the nearest integer with ties to even. */
int expectedVelocity (const AmpCase& c, int v)
{
    // Rounding here, before the factor, affects the result. In the range 40 to 80 with factor
    // 0.25, velocity 7 maps to 42.2, then 42, then 10.5, which ends as 10; without this step 10.55
    // would end as 11.
    const double mapped = (double) std::lround (c.lo + v * (c.hi - c.lo) / 127.0);
    // In the default rounding mode nearbyint takes ties to the even neighbour: 2.5 becomes 2 and
    // 3.5 becomes 4. lround would give 3 for the first.
    const double scaled = std::nearbyint (mapped * (double) c.factor);
    // The limit comes last: 85 times 1.5 is 127.5, rounded to 128 and then held at 127.
    return (int) juce::jlimit (0.0, 127.0, scaled);
}

class VelocityAmpTable : public ::testing::TestWithParam<AmpCase>
{
protected:
    void SetUp() override
    {
        const auto& c = GetParam();
        *amp.rangeMin = c.lo;
        *amp.rangeMax = c.hi;
        *amp.velocityAmp = c.factor;
        *amp.includeNoteOffs = c.noteOffs;
        *amp.includeZeros = c.zeros;
        amp.prepareToPlay (48000.0, 512);
    }

    /** The velocities of 128 messages of one status, velocity v at position v, after processing. */
    std::vector<int> run (int status)
    {
        PortBuffers ports (1);
        // Each velocity has its own position, all within the block, so the output order shows
        // which input a result belongs to.
        for (int v = 0; v < 128; ++v)
            ports.add (0, Event { { status, 60, v }, v });
        process (amp, ports, 512);

        std::vector<int> velocities;
        for (const auto& e : ports.get (0))
        {
            EXPECT_EQ (e.bytes[0], status);
            EXPECT_EQ (e.bytes[1], 60);
            // Ties the index in the returned list to the input velocity; a lost or moved message
            // shows up here. These checks do not stop the run, as GoogleTest's ASSERT macros
            // cannot be used in a function that returns a value.
            EXPECT_EQ (e.position, (int) velocities.size());
            velocities.push_back (e.bytes[2]);
        }
        return velocities;
    }

    MIDIVelocityAmp amp;
};

TEST_P (VelocityAmpTable, NoteOnsAreRescaledAndZeroVelocityOnlyWithBothSwitches)
{
    const auto& c = GetParam();
    const auto result = run (0x92);
    // Must stop the test on failure, since the code below indexes up to 127.
    ASSERT_EQ (result.size(), 128u);

    // Velocity 0 is a note-off: rescaled only when both switches are on.
    EXPECT_EQ (result[0], c.noteOffs && c.zeros ? expectedVelocity (c, 0) : 0);
    for (int v = 1; v < 128; ++v)
        EXPECT_EQ (result[(size_t) v], expectedVelocity (c, v)) << "velocity " << v;

    // These results are written out by hand, so a mistake in expectedVelocity cannot go unnoticed
    // by agreeing with the amp.
    for (auto [v, expected] : c.spotChecks)
        EXPECT_EQ (result[(size_t) v], expected) << "velocity " << v;
}

TEST_P (VelocityAmpTable, NoteOffsAreRescaledOnlyWhenIncluded)
{
    const auto& c = GetParam();
    const auto result = run (0x85);
    ASSERT_EQ (result.size(), 128u);

    for (int v = 0; v < 128; ++v)
    {
        // The zeros switch has no effect on note-offs by itself. With note-offs included and zeros
        // off, velocity 0 stays as it is and 1 to 127 are rescaled.
        const bool rescaled = c.noteOffs && (v > 0 || c.zeros);
        EXPECT_EQ (result[(size_t) v], rescaled ? expectedVelocity (c, v) : v) << "velocity " << v;
    }
}

// The factors are exact in binary, so products such as 5 * 0.5 = 2.5 are true ties. A factor like
// 0.1 is not exact as a float and could miss a tie.
INSTANTIATE_TEST_SUITE_P (Table, VelocityAmpTable, ::testing::Values (
    AmpCase { "Defaults", 0, 127, 1.0f, false, false, { { 1, 1 }, { 64, 64 }, { 127, 127 } } },
    AmpCase { "UpperHalf", 64, 127, 1.0f, false, false, { { 1, 64 }, { 64, 96 }, { 127, 127 } } },
    AmpCase { "DoubledIsLimited", 0, 127, 2.0f, false, false, { { 1, 2 }, { 63, 126 }, { 64, 127 }, { 127, 127 } } },
    AmpCase { "HalvedTiesToEven", 0, 127, 0.5f, false, false, { { 1, 0 }, { 3, 2 }, { 5, 2 }, { 7, 4 }, { 127, 64 } } },
    AmpCase { "OneAndAHalfTiesToEven", 0, 127, 1.5f, true, false, { { 1, 2 }, { 3, 4 }, { 5, 8 }, { 85, 127 } } },
    AmpCase { "InvertedRange", 127, 0, 1.0f, false, false, { { 1, 126 }, { 64, 63 }, { 127, 0 } } },
    AmpCase { "InvertedRangeWithZeros", 127, 0, 1.0f, true, true, { { 0, 127 }, { 127, 0 } } },
    AmpCase { "NarrowRangeWithBothSwitches", 10, 50, 1.0f, true, true, { { 0, 10 }, { 1, 10 }, { 2, 11 }, { 127, 50 } } },
    AmpCase { "ZerosWithoutNoteOffsDoNothingForNoteOffs", 10, 50, 1.0f, false, true, { { 127, 50 } } },
    AmpCase { "FactorZeroSilencesEveryNote", 0, 127, 0.0f, true, true, { { 1, 0 }, { 127, 0 } } },
    AmpCase { "FactorTen", 0, 127, 10.0f, true, false, { { 12, 120 }, { 13, 127 } } },
    AmpCase { "QuarterOfAShiftedRange", 40, 80, 0.25f, false, false, { { 0, 0 }, { 1, 10 }, { 127, 20 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (VelocityAmp, EveryOtherMessagePassesUnchangedInOrder)
{
    // With these settings a wrongly handled message would stand out: a velocity of 100 maps to 27,
    // and ten times that is held at 127.
    MIDIVelocityAmp amp;
    *amp.rangeMin = 127;
    *amp.rangeMax = 0;
    *amp.velocityAmp = 10.0f;
    *amp.includeNoteOffs = true;
    *amp.includeZeros = true;
    amp.prepareToPlay (48000.0, 512);

    Event sysex { { 0xF0, 0x43 }, 40 };
    for (int i = 0; i < 200; ++i)
        sysex.bytes.push_back (i & 0x7F);
    sysex.bytes.push_back (0xF7);

    // Listed by position, because the same list serves as the expected output. The SysEx and the
    // clock share position 40 and must keep this order.
    const Events others { { { 0xB0, 7, 100 }, 0 }, { { 0xA0, 60, 100 }, 0 }, { { 0xC3, 5 }, 10 }, { { 0xD0, 90 }, 20 },
                          { { 0xE0, 0, 64 }, 30 }, sysex, { { 0xF8 }, 40 }, { { 0xF2, 1, 2 }, 50 } };
    const Event outside { { 0x90, 60, 100 }, 600 };   // beyond the block: leaves as it is

    PortBuffers ports (1);
    for (const auto& e : others)
        ports.add (0, e);
    ports.add (0, outside);
    ports.addRaw (0, { { 0x3C, 0x64 }, 50 });
    process (amp, ports, 512);

    auto expected = others;
    // Added last but expected before the event at 600, since the buffer is ordered by position; at
    // position 50 it follows the song position message added earlier.
    expected.push_back ({ { 0x3C, 0x64 }, 50 });
    expected.push_back (outside);
    EXPECT_EQ (ports.get (0), expected);
}

TEST (VelocityAmp, ChangedSettingsApplyFromTheNextBlock)
{
    MIDIVelocityAmp amp;
    amp.prepareToPlay (48000.0, 64);
    PortBuffers ports (1);

    ports.add (0, noteOn (1, 60, 100, 0));
    process (amp, ports, 64);
    EXPECT_EQ (ports.get (0), (Events { noteOn (1, 60, 100, 0) }));

    *amp.velocityAmp = 0.5f;
    // Removes the first block's output, so only the new note is processed and compared.
    ports.clearAll();
    ports.add (0, noteOn (1, 60, 100, 0));
    process (amp, ports, 64);
    // The range is untouched, so 100 stays 100 and half of it is 50, with no rounding involved.
    EXPECT_EQ (ports.get (0), (Events { noteOn (1, 60, 50, 0) }));
}

} // namespace
} // namespace brivota::test
