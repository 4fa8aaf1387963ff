// The standalone program: JUCE's entry point runs the application object.
#include "app/PluginHostApp.h"

START_JUCE_APPLICATION (brivota::PluginHostApp)
