#pragma once

#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Deletes editors that embed a plug-in's native window once JUCE's work posted for them has run.

    On Linux, JUCE's VST3 editors show the plug-in's own X window in an XEmbedComponent. For each
    configure event of that window (the plug-in sizing it, or the host), the component posts a
    message that calls back into itself, and nothing cancels it when the component goes: an
    editor deleted between the event and its message (closed as the plug-in starts, or in the
    same batch of events as a click on the close button) leaves a message that runs on freed
    memory. Such an editor is deleted on a message of its own instead, posted behind everything
    already posted, and once more behind what the events handled until then posted: no events
    are handled between those two, so no message for it can come after.

    Message thread, or a thread holding its lock (a host ending the plug-in edition on its own). */
class ClosingEditors
{
public:
    /** Deletes the editor (out of its parent first) and then calls `afterwards`: at once when it
        embeds no native window or no message will run any more, else on a later message. What
        the editor needs until it goes (its processor) must live until `afterwards`: keep it there. */
    static void close (std::unique_ptr<juce::Component> editor, std::function<void()> afterwards = {});

    /** The editor back when it waits to be deleted (a window reopened on its processor before it
        went: the processor hands out that editor until it is deleted), `afterwards` called; null
        for any other. */
    static std::unique_ptr<juce::Component> takeBack (juce::Component* editor);

    /** Deletes at once those still waiting, each followed by its `afterwards`: for when the event
        loop has stopped. */
    static void deleteAllNow();

    static int getNumWaiting();

    /** True when the component or one of its children embeds a native window. */
    static bool embedsNativeWindow (const juce::Component&);
};

} // namespace brivota
