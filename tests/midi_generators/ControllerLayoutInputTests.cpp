// "MIDI Controller" layouts from elsewhere (a project's block state, the saved layouts of someone
// else's settings): sizes, positions and counts brought onto the surface as they are read, with
// what was replaced reported; a control a hundred million pixels wide paints; layouts of 10,000
// and 100,000 controls open, load and clear in time linear in their controls, each in a
// process of its own.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIController.h"
#include "blocks/midi_generators/MIDIControllerEditor.h"
#include "blocks/midi_generators/MidiGeneratorBlocks.h"
#include "engine/DocumentTestFixture.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/TemporarySettings.h"
#include "framework/XmlChildren.h"
#include "support/LinearGrowth.h"
#include "support/OwnProcess.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

using Editor = MIDIController::MIDIControllerEditor;

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

void restore (MIDIController& block, const juce::XmlElement& state)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    block.setStateInformation (data.getData(), (int) data.getSize());
}

/** A block state holding the given "CurrentLayout" element. */
std::unique_ptr<juce::XmlElement> stateWith (std::unique_ptr<juce::XmlElement> currentLayout)
{
    auto state = std::make_unique<juce::XmlElement> (InternalPlugin::makeStateTag (MIDIController::getIdentifier()));
    state->createNewChildElement ("PROPERTIES");
    state->addChildElement (currentLayout.release());
    return state;
}

/** n controls of every type in turn, piled in two rows of fifteen where the editor shows them
    at its smallest, so that painting it meets every one. */
std::unique_ptr<juce::XmlElement> manyControls (const juce::String& tag, int n)
{
    std::vector<std::unique_ptr<juce::XmlElement>> items;
    for (int c = 0; c < n; ++c)
    {
        auto* item = items.emplace_back (std::make_unique<juce::XmlElement> ("LayoutItem")).get();
        item->setAttribute ("x", 2 + (c % 15) * 40);
        item->setAttribute ("y", 2 + (c / 15) % 2 * 64);
        item->setAttribute ("w", 36);
        item->setAttribute ("h", 60);
        item->setAttribute ("c", "ff4060c0");
        item->setAttribute ("cc", c % 128);
        item->setAttribute ("v", c % 128);
        item->setAttribute ("t", 1 + c % 4);
        item->setAttribute ("label", "C" + juce::String (c));
    }
    auto element = std::make_unique<juce::XmlElement> (tag);
    XmlChildren::appendAll (*element, std::move (items));
    return element;
}

//==============================================================================
struct GeometryCase
{
    const char* attributes;
    juce::Rectangle<int> expected;
    const char* reported;   // in the line of the control; null when nothing is
};

const GeometryCase geometryCases[] = {
    { "x=\"10\" y=\"20\" w=\"40\" h=\"60\"", { 10, 20, 40, 60 }, nullptr },
    { "x=\"0\" y=\"0\" w=\"100000000\" h=\"100000000\"", { 0, 0, 10000, 10000 }, "w 100000000 by 10000, h 100000000 by 10000" },
    { "x=\"-50\" y=\"-1\" w=\"40\" h=\"60\"", { 0, 0, 40, 60 }, "x -50 by 0, y -1 by 0" },
    { "x=\"9990\" y=\"9999\" w=\"40\" h=\"60\"", { 9960, 9940, 40, 60 }, "x 9990 by 9960, y 9999 by 9940" },
    { "x=\"2147483647\" y=\"5\" w=\"2147483647\" h=\"-3\"", { 0, 5, 10000, 8 }, "w 2147483647 by 10000, h -3 by 8, x 2147483647 by 0" },
    // No control smaller than a resize leaves one: it could not be seen or grabbed.
    { "x=\"5\" y=\"5\"", { 5, 5, 8, 8 }, "w (missing) by 8, h (missing) by 8" },
    { "x=\"10\" y=\"20\" w=\"-5\" h=\"0\"", { 10, 20, 8, 8 }, "w -5 by 8, h 0 by 8" },
    { "x=\"9992\" y=\"9992\" w=\"8\" h=\"8\"", { 9992, 9992, 8, 8 }, nullptr },
    // Numbers that are no whole numbers, read as juce::String reads them, then bounded.
    { "x=\"NaN\" y=\"-1e999\" w=\"1e999\" h=\"inf\"", { 0, 0, 8, 8 }, "w \"1e999\" by 8, h \"inf\" by 8, x \"NaN\" by 0, y \"-1e999\" by 0" },
    { "x=\"-inf\" y=\"3\" w=\"7.9\" h=\"12abc\"", { 0, 3, 8, 12 }, "w \"7.9\" by 8, h \"12abc\" by 12, x \"-inf\" by 0" },
};

juce::String itemXml (const GeometryCase& c)
{
    return "<LayoutItem t=\"1\" label=\"L\" " + juce::String (c.attributes) + "/>";
}

juce::Rectangle<int> boundsOf (const LayoutItem& item)
{
    return { item.x, item.y, item.w, item.h };
}

TEST (ControllerLayoutInput, ControlsFromAStateAreBroughtOntoTheSurfaceAndReported)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (c.attributes);
        MIDIController block;
        restore (block, *stateWith (parse ("<CurrentLayout>" + itemXml (c) + "</CurrentLayout>")));
        ASSERT_EQ (block.layouts.currentItems.size(), 1);
        EXPECT_EQ (boundsOf (block.layouts.currentItems[0]), c.expected);

        const auto problems = block.takeStateProblems();
        if (c.reported == nullptr)
            EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        else
            EXPECT_EQ (problems, juce::StringArray ("control 1: " + juce::String (c.reported) + " to stay on the surface"));
        EXPECT_TRUE (block.takeStateProblems().isEmpty()) << "taken once";
    }
}

TEST (ControllerLayoutInput, ControlsFromTheLibraryAreBroughtOntoTheSurfaceAndReported)
{
    for (const auto& c : geometryCases)
    {
        SCOPED_TRACE (c.attributes);
        LayoutsModel::Table table (LayoutsModel::tableSlots);
        const auto problems = LayoutsModel::fill (table, *parse ("<Layouts><Layout LayoutName=\"A\">" + itemXml (c) + "</Layout></Layouts>"));
        ASSERT_TRUE (table.contains ("A"));
        ASSERT_EQ (table["A"].items.size(), 1);
        EXPECT_EQ (boundsOf (table["A"].items[0]), c.expected);
        if (c.reported == nullptr)
            EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        else
            EXPECT_EQ (problems, juce::StringArray ("layout \"A\", control 1: " + juce::String (c.reported) + " to stay on the surface"));
    }
}

TEST (ControllerLayoutInput, EditorSizesAreOneToTheLargestEditor)
{
    struct Case { const char* width; const char* height; int expectedWidth, expectedHeight; int reported; };
    const Case cases[] = {
        { nullptr, nullptr, 480, 200, 0 },
        { "640", "300", 640, 300, 0 },
        { "2147483647", "10001", 10000, 10000, 2 },
        { "-5", "0", 480, 200, 2 },
        { "-2147483648", "150", 480, 150, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto size = std::make_unique<juce::XmlElement> ("CurrentLayout");
        auto library = parse ("<Layouts><Layout LayoutName=\"A\"/></Layouts>");
        auto* layout = library->getFirstChildElement();
        if (c.width != nullptr)
        {
            size->setAttribute ("width", c.width);
            layout->setAttribute ("Width", c.width);
        }
        if (c.height != nullptr)
        {
            size->setAttribute ("height", c.height);
            layout->setAttribute ("Height", c.height);
        }

        MIDIController block;
        restore (block, *stateWith (std::move (size)));
        EXPECT_EQ (block.editorWidth, c.expectedWidth);
        EXPECT_EQ (block.editorHeight, c.expectedHeight);
        EXPECT_EQ (block.takeStateProblems().size(), c.reported);

        LayoutsModel::Table table (LayoutsModel::tableSlots);
        EXPECT_EQ (LayoutsModel::fill (table, *library).size(), c.reported);
        EXPECT_EQ (table["A"].width, c.expectedWidth);
        EXPECT_EQ (table["A"].height, c.expectedHeight);
    }
}

TEST (ControllerLayoutInput, ALayoutHoldsAtMostTheLargestCountAndSaysWhatWasLeftOut)
{
    const int n = LayoutItem::maximumControls + 3;
    MIDIController block;
    restore (block, *stateWith (manyControls ("CurrentLayout", n)));
    ASSERT_EQ (block.layouts.currentItems.size(), LayoutItem::maximumControls);
    EXPECT_EQ (block.layouts.currentItems.getLast().label, "C" + juce::String (LayoutItem::maximumControls - 1));
    EXPECT_EQ (block.takeStateProblems(), juce::StringArray ("3 controls after the first 100000 left out: a layout holds no more"));
}

//==============================================================================
TEST (ControllerLayoutInput, AControlAHundredMillionPixelsWidePaints)
{
    EXPECT_IN_OWN_PROCESS (60, []() -> juce::String
    {
        juce::String problem;
        {
            MIDIController block;
            restore (block, *stateWith (parse ("<CurrentLayout width=\"900\" height=\"500\">"
                                               "<LayoutItem t=\"1\" x=\"-50000000\" y=\"5\" w=\"100000000\" h=\"100000000\" label=\"Wide\"/>"
                                               "<LayoutItem t=\"3\" x=\"100000000\" y=\"100000000\" w=\"100000000\" h=\"300\" label=\"Far\"/>"
                                               "</CurrentLayout>")));
            std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
            const auto image = paintToImage (*editor);
            if (image.getWidth() != 900 || image.getHeight() != 500)
                problem = "the editor is " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight());
        }
        deleteSharedLookAndFeels();
        return problem;
    });
}

TEST (ControllerLayoutInput, ALayoutOfExtremeSizeLoadsAtTheEditorsLimits)
{
    struct Case { const char* width; const char* height; int expectedWidth, expectedHeight; };
    const Case cases[] = {
        { "2147483647", "2147483647", 10000, 10000 },
        { "-1", "-2147483648", 640, 200 },
        { "700", "100", 700, 160 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        TemporarySettings settings;
        settings.user().setValue ("SavedLayouts", "<Layouts><Layout LayoutName=\"Big\" Width=\"" + juce::String (c.width) + "\" Height=\""
                                                      + juce::String (c.height) + "\"><LayoutItem t=\"2\" x=\"4\" y=\"4\" w=\"60\" h=\"84\"/>"
                                                      "</Layout></Layouts>");
        {
            MIDIController block;
            block.appProperties = &settings.properties;
            Editor editor (block);
            editor.getLayoutBox().setSelectedId (1, juce::dontSendNotification);
            editor.buttonClicked (&editor.getLoadButton());
            EXPECT_EQ (editor.getWidth(), c.expectedWidth);
            EXPECT_EQ (editor.getHeight(), c.expectedHeight);
            EXPECT_EQ (editor.getControllers().size(), 1);
        }
        deleteSharedLookAndFeels();
    }
}

//==============================================================================
// Opening an editor on a layout of n controls, or loading one over them into the open editor:
// the message thread answers within a few seconds meanwhile, and every control gets its widget
// in time linear in the controls (opening, closing and loading alike). Before, 100,000 controls held the message thread
// for as long as they took to open: each widget posts messages as it is set up, and JUCE's
// message queue takes time in the number of messages waiting for each one it delivers.

/** How long a message posted now takes to arrive, in milliseconds. */
double messageDelay()
{
    const auto posted = juce::Time::getMillisecondCounterHiRes();
    double arrived = 0;
    juce::MessageManager::callAsync ([&arrived] { arrived = juce::Time::getMillisecondCounterHiRes(); });
    pumpUntil ([&arrived] { return arrived > 0; }, 600000);
    return arrived - posted;
}

/** Runs the message loop until every control has its widget and what was posted meanwhile has
    been delivered: a message posted last arrives after every message before it. */
bool settle (Editor& editor)
{
    for (;;)
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        if (! pumpUntil ([&arrived] { return arrived; }, 600000))
            return false;
        if (editor.hasAllWidgets())
            return true;
    }
}

/** What is wrong after a change that posted messages: the message thread held too long, or
    controls not made. */
juce::String afterwards (Editor& editor, const char* what)
{
    if (const auto delay = messageDelay(); delay > waitLimit (5000))
        return juce::String (what) + " held the message thread for " + juce::String (juce::roundToInt (delay)) + " ms";
    if (! settle (editor))
        return juce::String (what) + ": not every control got its widget";
    return {};
}

/** Opens an editor on a state of n controls, paints it and closes it again; or (loadAndClear)
    loads a library layout of as many over them into the open editor, paints it, then clears it
    ("Clear") and paints it again. The processor time of that (restoring the state included for
    the opening), with what went wrong. */
GrowthCase timeLayout (int n, bool loadAndClear)
{
    GrowthCase result;
    {
        TemporarySettings settings;
        auto library = std::make_unique<juce::XmlElement> ("Layouts");
        auto layout = manyControls ("Layout", n);
        layout->setAttribute ("LayoutName", "Many");
        library->addChildElement (layout.release());
        settings.user().setValue ("SavedLayouts", library->toString());
        const auto state = stateWith (manyControls ("CurrentLayout", n));

        MIDIController block;
        block.appProperties = &settings.properties;
        std::unique_ptr<Editor> editor;
        const auto expect = [&] (int count)
        {
            if (result.problem.isEmpty() && (editor->getControllers().size() != count || block.layouts.currentItems.size() != count))
                result.problem = juce::String (editor->getControllers().size()) + " controls, "
                               + juce::String (block.layouts.currentItems.size()) + " items";
        };

        result.milliseconds = processorMillisecondsOf ([&]
        {
            restore (block, *state);
            editor = std::make_unique<Editor> (block);
            result.problem = afterwards (*editor, "opening");
            expect (n);
            if (! loadAndClear)
            {
                paintToImage (*editor);
                editor.reset();
            }
        });

        if (result.problem.isEmpty() && loadAndClear)
        {
            result.milliseconds = processorMillisecondsOf ([&]
            {
                editor->getLayoutBox().setSelectedId (1, juce::dontSendNotification);
                editor->buttonClicked (&editor->getLoadButton());
                result.problem = afterwards (*editor, "loading");
                paintToImage (*editor);
                expect (n);

                editor->buttonClicked (&editor->getClearButton());
                if (result.problem.isEmpty())
                    result.problem = afterwards (*editor, "clearing");
                paintToImage (*editor);
                expect (0);
            });
        }
    }
    deleteSharedLookAndFeels();
    return result;
}

// A surface holding all its controls itself paints in time quadratic in them, but below 100,000
// controls that is no more than a few times the rest: the sizes are ten or twenty times apart and
// the allowance is small, so that it still shows at 60,000.
TEST (ControllerLayoutGrowth, OpeningAndClosingALayoutTakesTimeLinearInItsControls)
{
    expectLinearGrowth (6000, 60000, 240, [] (int n) { return timeLayout (n, false); }, 2.0);
}

TEST (ControllerLayoutGrowth, LoadingAndClearingALayoutTakeTimeLinearInItsControls)
{
    expectLinearGrowth (3000, 60000, 300, [] (int n) { return timeLayout (n, true); }, 2.0);
}

// The surface holds its controls in layers of a bounded size: whatever their number they keep
// the order they were added in, the topmost where several lie takes the click, a control brought
// to the front lies above all others, and a click beside them reaches the surface.
TEST (ControllerLayoutInput, ControlsBeyondOneLayerKeepTheirOrderAndTheTopmostTakesTheClick)
{
    ControllersArea area;
    area.setSize (400, 300);
    area.setVisible (true);
    const int n = 2 * ControllersArea::controlsPerLayer + 44;
    std::vector<std::unique_ptr<juce::Component>> controls;
    for (int i = 0; i < n; ++i)
    {
        auto& c = *controls.emplace_back (std::make_unique<juce::Component>());
        c.setBounds (10 + i % 2, 10, 50, 50);
        area.addControl (c);
    }

    const auto order = [&] (std::initializer_list<int> moved)
    {
        juce::Array<juce::Component*> expected;
        for (int i = 0; i < n; ++i)
            if (std::find (moved.begin(), moved.end(), i) == moved.end())
                expected.add (controls[(size_t) i].get());
        for (const int i : moved)
            expected.add (controls[(size_t) i].get());
        return expected;
    };
    EXPECT_EQ (area.getControls(), order ({}));
    EXPECT_EQ (area.getComponentAt (30, 30), controls.back().get());
    EXPECT_EQ (area.getComponentAt (300, 250), &area);

    // Brought up from the lowest layer and from the topmost.
    area.bringToFront (*controls[0]);
    EXPECT_EQ (area.getComponentAt (30, 30), controls[0].get());
    area.bringToFront (*controls[(size_t) n - 2]);
    EXPECT_EQ (area.getControls(), order ({ 0, n - 2 }));
    EXPECT_EQ (area.getComponentAt (30, 30), controls[(size_t) n - 2].get());

    // The surface's size reaches every layer.
    area.setSize (800, 600);
    EXPECT_EQ (area.getComponentAt (700, 500), &area);
    controls[5]->setTopLeftPosition (700, 500);
    EXPECT_EQ (area.getComponentAt (710, 510), controls[5].get());

    area.removeControl (*controls[5]);
    EXPECT_EQ (controls[5]->getParentComponent(), nullptr);
    EXPECT_EQ (area.getControls().size(), n - 1);
    EXPECT_EQ (area.getComponentAt (710, 510), &area);

    area.removeAllControls();
    EXPECT_TRUE (area.getControls().isEmpty());
    EXPECT_EQ (area.getNumChildComponents(), 0);
    for (const auto& c : controls)
        EXPECT_EQ (c->getParentComponent(), nullptr);
}

//==============================================================================
TEST_F (DocumentFixture, AControllerStateBeyondTheSurfaceIsInTheLoadReport)
{
    registerMidiGeneratorBlocks (*internal);
    const auto id = addBlock ("MIDI Controller");
    auto* block = dynamic_cast<MIDIController*> (document->getGraph().getNodeForId (id)->getProcessor());
    ASSERT_NE (block, nullptr);

    // Written as someone else's program might: nothing in this one makes such a control.
    LayoutItem wide;
    wide.type = LayoutItem::fader;
    wide.w = 100000000;
    wide.h = 50;
    block->layouts.currentItems.add (wide);
    block->editorWidth = -20;
    const auto project = file ("wide controller.tqx");
    ASSERT_TRUE (document->saveDocument (project).wasOk());

    ASSERT_TRUE (document->loadDocument (project).wasOk());
    auto* loaded = dynamic_cast<MIDIController*> (document->getGraph().getNodeForId (id)->getProcessor());
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->layouts.currentItems.size(), 1);
    EXPECT_EQ (loaded->layouts.currentItems[0].w, 10000);
    EXPECT_EQ (loaded->editorWidth, MIDIController::defaultEditorWidth);
    EXPECT_TRUE (document->getValueProblems().contains ("MIDI Controller: control 1: w 100000000 by 10000 to stay on the surface"))
        << document->getValueProblems().joinIntoString ("\n");
    EXPECT_TRUE (document->getValueProblems().contains ("MIDI Controller: width \"-20\" replaced by 480"))
        << document->getValueProblems().joinIntoString ("\n");
}

} // namespace
} // namespace brivota::test
