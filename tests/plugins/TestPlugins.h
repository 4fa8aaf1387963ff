#pragma once

// The test plug-ins: VST3 bundles built from tests/plugins and copied, never installed, into
// one folder of the build tree. A test suite that loads them calls, in tests/CMakeLists.txt,
//
//     brivota_use_test_plugins (<suite target>)
//
// which builds them before the suite and defines BRIVOTA_TEST_PLUGIN_DIR (that folder) for it.
// Tests find out what a bundle holds by scanning it (juce::VST3PluginFormat::findAllTypesForFile
// on the bundle's path, or a scan of the folder), never from descriptions written by hand.
//
// Names are stable; later tests rely on them:
//   "Tessel Test MIDI Effect"  TesselTestMidiEffect.vst3  MIDI in and out, no audio; 12 parameters
//       ("Transpose" -12..12 shifts notes, "Param 2".."Param 12"), 3 programs "First", "" and
//       "Third"; a 400 x 300 editor of stripes and rings on a gradient.
//   "Tessel Test Instrument"   TesselTestInstrument.vst3  MIDI in; input bus "Sidechain", output
//       buses "Main" and "Aux", each mono or stereo, all but "Main" can be switched off; sounds a
//       sine of amplitude 0.25 on every output channel; a 320 x 180 editor; 1 parameter "Gain".
//       Its processor (TestInstrument.h) can also be compiled into a test and run in-process,
//       where buses can also be added and removed.
//   "Tessel Test Plain"        TesselTestPlain.vst3  one stereo output, no MIDI; a 300 x 200
//       editor of one plain colour (#ff2a7f62); 1 parameter "Level".
// JUCE's VST3 wrapper adds its own "Bypass" parameter (and "Program" for plug-ins with several
// programs) to what a host sees, and lets a host switch off any bus, "Main" too. JUCE's VST3
// host never adds or removes buses of a plug-in.
//
// The folder holds only plug-ins that scan and load cleanly, so a test may scan all of it;
// plug-ins that misbehave on purpose (crashing or hanging when scanned) are in folders of their
// own (MisbehavingPlugins.h).

#include <juce_core/juce_core.h>

#ifndef BRIVOTA_TEST_PLUGIN_DIR
 #error "Link the test suite with brivota_use_test_plugins() in tests/CMakeLists.txt"
#endif

namespace brivota::test::plugins
{

inline juce::File folder() { return juce::File (BRIVOTA_TEST_PLUGIN_DIR); }

inline juce::File midiEffect() { return folder().getChildFile ("TesselTestMidiEffect.vst3"); }
inline juce::File instrument() { return folder().getChildFile ("TesselTestInstrument.vst3"); }
inline juce::File plain() { return folder().getChildFile ("TesselTestPlain.vst3"); }

inline const char* const midiEffectName = "Tessel Test MIDI Effect";
inline const char* const instrumentName = "Tessel Test Instrument";
inline const char* const plainName = "Tessel Test Plain";

} // namespace brivota::test::plugins
