// A second program that scans plug-ins as the program does: it opens the plug-in list window
// over a settings folder, starts a scan of one folder from the manager, presses "Scan" in the
// folder chooser and then
//   finish        waits for the scan to end and exits with 0 (a plug-in may end it sooner);
//   quit-when-held  waits until "Tessel Test Hang" holds the scan, closes the window and quits
//                 as the program does, without waiting for the scan.
// Arguments: settings folder, folder to scan, mode. Needs a display.
#include <csignal>
#include <iostream>
#include <sys/resource.h>

#include "framework/SettingsFile.h"
#include "hosting/AbandonedScans.h"
#include "hosting/PluginListSettings.h"
#include "hosting/PluginListWindow.h"
#include "hosting/VST3PluginFormatEx.h"

namespace brivota::test
{
void prepareXlibAsTheProgramDoes();
}

namespace
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

int run (const juce::File& settingsFolder, const juce::String& scanFolder, const juce::String& mode)
{
    using namespace brivota;
    SettingsFile settings (settingsFolder, settingsFolder.getChildFile ("system"));
    auto& userSettings = settings.getUserSettings();
    userSettings.setValue (settings::lastPluginScanPath ("VST3"), scanFolder);

    HostFormatManager formats;
    formats.thumbnailMaker.setFolder (settingsFolder);
    formats.thumbnailMaker.createSnapshotWindow();
    auto* vst3 = new VST3PluginFormatEx (formats.thumbnailMaker);
    formats.addFormat (vst3);
    juce::KnownPluginList list;

    auto window = std::make_unique<PluginListWindow> (formats, list, userSettings);
    window->getManager().scanFor (*vst3);

    auto& chooser = window->getManager().getCurrentScanner()->getChooserWindow();
    if (! pumpUntil ([&] { return chooser.isCurrentlyModal(); }, 10000) || findButton (chooser, "Scan") == nullptr)
    {
        std::cerr << "no folder chooser" << std::endl;
        return 3;
    }
    findButton (chooser, "Scan")->triggerClick();

    if (mode == "finish")
    {
        if (! pumpUntil ([&] { return ! formats.thumbnailMaker.scanInProgress; }, 30000))
            return 4;
        std::cout << "types " << list.getNumTypes() << std::endl;
    }
    else
    {
        const juce::File held (juce::SystemStats::getEnvironmentVariable ("BRIVOTA_TEST_HANG_RELEASE", {}) + ".entered");
        if (! pumpUntil ([&] { return held.exists(); }, 10000))
            return 5;
        std::cout << "held" << std::endl;
    }

    // Quitting as the program does: the window goes, the settings are saved.
    window.reset();
    formats.thumbnailMaker.deleteSnapshotWindow();
    settings.saveIfNeeded();
    AbandonedScans::endProcessIfAScanIsStuck (0);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: plugin_scan_child <settings folder> <folder to scan> finish|quit-when-held" << std::endl;
        return 2;
    }

    // A crash here is expected: no core file.
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);

   #if BRIVOTA_SANITIZED
    // A crashing plug-in must end this process by its signal, as it would end the program's scan:
    // the sanitizer's own handler would report it and exit with a code instead.
    std::signal (SIGSEGV, SIG_DFL);
   #endif

    brivota::test::prepareXlibAsTheProgramDoes();
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::File (argv[1]), argv[2], argv[3]);
}
