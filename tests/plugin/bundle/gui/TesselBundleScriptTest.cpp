// A script in a real "LUA Script" block of the bundle, inside the minimal host: it reaches the
// exported functions the way a script in a host does (the prelude's ffi.load of the bundle's
// own file, which the host loaded privately), runs its cases once the editor hands it the
// window, and keeps what it saw in the block's saved data, which the host reads back with the
// project. The test checks the answers and what landed in the project.
#include <juce_audio_formats/juce_audio_formats.h>

#include "app/gui/BuildLuaFolder.h"
#include "framework/SettingsFile.h"
#include "lua/ScriptTrust.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/exports/ScriptExports.h"
#include "plugin/TesselProjects.h"
#include "plugin/bundle/LuaBlockNotes.h"
#include "plugin/bundle/gui/BundleEditorHost.h"
#include "support/ScopedTestEnvironment.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

using NodeID = AudioProcessorGraph::NodeID;

// Without the window it only says so. With it, it runs the cases that `cases` names and notes
// each answer as a line "key=value".
const char* const scriptBody = R"lua(
local ffi = require ('ffi')
local tessel = require ('include/tessel')
local window = ffi.cast ('void**', main_host_window)[0]
local found = {}
local function note (key, ...) found[#found + 1] = key .. '=' .. table.concat ({ ... }, ' ') end

if window == nil then
  note ('window', 'none')
elseif cases == 'graph' then
  note ('binary', tessel_binary_path)
  note ('library', tessel == ffi.C and 'C' or 'loaded', tostring (pcall (function () return ffi.C.Path_new end)))
  note ('layouts', ffi.sizeof ('tessel_ReaderRecord'), ffi.offsetof ('tessel_ReaderRecord', 'usesFloatingPointData'),
        ffi.sizeof ('tessel_PositionInfo'), ffi.offsetof ('tessel_PositionInfo', 'isLooping'), ffi.sizeof ('tessel_StrokeType'))

  note ('null', tessel.add_routing (nil, T1, 0, T2, 0), tessel.remove_routing (nil, T1, 0, T2, 0),
        tessel.set_block_property (nil, X, 'scriptText', 'no'), '[' .. ffi.string (tessel.get_block_property (nil, X, 'scriptNumber')) .. ']',
        tessel.show_editor (nil, T1, false), tessel.delete_block (nil, T3), tessel.add_block_xy (nil, 'LUA Script', 10, 10))

  note ('route', tessel.add_routing (window, T1, 0, T2, 0), tessel.add_routing (window, T1, 0, T2, 0),
        tessel.add_routing (window, T2, 0, T3, 0))

  note ('macro', '[' .. ffi.string (tessel.get_block_property (window, X, 'scriptNumber')) .. ']',
        tessel.set_block_property (window, X, 'scriptText', 'set by the script'), tessel.show_editor (window, X, false))

  local path = tessel.Path_new ()
  tessel.Path_addRectangle (path, 1, 2, 30, 40)
  local bytes = ffi.new ('char[16]')
  ffi.fill (bytes, 16, 88)
  tessel.Path_toString (path, bytes, 8)
  tessel.Path_delete (path)
  local written = {}
  for i = 0, 15 do written[#written + 1] = bytes[i] end
  note ('path', unpack (written))

  local gradient = tessel.ColourGradient_new (0xff102030, 0, 0, 0xff405060, 10, 0, false)
  tessel.ColourGradient_setColour (gradient, -1, 0xffffffff)
  local afterMinusOne = { tessel.ColourGradient_getNumColours (gradient), tessel.ColourGradient_getColour (gradient, 0),
                          tessel.ColourGradient_getColour (gradient, 1) }
  tessel.ColourGradient_setColour (gradient, 1, 0xff00ff00)
  note ('gradient', unpack (afterMinusOne))
  note ('gradientSet', tessel.ColourGradient_getColour (gradient, 1))
  tessel.ColourGradient_delete (gradient)

  local image = tessel.ImageFileFormat_loadFrom2 ('no-such-image.png')
  note ('image', tostring (image ~= nil), tostring (tessel.Image_isValid (image)))
  tessel.Image_delete (image)
  for key, name in pairs ({ reader = WAV, noReader = 'no-such-sound.wav' }) do
    local r = ffi.new ('tessel_ReaderRecord')
    tessel.AudioFormatReader_new (r, name)
    note (key, tostring (r.reader ~= nil), r.sampleRate, r.bitsPerSample, r.numChannels, tonumber (r.lengthInSamples))
    tessel.AudioFormatReader_delete (r)
  end
end

-- Later, from the host's processing once the editor is up (this host processes on the thread its
-- editor runs on, which is then the bundle's message thread: the calls act at once).
local later = false
function plugin_processBlock ()
  if window == nil or later then return end
  later = true
  if cases == 'graph' then
    note ('later', '[' .. ffi.string (tessel.get_block_property (window, X, 'scriptNumber')) .. ']',
          '[' .. ffi.string (tessel.get_block_property (window, X, 'scriptText')) .. ']',
          tessel.add_routing (window, T1, 0, T2, 0), tessel.show_editor (window, X, false))
  elseif cases == 'editors' then
    note ('editors', tessel.show_editor (window, T1, false), tessel.show_editor (window, T2, true))
  end
end

function script_saveData () return table.concat (found, '\n') end
)lua";

/** A sound file the script opens by its bare name: it is only in the working directory, so the
    reader finds it by the path as given once the Lua folder has no such file. */
constexpr const char* readerFileName = "tessel-bundle-reader.wav";

/** The blocks of the project the script works on: three transposers to wire, a closed macro
    with a block inside, and the script's own block. */
struct ScriptProject
{
    NodeID script = 0, t1 = 0, t2 = 0, t3 = 0, macro = 0, inMacro = 0;
    juce::String scriptText;
    juce::MemoryBlock state;
};

ScriptProject makeProject (const char* cases)
{
    ScriptProject p;
    p.state = projectState ([&p, cases] (TesselProjectBuilder& b)
    {
        p.script = b.addBlock ("LUA Script", { 60, 60 });
        p.t1 = b.addBlock ("MIDI Ch Filter", { 300, 60 });
        p.t2 = b.addBlock ("MIDI Ch Filter", { 300, 200 });
        p.t3 = b.addBlock ("MIDI Ch Filter", { 300, 340 });
        p.macro = b.addBlock ("Macro", { 560, 60 });
        p.inMacro = b.addBlock ("MIDI Ch Filter", { 560, 200 });
        auto& graph = b.getProcessor().getGraph();
        auto* inside = graph.getNodeForId (p.inMacro);
        ASSERT_NE (inside, nullptr);
        inside->setProperty ("parentMacro", (int) p.macro, false);
        inside->setProperty ("scriptNumber", 3.5, false);

        p.scriptText = juce::String ("local T1, T2, T3, X = ") + juce::String (p.t1) + ", " + juce::String (p.t2) + ", "
                     + juce::String (p.t3) + ", " + juce::String (p.inMacro) + "\nWAV = '" + readerFileName + "'\ncases = '" + cases + "'\n" + scriptBody;
        auto* script = dynamic_cast<LuaScriptProcessor*> (graph.getNodeForId (p.script)->getProcessor());
        ASSERT_NE (script, nullptr);
        script->getHost().setScriptText (p.scriptText);
    });
    return p;
}

/** The tensions of the wires from one node to another in a project's text, in order. */
juce::Array<int> tensionsOfWires (const juce::String& project, NodeID from, NodeID to)
{
    juce::Array<int> tensions;
    if (auto xml = juce::parseXML (project))
        for (auto* c : xml->getChildWithTagNameIterator ("CONNECTION"))
            if (c->getIntAttribute ("srcFilter") == (int) from && c->getIntAttribute ("dstFilter") == (int) to)
                tensions.add (c->getIntAttribute ("tension"));
    return tensions;
}

class TesselBundleScript : public BundleEditorFixture
{
protected:
    void SetUp() override
    {
        // A settings folder of its own, where the user has run the test's script before.
        config = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bundle-script");
        config.deleteRecursively();
        configHome = std::make_unique<ScopedEnvironmentVariable> ("XDG_CONFIG_HOME", config.getFullPathName());
    }

    void TearDown() override
    {
        BundleEditorFixture::TearDown();
        configHome.reset();
        config.deleteRecursively();
    }

    /** The bundle over that project, its script trusted as one the user ran here. */
    void loadTrusted (const ScriptProject& p)
    {
        {
            SettingsFile settings (SettingsFile::pluginApplicationName);
            ScriptTrust::trust (&settings.getApplicationProperties(), p.scriptText);
            ASSERT_TRUE (settings.saveIfNeeded());
        }
        load (asVst3HostState (p.state));
        ASSERT_NE (instance, nullptr);
    }

    juce::File config;
    std::unique_ptr<ScopedEnvironmentVariable> configHome;
};
} // namespace

TEST_F (TesselBundleScript, CallsTheBundlesOwnFunctionsThroughThePreludeWithTheWindowTheEditorHandsIt)
{
    const auto p = makeProject ("graph");
    const auto workingFolder = juce::File::createTempFile ("bundle-script-cwd");
    ASSERT_TRUE (workingFolder.createDirectory());
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();
    const struct Restore
    {
        juce::File folder, previous;
        ~Restore() { previous.setAsCurrentWorkingDirectory(); folder.deleteRecursively(); }
    } restore { workingFolder, previousWorkingFolder };
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (workingFolder.getChildFile (readerFileName)),
                                                                              44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> samples (1, 100);
        samples.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, 100));
    }
    loadTrusted (p);

    // Running in the bundle before the editor opens, it has no window and does nothing.
    auto project = projectText (*instance);
    EXPECT_EQ (notesOf (project, p.script)["window"], "none") << project.substring (0, 3000);
    EXPECT_TRUE (tensionsOfWires (project, p.t1, p.t2).isEmpty());

    auto& w = openEditor();
    auto* editor = w.getContentComponent();
    ASSERT_NE (editor, nullptr);
    // The editor hands the script the window once the host has shown it on the thread it made
    // the message thread (never while the host's calls and the plug-in's own message thread run
    // side by side): the graph calls then run at once. Then the host's processing runs the
    // script's later calls.
    juce::StringPairArray notes;
    const auto laterCallsMade = [&]
    {
        renderUntilAnswered (*instance, {}, 1);
        project = projectText (*instance);
        notes = notesOf (project, p.script);
        return notes["later"].isNotEmpty();
    };
    ASSERT_TRUE (pumpUntil (laterCallsMade)) << project.substring (0, 4000);
    saveRootWindow ("bundle-script-wired");

    // The prelude loaded the bundle's own file: its functions are not the process's to find.
    EXPECT_EQ (juce::File (notes["binary"]), tesselBundle().getChildFile ("Contents/x86_64-linux/Tessel.so")) << notes.getDescription();
    EXPECT_EQ (notes["library"], "loaded false");
    // The prelude's own checks passed there (else it would not have loaded); the numbers agree.
    juce::StringArray layouts;
    for (auto n : { sizeof (tessel_ReaderRecord), offsetof (tessel_ReaderRecord, usesFloatingPointData), sizeof (tessel_PositionInfo),
                    offsetof (tessel_PositionInfo, isLooping), sizeof (tessel_StrokeType) })
        layouts.add (juce::String ((int) n));
    EXPECT_EQ (notes["layouts"], layouts.joinIntoString (" "));

    // Without a window every graph function refuses.
    EXPECT_EQ (notes["null"], "0 0 0 [] 0 0 0");

    // At once on the message thread the same pins asked twice are refused the second time: one
    // wire each, of tension -200.
    EXPECT_EQ (notes["route"], "1 0 1");
    EXPECT_EQ (tensionsOfWires (project, p.t1, p.t2), juce::Array<int> { -200 }) << project.substring (0, 4000);
    EXPECT_EQ (tensionsOfWires (project, p.t2, p.t3), juce::Array<int> { -200 });

    // The block inside the closed macro: on the message thread its property reads back, its
    // setting is taken, and its editor, asked for, is refused; so are the later calls.
    EXPECT_EQ (notes["macro"], "[3.5] 1 0");
    EXPECT_EQ (notes["later"], "[3.5] [set by the script] 0 0");
    ASSERT_NE (filterOf (project, p.inMacro), nullptr);
    EXPECT_EQ (filterOf (project, p.inMacro)->getStringAttribute ("scriptText"), "set by the script");
    EXPECT_FALSE (filterOf (project, p.inMacro)->getBoolAttribute ("uiopen_Normal"));
    EXPECT_EQ (tensionsOfWires (project, p.t1, p.t2), juce::Array<int> { -200 });

    // Path_toString into 8 bytes: 7 characters and a zero, nothing past them.
    juce::Path same;
    same.addRectangle (1.0f, 2.0f, 30.0f, 40.0f);
    juce::StringArray path;
    for (int i = 0; i < 7; ++i)
        path.add (juce::String ((int) same.toString()[i]));
    path.add ("0");
    for (int i = 8; i < 16; ++i)
        path.add ("88");
    EXPECT_EQ (notes["path"], path.joinIntoString (" "));

    // Index -1 changes nothing; a real index does.
    EXPECT_EQ (notes["gradient"], "2 " + juce::String (0xff102030u) + " " + juce::String (0xff405060u));
    EXPECT_EQ (notes["gradientSet"], juce::String (0xff00ff00u));

    // A missing image is an image object that is not valid; the sound file in the working
    // directory opens through the path as given, and a name found nowhere leaves the record zero.
    EXPECT_EQ (notes["image"], "true false");
    EXPECT_EQ (notes["reader"], "true 44100 16 1 100");
    EXPECT_EQ (notes["noReader"], "false 0 0 0 0");

    // Each wire is one undo step of the editor: Ctrl+Z on the canvas takes them back one by one.
    const auto origin = editor->getScreenPosition();
    ASSERT_TRUE (clickWithThePointer (origin + juce::Point<int> (100, 450)));
    ASSERT_TRUE (runXdotool ("key ctrl+z"));
    EXPECT_TRUE (pumpUntil ([&] { return tensionsOfWires (project = projectText (*instance), p.t2, p.t3).isEmpty(); }));
    EXPECT_EQ (tensionsOfWires (project, p.t1, p.t2), juce::Array<int> { -200 });
    ASSERT_TRUE (runXdotool ("key ctrl+z"));
    EXPECT_TRUE (pumpUntil ([&] { return tensionsOfWires (project = projectText (*instance), p.t1, p.t2).isEmpty(); }));
    pumpMessages (500); // drawn
    saveRootWindow ("bundle-script-undone");
}

TEST_F (TesselBundleScript, OpensABlocksEditorAsAWindowAndAsATab)
{
    const auto p = makeProject ("editors");
    loadTrusted (p);

    openEditor();
    ASSERT_TRUE (shownWindowsNamed ("MIDI Ch Filter").isEmpty());
    juce::String project;
    const auto editorsAsked = [&]
    {
        renderUntilAnswered (*instance, {}, 1);
        return notesOf (project = projectText (*instance), p.script)["editors"].isNotEmpty();
    };
    ASSERT_TRUE (pumpUntil (editorsAsked)) << project.substring (0, 3000);
    EXPECT_EQ (notesOf (project, p.script)["editors"], "1 1");
    pumpMessages (500);
    saveRootWindow ("bundle-script-editors");

    // A window of its own for the first block...
    EXPECT_EQ (shownWindowsNamed ("MIDI Ch Filter").size(), 1);
    project = projectText (*instance);
    ASSERT_NE (filterOf (project, p.t1), nullptr);
    EXPECT_TRUE (filterOf (project, p.t1)->getBoolAttribute ("uiopen_Normal")) << project.substring (0, 4000);
    // ...and a tab for the second, which the project keeps once the editor closes.
    window.reset();
    project = projectText (*instance);
    const auto xml = juce::parseXML (project);
    ASSERT_NE (xml, nullptr);
    auto* tabs = xml->getChildByName ("TABS");
    ASSERT_NE (tabs, nullptr) << project.substring (0, 4000);
    juce::Array<int> tabbed;
    for (auto* t : tabs->getChildWithTagNameIterator ("TAB"))
        tabbed.add (t->getIntAttribute ("nodeID"));
    EXPECT_EQ (tabbed, juce::Array<int> { (int) p.t2 });
}
