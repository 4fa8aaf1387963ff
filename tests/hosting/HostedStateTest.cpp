// A hosted VST3 plug-in's state from a project reaches JUCE's VST3 host, which parses it with
// JUCE's own XML reader, only as text JUCE's writer wrote: a state the safe reader refuses is not
// applied and the load report says why; any other is applied as it was.

#include "engine/DocumentTestFixture.h"
#include "plugins/TestPlugins.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** The block copyXmlToBinary stores, around any text. */
juce::MemoryBlock storedXml (const juce::String& text)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }
    return block;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

class HostedState : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        auto* vst3 = new juce::VST3PluginFormat();
        formats.addFormat (vst3);

        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, plugins::instrument().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        known.addType (*found.getFirst());

        const auto id = addHosted (*found.getFirst());
        ASSERT_NE (id, 0u);
        setGain (*document->getGraph().getNodeForId (id), 0.25f);
        ASSERT_TRUE (document->saveDocument (file ("saved.tqx")).wasOk());

        // The state as the host stores it: a "VST3PluginState" element.
        auto project = juce::parseXML (file ("saved.tqx"));
        ASSERT_NE (project, nullptr);
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (project->getChildByName ("FILTER")->getChildByName ("STATE")->getAllSubText()));
        auto hostState = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (hostState, nullptr);
        ASSERT_EQ (hostState->getTagName(), "VST3PluginState");
        savedState = hostState->toString();
        componentState = hostState->getChildByName ("IComponent")->getAllSubText();
        ASSERT_TRUE (componentState.isNotEmpty());

        document->newDocument();
    }

    static juce::AudioProcessorParameter* gainOf (AudioProcessorGraph::Node& node)
    {
        for (auto* p : node.getProcessor()->getParameters())
            if (p->getName (64) == "Gain")
                return p;
        return nullptr;
    }

    static void setGain (AudioProcessorGraph::Node& node, float value)
    {
        auto* gain = gainOf (node);
        ASSERT_NE (gain, nullptr);
        gain->setValueNotifyingHost (value);
    }

    /** The saved project with the plug-in's STATE holding this text as the host stores it. */
    juce::File projectWithState (const juce::String& text, const juce::String& name = "edited.tqx")
    {
        auto project = juce::parseXML (file ("saved.tqx"));
        auto* state = project->getChildByName ("FILTER")->getChildByName ("STATE");
        state->deleteAllTextElements();
        state->addTextElement (storedXml (text).toBase64Encoding());
        const auto f = file (name);
        project->writeTo (f, {});
        return f;
    }

    AudioProcessorGraph::Node* loadedPlugin()
    {
        auto& graph = document->getGraph();
        return graph.getNumNodes() == 1 ? graph.getNode (0) : nullptr;
    }

    juce::String savedState, componentState;
};

TEST_F (HostedState, StateTheSafeReaderRefusesIsNotAppliedAndTheLoadSaysWhy)
{
    // Each would hang the host's reader or overflow its stack.
    const juce::String withComponent = "<IComponent>" + componentState + "</IComponent>";
    struct Case { const char* what; juce::String text; const char* reason; };
    const Case cases[] = {
        { "a processing instruction followed by text",
          "<VST3PluginState>" + withComponent + "<?x y?>text</VST3PluginState>", "processing instruction" },
        { "a self-referencing entity",
          "<!DOCTYPE VST3PluginState [<!ENTITY a \"&a;\">]><VST3PluginState>&a;" + withComponent + "</VST3PluginState>",
          "DOCTYPE" },
        { "nesting 100,000 deep",
          "<VST3PluginState>" + withComponent + juce::String::repeatedString ("<a>", 100000) + "</VST3PluginState>",
          "nested more than" },
        // Well-formed, but a name the host's reader does not take: it would drop the state unsaid.
        { "a name with U+00B7", juce::String (juce::CharPointer_UTF8 ("<VST3PluginState a\xc2\xb7" "b=\"1\">")) + withComponent + "</VST3PluginState>",
          "names the plug-in host cannot read" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto project = projectWithState (c.text);
        const auto before = bytesOf (project);
        skippedReports.clear();

        ASSERT_TRUE (document->loadDocument (project).wasOk());

        auto* node = loadedPlugin();
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (gainOf (*node)->getValue(), 1.0f);   // its default: nothing of the file's state

        const auto problems = document->getValueProblems().joinIntoString ("\n");
        EXPECT_TRUE (problems.contains (juce::String (plugins::instrumentName) + ": the saved state was not applied")) << problems;
        EXPECT_TRUE (problems.contains (c.reason)) << problems;
        ASSERT_EQ (skippedReports.size(), 1);
        EXPECT_TRUE (skippedReports[0].contains (c.reason)) << skippedReports[0];

        EXPECT_EQ (bytesOf (project), before);
    }
}

TEST_F (HostedState, StateTheSafeReaderAcceptsIsAppliedAsJuceWroteIt)
{
    // The host's own text, and the same in a form only a hand or another program writes.
    const juce::String forms[] = {
        savedState,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- edited -->\n<VST3PluginState>\n  <IComponent>" + componentState
            + "</IComponent>\n</VST3PluginState>\n",
    };

    for (auto& text : forms)
    {
        SCOPED_TRACE (text.toStdString());
        skippedReports.clear();
        ASSERT_TRUE (document->loadDocument (projectWithState (text)).wasOk());

        auto* node = loadedPlugin();
        ASSERT_NE (node, nullptr);
        EXPECT_NEAR (gainOf (*node)->getValue(), 0.25f, 1.0e-6f);
        EXPECT_TRUE (document->getValueProblems().isEmpty()) << document->getValueProblems().joinIntoString ("\n");
        EXPECT_TRUE (skippedReports.isEmpty());
    }
}

TEST_F (HostedState, PresetRecallRefusesTheStateTheSameWay)
{
    ASSERT_TRUE (document->loadDocument (file ("saved.tqx")).wasOk());
    auto* node = loadedPlugin();
    ASSERT_NE (node, nullptr);
    setGain (*node, 0.5f);

    // A snapshot of the graph whose plug-in state holds a processing instruction and text.
    auto snapshot = document->createXml();
    auto* state = snapshot->getChildByName ("FILTER")->getChildByName ("STATE");
    state->deleteAllTextElements();
    state->addTextElement (storedXml ("<VST3PluginState><IComponent>" + componentState + "</IComponent><?x y?>text</VST3PluginState>")
                               .toBase64Encoding());

    document->updateFromXml (*snapshot);
    ASSERT_EQ (loadedPlugin(), node);
    EXPECT_NEAR (gainOf (*node)->getValue(), 0.5f, 1.0e-6f);
    EXPECT_TRUE (document->getValueProblems().joinIntoString ("\n").contains ("processing instruction"))
        << document->getValueProblems().joinIntoString ("\n");
}
