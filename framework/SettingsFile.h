#pragma once

#include <functional>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace brivota
{

/** The per-user settings file, "Brivota Tessel.settings" in $XDG_CONFIG_HOME/Brivota Tessel
    (~/.config/Brivota Tessel by default), in JUCE's XML properties format. Keys missing from it
    are read from the all-users file of the same name in the first folder of $XDG_CONFIG_DIRS
    (/etc/xdg by default), which is never written. The keys are in SettingsKeys.h.

    Opening it:
    - a file that exists but cannot be read as a settings file (by the safe reader, then by
      JUCE's own, which refuses some text the safe reader accepts) is moved aside, byte for byte,
      as "Brivota Tessel.settings.unreadable-<date>-<time>", and the defaults are used;
      getOpeningMessage tells the user where it went (the start-up shows it);
    - values JUCE's reader would take minutes over (an attribute of megabytes full of entities)
      are taken out of the file, whose bytes are kept beside it under the same name, and the
      user is told which; the all-users file is ignored when it holds one;
    - "customTheme" and "exprSyntax" are written with their defaults when missing, and saved
      at once.

    Two programs may use the file at once: JUCE's inter-process lock keeps them from reading or
    writing it at the same time. Changes are saved 3000 ms after the last one; every save is
    checked, and the first failure (until a save succeeds again) is reported with the file's
    path. The values stay in memory either way.

    Message thread; JUCE's own rules hold for the properties themselves. Use getUserSettings or
    getApplicationProperties().getUserSettings(); the all-users file is not reached through
    getCommonSettings (JUCE would open the user file a second time there). */
class SettingsFile : private juce::ChangeListener,
                     private juce::Timer
{
public:
    static constexpr const char* applicationName = "Brivota Tessel";
    /** The plug-in edition's settings: a file and folder of its own. */
    static constexpr const char* pluginApplicationName = "Brivota Tessel MIDIFX";
    static constexpr const char* fileSuffix = "settings";
    static constexpr int millisecondsBeforeSaving = 3000;

    /** $XDG_CONFIG_HOME/<name>, else ~/.config/<name>. */
    static juce::File defaultUserFolder (const juce::String& name = applicationName);
    /** The first folder of $XDG_CONFIG_DIRS (else /etc/xdg), + "/" + name. */
    static juce::File defaultSystemFolder (const juce::String& name = applicationName);

    /** The options of every settings file of the program, for a file <name>.settings in the
        given folder. */
    static juce::PropertiesFile::Options makeOptions (const juce::File& folder, juce::InterProcessLock* processLock = nullptr,
                                                      const juce::String& name = applicationName);
    /** The name of the inter-process lock that guards a settings file. */
    static juce::String lockNameFor (const juce::File& settingsFile);

    /** Opens the file in its default places. */
    SettingsFile();
    /** Opens the file of another application name (the plug-in edition's) in its default places. */
    explicit SettingsFile (const juce::String& name);
    SettingsFile (const juce::File& userFolder, const juce::File& systemFolder,
                  int saveDelayMilliseconds = millisecondsBeforeSaving, const juce::String& name = applicationName);
    ~SettingsFile() override;

    juce::ApplicationProperties& getApplicationProperties() noexcept { return properties; }
    juce::PropertiesFile& getUserSettings() noexcept { return *userSettings; }
    const juce::File& getFile() const noexcept { return file; }

    /** Where the bytes of a file found unreadable at opening were kept (the file moved, or
        copied when only some values were taken out); a default File when none. */
    const juce::File& getUnreadableFileKept() const noexcept { return unreadableFileKept; }
    /** What the user should be told about opening the file; empty when all went well. */
    const juce::String& getOpeningMessage() const noexcept { return openingMessage; }

    /** Saves now when something changed; a failure is reported. */
    bool saveIfNeeded();

    /** The open settings file these properties belong to, or null (message thread). */
    static SettingsFile* findFor (const juce::ApplicationProperties&);

    /** Saves what changed in these properties now: through the settings file's checked save
        when they are one's, else through JUCE's. Returns whether it was saved. */
    static bool saveNow (juce::ApplicationProperties&);

    /** Receives problems to show (title, message). By default they go to the log and, where
        there is a screen, into an alert window. */
    std::function<void (const juce::String& title, const juce::String& message)> onProblem;

private:
    void keepUnreadableFile (juce::PropertiesFile::Options&);
    /** Takes the values JUCE's reader would take too long over out of the file, keeping its
        bytes beside it; when it cannot, nothing of the file is read. */
    void setAsideSlowParts (juce::XmlElement& settingsXml, bool inRoot, const std::vector<int>& slowChildren,
                            juce::PropertiesFile::Options&);
    /** Moves the file aside, or (when it cannot be moved) sets the options to save nothing. */
    void setAside (juce::PropertiesFile::Options&);
    void dropValuesJuceWouldMisread (juce::PropertySet&);
    void report (const juce::String& title, const juce::String& message);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    const juce::File file;
    const int saveDelay;
    juce::InterProcessLock processLock;
    std::unique_ptr<juce::PropertySet> systemSettings;
    juce::ApplicationProperties properties;
    juce::PropertiesFile* userSettings = nullptr;
    juce::File unreadableFileKept;
    juce::String openingMessage;
    bool saveFailureReported = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};

} // namespace brivota
