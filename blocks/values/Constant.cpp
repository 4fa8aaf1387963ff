/*
 * Holds one number and queues it for the value output. The label's mouse actions, the dialog and
 * the "Value" property all lead to setValue, which keeps member, property and label in agreement
 * and pushes to outputQueue. The audio side touches only that queue, in processValues, and never
 * reads the value itself.
 */
#include "blocks/values/Constant.h"

#include <cmath>

#include "framework/CustomActions.h"
#include "framework/NumberText.h"
#include "framework/PropertyFollower.h"
#include "framework/RenameDialog.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

Const::Const() : ValueBlock (getIdentifier(), { 0, 0, 0, 1 }, {}, { "Value Output" }, {}, { "Value" })
{
    setProperty ("Value", 0, false);

    auto& actions = getCustomActions();
    actions.showNameInLabel = false;
    actions.labelText = [this] { return juce::String (value); };
    actions.onDoubleClick = [this] (const juce::MouseEvent& e) { openValueDialog (e); };
    actions.onAltMouseDown = [this] (const juce::MouseEvent&)
    {
        // The press stores the start for the whole drag and sends the current value again, even
        // though it has not changed.
        dragStartValue = value;
        setValue (value, true);
    };
    actions.onAltDrag = [this] (const juce::MouseEvent& e)
    {
        // Counted from the press and not from the last step, so moving back to the press point
        // restores the start value. Without force, a move that gives the same number sends
        // nothing.
        setValue (dragTarget (dragStartValue, e.mouseDownPosition, e.getPosition()), false);
    };
}

juce::PluginDescription Const::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

//==============================================================================
void Const::setValue (double x, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool changed = differs (x, value);
    if (changed)
    {
        // Set first: the property's notification then finds nothing changed (and a NaN,
        // which always differs, is not taken back as its text).
        value = x;
        const juce::ScopedValueSetter<bool> own (settingValue, true);
        setProperty ("Value", numberProperty (x), true);
        customActions->markLabelDirty();
    }
    if (changed || force)
        outputQueue.push (x);
}

// Screen y grows downwards, so dy is taken the other way round to make up positive. From a press
// at (100, 100), the point (112, 95) gives dx 12 and dy 5, hence the start plus 12; (105, 90)
// gives 5 and 10, hence plus 10.
double Const::dragTarget (double startValue, juce::Point<float> mouseDown, juce::Point<int> now) noexcept
{
    const int dx = now.x - juce::roundToInt (mouseDown.x);
    const int dy = juce::roundToInt (mouseDown.y) - now.y;
    return startValue + (std::abs (dx) > std::abs (dy) ? dx : dy);
}

void Const::openValueDialog (const juce::MouseEvent& e)
{
    juce::WeakReference<PropertyComponentsExposer> self (this);
    RenameDialog::getInstance()->show (juce::String (value), e.eventComponent, [self] (const juce::String& text)
    {
        // The block may have gone while the question was open.
        if (auto* block = dynamic_cast<Const*> (self.get()))
            block->setValue (readNumberText (text), true);
    }, false, "Set constant value", "Value");
}

void Const::propertyChanged (const juce::String& propertyName, const juce::var& v)
{
    // The flag skips the notification of setValue's own write; a value set from elsewhere is sent
    // only if it differs.
    if (propertyName == "Value" && ! settingValue)
        setValue (PropertyFollower::toNumber (v), false);
}

void Const::portConnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portConnected (portIndex, isInput, portKind);
    // Pushed directly, since the value is unchanged: a newly wired receiver would otherwise learn
    // it only at the next change.
    if (portIndex == 0 && ! isInput && portKind == valuePort)
        outputQueue.push (value);
}

void Const::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    components.add (new NumericalPropertyComponent (target != nullptr ? target : this, "Value", "Value", true));
    setPropertyComponents (components);
}

//==============================================================================
void Const::processValues (const Block& block)
{
    // Without an output buffer the queue is left as it is, and its values wait for a later block.
    if (! block.values.isEmpty())
        outputQueue.drainInto (*block.values.getUnchecked (0), block.numSamples);
}

} // namespace brivota
