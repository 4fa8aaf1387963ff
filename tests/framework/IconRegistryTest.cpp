/*
 * Tests the registry that turns icon names into drawables and outline paths. It is filled on first
 * use, keeps its own drawable for each name, and hands out either that object or a fresh copy that
 * the caller owns. The registry is shared state, so the fixture resets it around each test.
 * Pictures are compared through the text form of their outlines.
 */
#include <gtest/gtest.h>

#include <set>

#include <framework/IconNames.h>
#include <framework/IconRegistry.h>
#include <framework/ShapeButton.h>

using namespace brivota;

namespace
{

// Each test starts from an empty registry and leaves none behind.
class IconRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { resetIconRegistry(); }
    void TearDown() override { resetIconRegistry(); }
};

// Unknown names yield an empty path, so two of them would compare equal here; the first test
// therefore checks that known outlines are not empty.
juce::String outlineOf (const juce::String& name) { return getIconPath (name).toString(); }

} // namespace

TEST_F (IconRegistryTest, EveryNameGivesADrawableAndAnOutlineInsideItsCanvas)
{
    // A set drops duplicates, so a name entered twice would lower the count.
    EXPECT_EQ (std::set<juce::String> (std::begin (test::iconNames), std::end (test::iconNames)).size(), 94u);

    for (auto* name : test::iconNames)
    {
        SCOPED_TRACE (name);
        EXPECT_NE (getIconDrawable (name), nullptr);
        EXPECT_NE (createIconDrawable (name), nullptr);

        // The rectangle below is given as x, y, width and height, so it spans -1 to 25 on both
        // axes.
        const auto outline = getIconPath (name);
        EXPECT_FALSE (outline.isEmpty());
        // Drawn on a 24 x 24 canvas; strokes may reach a little past it.
        EXPECT_TRUE (juce::Rectangle<float> (-1.0f, -1.0f, 26.0f, 26.0f).contains (outline.getBounds()))
            << outline.getBounds().toString();
        // ... and spans most of it.
        EXPECT_GT (juce::jmax (outline.getBounds().getWidth(), outline.getBounds().getHeight()), 12.0f);
    }
}

TEST_F (IconRegistryTest, SharedNamesShareOnePictureAndAllOthersDiffer)
{
    // Maps each name to the name that represents its picture: itself at first, then the head of
    // its group if it has one.
    std::map<juce::String, juce::String> pictureOf;
    for (auto* name : test::iconNames)
        pictureOf[name] = name;
    for (const auto& group : test::sharedIconPictures)
        for (auto* name : group)
            pictureOf[name] = *group.begin();

    // The ordering test visits each pair once and skips a name paired with itself.
    for (auto* a : test::iconNames)
        for (auto* b : test::iconNames)
            if (juce::String (a) < juce::String (b))
            {
                SCOPED_TRACE (juce::String (a) + " / " + b);
                // Comparing the two results checks both directions: grouped names must match, and
                // others must differ.
                EXPECT_EQ (outlineOf (a) == outlineOf (b), pictureOf[a] == pictureOf[b]);
            }
}

TEST_F (IconRegistryTest, FirstLookupFillsTheRegistryAndRepeatedLookupsGiveTheSameObject)
{
    // The registry keeps ownership of this pointer.
    auto* copy = getIconDrawable ("Copy");
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (getIconDrawable ("Copy"), copy);
    EXPECT_EQ (outlineOf ("Copy"), copy->getOutlineAsPath().toString());
    EXPECT_NE (getIconDrawable ("Paste"), copy);
}

TEST_F (IconRegistryTest, CreateGivesANewDrawableOwnedByTheCaller)
{
    auto first = createIconDrawable ("Play");
    auto second = createIconDrawable ("Play");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_NE (first.get(), getIconDrawable ("Play"));
    EXPECT_EQ (first->getOutlineAsPath().toString(), outlineOf ("Play"));

    // Deleting it leaves the registry's own drawable alone.
    first.reset();
    EXPECT_EQ (outlineOf ("Play"), second->getOutlineAsPath().toString());
}

TEST_F (IconRegistryTest, UnknownNamesGiveNullAndAnEmptyPath)
{
    for (auto* name : { "No such icon", "", "copy", "Settings ", "MIDI Store/Recall" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (getIconDrawable (name), nullptr);
        EXPECT_EQ (createIconDrawable (name), nullptr);
        const auto path = getIconPath (name);
        EXPECT_TRUE (path.isEmpty());
        // Non-zero winding is the state of a default-constructed juce::Path.
        EXPECT_TRUE (path.isUsingNonZeroWinding());
    }
}

TEST_F (IconRegistryTest, ResetDeletesTheDrawablesAndTheNextUseRefills)
{
    // A SafePointer turns null when its component is deleted. Comparing raw addresses would prove
    // nothing, since a new drawable may reuse the old one's memory.
    juce::Component::SafePointer<juce::Drawable> before (getIconDrawable ("Stop"));
    ASSERT_NE (before.getComponent(), nullptr);
    const auto outline = outlineOf ("Stop");

    resetIconRegistry();
    EXPECT_EQ (before.getComponent(), nullptr);

    juce::Component::SafePointer<juce::Drawable> after (getIconDrawable ("Stop"));
    ASSERT_NE (after.getComponent(), nullptr);
    EXPECT_EQ (outlineOf ("Stop"), outline);
    EXPECT_EQ (getIconDrawable ("Stop"), after.getComponent());
}

TEST_F (IconRegistryTest, ShapeButtonsTakeTheirOutlineFromTheRegistry)
{
    brivota::ShapeButton undo ("Undo", "Undo");
    EXPECT_FALSE (undo.normalPath.isEmpty());
    EXPECT_EQ (undo.normalPath.toString(), outlineOf ("Undo"));
}
