// The settings file opened at start-up, and the values read from it: whatever the file holds,
// the program starts, and the file it then writes opens again without being set aside.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsFile.h"
#include "framework/SettingsKeys.h"
#include "plugin/PluginSettingsKeys.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

// Both folders lie in the fuzzer's scratch folder, so the user's real settings are not touched.
// Only the user folder is filled and deleted here; the system one is just passed on to
// SettingsFile.
juce::File userFolder()   { return scratchFolder().getChildFile ("settings-user"); }
juce::File systemFolder() { return scratchFolder().getChildFile ("settings-system"); }

/** What the start-up and the windows read from the settings. */
void readEverything (SettingsFile& settings)
{
    auto& user = settings.getUserSettings();
    // The values are dropped: the point is that parsing each of them survives whatever text the
    // file holds.
    for (auto* key : { &settings::customTheme, &settings::exprSyntax, &settings::audioDeviceState, &settings::pluginList,
                       &settings::pluginAudioDeviceState })
        key->get (user);
    // The switches the editors' commands flip, the plug-in edition's own file included.
    for (auto* key : { &settings::pluginDoublePrecisionProcessing, &settings::showSplashScreenOnStart,
                       &settings::pluginWindowsAlwaysOnTop })
        (void) key->get (user);

    // The custom theme is asked for by constant, not taken from the file's colourTheme, so a file
    // that names another theme cannot skip this step.
    CustomLookAndFeel look;
    CustomLookAndFeel::applyColourTheme (look, CustomLookAndFeel::themeCustom, settings.getApplicationProperties());

    // Null when there is no usable list, so it is tested before being handed to JUCE.
    if (auto list = settings::pluginList.get (user))
    {
        juce::KnownPluginList known;
        known.recreateFromXml (*list);
    }

    // The list is stored as plain text, one path to a line, and goes to JUCE as found.
    juce::RecentlyOpenedFilesList recent;
    recent.restoreFromString (user.getValue (settings::recentFilterGraphFiles.name));
    (void) user.getIntValue (settings::colourTheme.name);
}

// Fills a real SettingsFile and takes the file it saves as the seed, so the seed has the form the
// program itself writes.
void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    // Starts from an empty folder, or values left by an earlier run would end up in the seed.
    userFolder().deleteRecursively();
    {
        SettingsFile settings (userFolder(), systemFolder(), 0);
        auto& user = settings.getUserSettings();
        user.setValue (settings::colourTheme.name, (int) CustomLookAndFeel::themeCustom);
        user.setValue (settings::recentFilterGraphFiles.name, "/home/someone/Live set.tqx\n/home/someone/Rehearsal.tqx");

        // A made-up audio setup, stored under both the program's key and the plug-in's, so that
        // each has XML to be read.
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "ALSA");
        device.setAttribute ("audioOutputDeviceName", "default");
        device.setAttribute ("audioDeviceRate", 48000.0);
        device.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys");
        settings::audioDeviceState.set (user, device);
        settings::pluginAudioDeviceState.set (user, device);
        settings::pluginWindowsAlwaysOnTop.set (user, false);
        settings::pluginDoublePrecisionProcessing.set (user, false);

        juce::KnownPluginList known;
        juce::PluginDescription d;
        d.name = d.descriptiveName = "Known Synth";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/usr/lib/vst3/Known Synth.vst3";
        d.uniqueId = 0x4b53;
        known.addType (d);
        if (auto xml = known.createXml())
            settings::pluginList.set (user, *xml);
        // Saved inside the scope, since the bytes are loaded from disk right after it.
        settings.saveIfNeeded();
    }

    juce::MemoryBlock bytes;
    // The name is put together exactly as in run: both must match the file SettingsFile opens in
    // that folder.
    userFolder().getChildFile (juce::String (SettingsFile::applicationName) + "." + SettingsFile::fileSuffix).loadFileAsData (bytes);
    seeds.add ("settings.xml", bytes);
    userFolder().deleteRecursively();
}

// Opens the input as the settings file, reads and saves it, closes it, then opens the result a
// second time. Being set aside is allowed the first time and a failure the second.
void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();
    // Each input starts from a clean folder, so nothing an earlier one left behind can decide the
    // result.
    userFolder().deleteRecursively();
    userFolder().createDirectory();
    const auto file = userFolder().getChildFile (juce::String (SettingsFile::applicationName) + "." + SettingsFile::fileSuffix);
    // With an empty input replaceWithData deletes the file and still succeeds, so that case is a
    // start with no settings file at all.
    if (! file.replaceWithData (data, size))
        fail ("cannot write the settings file");

    {
        SettingsFile settings (userFolder(), systemFolder(), 0);
        // Problems are to be expected with such input, so the handler accepts the report and does
        // nothing.
        settings.onProblem = [] (const juce::String&, const juce::String&) {};
        // A file left in place is one JUCE read: saving writes what it holds, not the defaults.
        if (settings.getUnreadableFileKept() == juce::File() && ! settings.getUserSettings().isValidFile())
            fail ("a settings file JUCE read nothing of was left in place, to be saved over");
        readEverything (settings);
        // JUCE writes only when a value has changed, so an input that was read without changes may
        // stay on disk byte for byte.
        settings.saveIfNeeded();
    }
    // Run after the scope has closed, so messages posted while the settings were open are
    // delivered once they are gone, and before the file is opened again.
    runPostedMessages();

    // What the program wrote (or kept) opens again as it is.
    {
        SettingsFile again (userFolder(), systemFolder(), 0);
        again.onProblem = [] (const juce::String&, const juce::String&) {};
        if (again.getUnreadableFileKept() != juce::File())
            fail ("the settings file the program wrote is set aside as unreadable");
        // The values are read a second time because saving may have rewritten them.
        readEverything (again);
    }
    runPostedMessages();
    userFolder().deleteRecursively();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
