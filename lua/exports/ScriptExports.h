#pragma once

#include <cstddef>
#include <cstdint>

#include "lua/exports/ScriptExportTable.h"
#include "lua/exports/ScriptRecords.h"

// Every function of the table, with C linkage and default visibility: the definitions (lua/,
// app/) must match these declarations exactly, or the build fails.
#define BRIVOTA_DECLARE_SCRIPT_EXPORT(group, result, name, parameters, doc) \
    extern "C" __attribute__ ((visibility ("default"))) result name parameters;
BRIVOTA_SCRIPT_EXPORTS (BRIVOTA_DECLARE_SCRIPT_EXPORT)
#undef BRIVOTA_DECLARE_SCRIPT_EXPORT

// The layouts scripts rely on (the prelude checks the same numbers from LuaJIT's side).
static_assert (sizeof (bool) == 1);
static_assert (sizeof (tessel_PointF) == 8 && sizeof (tessel_PointI) == 8);
static_assert (sizeof (tessel_RectI) == 16 && sizeof (tessel_RectF) == 16 && sizeof (tessel_LineF) == 16);
static_assert (sizeof (tessel_Transform) == 24 && sizeof (tessel_StrokeType) == 12);
static_assert (sizeof (tessel_PositionInfo) == 88);
static_assert (offsetof (tessel_PositionInfo, timeInSamples) == 16 && offsetof (tessel_PositionInfo, frameRate) == 56
               && offsetof (tessel_PositionInfo, isPlaying) == 60 && offsetof (tessel_PositionInfo, isRecording) == 61
               && offsetof (tessel_PositionInfo, ppqLoopStart) == 64 && offsetof (tessel_PositionInfo, isLooping) == 80);
static_assert (sizeof (tessel_ReaderRecord) == 40);
static_assert (offsetof (tessel_ReaderRecord, sampleRate) == 8 && offsetof (tessel_ReaderRecord, bitsPerSample) == 16
               && offsetof (tessel_ReaderRecord, lengthInSamples) == 24 && offsetof (tessel_ReaderRecord, numChannels) == 32
               && offsetof (tessel_ReaderRecord, usesFloatingPointData) == 36);

namespace brivota::scriptexports
{
/** One row of the table, for the generator and the tests. */
struct Entry
{
    const char* group;
    const char* result;
    const char* name;
    const char* parameters;
    const char* doc;
};

#define BRIVOTA_SCRIPT_EXPORT_ENTRY(group, result, name, parameters, doc) { #group, #result, #name, #parameters, doc },
inline constexpr Entry table[] = { BRIVOTA_SCRIPT_EXPORTS (BRIVOTA_SCRIPT_EXPORT_ENTRY) };
#undef BRIVOTA_SCRIPT_EXPORT_ENTRY
} // namespace brivota::scriptexports
