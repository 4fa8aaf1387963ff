// The block list's list box driven through its window on the test X server: rows select when
// pressed, drags carry the model's description and picture, and a second pointer (a pen beside
// the mouse: JUCE on X11 makes no touch sources) neither selects nor drags on a list that
// scrolls by dragging.

#include <gtest/gtest.h>

#include "hosting/ListBoxVarHeight.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Notes the rows it was told of and asked about, so that the tests can check which calls the list
// made and in what order.
class DragModel : public ListBoxModel
{
public:
    int getNumRows() override { return numRows; }

    void paintListBoxItem (int row, juce::Graphics& g, int, int, bool) override
    {
        // A negative row asks for the drag picture of row ~row. For row 2 the list passes -3, and
        // ~-3 is 2 again, so the red square covers x 20 to 29 and y 0 to 9.
        if (row < 0)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (10 * ~row, 0, 10, 10);
        }
        else
            g.fillAll (juce::Colours::green);
    }

    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }

    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override
    {
        // Noted before the answer is chosen, so a refused drag leaves a trace too.
        asked.add (rows[0]);
        // A void description tells the list that there is nothing to drag.
        return describe ? juce::var ("rows from " + juce::String (rows[0])) : juce::var();
    }

    int numRows = 100;
    bool describe = true;
    juce::Array<int> clicked, asked;
};

// The list needs a drag container among its parents to start a drag, so the window is one itself
// and notes the description of each drag that starts.
class ListWindow : public juce::Component,
                   public juce::DragAndDropContainer
{
public:
    ListWindow()
    {
        list.setModel (&model);
        addAndMakeVisible (list);
        setBounds (100, 100, 300, 200);
    }

    ~ListWindow() override { list.setModel (nullptr); }

    void resized() override { list.setBounds (getLocalBounds()); }

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        started.add (details.description.toString());
    }

    // Declared before the list, so it is destroyed after it and the list's pointer to it stays
    // valid.
    DragModel model;
    ListBoxVarHeight list;
    juce::StringArray started;
};

class ListBoxVarHeightGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parkPointer();
        // A fatal failure here keeps the test body from running without a window.
        ASSERT_TRUE (showOnDesktop (window));
        mouse = std::make_unique<PeerMouse> (window);
    }

    void TearDown() override
    {
        mouse.reset();
        // A drag ends in a later message, so the window is kept until none is active.
        pumpUntil ([this] { return ! window.isDragAndDropActive(); });
    }

    juce::Point<float> rowPoint (int row, float x = 60.0f)
    {
        // The position is relative to the list, which fills the window, so it serves as a window
        // position too.
        const auto area = window.list.getRowPosition (row, true);
        return { x, (float) area.getCentreY() };
    }

    juce::Array<int> selection() const
    {
        juce::Array<int> rows;
        for (int i = 0; i < window.list.getNumSelectedRows(); ++i)
            rows.add (window.list.getSelectedRow (i));
        return rows;
    }

    /** The drag's picture on the desktop: the window that is neither ours nor hidden. */
    juce::Component* findDragImage()
    {
        auto& desktop = juce::Desktop::getInstance();
        // Takes the first match, so a test that calls this must have no other window of its own
        // open.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != &window && c->isVisible())
                return c;
        return nullptr;
    }

    /** A pen beside the mouse: JUCE keeps one source per kind of pointer. It comes near before
        it touches, as a real pen does. */
    void pen (juce::Point<float> p, bool down)
    {
        // The hovering event is sent just on the change from up to down. Further calls with the
        // pen down are moves, which is how the tests drag with it.
        if (down && ! penDown)
            sendPen (p, false);
        sendPen (p, down);
        penDown = down;
    }

    void sendPen (juce::Point<float> p, bool down)
    {
        // The time is counted on by 50 ms for each event instead of read from the clock, so the
        // events stay in order however fast the test runs.
        penTime += 50;
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        // Handed straight to the window's peer, since the X server of the tests has no pen; the
        // left button stands for the tip touching.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, p, mods,
                                            0.5f, 0.0f, penTime);
        pumpMessages (5);
    }

    ListWindow window;
    std::unique_ptr<PeerMouse> mouse;
    juce::int64 penTime = juce::Time::currentTimeMillis();
    bool penDown = false;
};
} // namespace

TEST_F (ListBoxVarHeightGui, RowsSelectWhenPressedNeverWhenReleased)
{
    mouse->press (rowPoint (3));
    EXPECT_EQ (selection(), juce::Array<int> ({ 3 }));
    EXPECT_EQ (window.model.clicked, juce::Array<int> ({ 3 }));
    mouse->release (rowPoint (3));
    EXPECT_EQ (selection(), juce::Array<int> ({ 3 }));

    // A press on the selected row, with or without Ctrl, changes nothing, before or after the
    // release; a press elsewhere selects at once.
    window.list.setMultipleSelectionEnabled (true);
    // Ctrl stays held for the presses that follow, until it is cleared with an empty set below.
    mouse->hold (juce::ModifierKeys::ctrlModifier);
    mouse->click (rowPoint (3));
    EXPECT_EQ (selection(), juce::Array<int> ({ 3 }));
    mouse->press (rowPoint (5));
    EXPECT_EQ (selection(), juce::Array<int> ({ 3, 5 }));
    mouse->release (rowPoint (5));
    mouse->hold ({});
    mouse->click (rowPoint (3));
    EXPECT_EQ (selection(), juce::Array<int> ({ 3, 5 }));
    mouse->press (rowPoint (1));
    EXPECT_EQ (selection(), juce::Array<int> ({ 1 }));
    mouse->release (rowPoint (1));
    // Five presses gave three calls: the two on row 3 while it was already selected were not
    // passed to the model.
    EXPECT_EQ (window.model.clicked, juce::Array<int> ({ 3, 5, 1 }));

    // Below the last row nothing is selected.
    window.model.numRows = 3;
    // The list learns of the new number of rows here; changing the model's field alone does not
    // tell it.
    window.list.updateContent();
    mouse->click ({ 60.0f, 150.0f });
    EXPECT_EQ (selection(), juce::Array<int> ({ 1 }));
}

TEST_F (ListBoxVarHeightGui, ADragCarriesTheDescriptionAndTheModelsPictureCentredOnThePointer)
{
    mouse->press (rowPoint (2));
    const auto end = rowPoint (2).translated (30.0f, 40.0f);
    mouse->drag (rowPoint (2).translated (10.0f, 10.0f));
    mouse->drag (end);

    ASSERT_TRUE (window.isDragAndDropActive());
    EXPECT_EQ (window.started, juce::StringArray ("rows from 2"));
    // Two moves asked the model once, so the question is not repeated when a drag is under way.
    EXPECT_EQ (window.model.asked, juce::Array<int> ({ 2 }));

    auto* image = findDragImage();
    ASSERT_NE (image, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return image->isShowing(); }));
    EXPECT_EQ (image->getWidth(), window.list.getVisibleRowWidth());
    EXPECT_EQ (image->getHeight(), 22);
    const auto pointer = window.localPointToGlobal (end).roundToInt();
    // One pixel of tolerance allows for rounding when the picture is centred.
    EXPECT_LE (image->getScreenBounds().getCentre().getDistanceFrom (pointer), 1) << image->getScreenBounds().toString();

    // What the model painted for row ~2 at 60 %, nothing of the row itself.
    const auto picture = paintToImage (*image);
    // This pixel lies inside the square painted for row 2, which starts at x 20.
    const auto square = picture.getPixelAt (25, 5);
    EXPECT_GT (square.getRed(), 200);
    EXPECT_LT (square.getGreen(), 120);
    // The picture may come back opaque or with transparency. With transparency, 0.6 of 255 is 153,
    // below the limit of 160; when opaque, the background shows through in the blue instead.
    EXPECT_LT (square.getAlpha() == 255 ? square.getBlue() : square.getAlpha(), 160) << "drawn at 0.6 opacity";
    EXPECT_LT (picture.getPixelAt (100, 15).getGreen() - picture.getPixelAt (100, 15).getRed(), 20) << "no green row";
    saveScreenshot (picture, "list-box-drag-image");

    mouse->release (end);
    EXPECT_TRUE (pumpUntil ([this] { return ! window.isDragAndDropActive(); }));
}

TEST_F (ListBoxVarHeightGui, WithoutADescriptionADragStartsNothing)
{
    window.model.describe = false;
    mouse->press (rowPoint (1));
    mouse->drag (rowPoint (1).translated (0.0f, 30.0f));
    mouse->drag (rowPoint (1).translated (0.0f, 60.0f));
    // No drag begins, so later moves may ask again; the test therefore does not fix the number of
    // questions, just that row 0 was not among them.
    EXPECT_FALSE (window.model.asked.isEmpty());
    EXPECT_FALSE (window.model.asked.contains (0));
    EXPECT_FALSE (window.isDragAndDropActive());
    EXPECT_TRUE (window.started.isEmpty());
    mouse->release (rowPoint (1).translated (0.0f, 60.0f));
}

TEST_F (ListBoxVarHeightGui, ASecondPointerOnAScrollingListSelectsAndDragsNothing)
{
    // The second pointer is held back when the list can scroll and its mode lets that pointer
    // scroll it; each of the other two cases lacks one of these conditions.
    struct Case { int rows; juce::Viewport::ScrollOnDragMode mode; bool secondSelects; };
    const Case cases[] = {
        { 100, juce::Viewport::ScrollOnDragMode::all, false },
        { 3, juce::Viewport::ScrollOnDragMode::all, true },         // the list fits
        { 100, juce::Viewport::ScrollOnDragMode::nonHover, true },  // a pen does not scroll it
    };

    for (auto& c : cases)
    {
        window.model.numRows = c.rows;
        window.list.updateContent();
        window.list.getViewport()->setScrollOnDragMode (c.mode);
        window.list.deselectAllRows();
        // The notes carry over from case to case, so they are cleared for the check that no drag
        // was asked about.
        window.model.asked.clear();

        // The mouse presses far to the right of the pen's x of 60, which keeps the two pointers
        // apart.
        mouse->press (rowPoint (1, 250.0f));
        EXPECT_EQ (selection(), juce::Array<int> ({ 1 })) << c.rows;
        pen (rowPoint (2), true);
        EXPECT_EQ (juce::Desktop::getInstance().getNumDraggingMouseSources(), 2);
        EXPECT_EQ (selection(), c.secondSelects ? juce::Array<int> ({ 2 }) : juce::Array<int> ({ 1 })) << c.rows;

        // Two pointers down: the pen's drag starts nothing.
        pen (rowPoint (2).translated (0.0f, 20.0f), true);
        pen (rowPoint (2).translated (0.0f, 40.0f), true);
        EXPECT_TRUE (window.model.asked.isEmpty()) << c.rows;
        EXPECT_FALSE (window.isDragAndDropActive()) << c.rows;

        // Both pointers are lifted before the next case, whose first press must again be the sole
        // one.
        pen (rowPoint (2).translated (0.0f, 40.0f), false);
        mouse->release (rowPoint (1, 250.0f));
        EXPECT_EQ (juce::Desktop::getInstance().getNumDraggingMouseSources(), 0);
    }

    // One pointer drags as ever.
    window.list.getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    // The last case left 100 rows and no pointer down, so the pen is alone now and both selects
    // and drags.
    pen (rowPoint (0), true);
    EXPECT_EQ (selection(), juce::Array<int> ({ 0 }));
    pen (rowPoint (0).translated (20.0f, 20.0f), true);
    pen (rowPoint (0).translated (40.0f, 40.0f), true);
    EXPECT_TRUE (window.isDragAndDropActive());
    // Lifting the pen ends the drag; TearDown waits until it is over.
    pen (rowPoint (0).translated (40.0f, 40.0f), false);
}
