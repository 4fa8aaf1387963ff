// The bundle exports the functions for scripts by name, as a host's script loads it
// (ffi.load (tessel_binary_path): a private dlopen), and nothing of its JUCE copy.

#include <dlfcn.h>

#include "BundleHost.h"
#include "lua/exports/ScriptExports.h"

namespace brivota::test
{
namespace
{

class TesselBundleExports : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use the handle
    // without checking it. TearDown still runs, hence its null check.
    void SetUp() override
    {
        const auto library = tesselBundle().getChildFile ("Contents/x86_64-linux/Tessel.so");
        ASSERT_TRUE (library.existsAsFile()) << library.getFullPathName();
        // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps
        // the bundle's symbols from serving other libraries.
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
    }

    void TearDown() override
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // The cast checks nothing: the type must come from the function's own declaration, as decltype
    // gives it below. An absent name gives null.
    template <typename Function>
    Function* find (const char* name) { return reinterpret_cast<Function*> (dlsym (handle, name)); }

    void* handle = nullptr;
};

TEST_F (TesselBundleExports, EveryFunctionOfTheTableAndTheEntryPointsAndNoJuce)
{
    for (const auto& e : scriptexports::table)
        EXPECT_NE (dlsym (handle, e.name), nullptr) << e.name;
    for (auto* entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, entry), nullptr) << entry;
    // The mangled names of juce::String's default constructor and
    // juce::MessageManager::getInstance. dlsym also searches the library's dependencies, so null
    // means that none of those exports them either.
    EXPECT_EQ (dlsym (handle, "_ZN4juce6StringC1Ev"), nullptr);
    EXPECT_EQ (dlsym (handle, "_ZN4juce14MessageManager11getInstanceEv"), nullptr);
}

TEST_F (TesselBundleExports, TheBundlesOwnCopiesWorkAndRefuseANullWindow)
{
    auto* pathNew = find<decltype (Path_new)> ("Path_new");
    auto* addRectangle = find<decltype (Path_addRectangle)> ("Path_addRectangle");
    auto* toText = find<decltype (Path_toString)> ("Path_toString");
    auto* pathDelete = find<decltype (Path_delete)> ("Path_delete");
    auto* route = find<decltype (add_routing)> ("add_routing");
    auto* property = find<decltype (get_block_property)> ("get_block_property");
    ASSERT_TRUE (pathNew && addRectangle && toText && pathDelete && route && property);
    // Not this program's: the bundle's own.
    EXPECT_NE ((void*) pathNew, (void*) &Path_new);

    void* path = pathNew();
    addRectangle (path, 1.0f, 2.0f, 30.0f, 40.0f);
    char buffer[16];
    std::memset (buffer, 'X', sizeof (buffer));
    // With a size of 8 the text is cut to 7 characters and a closing zero, in buffer[0] to
    // buffer[7]; the 'X' in buffer[8] shows that nothing was written past it.
    toText (path, buffer, 8);
    juce::Path same;
    same.addRectangle (1.0f, 2.0f, 30.0f, 40.0f);
    EXPECT_EQ (juce::String (buffer), same.toString().substring (0, 7));
    EXPECT_EQ (buffer[8], 'X');
    // The bundle made this path, so the bundle's own function must free it.
    pathDelete (path);

    EXPECT_EQ (route (nullptr, 1, 0, 2, 0), 0);
    // EXPECT_STREQ tells null from an empty string, so the refusal must return a real, empty text.
    EXPECT_STREQ (property (nullptr, 1, "name"), "");
}

} // namespace
} // namespace brivota::test
