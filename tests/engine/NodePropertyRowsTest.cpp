/*
 * Checks the editable rows that a graph node hands out for its properties. Each test puts one node
 * into a graph, collects its rows through RowsOf and reaches them by fixed index: 0 for name and
 * ID, 1 for the label, 2 for the note, 3 to 6 for position and size. Text typed into a row is
 * stored under the row's key in the row's owner, and a change made on the node comes back to the
 * row through the message loop. The owner is the node itself unless another target is given.
 */
#include <gtest/gtest.h>

#include "engine/AudioProcessorGraph.h"
#include "engine/EngineTestProcessors.h"
#include "framework/ProcessorWithProperties.h"
#include "framework/TextPropertyComponent.h"
#include "framework/RowInput.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::typeAndCommit;
using brivota::test::FakeHostedProcessor;
using brivota::test::NoticeBlock;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
// Collects the rows and owns them. Declare it after the graph and the target, so that the rows are
// destroyed before the objects they point to.
struct RowsOf
{
    // A null target binds the rows to the node itself.
    RowsOf (AudioProcessorGraph::Node& node, WithProperties* target)
    {
        node.getPropertyComponents (rows, target);
    }
    // The array holds plain pointers and would not delete the rows itself.
    ~RowsOf()
    {
        for (auto* r : rows)
            delete r;
    }

    // Gives null for an index outside the list as well as for a row of another type.
    TextPropertyComponent* text (int i) const { return dynamic_cast<TextPropertyComponent*> (rows[i]); }

    juce::Array<juce::PropertyComponent*> rows;
};

} // namespace

TEST (NodePropertyRows, SevenRowsInOrderWithTheirKindsAndKeys)
{
    AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<NoticeBlock> (0, 1, 0, 0, 1, 0));
    ASSERT_NE (node, nullptr);
    RowsOf rows (*node, nullptr);
    ASSERT_EQ (rows.rows.size(), 7);

    // The key is the property name used for storing, and it can differ from the label: "Label" is
    // kept as "displayName".
    struct Expected { const char* label; const char* key; bool numerical; bool multiLine; bool editable; };
    const Expected expected[] = {
        { "Name | ID", "NameID", false, false, false },
        { "Label", "displayName", false, false, true },
        { "Note", "Note", false, true, true },
        { "X", "X", true, false, true },
        { "Y", "Y", true, false, true },
        { "Width", "Width", true, false, true },
        { "Height", "Height", true, false, true },
    };

    for (int i = 0; i < 7; ++i)
    {
        auto* row = rows.text (i);
        ASSERT_NE (row, nullptr) << i;
        EXPECT_EQ (row->getName(), juce::String (expected[i].label));
        EXPECT_EQ (row->propertyName, juce::String (expected[i].key));
        EXPECT_EQ (row->owner, static_cast<WithProperties*> (node.get()));
        EXPECT_EQ (dynamic_cast<NumericalPropertyComponent*> (row) != nullptr, expected[i].numerical) << i;
        EXPECT_EQ (row->isTextEditorMultiLine(), expected[i].multiLine) << i;
        EXPECT_EQ (row->getLabel()->isEditableOnDoubleClick(), expected[i].editable) << i;
    }
}

TEST (NodePropertyRows, TextLimitsOfTheRows)
{
    AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<NoticeBlock> (0, 1, 0, 0, 1, 0));
    RowsOf rows (*node, nullptr);

    // Types through the real text editor and returns what it holds before closing, since the limit
    // acts while text goes in. Closing with true discards the text, so the node keeps its values.
    const auto typedInto = [&] (int index, const juce::String& text)
    {
        auto* label = rows.text (index)->getLabel();
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        editor->insertTextAtCaret (text);
        const auto shown = editor->getText();
        label->hideEditor (true);
        return shown;
    };

    // The label row cuts 100 characters to 64; the note row takes all 1000.
    EXPECT_EQ (typedInto (1, juce::String::repeatedString ("a", 100)).length(), 64);
    EXPECT_EQ (typedInto (2, juce::String::repeatedString ("n", 1000)).length(), 1000);
}

TEST (NodePropertyRows, EditsReachTheNodeAndNodeChangesReachTheRows)
{
    AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<FakeHostedProcessor>());
    // Set before the rows are made, so the checks below see the values that the rows start with.
    node->setProperty ("NameID", "Fake | 1", false);
    node->setProperty ("X", 120, false);
    RowsOf rows (*node, nullptr);

    EXPECT_EQ (rows.text (0)->getText(), "Fake | 1");
    EXPECT_EQ (rows.text (3)->getText(), "120");

    typeAndCommit (*rows.text (1), "My label");
    // The number row drops the "x", so 335 is stored.
    typeAndCommit (*rows.text (3), "33x5");
    pumpMessages (10);
    EXPECT_EQ (node->getProperty ("displayName", {}).toString(), "My label");
    EXPECT_EQ (node->getProperty ("X", {}).toString(), "335");

    // The rows were registered with the node: a change made elsewhere shows.
    node->setProperty ("Width", 640, true);
    // Waits in the message loop, because the row need not have changed by the time setProperty
    // returns.
    EXPECT_TRUE (pumpUntil ([&] { return rows.text (5)->getText() == "640"; }));
}

TEST (NodePropertyRows, BlockNodeKeepsTheValuesInTheBlock)
{
    AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<NoticeBlock> (0, 1, 0, 0, 1, 0));
    RowsOf rows (*node, nullptr);
    typeAndCommit (*rows.text (2), "remember this");
    pumpMessages (10);
    // Read from the block: the row belongs to the node, but the value ends up in the block's own
    // properties.
    EXPECT_EQ (node->getBlock()->getProperty ("Note", {}).toString(), "remember this");
}

TEST (NodePropertyRows, RowsAreBoundToAGivenTarget)
{
    AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<FakeHostedProcessor>());
    ProcessorWithProperties target;
    RowsOf rows (*node, &target);

    for (auto* r : rows.rows)
        EXPECT_EQ (dynamic_cast<TextPropertyComponent*> (r)->owner, static_cast<WithProperties*> (&target));

    typeAndCommit (*rows.text (1), "elsewhere");
    pumpMessages (10);
    EXPECT_EQ (target.getProperty ("displayName", {}).toString(), "elsewhere");
    // Void means never set; an empty string here would mean that the edit had touched the node
    // too.
    EXPECT_TRUE (node->getProperty ("displayName", {}).isVoid());
}
