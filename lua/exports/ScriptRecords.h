/* The records the functions exported for Lua scripts take and give by value, and those the
   custom GUI panel hands to the scripts' gui_ functions. Plain C, read
   both by the C++ build and, as text, by the prelude generator (which copies the declarations
   between the two marker lines into the scripts' prelude): one definition for both sides.
   x86-64 System V: natural alignment, bool one byte. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

/* records begin */
typedef struct { float x, y; } tessel_PointF;
typedef struct { int32_t x, y; } tessel_PointI;
typedef struct { int32_t x, y, width, height; } tessel_RectI;
typedef struct { float x, y, width, height; } tessel_RectF;
typedef struct { float startX, startY, endX, endY; } tessel_LineF;
typedef struct { float mat00, mat01, mat02, mat10, mat11, mat12; } tessel_Transform;
typedef struct { float thickness; int32_t jointStyle; int32_t endCapStyle; } tessel_StrokeType;
typedef struct {
  double bpm;
  int32_t timeSigNumerator, timeSigDenominator;
  int64_t timeInSamples;
  double timeInSeconds, editOriginTime, ppqPosition, ppqPositionOfLastBarStart;
  int32_t frameRate;
  bool isPlaying, isRecording;
  double ppqLoopStart, ppqLoopEnd;
  bool isLooping;
} tessel_PositionInfo;
typedef struct {
  void* reader;
  double sampleRate;
  uint32_t bitsPerSample;
  uint8_t reserved1[4];
  int64_t lengthInSamples;
  uint32_t numChannels;
  bool usesFloatingPointData;
  uint8_t reserved2[3];
} tessel_ReaderRecord;
/* Passed by pointer to the custom GUI panel's gui_ functions, valid only during the call. */
typedef struct {
  int32_t x, y;
  int32_t mods;
  uint8_t reserved1[4];
  void* eventComponent;
  void* originalComponent;
  int64_t eventTime;
  int64_t mouseDownTime;
  int32_t mouseDownX, mouseDownY;
  uint8_t numberOfClicks;
  uint8_t movedSinceMouseDown;
  uint8_t reserved2[6];
} LuaMouseEvent;
typedef struct { float deltaX, deltaY; uint8_t isReversed, isSmooth; uint8_t reserved[2]; } tessel_MouseWheel;
typedef struct { int32_t keyCode, modifiers, textCharacter; } tessel_KeyPress;
/* records end */
