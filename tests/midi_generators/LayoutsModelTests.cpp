// The controller layouts: the current layout kept in step with the surface's controls, and
// the saved layouts in a real settings file shared by every controller block.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIController.h"
#include "framework/SafeXml.h"
#include "framework/TemporarySettings.h"
#include "midi_generators/LayoutItems.h"
#include "support/LinearGrowth.h"

namespace brivota::test
{
namespace
{

// One line and no XML header, so a whole library can be compared with a literal string, attribute
// order included.
juce::String text (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** Stands in for a control of the surface: what the model sees of one. */
class FakeControl : public juce::ChangeBroadcaster, public LayoutsModel::Control
{
public:
    bool isMarkedDeleted() const override { return deleted; }
    LayoutItem toItem() const override { return item; }
    // Only counts. The fakes are owned by the tests, so a release must not delete them, and the
    // count shows how often the model let go of a control.
    void release() override { ++released; }

    // The model matches a control to its entry by item.id. makeLayoutItem sets no id, so assigning
    // its result also gives the control the id of that new item.
    LayoutItem item;
    bool deleted = false;
    int released = 0;
};

class Layouts : public ::testing::Test
{
protected:
    juce::ApplicationProperties* props() { return &settings.properties; }

    // Puts a raw value in the settings without going through the model, which lets a test plant a
    // library no model would write. The save puts it on disk at once, where a second
    // ApplicationProperties can see it. A failed ASSERT leaves only this helper: the test is
    // marked failed, but its body runs on.
    void storeLibrary (const juce::String& value)
    {
        settings.user().setValue ("SavedLayouts", value);
        ASSERT_TRUE (settings.user().saveIfNeeded());
    }

    // Read from disk, not from the properties in memory, so it shows what was really written.
    juce::String fileText() { return settings.getFile().loadFileAsString(); }

    // A new settings file and an empty model for each test, so no layout carries over from one
    // test to the next.
    TemporarySettings settings;
    LayoutsModel model;
};

//==============================================================================
TEST_F (Layouts, TheCurrentLayoutFollowsItsControls)
{
    FakeControl fader, knob;
    fader.item = makeLayoutItem (LayoutItem::fader, "fader");
    knob.item = makeLayoutItem (LayoutItem::knob, "knob");
    // The model is a member of the fixture and the controls are locals, so the controls are
    // destroyed first and no broadcaster is left with a dead listener.
    fader.addChangeListener (&model);
    knob.addChangeListener (&model);

    // The synchronous call runs the model's callback before it returns, so no message loop is
    // needed. The first message of an unknown control appends its item, which makes the order of
    // these two calls the order of the list.
    fader.sendSynchronousChangeMessage();
    knob.sendSynchronousChangeMessage();
    ASSERT_EQ (model.currentItems.size(), 2);
    EXPECT_EQ (model.currentItems[0].id, fader.item.id);
    EXPECT_EQ (model.currentItems[1].id, knob.item.id);

    // Moved and played: its item changes in place.
    fader.item.x = 99;
    fader.item.value = 127;
    fader.sendSynchronousChangeMessage();
    ASSERT_EQ (model.currentItems.size(), 2);
    EXPECT_EQ (model.currentItems[0], fader.item);

    // Messages of anything else are ignored.
    juce::ChangeBroadcaster other;
    // A plain ChangeBroadcaster is not a LayoutsModel::Control, so the callback has to tell the
    // two apart before it asks for an item.
    other.addChangeListener (&model);
    other.sendSynchronousChangeMessage();
    EXPECT_EQ (model.currentItems.size(), 2);

    // From here on the same message means removal: the item is taken out by its id and the control
    // released, while the knob's item moves from index 1 to 0.
    fader.deleted = true;
    fader.sendSynchronousChangeMessage();
    ASSERT_EQ (model.currentItems.size(), 1);
    EXPECT_EQ (model.currentItems[0].id, knob.item.id);
    EXPECT_EQ (fader.released, 1);

    // A deleted control whose item is already gone is released all the same.
    fader.sendSynchronousChangeMessage();
    // Still one item: a deleted control that is not found must not be appended as if it were new.
    EXPECT_EQ (model.currentItems.size(), 1);
    EXPECT_EQ (fader.released, 2);
    EXPECT_EQ (knob.released, 0);
}

//==============================================================================
// A tick of incoming values can move every control of a layout, each then telling its item:
// the items are found by id in constant time, also after the list was replaced, shortened or
// grown from outside.
TEST (LayoutsGrowth, EveryControlOfALargeLayoutReachesItsItemInLinearTime)
{
    // The lambda runs one case with n controls and returns its processor time, plus a problem text
    // if the result is wrong. A scan of the list for each message would make the time grow with n
    // * n.
    expectLinearGrowth (10000, 100000, 120, [] (int n)
    {
        LayoutsModel model;
        std::vector<std::unique_ptr<FakeControl>> controls;
        for (int i = 0; i < n; ++i)
        {
            auto& c = *controls.emplace_back (std::make_unique<FakeControl>());
            c.item = makeLayoutItem (LayoutItem::fader, "C" + juce::String (i));
            // Added straight to the public list, not through a message, so the model first meets
            // these items when their controls call. A lookup that knew only items it had appended
            // itself would add each a second time.
            model.currentItems.add (c.item);
        }

        constexpr int rounds = 30;
        GrowthCase result;
        // Only the messages and the one reversal are timed; building the controls and checking the
        // items stay outside.
        result.milliseconds = processorMillisecondsOf ([&]
        {
            for (int round = 0; round < rounds; ++round)
            {
                // The first round runs on the list as built, the other 29 on the reversed one.
                // With n = 10000 the item of control 0 then sits at index 9999, so a position kept
                // from the first round would lead to another control's item.
                for (auto& c : controls)
                {
                    c->item.value = (juce::uint8) round;
                    model.changeListenerCallback (c.get());
                }
                // Replaced from outside (a state restored), in another order.
                if (round == 0)
                    std::reverse (model.currentItems.begin(), model.currentItems.end());
            }
        });

        // Speed alone is not enough: a lookup that missed would append, and the list would be
        // longer than n.
        if (model.currentItems.size() != n)
            result.problem = juce::String (model.currentItems.size()) + " items";
        // The last round writes 29 to each item. A smaller value means that a later message went
        // to the wrong item or to none.
        for (const auto& item : model.currentItems)
            if (item.value != rounds - 1)
                result.problem = "an item kept value " + juce::String (item.value);
        return result;
    });

    // A control whose item went, and one new, get theirs at the end.
    LayoutsModel model;
    FakeControl first, second, third;
    for (auto* c : { &first, &second })
    {
        c->item = makeLayoutItem (LayoutItem::knob, "k");
        model.changeListenerCallback (c);
    }
    // The list goes from [first, second] to [second], so second's item is now at index 0, not 1.
    // Its message must find it there; first is then missing and is appended at index 1, and third
    // follows at index 2.
    model.currentItems.remove (0);
    first.item.label = "again";
    third.item = makeLayoutItem (LayoutItem::toggleButton, "new");
    model.changeListenerCallback (&second);
    model.changeListenerCallback (&first);
    model.changeListenerCallback (&third);
    ASSERT_EQ (model.currentItems.size(), 3);
    EXPECT_EQ (model.currentItems[0].id, second.item.id);
    EXPECT_EQ (model.currentItems[1].label, "again");
    EXPECT_EQ (model.currentItems[2].id, third.item.id);
    // The result is the address of the element in the list, not a copy, so it holds only until the
    // list is changed or reallocated.
    EXPECT_EQ (model.findItem (first.item.id), &model.currentItems.getReference (1));
    // A default juce::Uuid is a new random id, which no item has.
    EXPECT_EQ (model.findItem (juce::Uuid()), nullptr);
}

TEST_F (Layouts, SavedWithTheSizeAndReadBackByAnotherSession)
{
    model.currentItems.add (makeLayoutItem (LayoutItem::fader, "Vol"));
    model.currentItems.add (makeLayoutItem (LayoutItem::toggleButton, "Mute"));
    // Becomes c="ff00" in the file. The reader has to take the missing digits as zeros, which
    // gives alpha 0 again.
    model.currentItems.getReference (1).colour = 0x0000ff00;   // written without leading zeros

    // An empty string means success; any other text is the error to show.
    EXPECT_EQ (model.saveLayout (props(), "Strip", 640, 300), "");
    auto saved = settings.savedXml ("SavedLayouts");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (text (*saved),
               "<Layouts><Layout LayoutName=\"Strip\" Width=\"640\" Height=\"300\">"
               "<LayoutItem x=\"10\" y=\"20\" w=\"40\" h=\"120\" c=\"ff0a1b2c\" ch=\"15\" cc=\"7\" v=\"64\" maxv=\"100\" minv=\"3\" t=\"1\" s=\"14\" label=\"Vol\"/>"
               "<LayoutItem x=\"10\" y=\"20\" w=\"40\" h=\"120\" c=\"ff00\" ch=\"15\" cc=\"7\" v=\"64\" maxv=\"100\" minv=\"3\" t=\"4\" s=\"14\" label=\"Mute\"/>"
               "</Layout></Layouts>");

    // A second properties object on the same folder has no values in memory, so what it returns
    // comes from the file.
    juce::ApplicationProperties again;
    again.setStorageParameters (SettingsFile::makeOptions (settings.folder));
    LayoutsModel other;
    EXPECT_EQ (other.loadLayouts (&again), "");
    EXPECT_EQ (other.getNames(), juce::StringArray ({ "Strip" }));
    const auto layout = other.savedLayouts["Strip"];
    // The ids are not among the saved attributes, so this comparison can hold only if equality of
    // items leaves them out.
    EXPECT_EQ (layout.items, model.currentItems);
    EXPECT_EQ (layout.width, 640);
    EXPECT_EQ (layout.height, 300);
}

TEST_F (Layouts, ReadDefaultsAndItemsOfNoKnownTypeLeftOut)
{
    // Only "t" decides what is kept, not the tag: Item with t="2" is read as a knob, while the
    // entries without a type and with t="9" are dropped. In the same way "Other" counts as a
    // layout, though it has no name.
    storeLibrary ("<Layouts><Layout LayoutName=\"Bare\"><Item t=\"2\"/><LayoutItem/><LayoutItem t=\"9\"/></Layout>"
                  "<Other><LayoutItem t=\"3\" label=\"b\"/></Other></Layouts>");
    EXPECT_EQ (model.loadLayouts (props()), "");

    // The attributes that are missing must give the defaults of a new LayoutItem, so only the type
    // and the size are set here.
    LayoutItem knob;
    knob.type = LayoutItem::knob;
    // Without a size, the smallest a control can be.
    knob.w = knob.h = LayoutItem::minimumExtent;
    ASSERT_TRUE (model.savedLayouts.contains ("Bare"));
    EXPECT_EQ (model.savedLayouts["Bare"].items, juce::Array<LayoutItem> { knob });
    // 480 by 200 is the size given to a layout that states none.
    EXPECT_EQ (model.savedLayouts["Bare"].width, 480);
    EXPECT_EQ (model.savedLayouts["Bare"].height, 200);
    // An entry without a name is kept under the empty name, which no list shows.
    ASSERT_TRUE (model.savedLayouts.contains (""));
    EXPECT_EQ (model.savedLayouts[""].items.size(), 1);
    EXPECT_EQ (model.getNames(), juce::StringArray ({ "Bare" }));
}

TEST_F (Layouts, SavingUnderAnExistingNameReplacesItAndRemoveTakesItOut)
{
    model.currentItems.add (makeLayoutItem (LayoutItem::fader, "one"));
    EXPECT_EQ (model.saveLayout (props(), "A", 480, 200), "");
    EXPECT_EQ (model.saveLayout (props(), "B", 480, 200), "");
    model.currentItems.add (makeLayoutItem (LayoutItem::knob, "two"));
    EXPECT_EQ (model.saveLayout (props(), "A", 500, 250), "");

    auto names = model.getNames();
    // getNames follows the slots of the hash table, so names are sorted before they are compared
    // with a fixed list.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (model.savedLayouts["A"].items.size(), 2);
    EXPECT_EQ (model.savedLayouts["A"].width, 500);
    auto saved = settings.savedXml ("SavedLayouts");
    ASSERT_NE (saved, nullptr);
    // Three saves but two entries: the second save of "A" took the place of the first, with its
    // two items and its new size.
    EXPECT_EQ (saved->getNumChildElements(), 2);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("LayoutName"), "A") << "replaced in its place";

    // An empty name saves nothing.
    EXPECT_EQ (model.saveLayout (props(), "", 480, 200), "");
    EXPECT_EQ (settings.savedXml ("SavedLayouts")->getNumChildElements(), 2);

    EXPECT_EQ (model.removeLayout (props(), "A"), "");
    EXPECT_EQ (model.getNames(), juce::StringArray ({ "B" }));
    saved = settings.savedXml ("SavedLayouts");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumChildElements(), 1);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("LayoutName"), "B");
}

TEST_F (Layouts, NamesAreListedInTheOrderOfTheTable)
{
    const juce::StringArray added { "Zeta", "alpha", "Mixer 1", "Mixer 2", "drums", "Keys" };
    // Built with the same number of slots and filled in the same order as the model's table. Both
    // matter: the slot count decides which names share a slot, and the order of adding decides
    // their order within it. The values are not used.
    juce::HashMap<juce::String, int> sameSlots (LayoutsModel::tableSlots);
    for (const auto& name : added)
    {
        EXPECT_EQ (model.saveLayout (props(), name, 480, 200), "");
        sameSlots.set (name, 0);
    }

    juce::StringArray expected;
    for (juce::HashMap<juce::String, int>::Iterator i (sameSlots); i.next();)
        expected.add (i.getKey());
    EXPECT_EQ (model.getNames(), expected);
    // Guards the test itself: if both orders were equal, a list kept in the order of saving would
    // pass as well.
    EXPECT_NE (model.getNames(), added) << "the table's order is not the order of saving";
}

TEST_F (Layouts, TwoBlocksKeepEachOthersLayouts)
{
    MIDIController first, second;
    first.appProperties = props();
    second.appProperties = props();
    // Both load while the library is still empty, so neither table knows of the other block's
    // layout when the saves begin.
    EXPECT_EQ (first.layouts.loadLayouts (first.appProperties), "");
    EXPECT_EQ (second.layouts.loadLayouts (second.appProperties), "");

    first.layouts.currentItems.add (makeLayoutItem (LayoutItem::fader, "first"));
    EXPECT_EQ (first.layouts.saveLayout (first.appProperties, "from first", 480, 200), "");
    second.layouts.currentItems.add (makeLayoutItem (LayoutItem::knob, "second"));
    // The second block has not loaded "from first". If it wrote just its own table, that layout
    // would be lost, so a save has to start from what the settings hold now.
    EXPECT_EQ (second.layouts.saveLayout (second.appProperties, "from second", 480, 200), "");

    auto names = second.layouts.getNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "from first", "from second" }));
    EXPECT_EQ (settings.savedXml ("SavedLayouts")->getNumChildElements(), 2);

    EXPECT_EQ (first.layouts.removeLayout (first.appProperties, "from first"), "");
    // Removing also brings the first block up to date: it now lists a layout that it neither
    // loaded nor saved.
    EXPECT_EQ (first.layouts.getNames(), juce::StringArray ({ "from second" }));
    EXPECT_EQ (first.layouts.savedLayouts["from second"].items[0].label, "second");
}

TEST_F (Layouts, AnUnreadableLibraryIsReportedAndNeverWrittenOver)
{
    model.currentItems.add (makeLayoutItem (LayoutItem::fader, "kept"));
    EXPECT_EQ (model.saveLayout (props(), "Kept", 480, 200), "");

    // Three ways to be unreadable: well-formed XML with another root, a library cut off in the
    // middle, and text that is no XML.
    for (const juce::String bad : { "<SysEx><Layout LayoutName=\"x\"/></SysEx>", "<Layouts><Layout", "not xml at all" })
    {
        storeLibrary (bad);
        // Taken after the bad value was stored, so it is the state that the failing calls below
        // must leave alone.
        const auto before = fileText();
        EXPECT_NE (model.loadLayouts (props()), "") << bad;
        EXPECT_EQ (model.getNames(), juce::StringArray ({ "Kept" })) << "the table as it was: " << bad;

        // Both calls report an error yet still change the table in memory: "New" is added and
        // "Kept" taken out.
        EXPECT_NE (model.saveLayout (props(), "New", 480, 200), "") << bad;
        EXPECT_NE (model.removeLayout (props(), "Kept"), "") << bad;
        EXPECT_EQ (fileText(), before) << bad;
        EXPECT_EQ (settings.user().getValue ("SavedLayouts"), bad);

        // The block's own table goes on working for as long as it lives.
        EXPECT_EQ (model.getNames(), juce::StringArray ({ "New" })) << bad;
        // Puts the table back by hand for the next bad value, since loading would fail. An empty
        // layout will do, as only the name is checked.
        model.savedLayouts.clear();
        model.savedLayouts.set ("Kept", {});
    }
}

TEST_F (Layouts, AFailedWriteIsReportedAndTheLayoutHeldMeanwhile)
{
    // Set before the save, so the change reaches the table and then fails on its way to disk.
    settings.preventWriting();
    model.currentItems.add (makeLayoutItem (LayoutItem::fader, "x"));
    const auto error = model.saveLayout (props(), "Lost?", 480, 200);
    EXPECT_TRUE (error.contains ("could not be written")) << error;
    EXPECT_EQ (model.getNames(), juce::StringArray ({ "Lost?" }));
}

//==============================================================================
/** Labels and names that every writer and reader must carry through unchanged. */
const juce::StringArray oddTexts {
    "", "plain", "quote \" apostrophe ' amp & lt < gt >", "tab\tnewline\nreturn\r", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb9"),
    juce::String::charToString (1) + "ctl" + juce::String::charToString (0x1f), juce::String::charToString (0xfffe) + "nc",
    "  spaced  ", "&amp; &#38; ]]> <!-- -->"
};

// One item for each odd text, with numbers that differ by index and seed, so that swapped fields
// or layouts show up. For i = 4 and seed 1: a knob of kind 10, x 12, colour ff04080d, channel 5,
// number 68, value 251, maximum 0 and minimum 116.
LayoutsModel::SavedLayout everyKindOfControl (int seed)
{
    LayoutsModel::SavedLayout layout { {}, 300 + seed, 150 + seed };
    for (int i = 0; i < oddTexts.size(); ++i)
    {
        auto item = makeLayoutItem (LayoutItem::fader + (i + seed) % 4, oddTexts[i], i * 3);
        item.kind = (juce::uint8) (10 + (i + seed) % 5);
        // Each third colour has leading zeros, which are dropped in the file; the others are
        // opaque and use all eight digits.
        item.colour = i % 3 == 0 ? 0x000000ffu : 0xff000000u + (juce::uint32) (i * 0x10203 + seed);
        item.channel = (juce::uint8) ((i + seed) % 16);
        item.number = (juce::uint8) (i * 17 % 128);
        item.value = (juce::uint8) (255 - i);
        item.maximum = (juce::uint8) (i % 2 == 0 ? 0 : 127);
        // For i = 2 this is 58 with a maximum of 0. A minimum above the maximum must come back as
        // it is, not clamped or swapped.
        item.minimum = (juce::uint8) (i * 29 % 256);
        layout.items.add (item);
    }
    return layout;
}

/** The file as JUCE's own save writes the same values, for comparison. */
juce::MemoryBlock bytesAsJuceSaves (TemporarySettings& settings)
{
    // Without the flag nothing would be written when the properties hold no change. The save
    // replaces the file, so the bytes to compare with have to be read before this is called.
    settings.user().setNeedsToBeSaved (true);
    EXPECT_TRUE (settings.user().saveIfNeeded());
    juce::MemoryBlock bytes;
    settings.getFile().loadFileAsData (bytes);
    return bytes;
}

TEST_F (Layouts, SavesWriteTheFileByteForByteAsJuceAndReadBackEveryField)
{
    // Other values of the settings file, XML or not, go through the same save.
    settings.user().setValue ("plainText", "<not closed");
    // JUCE nests a value that parses as XML as an element and writes other text as an escaped
    // attribute, so this value and the one before it take different paths.
    settings.user().setValue ("xmlText", "<A b=\"1\"><C/></A>");
    settings.user().setValue ("number", 12);

    // The steps build on each other through one file. The seed picks the contents and is not used
    // for a removal. otherBlockSaves happens before the step: text starting with "<" is put into
    // the library as raw XML, other text is the name of a layout saved by the second model.
    struct Step { juce::String name; int seed; bool remove; const char* otherBlockSaves; };
    const Step steps[] = {
        { "first", 0, false, nullptr },
        { "second", 1, false, nullptr },
        { "first", 2, false, nullptr },                 // replaced in its place
        { juce::String::fromUTF8 ("n\xc3\xa4me \"&<>"), 3, false, nullptr },
        { "second", 0, true, nullptr },
        { "third", 4, false, "from another block" },    // the library changed behind this block
        { "fourth", 5, false, "<Layout LayoutName=\"x\">text</Layout>" },
        { "fifth", 6, false, nullptr },                 // after a library holding text
        { juce::String::fromUTF8 ("\xc3\xa4"), 7, false, "<Lay\xc3\xb6ut LayoutName=\"u\"/>" },
        { "sixth", 8, false, nullptr },
        { "fourth", 0, true, nullptr },
    };

    // Like the fixture's model, it loads nothing beforehand, so its save must itself keep the
    // layouts already stored.
    LayoutsModel other;
    juce::StringArray expectedNames;   // what every block saved and nobody removed
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name + " " + juce::String (step.seed));
        if (step.otherBlockSaves != nullptr)
        {
            const auto otherText = juce::String::fromUTF8 (step.otherBlockSaves);
            if (otherText.startsWith ("<"))
            {
                auto value = settings.user().getValue ("SavedLayouts");
                // Adds the element as the last child of the root. This needs a written closing
                // tag, which the library has because earlier steps left layouts in it; an empty
                // root in short form would have none.
                storeLibrary (value.replace ("</Layouts>", otherText + "</Layouts>"));
                expectedNames.addIfNotAlreadyThere (parseXmlSafely (otherText).xml->getStringAttribute ("LayoutName"));
            }
            else
            {
                other.currentItems = everyKindOfControl (9).items;
                ASSERT_EQ (other.saveLayout (props(), otherText, 400, 300), "");
                expectedNames.addIfNotAlreadyThere (otherText);
            }
        }

        if (step.remove)
        {
            ASSERT_EQ (model.removeLayout (props(), step.name), "");
            expectedNames.removeString (step.name);
        }
        else
        {
            const auto layout = everyKindOfControl (step.seed);
            model.currentItems = layout.items;
            ASSERT_EQ (model.saveLayout (props(), step.name, layout.width, layout.height), "");
            // A name is a key: saving "first" a second time replaces it and must not be expected
            // twice.
            expectedNames.addIfNotAlreadyThere (step.name);
        }

        juce::MemoryBlock written;
        // Has to come before the comparison, which makes JUCE write the same file again.
        ASSERT_TRUE (settings.getFile().loadFileAsData (written));
        EXPECT_TRUE (written == bytesAsJuceSaves (settings)) << written.toString();

        // What the block holds is what any block reads from the file.
        juce::ApplicationProperties again;
        again.setStorageParameters (SettingsFile::makeOptions (settings.folder));
        LayoutsModel reader;
        ASSERT_EQ (reader.loadLayouts (&again), "");
        // Compared unsorted: the block's table and one freshly read from the file must agree in
        // order too, although they were filled by different calls.
        EXPECT_EQ (model.getNames(), reader.getNames());
        auto names = reader.getNames();
        names.sort (false);
        expectedNames.sort (false);
        EXPECT_EQ (names, expectedNames);
        for (const auto& name : reader.getNames())
            EXPECT_TRUE (model.savedLayouts[name] == reader.savedLayouts[name]) << name;
        again.closeFiles();
    }

    // Every field of every control came back as it was saved.
    const auto saved = everyKindOfControl (6);
    ASSERT_TRUE (model.savedLayouts.contains ("fifth"));
    EXPECT_EQ (model.savedLayouts["fifth"].items, saved.items);
    EXPECT_EQ (model.savedLayouts["fifth"].width, saved.width);
    EXPECT_EQ (model.savedLayouts["fifth"].height, saved.height);
}

TEST_F (Layouts, WithoutSettingsTheTableAloneChanges)
{
    model.currentItems.add (makeLayoutItem (LayoutItem::fader, "x"));
    // Null properties are a valid case, not an error: the three calls return an empty string, and
    // saving and removing act on the table in memory.
    EXPECT_EQ (model.loadLayouts (nullptr), "");
    EXPECT_EQ (model.saveLayout (nullptr, "Only here", 480, 200), "");
    EXPECT_EQ (model.getNames(), juce::StringArray ({ "Only here" }));
    EXPECT_EQ (model.removeLayout (nullptr, "Only here"), "");
    EXPECT_TRUE (model.getNames().isEmpty());
}

} // namespace
} // namespace brivota::test
