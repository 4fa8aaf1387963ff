#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "engine/GraphHolderDocument.h"
#include "framework/InternalPluginFormat.h"
#include "framework/NonScanningPluginFormat.h"
#include "framework/SettingsFile.h"
#include "framework/TestBlocks.h"
#include "support/StandInPlugin.h"

namespace brivota::test
{

/** The tests' hosted plug-in stand-in: may have an editor of its own and counts how often its
    state was set. */
class FakePluginInstance : public StandInPlugin
{
public:
    using StandInPlugin::StandInPlugin;

    bool hasEditor() const override { return withEditor; }
    juce::AudioProcessorEditor* createEditor() override;
    const juce::String getProgramName (int) override { return "Default"; }

    void setStateInformation (const void* data, int size) override
    {
        // Counted before the base class handles the data, so the count includes empty or unusable
        // state as well.
        ++setStateCalls;
        StandInPlugin::setStateInformation (data, size);
    }

    int setStateCalls = 0;
    // Set by the test on the created instance; hasEditor and createEditor both follow it, so the
    // two answers always agree.
    bool withEditor = false;
};

/** The format of the stand-in plug-ins ("FakeHost"); remembers every path it was asked to load. */
class FakeHostFormat : public NonScanningPluginFormat
{
public:
    juce::String getName() const override { return "FakeHost"; }

    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        // Recorded before the outcome is decided, so a plug-in that fails to load still leaves its
        // path here.
        loadedPaths.add (d.fileOrIdentifier);
        // A description named "Broken" is the way to test a failed load: the callback gets no
        // instance and an error text. Either way the callback runs before this method returns, so
        // a test needs no message loop to get this answer.
        if (d.name == "Broken")
            callback (nullptr, "cannot load Broken");
        else
            callback (std::make_unique<FakePluginInstance> (d), {});
    }

    juce::StringArray loadedPaths;
};

/** Stand-in for the input/output node format ("I/O"): a node named by the descriptive name. */
class FakeIOFormat : public FakeHostFormat
{
public:
    juce::String getName() const override { return "I/O"; }

    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        // Works on a copy because the description arrives const. For a node made with
        // makeIODescription ("Out A", "I/O devices"), name arrives as "I/O devices" and the
        // instance is built with the name "Out A".
        auto described = d;
        described.name = d.descriptiveName;
        described.pluginFormatName = "I/O";
        // Logs the descriptive name instead of the path, because makeIODescription puts the
        // category in fileOrIdentifier and nodes of one category would look alike.
        loadedPaths.add (d.descriptiveName);
        callback (std::make_unique<FakePluginInstance> (described), {});
    }
};

// The category fills name, category and fileOrIdentifier, so descriptiveName alone tells two nodes
// of the same category apart. Pass another format to get the same description under a different
// format name.
inline juce::PluginDescription makeIODescription (const juce::String& nodeName, const juce::String& category,
                                                  const juce::String& format = "I/O")
{
    juce::PluginDescription d;
    d.name = category;
    d.descriptiveName = nodeName;
    d.pluginFormatName = format;
    d.category = category;
    d.fileOrIdentifier = category;
    return d;
}

/** Records the device-settings command that the document invokes for device nodes. */
class CommandRecorder : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // The one command offered; the manager learns it through registerAllCommandsForTarget in
    // SetUp.
    void getAllCommands (juce::Array<juce::CommandID>& c) override { c.add (0x30200); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("MIDI/Audio Devices", "opens the device settings", "Options", 0);
        info.commandID = id;
    }
    bool perform (const InvocationInfo& info) override
    {
        // Invocations are kept in order and repeats are kept too, so a test can check both how
        // often and which command ran.
        invoked.add (info.commandID);
        // True tells the manager that the command was handled, although nothing is opened.
        return true;
    }
    juce::Array<juce::CommandID> invoked;
};

// Makes a description for FakeHostFormat. The name "Broken" makes its load fail, and the path is
// what later appears in loadedPaths.
inline juce::PluginDescription makeHostedDescription (const juce::String& name, const juce::String& path, int uniqueId)
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.pluginFormatName = "FakeHost";
    d.category = "Synth";
    d.manufacturerName = "Test";
    d.fileOrIdentifier = path;
    // Both identifier fields get the same value, so a lookup by either the current or the older
    // identifier finds the same plug-in.
    d.uniqueId = d.deprecatedUid = uniqueId;
    return d;
}

/** A document over a format manager with the Internal format (a few test blocks registered
    under catalogue names) and the stand-in hosted format, settings in a private folder. */
class DocumentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the directory has to be created before
        // settings or test files can go into it.
        folder = juce::File::createTempFile ("doc-test");
        folder.createDirectory();

        // Must come before anything opens the settings, because the properties file takes its
        // location from these options.
        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));

        internal = new InternalPluginFormat (&appProperties);
        internal->registerCreator ("MIDI Transposer Up", [] (GlobalVariableStore*)
                                   { return std::unique_ptr<juce::AudioPluginInstance> (new TransposerBlock ("MIDI Transposer Up")); });
        internal->registerCreator ("Macro", [] (GlobalVariableStore*)
                                   { return std::unique_ptr<juce::AudioPluginInstance> (new ConfigurableBlock ("Macro")); });
        internal->registerCreator ("Macro Input (MIDI)", [] (GlobalVariableStore*)
        {
            auto b = std::make_unique<ConfigurableBlock> ("Macro Input (MIDI)");
            // The counts run audio, MIDI, value for the inputs and then the same for the outputs,
            // so this block has a single MIDI output and no other port.
            b->setCounts (0, 0, 0, 0, 1, 0);
            return std::unique_ptr<juce::AudioPluginInstance> (b.release());
        });
        fake = new FakeHostFormat();
        io = new FakeIOFormat();
        // The format manager takes ownership of the three formats. The raw pointers stay in the
        // fixture for access to loadedPaths and the block catalogue, and are valid as long as
        // formats lives.
        formats.addFormat (internal);
        formats.addFormat (fake);
        formats.addFormat (io);
        // Registering makes the command known to the manager; setting the first target then sends
        // its invocations to the recorder.
        commands.registerAllCommandsForTarget (&recorder);
        commands.setFirstCommandTarget (&recorder);

        document = std::make_unique<GraphHolderDocument> (formats, commands, appProperties);
        document->setKnownPluginList (&known);
        // One entry is added per report, with its lines joined: a report of "A" and "B" becomes
        // "A|B". The number of entries is therefore the number of reports, not of skipped nodes.
        document->onNodesSkipped = [this] (const juce::StringArray& report) { skippedReports.add (report.joinIntoString ("|")); };
    }

    void TearDown() override
    {
        // The document goes first, while the formats, commands, settings and known list it was
        // given still exist.
        document.reset();
        // The recorder is declared after the manager and so is destroyed before it; clearing the
        // target keeps the manager from holding a dangling pointer.
        commands.setFirstCommandTarget (nullptr);
        // Closing writes pending settings and releases the file. It has to precede the deletion,
        // or a later save could bring the folder back.
        appProperties.closeFiles();
        folder.deleteRecursively();
    }

    // Looks a registered block up by exact name and returns a copy, because the array deletes its
    // descriptions on return. An unknown name marks the test as failed but lets it continue with
    // an empty description.
    juce::PluginDescription blockDescription (const juce::String& name)
    {
        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        for (auto* d : all)
            if (d->name == name)
                return *d;
        ADD_FAILURE() << "no block " << name;
        return {};
    }

    GraphHolderDocument::NodeID addBlock (const juce::String& name, int x = 10, int y = 20)
    {
        // Starts at 0, so a caller gets 0 back when addPlugin assigns no id.
        GraphHolderDocument::NodeID id = 0;
        document->addPlugin (blockDescription (name), { x, y }, id);
        return id;
    }

    // Same as addBlock, but takes a ready description, for example from makeHostedDescription or
    // makeIODescription.
    GraphHolderDocument::NodeID addHosted (const juce::PluginDescription& d, int x = 10, int y = 20)
    {
        GraphHolderDocument::NodeID id = 0;
        document->addPlugin (d, { x, y }, id);
        return id;
    }

    /** Connects MIDI output 0 of a to MIDI input 0 of b. */
    bool connectMidi (GraphHolderDocument::NodeID a, GraphHolderDocument::NodeID b, juce::uint32 colour = 0xff112233)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        // MIDI channels are numbered from midiChannelBase, so the base itself means MIDI channel
        // 0; a plain 0 would not.
        s.nodeID = a; s.channel = AudioProcessorGraph::midiChannelBase;
        d.nodeID = b; d.channel = AudioProcessorGraph::midiChannelBase;
        // Goes straight to the graph, not through the document, and returns the graph's verdict on
        // the connection.
        return document->getGraph().addConnection ({ s, d, colour, 3, false, false });
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File writeText (const juce::String& name, const juce::String& text) const
    {
        auto f = file (name);
        f.replaceWithText (text);
        return f;
    }

    // Members are destroyed in reverse order, so the settings outlive the formats that point to
    // them. Keep that order when adding members.
    juce::File folder;
    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    InternalPluginFormat* internal = nullptr;
    FakeHostFormat* fake = nullptr;
    FakeIOFormat* io = nullptr;
    CommandRecorder recorder;
    std::unique_ptr<GraphHolderDocument> document;
    // Declared after the document but written by its handler, which is one more reason why
    // TearDown resets the document explicitly.
    juce::StringArray skippedReports;
};

/** The stand-in plug-in's own editor. */
class FakeOwnEditor : public juce::AudioProcessorEditor
{
public:
    explicit FakeOwnEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (200, 120); }
};

// Defined down here because it needs the complete FakeOwnEditor. The caller owns the returned
// editor.
inline juce::AudioProcessorEditor* FakePluginInstance::createEditor()
{
    return withEditor ? new FakeOwnEditor (*this) : nullptr;
}

} // namespace brivota::test
