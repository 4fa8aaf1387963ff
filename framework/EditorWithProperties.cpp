/*
 * Keeps an editor and its block's properties in step. Edits go to the block first and come back
 * through propertyChanged on the message thread, while changes made elsewhere arrive through one
 * broadcaster per property. processorRef tells whether the block still exists, which the plain
 * pointer cannot.
 */
#include "framework/EditorWithProperties.h"

namespace brivota
{

EditorWithProperties::EditorWithProperties (ProcessorWithProperties* p)
    : processor (p), processorRef (p)
{
}

EditorWithProperties::~EditorWithProperties()
{
    masterReference.clear();

    // With the block gone its broadcasters must not be touched through the plain pointer.
    if (processorRef.get() == nullptr)
        return;

    for (auto& property : processor->getPropertyValues())
        if (auto* b = processor->getBroadcaster (property.name.toString()))
            b->removeChangeListener (&listener);
}

void EditorWithProperties::setProperty (const juce::String& name, const juce::var& value, bool notify)
{
    if (processor == nullptr)
        return;

    // Read before the write, or the comparison below would find no change. It compares text, so
    // going from 1 to "1" does not notify this editor.
    const auto old = processor->readPropertyValue (name, juce::var());
    processor->ProcessorWithProperties::setProperty (name, value, notify);

    if (! notify || old.toString() == value.toString())
        return;

    callOnMessageThread ([name, value] (WithProperties& self)
    {
        auto& editor = static_cast<EditorWithProperties&> (self);
        if (editor.processorRef.get() == nullptr)
            return;
        // The value is read again at delivery, so after several quick edits the editor gets the
        // latest one.
        editor.propertyChanged (name, editor.processor->readPropertyValue (name, value));
    });
}

juce::var EditorWithProperties::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return processor != nullptr ? processor->readPropertyValue (name, defaultValue) : defaultValue;
}

void EditorWithProperties::listenToProcessor()
{
    if (processor == nullptr)
        return;

    for (auto& property : processor->getPropertyValues())
    {
        const auto name = property.name.toString();
        const auto value = property.value;
        callOnMessageThread ([name, value] (WithProperties& self) { self.propertyChanged (name, value); });

        if (auto* b = processor->getBroadcaster (name))
            b->addChangeListener (&listener);
    }
}

void EditorWithProperties::Listener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (editor.processor == nullptr)
        return;

    const auto name = editor.processor->findBroadcasterName (source);
    if (name.isNotEmpty())
        editor.propertyChanged (name, editor.processor->readPropertyValue (name, juce::var()));
}

} // namespace brivota
