// A project's "TABS" element, as the loaded project hands it to the content root (the input is
// the element's text, read by the safe reader as the project's reader reads it): whatever it
// holds, tabs name only nodes of the project, editors and frames get sizes within the limits,
// every tab can be shown, and the tabs written then read back as they were written.

#include "fuzz/FuzzDocument.h"
#include "fuzz/FuzzTarget.h"

#include <algorithm>

#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/UIRoot.h"
#include "engine/NodeEditorWindow.h"
#include "engine/ProjectXml.h"
#include "framework/SafeXml.h"
#include "hosting/PluginWindow.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

struct Session
{
    Session() : root ((PluginWindow::installAsNodeEditorFactory(), environment().formats), environment().known, nullptr,
                      environment().commands, environment().appProperties)
    {
        root.setSize (1000, 700);
        document().onNodesSkipped = [] (const juce::StringArray&) {};
        buildRichProject (document());
        runPostedMessages();
        root.getCanvas().updateComponents (StructurePanel::synchroniseAll);
        for (auto* node : document().getGraph().getNodes())
            nodes.add (node->nodeID);
    }

    GraphHolderDocument& document() { return root.getDocument(); }
    TabsComponent& tabs() { return root.getTabs(); }

    void clear()
    {
        root.removeCustomTabs();
        document().closeAnyOpenPluginWindows();
        runPostedMessages();
    }

    UIRoot root;
    juce::Array<NodeID> nodes;
};

Session& session()
{
    return kept<Session>();
}

void checkTabs (Session& s)
{
    auto& tabs = s.tabs();
    if (tabs.getNumTabs() != tabs.nodeIds.size() + 1)
        fail (juce::String (tabs.getNumTabs()) + " tabs for " + juce::String (tabs.nodeIds.size()) + " entries");

    for (auto id : tabs.nodeIds)
        if (id != 0 && ! s.nodes.contains (id))
            fail ("a tab shows node " + juce::String (id) + ", which is not in the project");

    // Each tab costs every layout and paint of the bar: no more than the bound, one editor tab
    // per node, names no longer than the bound.
    if (tabs.getNumTabs() > ProjectXml::maxTabs + 1)
        fail (juce::String (tabs.getNumTabs()) + " tabs were made");
    for (auto id : tabs.nodeIds)
        if (id != 0 && std::count (tabs.nodeIds.begin(), tabs.nodeIds.end(), id) > 1)
            fail ("node " + juce::String (id) + " has two editor tabs");
    for (auto& name : tabs.getTabNames())
        if (name.length() > ProjectXml::maxTabNameLength)
            fail ("a tab is named by " + juce::String (name.length()) + " characters");

    // Editors and frames are no larger than a file may ask for; a multi-editor is fitted to its
    // frames, which may lie that far off too.
    constexpr int largest = TabsComponent::maximumSizeFromFile;
    for (auto* child : tabs.getChildren())
    {
        const auto b = child->getBounds();
        const int limit = dynamic_cast<MultiEditor*> (child) != nullptr ? 2 * largest : largest;
        if (b.getWidth() < 0 || b.getHeight() < 0 || b.getWidth() > limit || b.getHeight() > limit
            || b.getRight() > 2 * largest || b.getBottom() > 2 * largest)
            fail ("a component of the tabs is " + b.toString());
    }

    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (auto* multiEditor = tabs.getMultiEditor (i))
            for (auto id : s.nodes)
                if (auto* frame = multiEditor->findFrame (id))
                {
                    if (frame->getWidth() < MultiEditor::Shell::minimumSize || frame->getHeight() < MultiEditor::Shell::minimumSize)
                        fail ("a frame of " + frame->getBounds().toString() + " was made");
                    // Painted through a cached image of the whole frame only while that stays small.
                    if (frame->getCachedComponentImage() != nullptr && ! MultiEditor::Shell::fitsABuffer (*frame))
                        fail ("a frame of " + frame->getBounds().toString() + " keeps a cached image");
                    if (auto* overlay = frame->getOverlay())
                        if (overlay->getCachedComponentImage() != nullptr && ! MultiEditor::Shell::fitsABuffer (*overlay))
                            fail ("the cover of a frame of " + overlay->getBounds().toString() + " keeps a cached image");
                }
}

/** The tabs without the frames' "zorder": a child index among all the tabs' children, which
    depends on what else is shown (a frame whose node gives no editor keeps the one it was
    read with, beside an editor that now has that index). */
juce::XmlElement withoutZOrder (const juce::XmlElement& tabs)
{
    juce::XmlElement copy (tabs);
    for (auto* tab : copy.getChildWithTagNameIterator ("TAB"))
        for (auto* item : tab->getChildWithTagNameIterator ("EDITORITEM"))
            item->removeAttribute ("zorder");
    return copy;
}

void restore (Session& s, const juce::XmlElement& xml)
{
    s.clear();
    s.document().setTabsXml (xml);
    s.tabs().restoreFromXml (s.document().getTabsXml());
    runPostedMessages();
    checkTabs (s);
}

//==============================================================================
// Seeds: the tabs as the content root writes them.
void writeSeeds (Seeds& seeds)
{
    auto& s = session();
    s.clear();

    auto stored = [&] (const juce::String& name)
    {
        s.root.storeTabsInDocument();
        seeds.add (name, s.document().getTabsXml().toString());
    };
    stored ("none.xml");

    // A block editor tab of the hosted plug-in, then a multi-editor with frames of two blocks.
    auto& graph = s.document().getGraph();
    const auto named = [&graph] (const juce::String& name)
    {
        for (auto* node : graph.getNodes())
            if (node->getProcessor()->getName() == name)
                return node;
        fail ("the project has no " + name);
    };
    auto* hosted = named (knownPlugin().name);
    s.document().getOrCreateTabEditorFor (hosted, NodeEditorWindow::generic);
    s.document().getEditorsWaitingForTab().add (hosted->nodeID);
    s.root.carryOutEditorTabRequests();
    runPostedMessages();

    s.root.addCustomTab();
    s.root.addEditorToCustomTab (named ("MIDI Merger 2x1")->nodeID, { 200, 150 });
    s.root.addEditorToCustomTab (named ("MIDI Splitter 1x2")->nodeID, { 500, 300 });
    runPostedMessages();
    s.tabs().renameTab (s.tabs().getNumTabs() - 1, "Panel");
    stored ("editor-and-panel.xml");
    s.clear();
}

void run (const std::uint8_t* data, std::size_t size)
{
    auto& s = session();
    auto read = parseXmlSafely (data, size);
    if (! read.wasOk() || ! read.xml->hasTagName ("TABS"))
        return;

    restore (s, *read.xml);

    // Editors are made as their tabs are first shown.
    for (int i = 0; i < s.tabs().getNumTabs(); ++i)
    {
        s.tabs().setCurrentTabIndex (i, true);
        runPostedMessages();
        checkTabs (s);
    }

    const auto written = s.tabs().createXml();
    restore (s, *written);
    const auto again = s.tabs().createXml();
    const auto expected = withoutZOrder (*written);
    if (! withoutZOrder (*again).isEquivalentTo (&expected, false))
        fail ("tabs read back differ from what was written, first at: " + firstDifference (written->toString(), again->toString()));

    s.clear();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
