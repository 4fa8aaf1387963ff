// The one table of the functions exported for Lua scripts. Each row: the layer that defines it
// (graph: app/, where the main window is known; media: lua/), the C result, the name, the C
// parameter list and the line the reference shows. The C++ declarations (ScriptExports.h), the
// scripts' prelude (include/tessel.lua), the reference's table (doc/index.html) and the linker
// lists that export exactly these names are all made from it.
//
// Types are plain C, as the prelude declares them to LuaJIT: objects are `void*`, records are
// the tessel_ records of ScriptRecords.h, and a record result comes back through the first
// argument, which is returned. The graph functions answer 1 (done, or posted to the message
// thread) or 0 (refused); scripts may declare them void.
#pragma once

#define BRIVOTA_SCRIPT_EXPORTS(X)                                                                          \
    /* Graph control: the first argument is the main window, ffi.cast ("void**", main_host_window)[0]. */ \
    X (graph, int, set_block_property, (void* window, int blockId, const char* name, const char* value),  \
       "Sets the block's property to the text, on the message thread (posted).")                          \
    X (graph, const char*, get_block_property, (void* window, int blockId, const char* name),              \
       "The property's value as text; \"\" when unset, unknown or off the message thread. Kept until this thread's next call.") \
    X (graph, double, get_var, (void* window),                                                             \
       "Does nothing; 0.")                                                                                 \
    X (graph, void, set_var, (void* window),                                                               \
       "Does nothing.")                                                                                    \
    X (graph, int, add_block, (void* window, const char* blockName),                                       \
       "Creates the named block at a random point in the middle of the window.")                          \
    X (graph, int, add_block_xy, (void* window, const char* blockName, int x, int y),                      \
       "Creates the named block at (x, y) on the level on show.")                                         \
    X (graph, int, invoke_menu_cmd, (void* window, int commandId),                                         \
       "Invokes the command, asynchronously.")                                                            \
    X (graph, int, show_editor, (void* window, int blockId, bool inTab),                                   \
       "Opens the block's GUI in a tab (inTab) or a window; only blocks on the level on show.")           \
    X (graph, int, add_routing, (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin),    \
       "Adds the wire (one undo step), random colour, tension -200.")                                     \
    X (graph, int, remove_routing, (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin), \
       "Removes the wire (one undo step).")                                                               \
    X (graph, int, delete_block, (void* window, int blockId),                                              \
       "Removes the block, not undoably, after the running call (posted).")                               \
    X (graph, int, delete_selected, (void* window),                                                        \
       "Deletes the selected blocks and wires (one undo step).")                                          \
    /* Play head. */                                                                                       \
    X (media, bool, AudioPlayHead_getCurrentPosition, (void* playHead, tessel_PositionInfo* result),       \
       "Fills the record from the play head; false for a null play head or no position.")                 \
    /* MIDI buffers: records of int32 sample position, uint16 byte count n, n bytes; ascending. */        \
    X (media, uint8_t*, MidiBuffer_getDataPointer, (void* buffer),                                         \
       "The first byte of the event records.")                                                            \
    X (media, int, MidiBuffer_getDataSize, (void* buffer),                                                 \
       "The number of bytes of event records.")                                                           \
    X (media, void, MidiBuffer_resizeData, (void* buffer, int newSize),                                    \
       "Appends zero bytes or cuts from the end; malformed records are dropped after plugin_processBlock.") \
    /* Files: a path is taken relative to the Lua data folder (an absolute one stays). */                 \
    X (media, void*, ImageFileFormat_loadFrom2, (const char* path),                                        \
       "A new image, the script's to delete (Image_delete), in every case; invalid when the file is missing, a folder or not a PNG, JPEG or GIF image that decodes.") \
    X (media, tessel_ReaderRecord*, AudioFormatReader_new, (tessel_ReaderRecord* result, const char* path), \
       "Opens a WAV, AIFF, FLAC or Ogg Vorbis file (the path as given when not a file in the Lua folder); every field 0 when it cannot be opened. Nothing for a null record.") \
    X (media, bool, AudioFormatReader_read, (tessel_ReaderRecord* record, int* const* destChannels, int numDestChannels, int64_t startSampleInSource, int numSamplesToRead, bool fillLeftoverChannelsWithCopies), \
       "Reads samples as 32-bit ints (floats' bits for a float file) into the channels; false for no reader, no channels or a negative count.") \
    X (media, void, AudioFormatReader_delete, (tessel_ReaderRecord* record),                               \
       "Closes the record's reader and sets every field to 0; the record itself is the script's. Nothing for a null record.") \
    /* Paths: a null path does nothing and reads as an empty one. */                                       \
    X (media, void*, Path_new, (void),                                                                     \
       "A new empty path (non-zero winding).")                                                             \
    X (media, void, Path_delete, (void* path),                                                             \
       "Deletes a path made by Path_new or Path_createPathWithRoundedCorners; null is ignored.")           \
    X (media, tessel_RectF*, Path_getBounds, (tessel_RectF* result, void* path),                           \
       "The path's bounds (control points included).")                                                     \
    X (media, tessel_RectF*, Path_getBoundsTransformed, (tessel_RectF* result, void* path, tessel_Transform transform), \
       "The box around the bounds' corners once transformed.")                                             \
    X (media, bool, Path_contains, (void* path, float x, float y, float tolerance),                        \
       "Whether the point is inside, by the path's winding rule; curves flattened to the tolerance.")      \
    X (media, bool, Path_contains2, (void* path, tessel_PointF point, float tolerance),                    \
       "Whether the point is inside, by the path's winding rule.")                                         \
    X (media, bool, Path_intersectsLine, (void* path, tessel_LineF line, float tolerance),                 \
       "Whether the line crosses the path.")                                                               \
    X (media, tessel_LineF*, Path_getClippedLine, (tessel_LineF* result, void* path, tessel_LineF line, bool keepSectionOutsidePath), \
       "The part of the line inside (or outside) the path.")                                               \
    X (media, float, Path_getLength, (void* path, tessel_Transform transform),                             \
       "The length once transformed; curves flattened to 0.6.")                                            \
    X (media, tessel_PointF*, Path_getPointAlongPath, (tessel_PointF* result, void* path, float distanceFromStart, tessel_Transform transform), \
       "The point that far along the transformed path; its end when beyond.")                              \
    X (media, float, Path_getNearestPoint, (void* path, tessel_PointF target, tessel_PointF* pointOnPath, tessel_Transform transform), \
       "The distance along the transformed path of its point nearest the target, which goes to pointOnPath (may be null).") \
    X (media, void, Path_clear, (void* path),                                                              \
       "Removes every element.")                                                                           \
    X (media, void, Path_startNewSubPath, (void* path, float x, float y),                                  \
       "Begins a sub-path at the point.")                                                                  \
    X (media, void, Path_startNewSubPath2, (void* path, tessel_PointF start),                              \
       "Begins a sub-path at the point.")                                                                  \
    X (media, void, Path_closeSubPath, (void* path),                                                       \
       "Closes the sub-path with a line to its start.")                                                    \
    X (media, void, Path_lineTo, (void* path, float x, float y),                                           \
       "A line to the point.")                                                                             \
    X (media, void, Path_lineTo2, (void* path, tessel_PointF end),                                         \
       "A line to the point.")                                                                             \
    X (media, void, Path_quadraticTo, (void* path, float controlX, float controlY, float endX, float endY), \
       "A quadratic curve to the end point.")                                                              \
    X (media, void, Path_quadraticTo2, (void* path, tessel_PointF control, tessel_PointF end),             \
       "A quadratic curve to the end point.")                                                              \
    X (media, void, Path_cubicTo, (void* path, float control1X, float control1Y, float control2X, float control2Y, float endX, float endY), \
       "A cubic curve to the end point.")                                                                  \
    X (media, void, Path_cubicTo2, (void* path, tessel_PointF control1, tessel_PointF control2, tessel_PointF end), \
       "A cubic curve to the end point.")                                                                  \
    X (media, tessel_PointF*, Path_getCurrentPosition, (tessel_PointF* result, void* path),                \
       "Where the next line would start.")                                                                 \
    X (media, void, Path_addRectangle, (void* path, float x, float y, float width, float height),          \
       "Adds a rectangle.")                                                                                \
    X (media, void, Path_addRectangle2, (void* path, tessel_RectF rectangle),                              \
       "Adds a rectangle.")                                                                                \
    X (media, void, Path_addRoundedRectangle2, (void* path, float x, float y, float width, float height, float cornerSize), \
       "Adds a rectangle with rounded corners.")                                                           \
    X (media, void, Path_addRoundedRectangle3, (void* path, float x, float y, float width, float height, float cornerSizeX, float cornerSizeY), \
       "Adds a rectangle with elliptic corners.")                                                          \
    X (media, void, Path_addRoundedRectangle4, (void* path, float x, float y, float width, float height, float cornerSizeX, float cornerSizeY, bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight), \
       "Adds a rectangle rounding only the chosen corners.")                                               \
    X (media, void, Path_addRoundedRectangle5, (void* path, tessel_RectF rectangle, float cornerSizeX, float cornerSizeY), \
       "Adds a rectangle with elliptic corners.")                                                          \
    X (media, void, Path_addRoundedRectangle6, (void* path, tessel_RectF rectangle, float cornerSize),     \
       "Adds a rectangle with rounded corners.")                                                           \
    X (media, void, Path_addTriangle, (void* path, float x1, float y1, float x2, float y2, float x3, float y3), \
       "Adds a closed triangle.")                                                                          \
    X (media, void, Path_addQuadrilateral, (void* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4), \
       "Adds a closed four-sided shape.")                                                                  \
    X (media, void, Path_addEllipse, (void* path, float x, float y, float width, float height),            \
       "Adds the ellipse inside the rectangle.")                                                           \
    X (media, void, Path_addArc, (void* path, float x, float y, float width, float height, float fromRadians, float toRadians, bool startAsNewSubPath), \
       "Adds an arc of the ellipse inside the rectangle, clockwise from 12 o'clock; nothing for angles not finite or beyond 1024 turns.") \
    X (media, void, Path_addCentredArc, (void* path, float centreX, float centreY, float radiusX, float radiusY, float rotationOfEllipse, float fromRadians, float toRadians, bool startAsNewSubPath), \
       "Adds an arc of the rotated ellipse; nothing for angles not finite or beyond 1024 turns.")          \
    X (media, void, Path_addPieSegment, (void* path, float x, float y, float width, float height, float fromRadians, float toRadians, float innerCircleProportionalSize), \
       "Adds a pie segment, hollow by the proportion; nothing for angles not finite or beyond 1024 turns.") \
    X (media, void, Path_addLineSegment, (void* path, tessel_LineF line, float lineThickness),             \
       "Adds the line as a rectangle that thick.")                                                         \
    X (media, void, Path_addArrow, (void* path, tessel_LineF line, float lineThickness, float arrowheadWidth, float arrowheadLength), \
       "Adds an arrow pointing at the line's end.")                                                        \
    X (media, void, Path_addPolygon, (void* path, tessel_PointF centre, int numberOfSides, float radius, float startAngle), \
       "Adds a regular polygon; nothing for fewer than 2 or more than 1048576 sides.")                     \
    X (media, void, Path_addStar, (void* path, tessel_PointF centre, int numberOfPoints, float innerRadius, float outerRadius, float startAngle), \
       "Adds a star; nothing for fewer than 2 or more than 1048576 points.")                               \
    X (media, void, Path_addBubble, (void* path, tessel_RectF bodyArea, tessel_RectF maximumArea, tessel_PointF arrowTip, float cornerSize, float arrowBaseWidth), \
       "Adds a speech bubble whose arrow points at the tip.")                                              \
    X (media, void, Path_addPath, (void* path, const void* other),                                         \
       "Adds a copy of the other path's elements (the path itself too).")                                  \
    X (media, void, Path_addPath2, (void* path, const void* other, tessel_Transform transform),            \
       "Adds a transformed copy of the other path's elements (the path itself too).")                      \
    X (media, void, Path_applyTransform, (void* path, tessel_Transform transform),                         \
       "Transforms every point.")                                                                          \
    X (media, void, Path_scaleToFit, (void* path, float x, float y, float width, float height, bool preserveProportions), \
       "Fits the path into the rectangle, centred; a path without width or height is not stretched.")      \
    X (media, tessel_Transform*, Path_getTransformToScaleToFit, (tessel_Transform* result, void* path, float x, float y, float width, float height, bool preserveProportions, int justification), \
       "The transform that fits the path into the rectangle.")                                             \
    X (media, tessel_Transform*, Path_getTransformToScaleToFit2, (tessel_Transform* result, void* path, tessel_RectF area, bool preserveProportions, int justification), \
       "The transform that fits the path into the rectangle.")                                             \
    X (media, void*, Path_createPathWithRoundedCorners, (void* path, float cornerRadius),                  \
       "A new path, the script's to delete, with the corners rounded; null for a null path.")              \
    X (media, void, Path_setUsingNonZeroWinding, (void* path, bool isNonZero),                             \
       "Chooses the non-zero (true) or even-odd (false) rule.")                                            \
    X (media, bool, Path_isUsingNonZeroWinding, (void* path),                                              \
       "Whether the non-zero rule is in use; false for a null path.")                                      \
    X (media, void, Path_toString, (void* path, char* buffer, int bufferSize),                             \
       "The path's text form, at most bufferSize bytes with the zero; nothing for a null buffer or a size of 0 or less.") \
    X (media, void, Path_restoreFromString, (void* path, const char* text),                                \
       "Replaces the path by the one the text describes.")                                                 \
    /* Colour gradients; colours are 32-bit ARGB. */                                                       \
    X (media, void*, ColourGradient_new, (uint32_t colour1, float x1, float y1, uint32_t colour2, float x2, float y2, bool isRadial), \
       "A new gradient from colour1 at (x1, y1) to colour2 at (x2, y2).")                                 \
    X (media, void, ColourGradient_delete, (void* gradient),                                               \
       "Deletes a gradient; null is ignored.")                                                            \
    X (media, int, ColourGradient_addColour, (void* gradient, double proportionAlongGradient, uint32_t colour), \
       "Adds a colour stop; its index.")                                                                  \
    X (media, void, ColourGradient_removeColour, (void* gradient, int index),                              \
       "Removes a stop; nothing for an index outside 0 to count - 1.")                                    \
    X (media, void, ColourGradient_multiplyOpacity, (void* gradient, float multiplier),                    \
       "Multiplies every stop's opacity.")                                                                \
    X (media, int, ColourGradient_getNumColours, (void* gradient),                                         \
       "The number of stops.")                                                                            \
    X (media, uint32_t, ColourGradient_getColour, (void* gradient, int index),                             \
       "A stop's colour; 0 for an index outside 0 to count - 1.")                                         \
    X (media, void, ColourGradient_setColour, (void* gradient, int index, uint32_t colour),                \
       "Sets a stop's colour; nothing for an index outside 0 to count - 1.")                              \
    X (media, uint32_t, ColourGradient_getColourAtPosition, (void* gradient, double position),             \
       "The colour at a position from 0 to 1.")                                                           \
    /* Resampling: the script provides the interpolator's storage, LagrangeInterpolator_getSize bytes. */ \
    X (media, int, LagrangeInterpolator_getSize, (void),                                                   \
       "The bytes of storage one interpolator needs (40 with JUCE 7), 8-byte aligned.")                   \
    X (media, void*, LagrangeInterpolator_create, (void* storage),                                         \
       "Resets an interpolator in the storage and returns it; null for null or misaligned storage. No delete.") \
    X (media, int, LagrangeInterpolator_process, (void* interpolator, double speedRatio, const float* input, float* output, int numOutputSamplesToProduce), \
       "Resamples; the number of input samples used.")
