// The block list's list box without a screen: row recycling and positions, selection rules,
// keyboard, and the drag image painted by the model.

#include <gtest/gtest.h>

#include "hosting/ListBoxVarHeight.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Rows in a colour of their own; the drag image of a row is a 10-pixel square at x = 10 x row,
    so stacked rows stay apart. Remembers what it was asked. */
class SquaresModel : public ListBoxModel
{
public:
    int getNumRows() override { return numRows; }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        painted.add (row);
        if (row < 0)
        {
            g.setColour (juce::Colours::red);
            g.fillRect (10 * ~row, 0, 10, 10);
            return;
        }
        g.fillAll (juce::Colours::green);
    }

    void selectedRowsChanged (int last) override { changes.add (last); }
    void returnKeyPressed (int last) override { returned.add (last); }
    void deleteKeyPressed (int last) override { deleted.add (last); }
    juce::String getTooltipForRow (int row) override { return "tip " + juce::String (row); }

    int numRows = 100;
    juce::Array<int> painted, changes, returned, deleted;
};

class ListBoxVarHeightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setModel (&model);
        list.setBounds (0, 0, 200, 100);
        list.setVisible (true);
    }

    juce::Array<int> selection() const
    {
        juce::Array<int> rows;
        for (int i = 0; i < list.getNumSelectedRows(); ++i)
            rows.add (list.getSelectedRow (i));
        return rows;
    }

    /** The rows the list's row components show, in the order they sit in the content. */
    juce::Array<int> rowsShown() const
    {
        juce::Array<int> rows;
        for (auto* c : list.getViewport()->getViewedComponent()->getChildren())
            rows.add (list.getRowNumberOfComponent (c));
        rows.sort();
        return rows;
    }

    SquaresModel model;
    ListBoxVarHeight list;
};
} // namespace

TEST_F (ListBoxVarHeightTest, RowsAre22PixelsHighUntilSetAndAtLeastOne)
{
    ListBoxVarHeight fresh;
    EXPECT_EQ (fresh.getRowHeight(), 22);
    EXPECT_TRUE (fresh.getWantsKeyboardFocus());
    EXPECT_EQ (fresh.getSelectedRow(), -1);
    EXPECT_TRUE (fresh.getRowSelectedOnMouseDown());

    list.setRowHeight (0);
    EXPECT_EQ (list.getRowHeight(), 1);
    list.setRowHeight (40);
    EXPECT_EQ (list.getViewport()->getVerticalScrollBar().getSingleStepSize(), 40.0);
    EXPECT_EQ (list.getViewport()->getViewedComponent()->getHeight(), 4000);
}

TEST_F (ListBoxVarHeightTest, RowComponentsAreRecycledWhileScrolling)
{
    // A 100-pixel view of 22-pixel rows: 100 / 22 + 2 components.
    EXPECT_EQ (rowsShown(), juce::Array<int> ({ 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (list.getNumRowsOnScreen(), 4);

    list.getViewport()->setViewPosition (0, 5 * 22 + 7);
    EXPECT_EQ (rowsShown(), juce::Array<int> ({ 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ (list.getRowContainingPosition (10, 0), 5);
    EXPECT_EQ (list.getRowContainingPosition (10, 99), 9);
    EXPECT_EQ (list.getRowContainingPosition (200, 50), -1);
    EXPECT_EQ (list.getRowPosition (6, true), juce::Rectangle<int> (0, 15, list.getVisibleRowWidth(), 22));
    EXPECT_EQ (list.getRowPosition (6, false).getY(), 132);

    list.scrollToEnsureRowIsOnscreen (40);
    EXPECT_EQ (list.getViewport()->getViewPositionY(), 41 * 22 - 100);
    list.scrollToEnsureRowIsOnscreen (2);
    EXPECT_EQ (list.getViewport()->getViewPositionY(), 2 * 22);

    // Rows past the end stay out of reach.
    model.numRows = 3;
    list.updateContent();
    EXPECT_EQ (list.getRowContainingPosition (10, 80), -1);
}

TEST_F (ListBoxVarHeightTest, SelectionByModifierKeys)
{
    struct Case
    {
        bool multiple;
        juce::Array<int> before;
        int row;
        int mods;
        bool mouseUp;
        juce::Array<int> after;
    };
    const int none = 0, ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier,
               right = juce::ModifierKeys::rightButtonModifier;
    const Case cases[] = {
        { false, {}, 3, none, false, { 3 } },
        { false, { 1 }, 3, ctrl, false, { 3 } },           // single selection ignores Ctrl
        { true, { 1 }, 3, ctrl, false, { 1, 3 } },
        { true, { 1, 3 }, 3, ctrl, false, { 1 } },
        { true, { 1 }, 4, shift, false, { 1, 2, 3, 4 } },
        { true, { 1, 3 }, 3, none, false, { 1, 3 } },       // a press keeps a multiple selection
        { true, { 1, 3 }, 3, none, true, { 3 } },           // a release would narrow it
        { false, { 3 }, 3, right, false, { 3 } },
        { true, { 1, 3 }, 3, right, false, { 1, 3 } },      // a menu click on a selected row keeps it
        { true, { 1, 3 }, 5, right, false, { 5 } },
        { false, { 3 }, 200, none, false, {} },             // no such row: nothing selected
    };

    for (auto& c : cases)
    {
        list.setMultipleSelectionEnabled (c.multiple);
        list.deselectAllRows();
        for (int r : c.before)
            list.selectRow (r, false, false);
        list.selectRowsBasedOnModifierKeys (c.row, juce::ModifierKeys (c.mods), c.mouseUp);
        EXPECT_EQ (selection(), c.after) << c.row << " mods " << c.mods;
    }
}

TEST_F (ListBoxVarHeightTest, FewerRowsDropTheSelectionBeyondThem)
{
    list.setMultipleSelectionEnabled (true);
    list.selectRow (2);
    list.selectRow (8, false, false);
    model.changes.clear();

    model.numRows = 5;
    list.updateContent();
    EXPECT_EQ (selection(), juce::Array<int> ({ 2 }));
    EXPECT_EQ (model.changes, juce::Array<int> ({ 2 }));
    EXPECT_EQ (list.getLastRowSelected(), 2);
}

TEST_F (ListBoxVarHeightTest, KeysMoveTheSelectionAndReachTheModel)
{
    struct Step { int key; int mods; juce::Array<int> after; };
    const Step steps[] = {
        { juce::KeyPress::downKey, 0, { 0 } },
        { juce::KeyPress::downKey, 0, { 1 } },
        { juce::KeyPress::pageDownKey, 0, { 5 } },          // four rows on screen
        { juce::KeyPress::upKey, 0, { 4 } },
        { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, { 4, 5 } },
        { juce::KeyPress::endKey, 0, { 99 } },
        { juce::KeyPress::downKey, 0, { 99 } },
        { juce::KeyPress::homeKey, 0, { 0 } },
        { juce::KeyPress::upKey, 0, { 0 } },
    };

    list.setMultipleSelectionEnabled (true);
    for (auto& s : steps)
    {
        EXPECT_TRUE (list.keyPressed (juce::KeyPress (s.key, juce::ModifierKeys (s.mods), 0)));
        EXPECT_EQ (selection(), s.after) << s.key;
    }
    EXPECT_EQ (list.getViewport()->getViewPositionY(), 0);

    list.selectRow (7);
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (model.returned, juce::Array<int> ({ 7 }));
    EXPECT_EQ (model.deleted, juce::Array<int> ({ 7, 7 }));
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('x')));
    // The view followed the selection.
    EXPECT_LE (list.getViewport()->getViewPositionY(), 7 * 22);
    EXPECT_GE (list.getViewport()->getViewPositionY() + 100, 8 * 22);
}

TEST_F (ListBoxVarHeightTest, TheDragImageIsWhatTheModelPaintsForTheNegativeRows)
{
    list.setMultipleSelectionEnabled (true);
    list.selectRow (1);
    list.selectRow (2, false, false);
    list.selectRow (60, true, false);   // not on screen
    ASSERT_EQ (list.getViewport()->getViewPositionY(), 0);
    model.painted.clear();

    int x = -1, y = -1;
    const auto image = list.createSnapshotOfRows (list.getSelectedRows(), x, y);
    EXPECT_EQ (model.painted, juce::Array<int> ({ ~2, ~1 }));   // last row first, never the rows themselves
    EXPECT_EQ (x, 0);
    EXPECT_EQ (y, 0);
    // As large as one row: the rows are stacked at the top-left.
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (list.getVisibleRowWidth(), 22));

    for (auto [px, expectAlpha] : { std::pair<int, int> { 5, 0 }, { 15, 153 }, { 25, 153 }, { 35, 0 } })
    {
        const auto c = image.getPixelAt (px, 5);
        EXPECT_NEAR (c.getAlpha(), expectAlpha, 1) << px;
        if (expectAlpha > 0)
            EXPECT_EQ (c.withAlpha (1.0f), juce::Colours::red) << px;
    }
    // The model left the rest transparent, and nothing of the rows' own painting shows.
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);

    list.setSize (0, 100);
    EXPECT_FALSE (list.createSnapshotOfRows (list.getSelectedRows(), x, y).isValid());
}

TEST_F (ListBoxVarHeightTest, RowsTakeTheirTooltipsFromTheModel)
{
    auto* content = list.getViewport()->getViewedComponent();
    auto* row = dynamic_cast<juce::TooltipClient*> (content->getComponentAt (50, 2 * 22 + 5));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getTooltip(), "tip 2");
}
