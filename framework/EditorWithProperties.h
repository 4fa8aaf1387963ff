#pragma once

#include "framework/ProcessorWithProperties.h"

namespace brivota
{

/** A block editor that shows and edits the properties of its block. */
class EditorWithProperties : public WithProperties
{
public:
    explicit EditorWithProperties (ProcessorWithProperties* processor);
    ~EditorWithProperties() override;

    /** Sets the property on the block and also tells this editor. */
    void setProperty (const juce::String& name, const juce::var& value, bool notify) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue) override;

    /** Panel block editors return true, so that the editor frame lays its edit overlay over them. */
    virtual bool isPanelElement() { return false; }

    /** Delivers every existing property once, then listens for later changes. Called once
        after construction. */
    void listenToProcessor();

    class Listener : public juce::ChangeListener
    {
    public:
        explicit Listener (EditorWithProperties& e) : editor (e) {}
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        EditorWithProperties& editor;
    };

    ProcessorWithProperties* processor = nullptr;
    Listener listener { *this };

private:
    juce::WeakReference<WithProperties> processorRef;
};

} // namespace brivota
