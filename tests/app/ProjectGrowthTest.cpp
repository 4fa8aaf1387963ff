// Projects of thousands of blocks, taken through what the program does with a whole project:
// opening it again, saving it, the snapshots an edit takes for undo, pasting all of it,
// recalling a graph preset. Each case runs in a process of its own with a time bound, at two
// sizes: four times the blocks must take about four times as long, not sixteen.

#include "app/UIRootFixture.h"
#include "framework/XmlChildren.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

constexpr int smallSize = 2500, largeSize = 10000;
// Linear growth gives 4 for four times the blocks, quadratic 16: the limit lies between, with
// room for a loaded machine.
constexpr double growthLimit = 8.0;

class ProjectGrowth : public UIRootFixture
{
protected:
    /** A project file of n "MIDI Transposer Up" blocks, each wired to the next wiresEach
        blocks, with IDs from firstId; the same IDs give the same blocks (uid and uuid). */
    juce::File writeProject (int n, int firstId = 1, int wiresEach = 1)
    {
        const auto description = describe ("MIDI Transposer Up");
        juce::XmlElement root ("FILTERGRAPH");
        {
            XmlChildren::Appender children (root);
            for (int i = 0; i < n; ++i)
            {
                auto* f = children.addNew ("FILTER");
                f->setAttribute ("uid", firstId + i);
                f->setAttribute ("xAsInt", (i % 100) * 90);
                f->setAttribute ("yAsInt", (i / 100) * 70);
                f->setAttribute ("uuid", juce::String::toHexString (firstId + i).paddedLeft ('0', 32));
                f->addChildElement (description.createXml().release());
            }
            for (int i = 0; i < n; ++i)
            {
                for (int next = i + 1; next <= i + wiresEach && next < n; ++next)
                {
                    auto* c = children.addNew ("CONNECTION");
                    c->setAttribute ("srcFilter", firstId + i);
                    c->setAttribute ("srcChannel", AudioProcessorGraph::midiChannelBase);
                    c->setAttribute ("dstFilter", firstId + next);
                    c->setAttribute ("dstChannel", AudioProcessorGraph::midiChannelBase);
                }
            }
        }
        const auto f = folder.getChildFile (juce::String (n) + " from " + juce::String (firstId) + " wired to "
                                            + juce::String (wiresEach) + ".tqx");
        root.writeTo (f);
        return f;
    }

    /** Runs the message loop until what was posted so far has been delivered. */
    void settle()
    {
        bool arrived = false;
        juce::MessageManager::callAsync ([&arrived] { arrived = true; });
        pumpUntil ([&arrived] { return arrived; }, 600000);
    }

    /** Opens the project as the program does, up to the canvas showing it. */
    bool open (const juce::File& f)
    {
        root->clear();
        const bool loaded = document().loadFrom (f, false).wasOk();
        root->restoreWindowState();
        settle();
        return loaded;
    }

    juce::Array<NodeID> allIds()
    {
        juce::Array<NodeID> ids;
        for (auto* n : document().getGraph().getNodes())
            ids.add (n->nodeID);
        return ids;
    }
};

double secondsOf (const std::function<void()>& step)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    step();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

/** What is wrong with a project of n blocks after a step: empty when it holds the blocks. */
juce::String expectBlocks (GraphHolderDocument& document, int n, const char* after)
{
    const int held = document.getGraph().getNumNodes();
    return held == n ? juce::String() : juce::String (after) + ": " + juce::String (held) + " blocks, expected " + juce::String (n);
}

} // namespace

TEST_F (ProjectGrowth, WholeProjectStepsGrowInProportionToTheProject)
{
    struct GrowthCase
    {
        const char* name;
        /** The step's time on a project of n blocks (the shortest of its runs where it can run
            again); a problem, when there is one, goes to problem. */
        std::function<double (int n, juce::String& problem)> time;
    };

    const GrowthCase cases[] = {
        { "open again", [this] (int n, juce::String& problem)
          {
              // Three wires a block: the wires are what the canvas has most of.
              const auto file = writeProject (n, 1, 3);
              if (! open (file))
                  return (problem = "not opened"), 0.0;
              bool opened = false;
              const auto seconds = secondsOf ([&] { opened = open (file); });
              problem = opened ? expectBlocks (document(), n, "opened") : juce::String ("not opened");
              if (problem.isEmpty() && (int) document().getGraph().getConnections().size() != 3 * n - 6)
                  problem = "opened: " + juce::String ((int) document().getGraph().getConnections().size()) + " wires";
              return seconds;
          } },

        { "save", [this] (int n, juce::String& problem)
          {
              if (! open (writeProject (n)))
                  return (problem = "not opened"), 0.0;
              double best = 1.0e9;
              for (int run = 0; run < 2 && problem.isEmpty(); ++run)
              {
                  auto saved = juce::Result::ok();
                  best = juce::jmin (best, secondsOf ([&] { saved = document().saveDocument (folder.getChildFile ("saved.tqx")); }));
                  if (saved.failed())
                      problem = "not saved: " + saved.getErrorMessage();
              }
              return best;
          } },

        { "an undoable edit (its snapshots)", [this] (int n, juce::String& problem)
          {
              if (! open (writeProject (n)))
                  return (problem = "not opened"), 0.0;
              auto& canvas = root->getCanvas();
              double best = 1.0e9;
              for (int run = 0; run < 2 && problem.isEmpty(); ++run)
              {
                  // A wire more, as the canvas adds it: a step in the undo history.
                  AudioProcessorGraph::Connection wire;
                  wire.source.nodeID = (NodeID) (1 + run);
                  wire.destination.nodeID = (NodeID) (3 + run);
                  wire.source.channel = wire.destination.channel = AudioProcessorGraph::midiChannelBase;
                  bool added = false;
                  best = juce::jmin (best, secondsOf ([&] { added = canvas.addConnection (wire); settle(); }));
                  if (! added || ! canvas.getUndoManager().canUndo())
                      problem = "the wire was not added as an undoable step";
              }
              return best;
          } },

        { "paste", [this] (int n, juce::String& problem)
          {
              if (! open (writeProject (n)))
                  return (problem = "not opened"), 0.0;
              auto& canvas = root->getCanvas();
              const auto fragment = document().createXmlForNodes (allIds());
              bool pasted = false;
              const auto seconds = secondsOf ([&] { pasted = canvas.pasteXml (fragment.get()); settle(); });
              problem = pasted ? expectBlocks (document(), 2 * n, "pasted") : juce::String ("not pasted");
              if (problem.isEmpty() && canvas.getSelectedBlockIds().size() != n)
                  problem = "pasted: " + juce::String (canvas.getSelectedBlockIds().size()) + " blocks selected";
              return seconds;
          } },

        { "recall a graph preset", [this] (int n, juce::String& problem)
          {
              // Another project of as many blocks: every block goes and another comes.
              if (! open (writeProject (n)))
                  return (problem = "not opened"), 0.0;
              auto other = GraphHolderDocument::readProjectXml (writeProject (n, n + 1));
              if (! other.wasOk())
                  return (problem = other.error), 0.0;
              document().getPresets().insert (0, GraphPreset ("other", *other.xml));
              const auto seconds = secondsOf ([&] { root->loadGraphPreset (0); settle(); });
              problem = expectBlocks (document(), n, "recalled");
              if (problem.isEmpty() && node ((NodeID) (n + 1)) == nullptr)
                  problem = "recalled: not the preset's blocks";
              return seconds;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_IN_OWN_PROCESS (600, [&]() -> juce::String
        {
            juce::String problem;
            const double small = c.time (smallSize, problem);
            if (problem.isNotEmpty())
                return juce::String (smallSize) + " blocks: " + problem;
            const double large = c.time (largeSize, problem);
            if (problem.isNotEmpty())
                return juce::String (largeSize) + " blocks: " + problem;

            const double growth = large / juce::jmax (small, 1.0e-3);
            std::fprintf (stderr, "%s: %.3f s for %d blocks, %.3f s for %d: %.1f times\n", c.name, small, smallSize, large,
                          largeSize, growth);
            if (growth > growthLimit)
                return juce::String (c.name) + " grew " + juce::String (growth, 1) + " times for four times the blocks ("
                     + juce::String (small, 3) + " s, then " + juce::String (large, 3) + " s)";
            return {};
        });
    }
}

} // namespace brivota::test
