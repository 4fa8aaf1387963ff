#include <gtest/gtest.h>

#include "MidiBlockGraph.h"
#include "MidiRecallTestRecords.h"
#include "framework/CustomActions.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using Bytes = std::vector<juce::uint8>;

/** A message that left the block, at its position counted from the start of the first block
    rendered. */
struct Sent
{
    juce::int64 position;
    Bytes bytes;

    bool operator== (const Sent& o) const { return position == o.position && bytes == o.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Sent& s)
{
    os << "{";
    for (size_t i = 0; i < s.bytes.size() && i < 6; ++i)
        os << (i > 0 ? " " : "") << std::hex << (int) s.bytes[i] << std::dec;
    if (s.bytes.size() > 6)
        os << " ... (" << s.bytes.size() << " bytes)";
    return os << " @" << s.position << "}";
}

const Bytes trigger { 0xf8 };
const Bytes cc1 { 0xb0, 1, 10 }, cc2 { 0xb1, 2, 20 }, pc3 { 0xc2, 3 };

/** A "MIDI Store\Recall" made by the factory between two sources (learn, trigger) and a
    recorder that keeps whole messages. */
class MidiRecallGraph : public MidiBlockGraph
{
protected:
    static constexpr int blockSize = 512;
    enum Input { learnInput = 0, triggerInput = 1 };

    void SetUp() override
    {
        recall = dynamic_cast<MIDIRecall*> (&wireBlock ("MIDI Store\\Recall", blockSize));
        ASSERT_NE (recall, nullptr);
        ASSERT_EQ (sources.size(), 2u);
        outputs[0]->keepWholeMessages (4u << 20, 8192);
    }

    /** Renders blocks one after the other; what left the output. */
    std::vector<Sent> run (int numBlocks = 1)
    {
        std::vector<Sent> sent;
        for (int b = 0; b < numBlocks; ++b)
        {
            renderOnce (blockSize);
            const auto& recorder = *outputs[0];
            for (const auto& m : recorder.wholeMessages)
                sent.push_back ({ (juce::int64) b * blockSize + m.position, recorder.bytesOf (m) });
        }
        return sent;
    }

    void triggerAt (std::initializer_list<int> positions)
    {
        for (int p : positions)
            send ({ { p, trigger } }, triggerInput);
    }

    /** Messages on the learn input in the next block, rendered, and the timer's run. */
    std::vector<Sent> learnNow (const std::vector<std::pair<int, Bytes>>& messages)
    {
        send (messages, learnInput);
        auto sent = run();
        recall->timerCallback();
        return sent;
    }

    MIDIRecall* recall = nullptr;
};
} // namespace

//==============================================================================
TEST_F (MidiRecallGraph, PortsNameAndDescription)
{
    EXPECT_EQ (recall->getName(), "MIDI Store\\Recall");
    EXPECT_EQ (recall->getPortName (0, true), "Learn Input");
    EXPECT_EQ (recall->getPortId (0, true), "Learn");
    EXPECT_EQ (recall->getPortName (1, true), "Trigger Input");
    EXPECT_EQ (recall->getPortId (1, true), "TrigIn");
    EXPECT_EQ (recall->getPortName (0, false), "Output");
    EXPECT_EQ (recall->getPortId (0, false), "Out");

    const auto description = MIDIRecall::getPluginDescription();
    EXPECT_EQ (description.name, "MIDI Store\\Recall");
    EXPECT_EQ (description.category, "MIDI Generator");
    EXPECT_TRUE (recall->acceptsMidi());
    EXPECT_TRUE (recall->producesMidi());
    EXPECT_EQ (recall->getNumMidiInputPorts(), 2);
    EXPECT_EQ (recall->getNumMidiOutputPorts(), 1);

    ASSERT_NE (recall->learn, nullptr);
    EXPECT_EQ (recall->learn->paramID, "Learn");
    EXPECT_EQ (recall->learn->getName (20), "Learn");
    EXPECT_TRUE (recall->learn->get());
}

TEST_F (MidiRecallGraph, LearningUpdatesControlAndProgramChangesAndAppendsTheRest)
{
    // Nothing learned is passed on.
    EXPECT_TRUE (learnNow ({ { 0, { 0xb2, 7, 0x64 } }, { 10, { 0xc0, 5 } }, { 20, { 0xf0, 0x7e, 0x7f, 0xf7 } },
                             { 30, { 0x90, 60, 100 } }, { 40, { 0xe0, 0, 64 } }, { 50, { 0xf8 } } }).empty());
    EXPECT_EQ (recall->getRecalls(), juce::Array<Recall> ({ controlChange (3, 7, 100), programChange (1, 5),
                                                            sysExRecord ("f0 7e 7f f7") }));

    // A CC of the same channel and number changes the value, a PC of the same channel the
    // program; the same controller on another channel, another controller and the same SysEx
    // again are added.
    learnNow ({ { 0, { 0xb2, 7, 0x20 } }, { 1, { 0xc0, 9 } }, { 2, { 0xb3, 7, 1 } }, { 3, { 0xb2, 8, 2 } },
                { 4, { 0xf0, 0x7e, 0x7f, 0xf7 } }, { 5, { 0xc1, 9 } } });
    EXPECT_EQ (recall->getRecalls(), juce::Array<Recall> ({ controlChange (3, 7, 32), programChange (1, 9),
                                                            sysExRecord ("f0 7e 7f f7"), controlChange (4, 7, 1),
                                                            controlChange (3, 8, 2), sysExRecord ("f0 7e 7f f7"),
                                                            programChange (2, 9) }));

    // An update reaches every record that matches, also switched-off ones, and keeps them off.
    auto list = recall->getRecalls();
    list.add (controlChange (3, 7, 5, false));
    recall->setRecalls (list);
    learnNow ({ { 0, { 0xb2, 7, 0x70 } } });
    EXPECT_EQ (recall->getRecall (0), controlChange (3, 7, 0x70));
    EXPECT_EQ (recall->getRecall (7), controlChange (3, 7, 0x70, false));
    EXPECT_EQ (recall->getNumRecalls(), 8);
}

TEST_F (MidiRecallGraph, WithLearnOffNothingIsStoredOrPassedOn)
{
    recall->learn->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (learnNow ({ { 0, cc1 }, { 5, pc3 }, { 9, { 0xf0, 1, 0xf7 } } }).empty());
    EXPECT_EQ (recall->getNumRecalls(), 0);

    recall->learn->setValueNotifyingHost (1.0f);
    learnNow ({ { 0, cc1 } });
    EXPECT_EQ (recall->getRecalls(), juce::Array<Recall> ({ controlChange (1, 1, 10) }));
}

TEST_F (MidiRecallGraph, ALearnAndATriggerInOneBlockSendTheMessageOnlyAfterTheTimer)
{
    send ({ { 0, cc1 } }, learnInput);
    triggerAt ({ 100 });
    EXPECT_TRUE (run().empty());

    recall->timerCallback();
    triggerAt ({ 100 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 100, cc1 } }));
}

TEST_F (MidiRecallGraph, SendsTheActiveRecordsFromTheTriggerThirtySamplesPerByteApart)
{
    recall->setRecalls ({ controlChange (1, 1, 10), programChange (3, 3), controlChange (2, 2, 20, false),
                          sysExRecord ("f0 01 02 f7"), controlChange (2, 2, 20) });

    triggerAt ({ 10 });
    // CC at 10, PC 90 later, the SysEx 60 after that, the last CC 120 after the SysEx; the
    // switched-off record takes no room.
    EXPECT_EQ (run(), std::vector<Sent> ({ { 10, cc1 }, { 100, pc3 }, { 160, { 0xf0, 1, 2, 0xf7 } }, { 280, cc2 } }));

    // A trigger of any kind; nothing without one.
    EXPECT_TRUE (run().empty());
    send ({ { 3, { 0x90, 60, 100 } } }, triggerInput);
    EXPECT_EQ (run().size(), 4u);

    // Nothing active: nothing sent.
    recall->setRecalls ({ controlChange (1, 1, 10, false) });
    triggerAt ({ 0 });
    EXPECT_TRUE (run().empty());
    recall->setRecalls ({});
    triggerAt ({ 0 });
    EXPECT_TRUE (run().empty());
}

TEST_F (MidiRecallGraph, SeveralTriggersInOneBlockStartAfterThePreviousBatch)
{
    recall->setRecalls ({ controlChange (1, 1, 10), controlChange (2, 2, 20) });   // 180 samples long

    // The second trigger comes before the first batch ended: it starts at its end.
    triggerAt ({ 0, 50 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 0, cc1 }, { 90, cc2 }, { 180, cc1 }, { 270, cc2 } }));

    // Far enough apart, each starts at its own position.
    triggerAt ({ 0, 300 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 0, cc1 }, { 90, cc2 }, { 300, cc1 }, { 390, cc2 } }));

    // Three at once: 0, 180, 360 (its second message falls into the next block).
    triggerAt ({ 5, 5, 5 });
    EXPECT_EQ (run (2), std::vector<Sent> ({ { 5, cc1 }, { 95, cc2 }, { 185, cc1 }, { 275, cc2 }, { 365, cc1 },
                                             { 455, cc2 } }));
}

TEST_F (MidiRecallGraph, TheSendRequestSendsAtZeroOrAfterTheTriggeredBatches)
{
    recall->setRecalls ({ controlChange (1, 1, 10), controlChange (2, 2, 20) });

    recall->requestSend();
    EXPECT_TRUE (recall->isSendRequested());
    EXPECT_EQ (run(), std::vector<Sent> ({ { 0, cc1 }, { 90, cc2 } }));
    EXPECT_FALSE (recall->isSendRequested());
    EXPECT_TRUE (run().empty());   // once

    recall->requestSend();
    triggerAt ({ 20 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 20, cc1 }, { 110, cc2 }, { 200, cc1 }, { 290, cc2 } }));

    // A request with nothing to send is used up all the same.
    recall->clearRecalls();
    recall->requestSend();
    EXPECT_TRUE (run().empty());
    EXPECT_FALSE (recall->isSendRequested());
}

TEST_F (MidiRecallGraph, MessagesPastTheBlockEndArriveInTheFollowingBlocks)
{
    // A long list: 100 CCs, 9,000 samples, over 18 blocks.
    juce::Array<Recall> list;
    std::vector<Sent> expected;
    for (int i = 0; i < 100; ++i)
    {
        list.add (controlChange (1 + i % 16, i, 127 - i));
        expected.push_back ({ 500 + 90 * i, { (juce::uint8) (0xb0 + i % 16), (juce::uint8) i, (juce::uint8) (127 - i) } });
    }
    recall->setRecalls (list);
    triggerAt ({ 500 });
    EXPECT_EQ (run (20), expected);

    // Exactly at the block's end means the next block's first sample.
    recall->setRecalls ({ controlChange (1, 1, 10), controlChange (2, 2, 20) });
    triggerAt ({ 422 });
    EXPECT_EQ (run (2), std::vector<Sent> ({ { 422, cc1 }, { 512, cc2 } }));

    // A long SysEx between two CCs: the CC after it comes 30 samples per SysEx byte later.
    const auto sysEx = longSysEx (4000);
    recall->setRecalls ({ controlChange (1, 1, 10), sysExRecord (sysEx), controlChange (2, 2, 20) });
    triggerAt ({ 300 });
    const auto sent = run (240);
    EXPECT_EQ (sent, std::vector<Sent> ({ { 300, cc1 }, { 390, sysEx }, { 390 + 30 * 4000, cc2 } }));
}

TEST_F (MidiRecallGraph, ALaterTriggerWaitsForTheBatchStillBeingCarried)
{
    juce::Array<Recall> list;
    for (int i = 0; i < 20; ++i)
        list.add (controlChange (1, i, i));   // 1,800 samples
    recall->setRecalls (list);

    triggerAt ({ 0 });
    auto sent = run();
    triggerAt ({ 100 });   // in the second block, while the first batch goes on
    for (auto& s : run (8))
        sent.push_back ({ s.position + blockSize, s.bytes });

    ASSERT_EQ (sent.size(), 40u);
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].position, 90 * (juce::int64) i);
        EXPECT_EQ (sent[i].bytes, Bytes ({ 0xb0, (juce::uint8) (i % 20), (juce::uint8) (i % 20) }));
    }
}

TEST_F (MidiRecallGraph, ABatchThatCannotBeCarriedIsNotStartedAndIsCounted)
{
    // The carry holds 262,144 bytes at 15 a CC: 20,000 CCs do not fit, not even their start goes out.
    juce::Array<Recall> tooMany;
    for (int i = 0; i < 20000; ++i)
        tooMany.add (controlChange (1, i % 128, 1));
    recall->setRecalls (tooMany);
    recall->customActions->labelDirty = 0;

    triggerAt ({ 0 });
    EXPECT_TRUE (run().empty());
    EXPECT_EQ (recall->getNumNotSent(), 1u);
    EXPECT_EQ (recall->customActions->labelText(), "1 not sent");
    EXPECT_EQ (recall->customActions->labelDirty.load(), 1);

    // 10,000 fit; a second batch on top of them does not, and the first goes on whole.
    juce::Array<Recall> fitting;
    fitting.addArray (tooMany, 0, 10000);
    recall->setRecalls (fitting);
    triggerAt ({ 0 });
    int numSent = (int) run().size();
    triggerAt ({ 0 });
    for (int b = 0; b < 1800; ++b)
        numSent += (int) run().size();
    EXPECT_EQ (numSent, 10000);
    EXPECT_EQ (recall->getNumNotSent(), 2u);
    EXPECT_EQ (recall->customActions->labelText(), "2 not sent");

    // Once it has gone, a batch fits again.
    recall->setRecalls ({ controlChange (1, 1, 10) });
    triggerAt ({ 7 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 7, cc1 } }));
}

TEST_F (MidiRecallGraph, LearnedMessagesThatDoNotFitAreCountedAndShownOnTheLabel)
{
    EXPECT_EQ (recall->customActions->labelText(), "");

    // The queue to the message thread holds 131,072 bytes: four SysEx of 30,000 and their
    // headers fit, the fifth does not.
    const auto big = longSysEx (30000);
    for (int i = 0; i < 5; ++i)
    {
        send ({ { 0, big } }, learnInput);
        run();
    }
    EXPECT_EQ (recall->getNumNotLearned(), 1u);

    // Longer than any message the block keeps.
    send ({ { 0, longSysEx (MIDIRecall::maxMessageBytes + 1) } }, learnInput);
    run();
    EXPECT_EQ (recall->getNumNotLearned(), 2u);
    EXPECT_EQ (recall->customActions->labelText(), "2 not learned");

    recall->timerCallback();
    ASSERT_EQ (recall->getNumRecalls(), 4);
    EXPECT_EQ (recall->getRecall (3), sysExRecord (big));

    // With room again, learning goes on.
    learnNow ({ { 0, cc1 } });
    EXPECT_EQ (recall->getNumRecalls(), 5);
    EXPECT_EQ (recall->getNumNotLearned(), 2u);
}

TEST_F (MidiRecallGraph, RecordsOutsideTheirRangesSendNothing)
{
    recall->setRecalls ({ controlChange (17, 1, 1), controlChange (1, 128, 1), controlChange (1, 1, -1), programChange (0, 1),
                          programChange (1, 200), [] { auto r = controlChange (1, 1, 1); r.type = 3; return r; }(),
                          sysExRecord ("f0 7e 90 f7"), sysExRecord ("f0 7e"), sysExRecord ("7e f7"), sysExRecord ("f0 1f0 f7"),
                          sysExRecord (""), controlChange (2, 2, 20) });

    // Only the last one goes out, and the others take no room before it.
    triggerAt ({ 33 });
    EXPECT_EQ (run(), std::vector<Sent> ({ { 33, cc2 } }));
}

TEST_F (MidiRecallGraph, LearningAndSendingAllocateNothing)
{
    // Every block: a CC, a PC and a SysEx of 2,000 bytes to learn, and two triggers, so that
    // learning, sending, carrying a long SysEx and refusing a batch all happen.
    recall->setRecalls ({ controlChange (1, 1, 10), sysExRecord (longSysEx (2000)), programChange (3, 3) });
    auto& learnSource = *sources[learnInput];
    learnSource.nextMidi.addEvent (cc1.data(), 3, 0);
    learnSource.nextMidi.addEvent (pc3.data(), 2, 10);
    const auto sysEx = longSysEx (2000);
    learnSource.nextMidi.addEvent (sysEx.data(), (int) sysEx.size(), 20);
    learnSource.keepScheduled = true;
    auto& triggerSource = *sources[triggerInput];
    triggerSource.nextMidi.addEvent (trigger.data(), 1, 0);
    triggerSource.nextMidi.addEvent (trigger.data(), 1, 400);
    triggerSource.keepScheduled = true;

    EXPECT_EQ (allocationsInSteadyState (300), 0);
    EXPECT_GT (recall->getNumNotSent(), 0u);
    EXPECT_GT (recall->getNumNotLearned(), 0u);
    EXPECT_FALSE (outputs[0]->wholeMessages.empty());
}
