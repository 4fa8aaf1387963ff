// The one table of the functions exported for Lua scripts. Each row: the layer that defines it
// (graph: app/, where the main window is known; media: lua/), the C result, the name, the C
// parameter list and the line the reference shows. The C++ declarations (ScriptExports.h), the
// scripts' prelude (include/tessel.lua), the reference's table (doc/index.html) and the linker
// lists that export exactly these names are all made from it.
//
// Types are plain C, as the prelude declares them to LuaJIT: objects are `void*`, records are
// the tessel_ records of ScriptRecords.h, and a record result comes back through the first
// argument, which is returned. The graph functions answer 1 (done, or posted to the message
// thread) or 0 (refused); scripts may declare them void. A call refused for a size, count,
// index or position past what exists is written to the script's log (ScriptRefusals).
#pragma once

// Expands the macro passed as X once for every exported function, handing it five arguments:
// layer, result type, name, parenthesised parameters and description. Nothing is declared or
// called here; whoever uses the table defines X to keep the arguments it needs and ignore the
// rest. The graph rows come first and all take the window, then the media rows follow, grouped by
// the kind of object they work on. Since every product comes from the same rows, a function is
// added, renamed or removed here and its definition must be changed to match.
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
       "Creates the named block at (x, y) on the level on show; 0 for a coordinate beyond 1073741823 either way.")                                         \
    X (graph, int, invoke_menu_cmd, (void* window, int commandId),                                         \
       "Invokes the command after the running call (posted).")                                            \
    X (graph, int, show_editor, (void* window, int blockId, bool inTab),                                   \
       "Opens the block's GUI in a tab (inTab) or a window; only blocks on the level on show.")           \
    X (graph, int, add_routing, (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin),    \
       "Adds the wire (one undo step), random colour, tension -200.")                                     \
    X (graph, int, remove_routing, (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin), \
       "Removes the wire (one undo step).")                                                               \
    X (graph, int, delete_block, (void* window, int blockId),                                              \
       "Removes the block, not undoably, after the running call (posted).")                               \
    X (graph, int, delete_selected, (void* window),                                                        \
       "Deletes the selected blocks and wires (one undo step) after the running call (posted).")          \
    /* Play head. */                                                                                       \
    X (media, bool, AudioPlayHead_getCurrentPosition, (void* playHead, tessel_PositionInfo* result),       \
       "Fills the record from the play head; false for a null play head or no position.")                 \
    /* MIDI buffers: records of int32 sample position, uint16 byte count n, n bytes; ascending. */        \
    X (media, uint8_t*, MidiBuffer_getDataPointer, (void* buffer),                                         \
       "The first byte of the event records.")                                                            \
    X (media, int, MidiBuffer_getDataSize, (void* buffer),                                                 \
       "The number of bytes of event records.")                                                           \
    X (media, void, MidiBuffer_resizeData, (void* buffer, int newSize),                                    \
       "Appends zero bytes or cuts from the end, up to 16 MB (a larger or negative size is refused); malformed records are dropped after plugin_processBlock.") \
    /* Files: a path is taken relative to the Lua data folder (an absolute one stays). */                 \
    X (media, void*, ImageFileFormat_loadFrom2, (const char* path),                                        \
       "A new image, the script's to delete (Image_delete); invalid when the file is missing, a folder or not a PNG, JPEG or GIF image that decodes; null when it would pass the script's memory ceiling (which stops the script).") \
    X (media, tessel_ReaderRecord*, AudioFormatReader_new, (tessel_ReaderRecord* result, const char* path), \
       "Opens a WAV, AIFF, FLAC or Ogg Vorbis file (the path as given when not a file in the Lua folder); every field 0 when it cannot be opened. Nothing for a null record.") \
    X (media, bool, AudioFormatReader_read, (tessel_ReaderRecord* record, int* const* destChannels, int numDestChannels, int64_t startSampleInSource, int numSamplesToRead, bool fillLeftoverChannelsWithCopies), \
       "Reads samples as 32-bit ints (floats' bits for a float file) into the channels; false for no reader, no channels, a negative count, or a start past the file's end or before its start by more than the count.") \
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
    /* Graphics contexts: the Graphics of gui_paint, or one Graphics_new makes; colours are 32-bit   \
       ARGB; a null Graphics (or image, font, fill, gradient, path) does nothing and reads as 0;     \
       integer coordinates and sizes beyond 1073741823 either way are refused (nothing, false). */   \
    X (media, void*, Graphics_new, (const void* image),                                                    \
       "A new Graphics drawing into the image, the script's to delete; null for a null or invalid image.") \
    X (media, void, Graphics_delete, (void* graphics),                                                     \
       "Deletes a Graphics made by Graphics_new; any other pointer (the Graphics of gui_paint, null) is ignored.") \
    X (media, void, Graphics_setColour, (void* graphics, uint32_t colour),                                 \
       "Fills with the colour from now on.")                                                               \
    X (media, void, Graphics_setOpacity, (void* graphics, float opacity),                                  \
       "Sets the fill's opacity, 0 to 1.")                                                                 \
    X (media, void, Graphics_setGradientFill, (void* graphics, const void* gradient),                      \
       "Fills with a copy of the gradient from now on.")                                                   \
    X (media, void, Graphics_setTiledImageFill, (void* graphics, const void* image, int anchorX, int anchorY, float opacity), \
       "Fills with the image tiled from the anchor; nothing for an invalid image.")                        \
    X (media, void, Graphics_setFillType, (void* graphics, const void* fillType),                          \
       "Fills with a copy of the fill type from now on.")                                                  \
    X (media, void, Graphics_setFont, (void* graphics, const void* font),                                  \
       "Draws text in the font from now on.")                                                              \
    X (media, void, Graphics_setFont2, (void* graphics, float newFontHeight),                              \
       "Draws text at that height (0.1 to 10000) from now on.")                                            \
    X (media, void*, Graphics_getCurrentFont, (void* graphics),                                            \
       "A new copy of the current font, the script's to delete with Font_delete.")                         \
    X (media, void, Graphics_drawSingleLineText, (void* graphics, const char* text, int startX, int baselineY, int justification), \
       "Draws one line of text on the baseline, from, around or up to startX by the justification.")       \
    X (media, void, Graphics_drawMultiLineText, (void* graphics, const char* text, int startX, int baselineY, int maximumLineWidth), \
       "Draws text wrapped at the width, left-justified, no extra leading.")                               \
    X (media, void, Graphics_drawText, (void* graphics, const char* text, int x, int y, int width, int height, int justification, bool useEllipsesIfTooBig), \
       "Draws one line of text placed in the rectangle.")                                                  \
    X (media, void, Graphics_drawText2, (void* graphics, const char* text, tessel_RectI area, int justification, bool useEllipsesIfTooBig), \
       "Draws one line of text placed in the rectangle.")                                                  \
    X (media, void, Graphics_drawFittedText, (void* graphics, const char* text, int x, int y, int width, int height, int justification, int maximumNumberOfLines, float minimumHorizontalScale), \
       "Draws text in the rectangle on up to that many lines, squeezed down to the scale if needed.")      \
    X (media, void, Graphics_drawFittedText2, (void* graphics, const char* text, tessel_RectI area, int justification, int maximumNumberOfLines, float minimumHorizontalScale), \
       "Draws text in the rectangle on up to that many lines, squeezed down to the scale if needed.")      \
    X (media, void, Graphics_fillAll, (void* graphics),                                                    \
       "Fills the clip region with the current fill.")                                                     \
    X (media, void, Graphics_fillAll2, (void* graphics, uint32_t colour),                                  \
       "Fills the clip region with the colour.")                                                           \
    X (media, void, Graphics_fillRect, (void* graphics, tessel_RectI rectangle),                           \
       "Fills the rectangle.")                                                                             \
    X (media, void, Graphics_fillRect2, (void* graphics, tessel_RectF rectangle),                          \
       "Fills the rectangle, anti-aliased.")                                                               \
    X (media, void, Graphics_fillRect3, (void* graphics, int x, int y, int width, int height),             \
       "Fills the rectangle.")                                                                             \
    X (media, void, Graphics_fillRect4, (void* graphics, float x, float y, float width, float height),     \
       "Fills the rectangle, anti-aliased.")                                                               \
    X (media, void, Graphics_fillRoundedRectangle, (void* graphics, float x, float y, float width, float height, float cornerSize), \
       "Fills a rectangle with rounded corners.")                                                          \
    X (media, void, Graphics_fillRoundedRectangle2, (void* graphics, tessel_RectF rectangle, float cornerSize), \
       "Fills a rectangle with rounded corners.")                                                          \
    X (media, void, Graphics_fillCheckerBoard, (void* graphics, tessel_RectF area, int checkWidth, int checkHeight, uint32_t colour1, uint32_t colour2), \
       "Fills the area with checks of the two colours; nothing for check sizes of 0 or less, an area not finite, or one whose start lies more than 2^30 checks from the clip region.") \
    X (media, void, Graphics_drawRect, (void* graphics, int x, int y, int width, int height, int lineThickness), \
       "Draws the rectangle's outline inside it.")                                                         \
    X (media, void, Graphics_drawRect2, (void* graphics, float x, float y, float width, float height, float lineThickness), \
       "Draws the rectangle's outline inside it.")                                                         \
    X (media, void, Graphics_drawRect3, (void* graphics, tessel_RectI rectangle, int lineThickness),       \
       "Draws the rectangle's outline inside it.")                                                         \
    X (media, void, Graphics_drawRect4, (void* graphics, tessel_RectF rectangle, float lineThickness),     \
       "Draws the rectangle's outline inside it.")                                                         \
    X (media, void, Graphics_drawRoundedRectangle, (void* graphics, float x, float y, float width, float height, float cornerSize, float lineThickness), \
       "Draws the outline of a rectangle with rounded corners.")                                           \
    X (media, void, Graphics_drawRoundedRectangle2, (void* graphics, tessel_RectF rectangle, float cornerSize, float lineThickness), \
       "Draws the outline of a rectangle with rounded corners.")                                           \
    X (media, void, Graphics_fillEllipse, (void* graphics, float x, float y, float width, float height),   \
       "Fills the ellipse inside the rectangle.")                                                          \
    X (media, void, Graphics_fillEllipse2, (void* graphics, tessel_RectF area),                            \
       "Fills the ellipse inside the rectangle.")                                                          \
    X (media, void, Graphics_drawEllipse, (void* graphics, float x, float y, float width, float height, float lineThickness), \
       "Draws the outline of the ellipse inside the rectangle.")                                           \
    X (media, void, Graphics_drawLine, (void* graphics, float startX, float startY, float endX, float endY), \
       "Draws a line one pixel thick.")                                                                    \
    X (media, void, Graphics_drawLine2, (void* graphics, float startX, float startY, float endX, float endY, float lineThickness), \
       "Draws a line that thick.")                                                                         \
    X (media, void, Graphics_drawLine3, (void* graphics, tessel_LineF line),                               \
       "Draws a line one pixel thick.")                                                                    \
    X (media, void, Graphics_drawLine4, (void* graphics, tessel_LineF line, float lineThickness),          \
       "Draws a line that thick.")                                                                         \
    X (media, void, Graphics_drawDashedLine, (void* graphics, tessel_LineF line, const float* dashLengths, int numDashLengths, float lineThickness, int dashIndexToStartFrom), \
       "Draws the line in dashes and gaps of the lengths, from the dash at the index; nothing for a null array, a count of 0 or less, an index outside 0 to count - 1, a length not above 0 or not finite, or more than 262144 dashes.") \
    X (media, void, Graphics_drawVerticalLine, (void* graphics, int x, float top, float bottom),           \
       "Draws a vertical line one pixel wide.")                                                            \
    X (media, void, Graphics_drawHorizontalLine, (void* graphics, int y, float left, float right),         \
       "Draws a horizontal line one pixel high.")                                                          \
    X (media, void, Graphics_fillPath, (void* graphics, const void* path, tessel_Transform transform),     \
       "Fills the transformed path.")                                                                      \
    X (media, void, Graphics_strokePath, (void* graphics, const void* path, tessel_StrokeType strokeType, tessel_Transform transform), \
       "Draws the transformed path's outline (joint 0 mitered, 1 curved, 2 beveled; end 0 butt, 1 square, 2 rounded).") \
    X (media, void, Graphics_drawArrow, (void* graphics, tessel_LineF line, float lineThickness, float arrowheadWidth, float arrowheadLength), \
       "Draws an arrow pointing at the line's end.")                                                       \
    X (media, void, Graphics_setImageResamplingQuality, (void* graphics, int quality),                     \
       "Resamples images low (0), medium (1) or high (2); other numbers are ignored.")                     \
    X (media, void, Graphics_drawImageAt, (void* graphics, const void* image, int topLeftX, int topLeftY, bool fillAlphaChannelWithCurrentBrush), \
       "Draws the image unscaled at the point.")                                                           \
    X (media, void, Graphics_drawImage, (void* graphics, const void* image, int destX, int destY, int destWidth, int destHeight, int sourceX, int sourceY, int sourceWidth, int sourceHeight, bool fillAlphaChannelWithCurrentBrush), \
       "Draws the source part of the image stretched over the destination.")                               \
    X (media, void, Graphics_drawImageTransformed, (void* graphics, const void* image, tessel_Transform transform, bool fillAlphaChannelWithCurrentBrush), \
       "Draws the image transformed.")                                                                     \
    X (media, void, Graphics_drawImageWithin, (void* graphics, const void* image, int destX, int destY, int destWidth, int destHeight, int placement, bool fillAlphaChannelWithCurrentBrush), \
       "Draws the image placed in the rectangle by the placement flags.")                                  \
    X (media, tessel_RectI*, Graphics_getClipBounds, (tessel_RectI* result, void* graphics),               \
       "The box around the clip region.")                                                                  \
    X (media, bool, Graphics_clipRegionIntersects, (void* graphics, tessel_RectI area),                    \
       "Whether the rectangle meets the clip region.")                                                     \
    X (media, bool, Graphics_reduceClipRegion, (void* graphics, int x, int y, int width, int height),      \
       "Intersects the clip region with the rectangle; false when nothing is left.")                       \
    X (media, bool, Graphics_reduceClipRegion2, (void* graphics, tessel_RectI area),                       \
       "Intersects the clip region with the rectangle; false when nothing is left.")                       \
    X (media, bool, Graphics_reduceClipRegion4, (void* graphics, const void* path, tessel_Transform transform), \
       "Intersects the clip region with the transformed path; false when nothing is left.")                \
    X (media, bool, Graphics_reduceClipRegion5, (void* graphics, const void* image, tessel_Transform transform), \
       "Intersects the clip region with the transformed image's alpha; false when nothing is left; an invalid image leaves nothing.") \
    X (media, void, Graphics_excludeClipRegion, (void* graphics, tessel_RectI area),                       \
       "Removes the rectangle from the clip region.")                                                      \
    X (media, bool, Graphics_isClipEmpty, (void* graphics),                                                \
       "Whether nothing can be drawn; true for a null Graphics.")                                          \
    X (media, void, Graphics_saveState, (void* graphics),                                                  \
       "Saves the fill, font, clip region and transform.")                                                 \
    X (media, void, Graphics_restoreState, (void* graphics),                                               \
       "Returns to the last saved state; nothing when none is saved.")                                     \
    X (media, void, Graphics_beginTransparencyLayer, (void* graphics, float layerOpacity),                 \
       "Draws into a layer from now on, laid on at the opacity by Graphics_endTransparencyLayer; the layer counts against the script's memory ceiling.") \
    X (media, void, Graphics_endTransparencyLayer, (void* graphics),                                       \
       "Lays the last layer on; nothing unless a layer is the last state saved.")                          \
    X (media, void, Graphics_setOrigin, (void* graphics, tessel_PointI newOrigin),                         \
       "Moves the origin to the point.")                                                                   \
    X (media, void, Graphics_setOrigin2, (void* graphics, int x, int y),                                   \
       "Moves the origin to the point.")                                                                   \
    X (media, void, Graphics_addTransform, (void* graphics, tessel_Transform transform),                   \
       "Transforms everything drawn from now on.")                                                         \
    X (media, void, Graphics_resetToDefaultState, (void* graphics),                                        \
       "Black fill, default font, medium resampling; the clip region and transform stay.")                 \
    X (media, bool, Graphics_isVectorDevice, (void* graphics),                                             \
       "Whether the Graphics draws vectors (false for images and the screen).")                            \
    /* Images, fonts, colours and fill types. Images: 1 RGB, 2 ARGB, 3 single channel. */                 \
    X (media, void*, Image_new, (void),                                                                    \
       "A new empty, invalid image.")                                                                      \
    X (media, void*, Image_new2, (int pixelFormat, int width, int height, bool clearImage),                \
       "A new image of the platform's own kind, its pixels counted against the script's memory ceiling until freed; invalid for another format, a side outside 1 to 16384, more than 2^25 pixels or pixels that could not be allocated; null past the ceiling (which stops the script).") \
    X (media, bool, Image_isValid, (const void* image),                                                    \
       "Whether the image has pixels; false for null.")                                                    \
    X (media, void, Image_delete, (void* image),                                                           \
       "Deletes an image; its pixels stay while a Graphics draws into them. Null is ignored.")             \
    X (media, void*, Font_new, (const char* typefaceName, float height, int styleFlags, bool hinted),      \
       "A new font (style 1 bold, 2 italic, 4 underlined; height 0.1 to 10000); hinted asks for the typeface name with \"_hinted_\" appended.") \
    X (media, void, Font_delete, (void* font),                                                             \
       "Deletes a font; null is ignored.")                                                                 \
    X (media, uint32_t, Colours_findColourForName, (const char* name),                                     \
       "The named colour (\"red\", \"lightblue\"; any case); 0 for an unknown name.")                      \
    X (media, void*, FillType_new, (uint32_t colour),                                                      \
       "A new fill of the colour.")                                                                        \
    X (media, void*, FillType_new2, (const void* gradient),                                                \
       "A new fill of a copy of the gradient; null for a null gradient.")                                  \
    X (media, void, FillType_setOpacity, (void* fillType, float opacity),                                  \
       "Sets the fill's opacity: 0 or less (or not a number) 0, 1 or more 1.")                             \
    X (media, void, FillType_delete, (void* fillType),                                                     \
       "Deletes a fill; null is ignored.")                                                                 \
    /* Components: only the custom GUI panel, ffi.cast ("void**", gui_component)[0], while it is open;  \
       any other pointer reads as 0 and does nothing; areas beyond 1073741823 either way are refused. */     \
    X (media, int, Component_getWidth, (void* component),                                                  \
       "The panel's width, read directly; 0 for a pointer that is not an open panel.")                                                                               \
    X (media, int, Component_getHeight, (void* component),                                                 \
       "The panel's height, read directly; 0 for a pointer that is not an open panel.")                                                                              \
    X (media, void, Component_repaint, (void* component),                                                  \
       "Repaints the whole panel, posted to the message thread (from any thread); nothing once the panel is gone.")                              \
    X (media, void, Component_repaint2, (void* component, int x, int y, int width, int height),            \
       "Repaints the rectangle, copied now, posted to the message thread (from any thread); nothing once the panel is gone.")                                \
    X (media, void, Component_repaint3, (void* component, tessel_RectI area),                              \
       "Repaints the rectangle, copied now, posted to the message thread (from any thread); nothing once the panel is gone.")                                \
    X (media, void*, Component_createComponentSnapshot, (void* component, tessel_RectI areaToGrab, bool clipImageToComponentBounds, float scaleFactor), \
       "A new image of the panel painted, the script's to delete (invalid for an empty area); null off the message thread, for a scale not above 0, or an image beyond Image_new2's limits or the script's memory ceiling.") \
    /* Colour gradients; colours are 32-bit ARGB. */                                                       \
    X (media, void*, ColourGradient_new, (uint32_t colour1, float x1, float y1, uint32_t colour2, float x2, float y2, bool isRadial), \
       "A new gradient from colour1 at (x1, y1) to colour2 at (x2, y2).")                                 \
    X (media, void, ColourGradient_delete, (void* gradient),                                               \
       "Deletes a gradient; null is ignored.")                                                            \
    X (media, int, ColourGradient_addColour, (void* gradient, double proportionAlongGradient, uint32_t colour), \
       "Adds a colour stop; its index.")                                                                  \
    X (media, void, ColourGradient_removeColour, (void* gradient, int index),                              \
       "Removes a stop; nothing for the two ends (0 and count - 1) or an index outside them.")           \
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
       "Resamples; the number of input samples used; 0 for a speed ratio not finite or that would use 2^31 samples or more.")
