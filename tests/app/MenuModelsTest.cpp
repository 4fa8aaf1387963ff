/*
 * Checks the contents and item ids of three popup menus: recent projects, sample projects and
 * blocks. Each menu is turned into lines of text by describe(), so that order, nesting, ids and
 * disabled items are compared in one go. The other half of each test goes the opposite way, from a
 * chosen id back to the file or plug-in description. Project menus work on real files in a
 * temporary folder, while the blocks menu is built from a list of built-in blocks and a list of
 * known plug-ins.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "app/BlocksMenu.h"
#include "app/RecentProjectsMenu.h"
#include "app/SampleProjectsMenu.h"
#include "framework/DataFolder.h"
#include "support/TestSupport.h"

namespace brivota
{
namespace
{

/** The menu as lines: "text [id - base]" for items, "name >" for submenus with their items
    indented below, "---" for separators; " (off)" marks what is disabled. */
juce::StringArray describe (const juce::PopupMenu& menu, int base = 0, const juce::String& indent = {})
{
    // Subtracting base lets the expected lines hold small offsets: with base 5000, item 5004 reads
    // "[4]". Submenus are walked by recursion with the same base and two more spaces of indent.
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
    {
        const auto& item = i.getItem();
        const juce::String off = item.isEnabled ? "" : " (off)";
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + " >" + off);
            lines.addArray (describe (*item.subMenu, base, indent + "  "));
        }
        else
            lines.add (indent + item.text + " [" + juce::String (item.itemID - base) + "]" + off);
    }
    return lines;
}

/** A folder deleted with the test. */
struct TempFolder
{
    // createTempFile() only picks an unused name, so the constructor has to create the folder.
    juce::File root { juce::File::createTempFile ("menus") };
    TempFolder() { root.createDirectory(); }
    ~TempFolder() { root.deleteRecursively(); }

    juce::File file (const juce::String& path) const
    {
        // The parents are made first, as "Chapter 2/Deep/Inner.tqx" needs two folders before the
        // file can exist.
        auto f = root.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.create();
        return f;
    }
    juce::File folder (const juce::String& path) const
    {
        auto f = root.getChildFile (path);
        f.createDirectory();
        return f;
    }
};

//==============================================================================
TEST (RecentProjectsMenuTest, ItemsKeepTheirNumberWhenFilesAreMissing)
{
    TempFolder t;
    const auto a = t.file ("a.tqx"), c = t.file ("c.tqx"), d = t.file ("d.tqx");
    const auto b = t.root.getChildFile ("b.tqx");   // gone
    // An id is 100 plus the position in this list. The missing b still uses up position 1, so c
    // keeps 102 and an id chosen from the menu leads to the right line.
    const auto list = a.getFullPathName() + "\n" + b.getFullPathName() + "\n" + c.getFullPathName() + "\n" + d.getFullPathName();

    EXPECT_EQ (describe (RecentProjectsMenu::create (list)),
               juce::StringArray (a.getFullPathName() + " [100]", c.getFullPathName() + " [102]", d.getFullPathName() + " [103]"));

    struct Row { int id; juce::File expected; };
    // The missing b still resolves by its id of 101, although it has no item. Ids before the first
    // entry or past the last give an empty file.
    const Row rows[] = { { 100, a }, { 101, b }, { 103, d }, { 104, {} }, { 99, {} }, { 200, {} } };
    for (const auto& row : rows)
        EXPECT_EQ (RecentProjectsMenu::getFile (list, row.id), row.expected) << row.id;
}

TEST (RecentProjectsMenuTest, TenEntriesAtMostAndOnlyAbsoluteFilePaths)
{
    TempFolder t;
    juce::StringArray lines;
    lines.add ("relative.tqx");                       // taken relative to nothing: missing
    lines.add (t.folder ("a folder").getFullPathName());   // not a project file
    // These fill positions 2 to 11, which makes twelve entries in all.
    for (int i = 2; i < 12; ++i)
        lines.add (t.file ("p" + juce::String (i) + ".tqx").getFullPathName());
    // Even with a file of that name in the temporary folder, the relative entry gets no item.
    t.file ("relative.tqx");

    const auto list = lines.joinIntoString ("\n") + "\n";
    juce::StringArray expected;
    // Ten positions count, 0 to 9, and the first two are unusable, so eight items remain, 102 to
    // 109. Skipped entries are not made up for by later ones.
    for (int i = 2; i < 10; ++i)
        expected.add (lines[i] + " [" + juce::String (100 + i) + "]");
    EXPECT_EQ (describe (RecentProjectsMenu::create (list)), expected);
    EXPECT_EQ (RecentProjectsMenu::getFile (list, 100), juce::File());
    EXPECT_EQ (RecentProjectsMenu::getFile (list, 110), juce::File());   // the eleventh entry
    EXPECT_TRUE (describe (RecentProjectsMenu::create ({})).isEmpty());
}

//==============================================================================
TEST (SampleProjectsMenuTest, SubfoldersFirstNumberedDepthFirst)
{
    TempFolder t;
    // Made in an order unlike the expected one, so that the menu has to do the sorting itself.
    t.file ("Live/Split.tqx");
    t.file ("Live/Layer.tqx");
    t.file ("Basics.tqx");
    t.file ("Chapter 10/Ten.tqx");
    t.file ("Chapter 2/Deep/Inner.tqx");
    t.file ("Chapter 2/Two.tqx");
    t.folder ("Empty/Also empty/Still empty");
    t.file ("Notes/readme.txt");
    t.file ("Notes/old.tqx~");

    SampleProjectsMenu samples;
    // Ids are given as the walk reaches each file, subfolders before the files beside them: Inner
    // gets 300, Two 301, and Basics in the top folder comes last with 305. Numbers in names sort
    // by value, so Chapter 2 precedes Chapter 10. Folders with no project at any depth are left
    // out, as are files with another ending.
    EXPECT_EQ (describe (samples.create (t.root)), juce::StringArray ({
        "Chapter 2 >",
        "  Deep >",
        "    Inner [300]",
        "  Two [301]",
        "Chapter 10 >",
        "  Ten [302]",
        "Live >",
        "  Layer [303]",
        "  Split [304]",
        "Basics [305]" }));

    struct Row { int id; const char* path; };
    const Row rows[] = { { 300, "Chapter 2/Deep/Inner.tqx" }, { 302, "Chapter 10/Ten.tqx" }, { 305, "Basics.tqx" } };
    for (const auto& row : rows)
        EXPECT_EQ (samples.getFile (row.id), t.root.getChildFile (row.path)) << row.id;
    // One past the last id given and one before the first.
    EXPECT_EQ (samples.getFile (306), juce::File());
    EXPECT_EQ (samples.getFile (299), juce::File());
}

TEST (SampleProjectsMenuTest, EveryProjectOfALargeTreeHasAnItem)
{
    TempFolder t;
    // The zero padding makes name order and number order the same, so file i has id 300 + i.
    for (int i = 0; i < 150; ++i)
        t.file ("Many/" + juce::String (i).paddedLeft ('0', 3) + ".tqx");

    SampleProjectsMenu samples;
    const auto lines = describe (samples.create (t.root));
    // One line for the folder and 150 for its files.
    ASSERT_EQ (lines.size(), 151);
    EXPECT_EQ (lines[150], "  149 [449]");
    EXPECT_EQ (samples.getFile (449), t.root.getChildFile ("Many/149.tqx"));
    EXPECT_EQ (samples.getFile (420), t.root.getChildFile ("Many/120.tqx"));
}

TEST (SampleProjectsMenuTest, IdsStepOverCommandIds)
{
    struct Row { int id, next; };
    // An ordinary id goes up by one, while 0x1000 jumps over 0x1001 to 0x1009 and 0x2ffff over
    // everything up to 0x3ffff. 0x324503f3 is the last usable id: 0 after it means there are no
    // more, and 0 leads to 0 again.
    const Row rows[] = {
        { 300, 301 }, { 0x1000, 0x100a }, { 0x2ffff, 0x40000 }, { 0x324503f2, 0x324503f3 }, { 0x324503f3, 0 }, { 0, 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (SampleProjectsMenu::nextItemId (row.id), row.next) << row.id;

    TempFolder t;
    t.file ("a.tqx");
    t.file ("b.tqx");
    t.file ("c.tqx");
    SampleProjectsMenu samples;
    juce::PopupMenu menu;
    // Started just before a gap: a takes 0x1000 (4096), b lands on 0x100a (4106) and c follows
    // with 4107. The result is the next free id, 0x100c.
    EXPECT_EQ (samples.addSampleProjects (t.root, menu, "*.tqx", 0x1000), 0x100c);
    EXPECT_EQ (describe (menu), juce::StringArray ({ "a [4096]", "b [4106]", "c [4107]" }));
    EXPECT_EQ (samples.getFile (0x100b), t.root.getChildFile ("c.tqx"));
}

TEST (SampleProjectsMenuTest, MissingFolderAndLinkLoops)
{
    SampleProjectsMenu samples;
    EXPECT_TRUE (describe (samples.create (juce::File ("/nonexistent/Examples"))).isEmpty());

    TempFolder t;
    t.file ("Sub/One.tqx");
    // The link inside Sub leads back to the top folder, so a walk that followed it would find Sub
    // again without end.
    ASSERT_TRUE (t.root.createSymbolicLink (t.root.getChildFile ("Sub/Back up"), true));
    EXPECT_EQ (describe (samples.create (t.root)), juce::StringArray ({ "Sub >", "  One [300]" }));
}

TEST (SampleProjectsMenuTest, FolderIsExamplesInTheDataFolder)
{
    EXPECT_EQ (SampleProjectsMenu::getExamplesFolder().getFileName(), "Examples");
    EXPECT_EQ (SampleProjectsMenu::getExamplesFolder().getParentDirectory(), getDataFolder());
}

//==============================================================================
juce::PluginDescription block (const juce::String& name, const juce::String& category, const juce::String& format = "Internal")
{
    juce::PluginDescription d;
    d.name = name;
    d.category = category;
    d.pluginFormatName = format;
    d.manufacturerName = "Brivota";
    d.fileOrIdentifier = name;
    // Made from category and name together, because the two Twin blocks have the same name.
    d.uniqueId = (category + name).hashCode();
    return d;
}

juce::PluginDescription plugin (const juce::String& name, const juce::String& manufacturer, const juce::String& format = "VST3")
{
    // Starts as a block of category "Effect" and then gets its own maker and a file path in place
    // of the bare name.
    auto d = block (name, "Effect", format);
    d.manufacturerName = manufacturer;
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    return d;
}

class BlocksMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Given unsorted on purpose. The 18 blocks get offsets 0 to 17 by name, capitals before
        // small letters, which puts "midi lower" last at 17.
        internal = {
            block ("MIDI Transposer", "MIDI Transformer"), block ("MIDI Filter", "MIDI Transformer"),
            block ("midi lower", "MIDI Transformer"), block ("Macro", "Macro"), block ("Macro Input", "Macro"),
            block ("Audio In 1", "Audio Input", "I/O"), block ("MIDI In Dev", "MIDI Input", "I/O"),
            block ("Clock", "MIDI Generator"), block ("Send", "Teleport"), block ("Value Gen", "Core"),
            block ("Gain", "Audio"), block ("Smooth", "DSP"), block ("Add", "Universal"), block ("Trigger", "Events"),
            block ("Slider", "Panel"), block ("Mystery", "Unknown"), block ("Twin", "MIDI Logic"), block ("Twin", "MIDI Monitor"),
        };
        // The list puts each type it adds first: added from the last to the first.
        for (auto& d : { plugin ("Plug E", "Zeta"), plugin ("Plug D", ""), block ("Dev node", "MIDI Output", "I/O"),
                         plugin ("Plug C", "Acme"), plugin ("Plug A", "acme"), block ("MIDI Filter", "MIDI Transformer"),
                         plugin ("Plug B", "Zeta") })
            known.addType (d);
        // Every expected id of a known plug-in rests on this order, so a list that adds
        // differently stops the test here.
        ASSERT_EQ (known.getTypes().getFirst().name, "Plug B");
    }

    juce::StringArray lines (BlocksMenu::Context context = {}) const
    {
        // Ids are shown as offsets from the first block item, which keeps the expected lines free
        // of its value.
        return describe (menu.createMenu (context), BlocksMenu::firstItemId);
    }

    juce::Array<juce::PluginDescription> internal;
    juce::KnownPluginList known;
    BlocksMenu menu;
};

TEST_F (BlocksMenuTest, CategoriesCoreSubmenusAndExternalByManufacturer)
{
    EXPECT_TRUE (describe (menu.createMenu ({})).isEmpty());   // nothing before the first build
    menu.rebuild (internal, known);

    // Offsets follow the sorted names and not the place in the menu, so they look scattered here.
    // The known list continues at 18 in its own order. Some entries use up an offset without a
    // line: Mystery (9), whose category has no submenu, the second MIDI Filter (19) and Dev node
    // (22). Makers sort with capitals first, so "Acme" and "acme" are separate submenus, and a
    // plug-in without a maker goes under an empty name.
    EXPECT_EQ (lines(), juce::StringArray ({
        "Audio Inputs >",
        "  Audio In 1 [1]",
        "Audio Outputs > (off)",
        "MIDI Inputs >",
        "  MIDI In Dev [5]",
        "MIDI Outputs > (off)",
        "---",
        "MIDI Transformers >",
        "  MIDI Filter [4]",
        "  MIDI Transposer [6]",
        "  midi lower [17]",
        "MIDI Generators >",
        "  Clock [2]",
        "MIDI Monitors >",
        "  Twin [15]",
        "MIDI Logic >",
        "  Twin [14]",
        "Macros >",
        "  Macro [7]",
        "  Macro Input [8] (off)",
        "Teleports >",
        "  Send [10]",
        "Core >",
        "  Value Gen [16]",
        "  Audio >",
        "    Gain [3]",
        "  DSP >",
        "    Smooth [12]",
        "  Universal >",
        "    Add [0]",
        "  Events >",
        "    Trigger [13]",
        "  Panel >",
        "    Slider [11]",
        "---",
        "External >",
        "   >",
        "    Plug D [23]",
        "  Acme >",
        "    Plug C [21]",
        "  Zeta >",
        "    Plug B [18]",
        "    Plug E [24]",
        "  acme >",
        "    Plug A [20]" }));
}

TEST_F (BlocksMenuTest, StateOfTheMomentDecidesDeviceAndMacroItems)
{
    menu.rebuild (internal, known);

    // Macro Input is disabled in the default context and enabled in this one. The built menu is
    // not rebuilt in between: the context is applied when the popup is made.
    const auto inside = lines ({ true, true });
    EXPECT_TRUE (inside.contains ("  Macro Input [8]"));
    EXPECT_TRUE (inside.contains ("  Macro [7]"));

    // The device submenus lose their items and are disabled, while Clock keeps offset 2, so ids do
    // not depend on the context.
    const auto noRoot = lines ({ false, false });
    EXPECT_TRUE (noRoot.contains ("Audio Inputs > (off)"));
    EXPECT_TRUE (noRoot.contains ("MIDI Inputs > (off)"));
    EXPECT_FALSE (noRoot.contains ("  Audio In 1 [1]"));
    EXPECT_TRUE (noRoot.contains ("  Clock [2]"));
}

TEST_F (BlocksMenuTest, ChosenIdGivesThatDescription)
{
    menu.rebuild (internal, known);
    struct Row { int offset; const char* name; const char* category; };
    // Offset 19 resolves although the menu does not show it. There are 18 built-in and 7 known
    // entries, so 24 is the last and 25 is out of range, as is -1.
    const Row rows[] = {
        { 0, "Add", "Universal" },
        { 4, "MIDI Filter", "MIDI Transformer" },
        { 14, "Twin", "MIDI Logic" },          // the stable sort keeps the given order of equal names
        { 15, "Twin", "MIDI Monitor" },
        { 17, "midi lower", "MIDI Transformer" },
        { 18, "Plug B", "Effect" },            // first entry of the known list
        { 19, "MIDI Filter", "MIDI Transformer" },
        { 24, "Plug E", "Effect" },
        { 25, "", "" },
        { -1, "", "" },
    };
    for (const auto& row : rows)
    {
        const auto d = menu.getChosenType (BlocksMenu::firstItemId + row.offset);
        EXPECT_EQ (d.name, juce::String (row.name)) << row.offset;
        EXPECT_EQ (d.category, juce::String (row.category)) << row.offset;
        // isItem() has to agree with getChosenType(): true exactly for the offsets that give a
        // named description.
        EXPECT_EQ (menu.isItem (BlocksMenu::firstItemId + row.offset), juce::String (row.name).isNotEmpty()) << row.offset;
    }
    EXPECT_EQ (menu.getChosenType (300).name, "");
}

TEST_F (BlocksMenuTest, RebuildAfterTheListChangesShowsEachEntryOnce)
{
    menu.rebuild (internal, known);
    // Being first, it takes offset 18 and moves the others up by one: Plug C goes from 21 to 22
    // and Plug E from 24 to 25.
    known.addType (plugin ("Plug F", "Acme"));   // first in the list from now on
    menu.rebuild (internal, known);
    // A second build from the same lists shows that rebuilding replaces the entries; if it added
    // to them, headings would appear twice below.
    menu.rebuild (internal, known);

    const auto after = lines();
    for (auto* section : { "Audio Inputs >", "MIDI Transformers >", "Core >", "External >", "  Acme >", "  Zeta >" })
        EXPECT_EQ (std::count (after.begin(), after.end(), juce::String (section)), 1) << section;
    // The 45 lines of the first menu and one for Plug F, whose maker already has a submenu.
    EXPECT_EQ (after.size(), 46);
    EXPECT_EQ (after.indexOf ("  Acme >") + 1, after.indexOf ("    Plug F [18]"));   // in the list's order
    EXPECT_EQ (after.indexOf ("  Acme >") + 2, after.indexOf ("    Plug C [22]"));
    EXPECT_EQ (menu.getChosenType (BlocksMenu::firstItemId + 18).name, "Plug F");
    EXPECT_EQ (menu.getChosenType (BlocksMenu::firstItemId + 25).name, "Plug E");

    // A built-in block that goes away shifts the known list's ids with it.
    internal.remove (0);
    // With 17 built-in blocks left, the known list starts at offset 17 and no longer at 18.
    menu.rebuild (internal, known);
    EXPECT_EQ (menu.getChosenType (BlocksMenu::firstItemId + 17).name, "Plug F");
}

} // namespace
} // namespace brivota
