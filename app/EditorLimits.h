#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** An editor's own resize settings: kept while a frame of a multi-editor lends the editor other
    ones, and given back when the frame lets it go. */
struct EditorLimits
{
    static constexpr int unlimited = 0x3FFFFFFF;

    bool resizable = true;
    int minimumWidth = 10;
    int minimumHeight = 10;
    int maximumWidth = unlimited;
    int maximumHeight = unlimited;

    /** The editor's resizable flag and its constrainer's limits, with minimums of at least 10 and
        maximums not below the minimums. A component that is not a plug-in editor, or one without
        a constrainer, has no limits of its own. */
    static EditorLimits of (juce::Component& editor);

    /** Puts the editor's resizable flag (with its corner) and size limits back. */
    void applyTo (juce::Component& editor) const;
};

} // namespace brivota
