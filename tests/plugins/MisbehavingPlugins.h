#pragma once

// Test plug-ins that misbehave when a scan makes them (tests/plugins/Misbehaving.cpp), each
// alone in a folder of its own. A suite that scans them calls, in tests/CMakeLists.txt,
//
//     brivota_use_misbehaving_test_plugins (<suite target>)
//
//   "Tessel Test Crash"  TesselTestCrash.vst3  raises SIGSEGV: scan it only in a child process.
//   "Tessel Test Hang"   TesselTestHang.vst3   holds the thread that makes it until the file
//       named by the environment variable BRIVOTA_TEST_HANG_RELEASE exists (a minute at most);
//       it creates "<that name>.entered" first, so a test knows when it is held, and
//       "<that name>.left" when it lets go.
// A process must not end while the hang holds one of its threads in the plug-in's code.

#include <juce_core/juce_core.h>

#ifndef BRIVOTA_CRASH_PLUGIN_DIR
 #error "Link the test suite with brivota_use_misbehaving_test_plugins() in tests/CMakeLists.txt"
#endif

namespace brivota::test::plugins
{

inline juce::File crashFolder() { return juce::File (BRIVOTA_CRASH_PLUGIN_DIR); }
inline juce::File hangFolder() { return juce::File (BRIVOTA_HANG_PLUGIN_DIR); }
inline juce::File crashing() { return crashFolder().getChildFile ("TesselTestCrash.vst3"); }
inline juce::File hanging() { return hangFolder().getChildFile ("TesselTestHang.vst3"); }

inline const char* const hangReleaseVariable = "BRIVOTA_TEST_HANG_RELEASE";

} // namespace brivota::test::plugins
