/*
 * Pins down how a block's state is saved and restored: an XML element, framed as JUCE's binary
 * block, whose tag comes from the block's name, whose attributes hold parameters and whose
 * PROPERTIES child holds properties. The helpers give a block's own output and hand-made elements
 * the same way into setStateInformation. A restore is then judged by parameter values, properties
 * and recorded notifications. The refusal tests first give the block a value unlike the one in the
 * state, so that an unwanted restore would show.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "TestBlocks.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

/** A block with one float parameter "delay" (0 to 1), as a delay block has. */
class DelayBlock : public InternalPlugin
{
public:
    // The name decides the state tag, so blocks with different names stand for different block
    // types. The default leads to PLUGINSETTINGSMIDIDelay, the tag spelled out in the hand-made
    // elements below.
    explicit DelayBlock (const juce::String& blockName = "MIDI Delay")
        : InternalPlugin (blockName, 1, {}, {}, {}, {})
    {
        // The raw pointer is taken before the move, since p is empty afterwards. With the range 0
        // to 1 the plain and the normalised value are equal, so either can be compared with the
        // stored number.
        auto p = std::make_unique<juce::AudioParameterFloat> ("delay", "Delay", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
        delay = p.get();
        addHostedParameter (std::move (p));
    }

    // Not owning: the parameter belongs to the block once it is added, so this is valid only while
    // the block lives.
    juce::AudioParameterFloat* delay = nullptr;
};

/** A block that also takes the "CUSTOMPLUGINSETTINGS" tag. */
class CustomTagBlock : public ActionsBlock
{
public:
    CustomTagBlock() : ActionsBlock ("MIDI Store\\Recall") {}

    // The last argument lets restoreState take the custom tag besides the plain one. Its result is
    // kept so that a test can tell a refusal (null) from an accepted element.
    void setStateInformation (const void* data, int size) override
    {
        accepted = restoreState (data, size, true);
    }

    // Replaced by each restore, so it describes the latest one only.
    std::unique_ptr<juce::XmlElement> accepted;
};

// Lets a test feed a block tags and attributes that the block would not write itself.
juce::MemoryBlock toBinary (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// The result is null when the bytes cannot be read as XML, so callers assert on it before using
// it.
std::unique_ptr<juce::XmlElement> stateOf (InternalPlugin& block)
{
    juce::MemoryBlock data;
    block.getStateInformation (data);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

// The call is virtual, so a CustomTagBlock passed in here still restores through its own override.
void restore (InternalPlugin& block, const juce::MemoryBlock& data)
{
    block.setStateInformation (data.getData(), (int) data.getSize());
}

//==============================================================================
struct TagCase
{
    const char* name;
    const char* tag;
};

class StateTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P (StateTagTest, NameWithoutTheEightCharacters)
{
    EXPECT_EQ (InternalPlugin::makeStateTag (GetParam().name), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P (Tags, StateTagTest, ::testing::Values (
    TagCase { "MIDI Merger 2x1", "PLUGINSETTINGSMIDIMerger2x1" },
    TagCase { "Switch 1->2", "PLUGINSETTINGSSwitch12" },
    TagCase { "MIDI Store\\Recall", "PLUGINSETTINGSMIDIStoreRecall" },
    TagCase { "a/b(c)<d>-e f", "PLUGINSETTINGSabcdef" },
    TagCase { "Keep_these.too", "PLUGINSETTINGSKeep_these.too" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

// The slash is the one difference from makeStateTag: "A/B" matches PLUGINSETTINGSA/B here but not
// PLUGINSETTINGSAB, although the backslash is still dropped. The prefix has to match in case too.
TEST (BlockState, CustomTagVariantKeepsTheSlash)
{
    EXPECT_TRUE (InternalPlugin::isCustomStateTag ("CUSTOMPLUGINSETTINGSMIDIStoreRecall", "MIDI Store\\Recall"));
    EXPECT_TRUE (InternalPlugin::isCustomStateTag ("PLUGINSETTINGSMIDIStoreRecall", "MIDI Store\\Recall"));
    EXPECT_TRUE (InternalPlugin::isCustomStateTag ("CUSTOMPLUGINSETTINGSA/B", "A/B"));
    EXPECT_TRUE (InternalPlugin::isCustomStateTag ("PLUGINSETTINGSA/B", "A/B"));
    EXPECT_FALSE (InternalPlugin::isCustomStateTag ("PLUGINSETTINGSAB", "A/B"));
    EXPECT_FALSE (InternalPlugin::isCustomStateTag ("customPLUGINSETTINGSAB", "AB"));
}

//==============================================================================
TEST (BlockState, WrittenElementAndContainer)
{
    DelayBlock block;
    block.delay->setValueNotifyingHost (0.25f);

    juce::MemoryBlock data;
    block.getStateInformation (data);
    // The header words at offsets 0 and 4 may be read only if at least eight bytes exist.
    ASSERT_GT (data.getSize(), 8u);
    // The container is a four-byte mark, a four-byte length, the text and a closing zero, with
    // both numbers in little-endian order. The length counts the text alone, hence the size minus
    // 9 (4 + 4 + 1).
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + 4), data.getSize() - 9);

    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIDelay");
    ASSERT_EQ (xml->getNumAttributes(), 1);
    // A quarter is exact in binary, so the text has no rounding digits and can be compared
    // literally.
    EXPECT_EQ (xml->getAttributeValue (0), "0.25");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PROPERTIES");
    EXPECT_EQ (xml->getChildElement (0)->getNumAttributes(), 0);
}

TEST (BlockState, BlockWithoutParametersOrPropertiesWritesAnEmptyPropertiesChild)
{
    ConfigurableBlock block ("Bare Block");
    auto xml = stateOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSBareBlock");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PROPERTIES");
    EXPECT_EQ (xml->getChildElement (0)->getNumAttributes(), 0);
}

TEST (BlockState, ParametersAndPropertiesRoundTrip)
{
    TransposerBlock source;
    *source.transpose = -7;
    // The label holds the characters XML must escape and a two-byte UTF-8 letter, so a slip in
    // escaping or encoding would show after the round trip.
    source.setProperty ("Label", juce::String::fromUTF8 ("a <b> & \"c\" \xc3\xa9"), true);
    source.setProperty ("Count", 3, true);
    source.setProperty ("Ratio", 0.1, true);
    // The normalised value is compared as well as the whole number, because it is what the host
    // sees.
    const float normalised = static_cast<juce::AudioProcessorParameter*> (source.transpose)->getValue();

    auto xml = stateOf (source);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSTestTransposer");
    auto* properties = xml->getChildByName ("PROPERTIES");
    ASSERT_NE (properties, nullptr);
    EXPECT_EQ (properties->getAttributeName (0), "Label"); // in the order of first setting
    EXPECT_EQ (properties->getAttributeName (1), "Count");
    EXPECT_EQ (properties->getAttributeName (2), "Ratio");

    juce::MemoryBlock data;
    source.getStateInformation (data);

    TransposerBlock copy;
    copy.setProperty ("Count", "3", false);     // same text: restoring it notifies nobody
    copy.setProperty ("Untouched", "keep", false);
    // Forgets what the setup recorded, so the list checked at the end holds the restore's
    // notifications alone.
    copy.changes.clear();
    restore (copy, data);

    EXPECT_EQ (copy.transpose->get(), -7);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (copy.transpose)->getValue(), normalised);
    EXPECT_EQ (copy.getProperty ("Label", {}).toString(), juce::String::fromUTF8 ("a <b> & \"c\" \xc3\xa9"));
    // Attributes carry text only, so properties come back as strings: the number 3 returns as "3"
    // and 0.1 as "0.1".
    EXPECT_TRUE (copy.getProperty ("Label", {}).isString());
    EXPECT_EQ (copy.getProperty ("Count", {}).toString(), "3");
    EXPECT_EQ (copy.getProperty ("Ratio", {}).toString(), "0.1");
    // A property that the state does not mention is kept; restoring merges into the block and does
    // not clear it first.
    EXPECT_EQ (copy.getProperty ("Untouched", {}).toString(), "keep");

    // Restoring notifies the changed properties on the message thread.
    std::vector<juce::String> notified;
    for (auto& c : copy.changes)
        notified.push_back (c.first);
    EXPECT_EQ (notified, (std::vector<juce::String> { "Label", "Ratio" }));
}

TEST (BlockState, RestoringNotifiesParameterListeners)
{
    // Declared before the block it listens to, so it outlives it. The calls are checked straight
    // after the restore without pumping messages, which means they have to arrive during it.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            calls.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> calls;
    } listener;

    DelayBlock source;
    // Five eighths is exact in binary, so plain equality works for the float after its trip
    // through text.
    source.delay->setValueNotifyingHost (0.625f);
    juce::MemoryBlock data;
    source.getStateInformation (data);

    DelayBlock copy;
    copy.addListener (&listener);
    restore (copy, data);
    copy.removeListener (&listener);

    EXPECT_EQ (copy.delay->get(), 0.625f);
    // Exactly one call: a restore that set the parameter twice would fail here.
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].first, 0);
    EXPECT_EQ (listener.calls[0].second, 0.625f);
}

TEST (BlockState, StateOfAnotherBlockTypeRestoresNothing)
{
    // The tag of this block is the other one's with a 2 added, so a comparison by prefix alone
    // would wrongly accept it.
    DelayBlock other ("MIDI Delay 2");
    other.delay->setValueNotifyingHost (0.9f);
    other.setProperty ("Mode", "fast", false);
    juce::MemoryBlock data;
    other.getStateInformation (data);

    DelayBlock block;
    block.delay->setValueNotifyingHost (0.2f);
    restore (block, data);
    EXPECT_FLOAT_EQ (block.delay->get(), 0.2f);
    EXPECT_TRUE (block.getProperty ("Mode", {}).isVoid());

    // The tag must match exactly, case included.
    juce::XmlElement lower ("pluginsettingsMIDIDelay");
    lower.setAttribute ("delay", "0.9");
    restore (block, toBinary (lower));
    EXPECT_FLOAT_EQ (block.delay->get(), 0.2f);
}

TEST (BlockState, MissingAndNonNumericAttributes)
{
    DelayBlock block;
    block.delay->setValueNotifyingHost (0.4f);

    // An absent attribute leaves the parameter as it is, whereas one without a readable number
    // counts as 0. Hence 0.4 stays in the first case and becomes 0.0 in the second.
    juce::XmlElement missing ("PLUGINSETTINGSMIDIDelay");
    restore (block, toBinary (missing));
    EXPECT_FLOAT_EQ (block.delay->get(), 0.4f);

    juce::XmlElement garbage ("PLUGINSETTINGSMIDIDelay");
    garbage.setAttribute ("delay", "not a number");
    restore (block, toBinary (garbage));
    EXPECT_FLOAT_EQ (block.delay->get(), 0.0f);
}

TEST (BlockState, ParameterValuesThatNoWriterProducesChangeNothingOrAreClamped)
{
    struct Case { const char* text; float expected; };
    // Values that are not finite are ignored and keep 0.4; 1e999 belongs to them because it
    // exceeds the range of a double. Finite ones are clamped to 0 to 1, so 2.5 gives 1 and -3
    // gives 0, while 1e-300 is too small for a float and ends as 0.
    const Case cases[] = {
        { "nan", 0.4f }, { "NaN", 0.4f }, { "inf", 0.4f }, { "-inf", 0.4f }, { "1e999", 0.4f },
        { "2.5", 1.0f }, { "-3", 0.0f }, { "1e-300", 0.0f }, { "0.75", 0.75f },
    };

    for (auto& c : cases)
    {
        DelayBlock block;
        block.delay->setValueNotifyingHost (0.4f);
        juce::XmlElement xml ("PLUGINSETTINGSMIDIDelay");
        xml.setAttribute ("delay", c.text);
        restore (block, toBinary (xml));
        EXPECT_FLOAT_EQ (block.delay->get(), c.expected) << c.text;
        // Checked apart from the value, since a stored NaN would be passed on to the host.
        EXPECT_TRUE (std::isfinite (static_cast<juce::AudioProcessorParameter*> (block.delay)->getValue())) << c.text;
    }

    // An integer parameter would have rounded the non-number (undefined for NaN).
    TransposerBlock transposer;
    *transposer.transpose = 5;
    juce::XmlElement xml ("PLUGINSETTINGSTestTransposer");
    xml.setAttribute ("transpose", "nan");
    restore (transposer, toBinary (xml));
    EXPECT_EQ (transposer.transpose->get(), 5);
}

TEST (BlockState, OnlyTheFirstPropertiesChildIsRead)
{
    juce::XmlElement xml ("PLUGINSETTINGSTestTransposer");
    // Stands first so that the search has to go by tag and not by position.
    xml.createNewChildElement ("OTHER")->setAttribute ("Skipped", "x");
    xml.createNewChildElement ("PROPERTIES")->setAttribute ("First", "1");
    auto* second = xml.createNewChildElement ("PROPERTIES");
    // The second child both repeats a name and adds a new one, which shows that it neither
    // overrides the first nor is merged with it.
    second->setAttribute ("First", "2");
    second->setAttribute ("Second", "2");

    TransposerBlock block;
    restore (block, toBinary (xml));
    EXPECT_EQ (block.getProperty ("First", {}).toString(), "1");
    EXPECT_TRUE (block.getProperty ("Second", {}).isVoid());
    EXPECT_TRUE (block.getProperty ("Skipped", {}).isVoid());
}

TEST (BlockState, PortsHandlerRunsAfterEveryRestore)
{
    ActionsBlock block;
    block.setProperty ("Ports", "2", false);
    juce::MemoryBlock good;
    block.getStateInformation (good);

    const char junk[] = "not binary xml at all";
    juce::XmlElement foreign ("PLUGINSETTINGSSomethingElse");

    block.setStateInformation (good.getData(), (int) good.getSize());
    // The size includes the literal's closing zero. The text lacks the container's mark, so no XML
    // comes out of it.
    block.setStateInformation (junk, (int) sizeof (junk));
    restore (block, toBinary (foreign));
    block.setStateInformation (nullptr, 0);

    // Four restores, one valid and three refused (junk, a foreign tag, no data), give four calls
    // with an empty text. Setting the property and saving the state add none.
    EXPECT_EQ (block.portsHandlerCalls, juce::StringArray ({ "", "", "", "" }));
}

TEST (BlockState, CustomTagBlocksAcceptBothTags)
{
    CustomTagBlock block;
    juce::XmlElement custom ("CUSTOMPLUGINSETTINGSMIDIStoreRecall");
    custom.createNewChildElement ("PROPERTIES")->setAttribute ("Slot", "5");
    restore (block, toBinary (custom));
    ASSERT_NE (block.accepted, nullptr);
    EXPECT_EQ (block.getProperty ("Slot", {}).toString(), "5");

    juce::MemoryBlock own;
    block.getStateInformation (own);
    // Changed after saving, so that getting 5 back proves that the block's own state was read.
    block.setProperty ("Slot", "6", false);
    restore (block, own);
    ASSERT_NE (block.accepted, nullptr);
    // The block accepts the custom tag but writes the plain one.
    EXPECT_EQ (block.accepted->getTagName(), "PLUGINSETTINGSMIDIStoreRecall");
    EXPECT_EQ (block.getProperty ("Slot", {}).toString(), "5");

    juce::XmlElement other ("CUSTOMPLUGINSETTINGSMIDIMap");
    other.createNewChildElement ("PROPERTIES")->setAttribute ("Slot", "7");
    restore (block, toBinary (other));
    EXPECT_EQ (block.accepted, nullptr);
    EXPECT_EQ (block.getProperty ("Slot", {}).toString(), "5");
    // Three restores so far; the refused one counts as well.
    EXPECT_EQ (block.portsHandlerCalls.size(), 3);

    // Blocks without the variant ignore the custom tag.
    ActionsBlock plainBlock ("MIDI Store\\Recall");
    restore (plainBlock, toBinary (custom));
    EXPECT_TRUE (plainBlock.getProperty ("Slot", {}).isVoid());
}

/** A stored block whose text is given as it stands, as a hostile file can carry it. */
juce::MemoryBlock rawBinary (const juce::String& text)
{
    // MemoryOutputStream writes integers in little-endian order, as the container needs. The
    // length is in UTF-8 bytes, not characters, and leaves out the closing zero.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (BlockState, HostileStateTextsRestoreNothing)
{
    // Five thousand nested elements, none of them closed, to follow a root whose tag would match.
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<PROPERTIES>";

    // Each text carries a matching tag with delay 0.9, so a reader that accepted even part of it
    // would move the parameter away from 0.2. Besides the first, they hold an entity that refers
    // to itself, an external document type, unclosed nesting and a second root element.
    const juce::String texts[] = {
        // A processing instruction followed by text inside the element.
        "<PLUGINSETTINGSMIDIDelay delay=\"0.9\"><PROPERTIES Mode=\"x\"><?x y?>text</PROPERTIES></PLUGINSETTINGSMIDIDelay>",
        "<!DOCTYPE PLUGINSETTINGSMIDIDelay [<!ENTITY a \"&a;\">]><PLUGINSETTINGSMIDIDelay delay=\"0.9\">&a;</PLUGINSETTINGSMIDIDelay>",
        "<!DOCTYPE PLUGINSETTINGSMIDIDelay SYSTEM \"/dev/zero\"><PLUGINSETTINGSMIDIDelay delay=\"0.9\"/>",
        "<PLUGINSETTINGSMIDIDelay delay=\"0.9\">" + deep.toString(),
        "<PLUGINSETTINGSMIDIDelay delay=\"0.9\"/><PLUGINSETTINGSMIDIDelay delay=\"0.8\"/>",
    };

    for (auto& text : texts)
    {
        // A new block for each text, so that one case cannot hide the result of another.
        DelayBlock block;
        block.delay->setValueNotifyingHost (0.2f);
        restore (block, rawBinary (text));
        EXPECT_FLOAT_EQ (block.delay->get(), 0.2f) << text;
        EXPECT_TRUE (block.getProperty ("Mode", {}).isVoid()) << text;
    }

    // The same framing with a well-formed text is read, so the cases above fail for their content.
    DelayBlock block;
    restore (block, rawBinary ("<PLUGINSETTINGSMIDIDelay delay=\"0.9\"><PROPERTIES Mode=\"x\"/></PLUGINSETTINGSMIDIDelay>"));
    EXPECT_FLOAT_EQ (block.delay->get(), 0.9f);
    EXPECT_EQ (block.getProperty ("Mode", {}).toString(), "x");
}

} // namespace
} // namespace brivota::test
