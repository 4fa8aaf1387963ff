// The power and edit icons of the blocks on the program's canvas, for every colour a block of
// the catalogue can have: each stays readable on it (WCAG's 3:1 for graphics).
#include <map>

#include "app/gui/BuildLuaFolder.h"
#include "app/gui/MainHostWindowFixture.h"
#include "editor/FilterButton.h"
#include "editor/ProcessingBlockComponent.h"
#include "framework/ColourContrast.h"

namespace brivota::test
{
namespace
{

class BlockIconsTest : public MainHostWindowFixture
{
protected:
    ProcessingBlockComponent* blockOf (AudioProcessorGraph::NodeID id)
    {
        auto& canvas = window->getUIRoot()->getCanvas();
        canvas.updateComponents (StructurePanel::synchroniseAll);
        ProcessingBlockComponent* found = nullptr;
        pumpUntil ([&] { return (found = canvas.findBlock (id)) != nullptr && found->isShowing(); });
        return found;
    }

    /** The strongest contrast between the fill and a pixel of the icon, the button painted
        at twice its size as on a screen that scales by 2 (so that its one-pixel lines are
        whole pixels). */
    static double iconContrast (FilterButton& button)
    {
        constexpr float scale = 2.0f;
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, scale);
        const auto fill = button.getButtonColour();
        double best = 1.0;
        for (int y = (int) (8 * scale); y < (int) (20 * scale); ++y)
            for (int x = (int) (8 * scale); x < (int) (20 * scale); ++x)
                best = juce::jmax (best, ColourContrast::ratio (image.getPixelAt (x, y), fill));
        return best;
    }
};

} // namespace

TEST_F (BlockIconsTest, PowerAndEditIconsStandOutFromEveryBlockColourOfTheCatalogue)
{
    ASSERT_TRUE (buildLuaFolderGiven);
    auto& w = showStartedWindow();
    // The catalogue: the built-in blocks, the device nodes and a plug-in from outside.
    scanIntoKnownList (plugins::instrument());

    // Grouped by the colour of their category (a plug-in from outside shows as "External").
    std::map<juce::uint32, juce::Array<juce::PluginDescription>> byColour;
    for (auto& d : w.getKnownPluginList().getTypes())
    {
        const bool outside = d.pluginFormatName != "Internal" && d.pluginFormatName != "I/O";
        byColour[ProcessingBlockComponent::getBlockColour (outside ? "External" : d.category, d.name).getARGB()].add (d);
    }
    // Among them the pale ones the icons were lost on, and the outside plug-ins' grey.
    for (juce::uint32 colour : { 0xfff2e1abu, 0xffdeaf3au, 0xffd3d3d3u, 0xff555555u })
        EXPECT_EQ (byColour.count (colour), 1u) << juce::String::toHexString ((int) colour);

    // The blocks of the report, side by side.
    struct Placed { const char* name; int x; };
    for (auto p : { Placed { "MIDI Monitor", 40 }, Placed { "MIDI Clock", 230 }, Placed { "Expression", 400 }, Placed { "LUA Script", 720 } })
        EXPECT_NE (addKnownBlock (p.name, { p.x, 40 }), 0) << p.name;
    auto& canvas = window->getUIRoot()->getCanvas();
    canvas.updateComponents (StructurePanel::synchroniseAll);
    canvas.getSelection().deselectAll();
    pumpMessages (200);
    // As the window shows them (the canvas's background is its parent's).
    saveScreenshot (w.createComponentSnapshot (w.getLocalArea (&canvas, juce::Rectangle<int> (0, 0, 1010, 150)), true, 2.0f),
                    "block-icons-monitor-clock-expression-lua");

    // One block of each colour (the first of its blocks the canvas makes at the top level).
    int made = 0;
    for (auto& [argb, descriptions] : byColour)
    {
        const auto colourName = juce::String::toHexString ((int) argb);
        SCOPED_TRACE (colourName + " (" + descriptions.getFirst().name + ")");
        ProcessingBlockComponent* block = nullptr;
        for (auto& d : descriptions)
        {
            const auto before = nodeIds();
            window->addBlockByName (d.name, { 40 + 200 * (made % 5), 220 + 130 * (made / 5) });
            if (pumpUntil ([&] { return nodeIds().size() > before.size(); }, 1000))
            {
                block = blockOf (waitForNewNode (before));
                break;
            }
        }
        ASSERT_NE (block, nullptr) << "no block of this colour could be made";
        ++made;
        EXPECT_EQ (block->getDominantColour().getARGB(), argb);

        for (auto* button : { &block->getPowerButton(), block->getEditButton() })
        {
            if (button == nullptr)
                continue;
            EXPECT_EQ (button->getButtonColour().getARGB(), argb);
            EXPECT_GE (iconContrast (*button), ColourContrast::forGraphics) << button->getIconName();
        }
    }
    pumpMessages (100);
    saveRootWindow ("block-icons-every-colour");
}

} // namespace brivota::test
