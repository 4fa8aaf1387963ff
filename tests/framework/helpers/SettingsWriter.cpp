// A second program on a settings file: opens it, then sets and saves one key a number of times.
// Arguments: user folder, system folder, key, count. Prints "opened" once the file is open and
// exits with 0 when every save succeeded.
#include <iostream>

#include <framework/SettingsFile.h>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: settings_writer <user folder> <system folder> <key> <count>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    brivota::SettingsFile settings { juce::File (argv[1]), juce::File (argv[2]) };
    std::cout << "opened" << std::endl;

    const juce::String key (argv[3]);
    const int count = juce::String (argv[4]).getIntValue();
    bool allSaved = true;
    for (int i = 0; i < count; ++i)
    {
        settings.getUserSettings().setValue (key, i);
        allSaved = settings.saveIfNeeded() && allSaved;
    }

    std::cout << (allSaved ? "saved" : "failed") << std::endl;
    return allSaved ? 0 : 1;
}
