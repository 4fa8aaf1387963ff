// The built program itself, started as a user starts it: on the test X server, with a private
// home and a private JACK server, quit with Ctrl+Q typed by xdotool.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/JackTestServer.h"
#include "plugins/TestPlugins.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
    const juce::String mainWindowName ("Brivota Tessel");

    /** One start of the program in its own home, its output in a log file there. */
    class Program
    {
    public:
        Program (const juce::File& homeFolder, const juce::String& jackServer, const juce::StringArray& arguments)
            : home (homeFolder), log (homeFolder.getChildFile ("program.log")), pidFile (homeFolder.getChildFile ("program.pid"))
        {
            juce::StringArray command { "/usr/bin/env",
                                        "HOME=" + home.getFullPathName(),
                                        "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                                        "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName(),
                                        "JACK_DEFAULT_SERVER=" + jackServer,
                                        "LOG=" + log.getFullPathName(),
                                        "PIDFILE=" + pidFile.getFullPathName(),
                                        "/bin/sh", "-c", "echo $$ >\"$PIDFILE\"; exec \"$0\" \"$@\" >\"$LOG\" 2>&1",
                                        BRIVOTA_PROGRAM };
            command.addArray (arguments);
            started = juce::Time::getMillisecondCounterHiRes();
            EXPECT_TRUE (process.start (command, 0));
        }

        ~Program()
        {
            if (process.isRunning())
                process.kill();
        }

        /** The X windows the program shows now. */
        juce::StringArray visibleWindows()
        {
            // env and sh exec the program: the pid stays the child's.
            return juce::StringArray::fromLines (toolOutput ({ "xdotool", "search", "--onlyvisible", "--pid",
                                                        juce::String (getPid()), "--name", "." }));
        }

        static juce::String windowName (const juce::String& window)
        {
            return toolOutput ({ "xdotool", "getwindowname", window });
        }

        /** The visible window whose name matches exactly; empty when there is none. */
        juce::String findWindow (const juce::String& name)
        {
            for (auto& w : visibleWindows())
                if (w.isNotEmpty() && windowName (w) == name)
                    return w;
            return {};
        }

        /** Waits for the main window (named as given); returns its X window, empty on timeout. */
        juce::String waitForMainWindow (const juce::String& name, int timeoutMs = 20000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (timeoutMs);
            while (juce::Time::getMillisecondCounter() < end && process.isRunning())
            {
                const auto w = findWindow (name);
                if (w.isNotEmpty())
                {
                    shownAfterMs = juce::Time::getMillisecondCounterHiRes() - started;
                    return w;
                }
                juce::Thread::sleep (20);
            }
            return {};
        }

        /** Waits until the splash has gone: the start is done (a slow build shows the main
            window well before). False on timeout. */
        bool waitForTheStartToEnd()
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (20000);
            while (juce::Time::getMillisecondCounter() < end && process.isRunning())
            {
                if (findWindow ("Loading " + mainWindowName).isEmpty())
                    return true;
                juce::Thread::sleep (50);
            }
            return false;
        }

        /** Closes every window but the main one (alerts and dialogs, the newest modal
            first); returns the names of all the windows seen meanwhile. A window that keys
            no longer change (JUCE may leave an emptied alert's X window listed) ends it. */
        juce::StringArray dismissOtherWindows (const juce::String& mainWindow)
        {
            juce::StringArray names;
            bool starting = false;
            // The windows to close now, named in names.
            const auto listOthers = [&]
            {
                juce::StringArray others;
                starting = false;
                for (auto& w : visibleWindows())
                {
                    if (w.isNotEmpty() && w != mainWindow)
                    {
                        const auto name = windowName (w);
                        names.addIfNotAlreadyThere (name);
                        // The splash goes by itself once the start is done; keys do not close it.
                        if (name == "Loading " + mainWindowName)
                            starting = true;
                        else
                            others.add (w);
                    }
                }
                return others;
            };

            juce::StringArray previous;
            int keysOnTheSameWindows = 0, quietRounds = 0;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (10000);
            for (int round = 0; juce::Time::getMillisecondCounter() < end; ++round)
            {
                juce::Thread::sleep (200);
                const auto others = listOthers();
                if (others.isEmpty())
                {
                    // A window may follow the one closed (the devices dialog follows the alert),
                    // later in a slow build: it ends once none came for a while.
                    quietRounds = starting ? 0 : quietRounds + 1;
                    if (quietRounds * 200 >= waitLimit (600))
                        break;
                    continue;
                }
                quietRounds = 0;

                // A key goes to JUCE's newest modal window, whichever window it is sent to: one
                // that came since the last look would be closed unseen. Keys only go to windows
                // seen twice, and not when one came meanwhile.
                if (others != previous)
                {
                    previous = others;
                    keysOnTheSameWindows = 0;
                    continue;
                }
                if (++keysOnTheSameWindows > 3)
                    break;
                // Not --sync: a listed window that cannot be activated would hold the wait.
                toolOutput ({ "xdotool", "windowactivate", others[others.size() - 1] });
                juce::Thread::sleep (100);
                if (listOthers() != others)
                    continue;
                // Escape closes dialogs; some alerts only take their button's Return.
                toolOutput ({ "xdotool", "key", round % 2 == 0 ? "Escape" : "Return" });
            }
            return names;
        }

        /** Types Ctrl+Q into the window and waits for the program to end; its exit code, or
            -1 when it does not end. */
        int quitWithKeys (const juce::String& window)
        {
            toolOutput ({ "xdotool", "windowactivate", "--sync", window });
            toolOutput ({ "xdotool", "key", "--clearmodifiers", "ctrl+q" });
            if (! process.waitForProcessToFinish (waitLimit (15000)))
                return -1;
            return (int) process.getExitCode();
        }

        /** The log shows no JUCE assertion and no object the leak detector found alive at
            exit (the shared look-and-feels among them). */
        void expectCleanLog() const
        {
            for (auto& line : juce::StringArray::fromLines (getLog()))
            {
                EXPECT_FALSE (line.contains ("JUCE Assertion failure")) << line;
                EXPECT_FALSE (line.contains ("Leaked objects detected")) << line;
            }
        }

        bool isRunning() const { return process.isRunning(); }
        juce::String getLog() const { return log.loadFileAsString(); }
        double getShownAfterMs() const noexcept { return shownAfterMs; }

    private:
        int getPid() const
        {
            // The shell wrote its pid before it became the program.
            return pidFile.loadFileAsString().trim().getIntValue();
        }

        juce::File home, log, pidFile;
        juce::ChildProcess process;
        double started = 0, shownAfterMs = 0;
    };

    juce::File settingsFileIn (const juce::File& home)
    {
        return home.getChildFile (".config/Brivota Tessel/Brivota Tessel.settings");
    }

    /** Settings that open the test's JACK server as the audio device. */
    void writeJackDeviceSettings (const juce::File& home)
    {
        auto file = settingsFileIn (home);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"audioDeviceState\">\n"
                              "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
                              "  </VALUE>\n</PROPERTIES>\n");
    }

    class ProgramTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (JackTestServer::findJackd().isEmpty())
                GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the program needs a server";
            if (toolOutput ({ "which", "xdotool" }).isEmpty())
                GTEST_SKIP() << "xdotool is missing (run scripts/setup.sh)";

            juce::String error;
            ASSERT_TRUE (server.start (error)) << error;
            home = juce::File::createTempFile ("program-home");
            home.createDirectory();
        }

        void TearDown() override
        {
            server.stop();
            home.deleteRecursively();
        }

        JackTestServer server;
        juce::File home;
    };
}

TEST_F (ProgramTest, StartsShowsItsWindowRunsOnAndQuitsWithCtrlQ)
{
    writeJackDeviceSettings (home);

    double firstStartMs = 0;
    {
        Program program (home, server.getName(), {});
        const auto window = program.waitForMainWindow (mainWindowName);
        ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
        firstStartMs = program.getShownAfterMs();

        // It keeps running, with no other window asking for anything (an audio device is open).
        ASSERT_TRUE (program.waitForTheStartToEnd()) << program.getLog();
        juce::Thread::sleep (2000);
        ASSERT_TRUE (program.isRunning()) << program.getLog();
        EXPECT_EQ (program.visibleWindows(), juce::StringArray (window));
        saveRootWindow ("program-main-window");

        EXPECT_EQ (program.quitWithKeys (window), 0) << program.getLog();
        program.expectCleanLog();
    }

    // The settings were written: the block list of the first start is in them.
    const auto settings = settingsFileIn (home).loadFileAsString();
    EXPECT_TRUE (settings.contains ("name=\"pluginList\"")) << settings;
    EXPECT_TRUE (settings.contains ("name=\"customTheme\""));
    EXPECT_TRUE (settings.contains ("DEVICESETUP"));

    // A project on the command line names the window.
    auto project = home.getChildFile ("My song.tqx");
    ASSERT_TRUE (project.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH/>\n"));
    {
        Program program (home, server.getName(), { project.getFullPathName() });
        const auto window = program.waitForMainWindow ("My song.tqx - " + mainWindowName);
        ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
        std::cout << "[ program ] main window shown " << juce::roundToInt (firstStartMs) << " ms after the first start, "
                  << juce::roundToInt (program.getShownAfterMs()) << " ms after a later one (with a project)" << std::endl;
        EXPECT_LT (program.getShownAfterMs(), 20000.0);
        ASSERT_TRUE (program.waitForTheStartToEnd()) << program.getLog();
        EXPECT_EQ (program.quitWithKeys (window), 0) << program.getLog();
        program.expectCleanLog();
    }
}

TEST_F (ProgramTest, ADamagedSettingsFileAndProjectStartEmptyWithDefaultsAndKeepTheirBytes)
{
    const juce::String damagedSettings ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"useGrid\" val=\"1\"");
    const juce::String damagedProject ("<?xml version=\"1.0\"?>\n<FILTERGRAPH><FILTER uid=\"1\"");
    auto settingsFile = settingsFileIn (home);
    settingsFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile.replaceWithData (damagedSettings.toRawUTF8(), damagedSettings.getNumBytesAsUTF8()));
    auto project = home.getChildFile ("broken.tqx");
    ASSERT_TRUE (project.replaceWithData (damagedProject.toRawUTF8(), damagedProject.getNumBytesAsUTF8()));

    Program program (home, server.getName(), { project.getFullPathName() });
    const auto window = program.waitForMainWindow (mainWindowName);
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();

    // Both are said. The settings' defaults hold no audio device: with a JACK server running, the
    // first start opens JACK's default devices, so no device is asked for.
    juce::Thread::sleep (500);
    saveRootWindow ("program-damaged-files");
    const auto closed = program.dismissOtherWindows (window);
    EXPECT_TRUE (closed.contains ("Failed to open file...")) << closed.joinIntoString (" | ");
    EXPECT_TRUE (closed.contains ("Settings")) << closed.joinIntoString (" | ");
    EXPECT_FALSE (closed.contains ("Audio device not set up!")) << closed.joinIntoString (" | ");
    EXPECT_FALSE (closed.contains ("MIDI/Audio Devices")) << closed.joinIntoString (" | ");
    EXPECT_EQ (program.quitWithKeys (window), 0) << program.getLog();
    program.expectCleanLog();

    // The project keeps its bytes and is not listed as recent; the settings file's bytes were
    // moved aside next to a new file with the defaults.
    EXPECT_EQ (project.loadFileAsString(), damagedProject);
    const auto fresh = settingsFile.loadFileAsString();
    EXPECT_TRUE (fresh.contains ("name=\"customTheme\"")) << fresh;
    EXPECT_FALSE (fresh.contains ("broken.tqx")) << fresh;

    bool movedAside = false;
    for (auto& f : settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        if (f != settingsFile && f.loadFileAsString() == damagedSettings)
            movedAside = true;
    EXPECT_TRUE (movedAside);
}

TEST_F (ProgramTest, FilesSomeoneElseMadeOpenWithAReportAndKeepTheirBytes)
{
    // The user's list holds the test instrument; the custom theme, chosen, has a colour that is none.
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, plugins::instrument().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::KnownPluginList known;
    known.addType (*found.getFirst());

    juce::XmlElement settings ("PROPERTIES");
    const auto addValue = [&settings] (const juce::String& name, std::unique_ptr<juce::XmlElement> xml, const juce::String& val)
    {
        auto* v = settings.createNewChildElement ("VALUE");
        v->setAttribute ("name", name);
        if (xml != nullptr)
            v->addChildElement (xml.release());
        else
            v->setAttribute ("val", val);
    };
    auto device = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    addValue ("audioDeviceState", std::move (device), {});
    addValue ("pluginList", known.createXml(), {});
    auto theme = std::make_unique<juce::XmlElement> ("themeColours");
    for (auto* name : { "windowBackground", "widgetBackground", "menuBackground", "outline", "defaultText", "defaultFill",
                        "highlightedText", "highlightedFill", "menuText" })
        theme->setAttribute (name, "#203040");
    theme->setAttribute ("defaultText", "#ffffff");
    theme->setAttribute ("menuText", "white");
    addValue ("customTheme", std::move (theme), {});
    addValue ("colourTheme", nullptr, juce::String (0x35999));
    auto settingsFile = settingsFileIn (home);
    settingsFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.writeTo (settingsFile, {}));

    // The project: the instrument with a state JUCE's reader would spin on forever, placed
    // inside itself, with 5,000 tabs of it, the first named by a megabyte.
    juce::XmlElement graph ("FILTERGRAPH");
    auto* filter = graph.createNewChildElement ("FILTER");
    filter->setAttribute ("uid", 1);
    filter->setAttribute ("parentMacro", 1);
    filter->addChildElement (found.getFirst()->createXml().release());
    const juce::String stateText ("<VST3PluginState><?x y?>text</VST3PluginState>");
    juce::MemoryBlock state;
    {
        juce::MemoryOutputStream out (state, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) stateText.getNumBytesAsUTF8());
        out << stateText;
        out.writeByte (0);
    }
    filter->createNewChildElement ("STATE")->addTextElement (state.toBase64Encoding());
    auto* tabs = graph.createNewChildElement ("TABS");
    for (int i = 0; i < 5000; ++i)
    {
        auto* tab = new juce::XmlElement ("TAB");
        tab->setAttribute ("tabType", "Editor");
        tab->setAttribute ("nodeID", 1);
        tab->setAttribute ("tabName", i == 4999 ? juce::String::repeatedString ("W", 1024 * 1024) : juce::String (i));
        tabs->prependChildElement (tab);
    }
    auto project = home.getChildFile ("hostile.tqx");
    ASSERT_TRUE (graph.writeTo (project, {}));
    juce::MemoryBlock projectBytes, settingsBytes;
    ASSERT_TRUE (project.loadFileAsData (projectBytes));
    ASSERT_TRUE (settingsFile.loadFileAsData (settingsBytes));

    Program program (home, server.getName(), { project.getFullPathName() });
    const auto window = program.waitForMainWindow ("hostile.tqx - " + mainWindowName);
    ASSERT_TRUE (window.isNotEmpty()) << program.getLog();
    ASSERT_TRUE (program.waitForTheStartToEnd()) << program.getLog();

    // The project's report, and the theme's at the start.
    juce::Thread::sleep (500);
    saveRootWindow ("program-hostile-files");
    const auto closed = program.dismissOtherWindows (window);
    EXPECT_TRUE (closed.contains ("Some values could not be loaded")) << closed.joinIntoString (" | ");
    EXPECT_TRUE (closed.contains ("Settings")) << closed.joinIntoString (" | ");
    EXPECT_EQ (program.visibleWindows(), juce::StringArray (window));
    saveRootWindow ("program-hostile-files-opened");
    EXPECT_EQ (program.quitWithKeys (window), 0) << program.getLog();
    program.expectCleanLog();

    // Nothing of either file was written over.
    juce::MemoryBlock after;
    ASSERT_TRUE (project.loadFileAsData (after));
    EXPECT_EQ (after, projectBytes);
    const auto settingsAfter = settingsFile.loadFileAsString();
    EXPECT_TRUE (settingsAfter.contains ("menuText=\"white\"")) << settingsAfter;
    EXPECT_TRUE (settingsAfter.contains ("Tessel Test Instrument")) << settingsAfter;
}

} // namespace brivota::test
