// The built bundle in a host that exports a Lua of its own (HostLua.cpp; the program is linked to
// export those names, as a host that embeds Lua does): the bundle's "LUA Script" blocks run in
// LuaJIT all the same, and nothing of the host's Lua is ever called.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "app/gui/BuildLuaFolder.h"
#include "framework/SettingsFile.h"
#include "lua/LuaLibrary.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTrust.h"
#include "plugin/TesselProjects.h"
#include "plugin/bundle/BundleHost.h"
#include "plugin/bundle/LuaBlockNotes.h"
#include "plugin/bundle/lua_host/HostLua.h"
#include "support/ScopedTestEnvironment.h"

using namespace brivota;
using namespace brivota::test;

TEST (TesselBundleBesideAHostsLua, ALuaScriptBlockOfTheProjectRunsInLuaJit)
{
    // The host's functions are the process's to find, before any library's of the same name.
    ASSERT_EQ (dlsym (RTLD_DEFAULT, "lua_newstate"), hostlua::newStateAddress());
    // The bundle is the first to load LuaJIT here (the test's own copy of the program's code,
    // which makes the project, loads none): how it loads it is what counts.
    ASSERT_TRUE (LuaLibrary::setProcessLibraryFile ("no-luajit-in-the-test-host.so"));

    // A project with a script the user ran here before (so the block runs it when restored).
    const auto config = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bundle-host-lua");
    config.deleteRecursively();
    ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", config.getFullPathName());
    const juce::String script ("function script_saveData () return 'ran=' .. jit.version .. ' ' .. tostring (6 * 7) end\n");
    AudioProcessorGraph::NodeID block = 0;
    const auto state = projectState ([&] (TesselProjectBuilder& b)
    {
        block = b.addBlock ("LUA Script");
        auto* lua = dynamic_cast<LuaScriptProcessor*> (b.getProcessor().getGraph().getNodeForId (block)->getProcessor());
        ASSERT_NE (lua, nullptr);
        lua->getHost().setScriptText (script);
    });
    {
        SettingsFile settings (SettingsFile::pluginApplicationName);
        ScriptTrust::trust (&settings.getApplicationProperties(), script);
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    ASSERT_EQ (dlopen (LuaLibrary::systemLibraryName, RTLD_NOW | RTLD_NOLOAD), nullptr);

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    describeTesselBundle (format, description);
    ASSERT_FALSE (HasFatalFailure());
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->enableAllBuses();
    const auto hostState = asVst3HostState (state);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    instance->prepareToPlay (48000.0, 512);

    // The restored block compiles on the bundle's message thread; the project read back holds
    // what the script said.
    juce::String project;
    EXPECT_TRUE (pumpUntil ([&] { return notesOf (project = projectText (*instance), block)["ran"].isNotEmpty(); }))
        << project.substring (0, 3000);
    const auto ran = notesOf (project, block)["ran"];
    EXPECT_TRUE (ran.startsWith ("LuaJIT ")) << ran;
    EXPECT_TRUE (ran.endsWith (" 42")) << ran;
    EXPECT_EQ (hostlua::numCalls(), 0);

    instance->releaseResources();
    instance.reset();
    config.deleteRecursively();
}
