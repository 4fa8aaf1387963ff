#include "app/EditorLimits.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

EditorLimits EditorLimits::of (juce::Component& editor)
{
    EditorLimits limits;
    auto* e = dynamic_cast<juce::AudioProcessorEditor*> (&editor);
    if (e == nullptr)
        return limits;

    limits.resizable = e->isResizable();
    if (auto* c = e->getConstrainer())
    {
        limits.minimumWidth = juce::jmax (10, c->getMinimumWidth());
        limits.minimumHeight = juce::jmax (10, c->getMinimumHeight());
        limits.maximumWidth = juce::jmax (limits.minimumWidth, c->getMaximumWidth());
        limits.maximumHeight = juce::jmax (limits.minimumHeight, c->getMaximumHeight());
    }
    return limits;
}

void EditorLimits::applyTo (juce::Component& editor) const
{
    auto* e = dynamic_cast<juce::AudioProcessorEditor*> (&editor);
    if (e == nullptr)
        return;

    // The corner goes first, so that a resizable editor gets a fresh one on its constrainer.
    e->setResizable (false, false);
    e->setResizable (resizable, resizable);

    // An editor with a constrainer of its own takes the limits there; JUCE only lets the
    // default constrainer be set through setResizeLimits.
    if (auto* c = e->getConstrainer())
        c->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    else
        e->setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

} // namespace brivota
