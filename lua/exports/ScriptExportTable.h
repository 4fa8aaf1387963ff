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
    /* Paths. */                                                                                           \
    X (media, void*, Path_new, (void),                                                                     \
       "A new empty path (non-zero winding).")                                                            \
    X (media, void, Path_delete, (void* path),                                                             \
       "Deletes a path made by Path_new; null is ignored.")                                               \
    X (media, tessel_RectF*, Path_getBounds, (tessel_RectF* result, void* path),                           \
       "The path's bounds.")                                                                              \
    X (media, void, Path_addRectangle, (void* path, float x, float y, float width, float height),          \
       "Adds a rectangle.")                                                                               \
    X (media, void, Path_addRectangle2, (void* path, tessel_RectF rectangle),                              \
       "Adds a rectangle.")                                                                               \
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
