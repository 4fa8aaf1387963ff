/*
 * Binds the block's members to the names a text may use, compiles the text and runs the program
 * over the incoming values. Names are bound by reference, so an evaluation reads and writes the
 * members themselves. The message thread compiles in setExpressionText, processing reads the
 * program through a slot reader, and the suspended flag carries the compile's outcome across. The
 * state holds the text, and restoring it goes through the same compile.
 */
#include "blocks/expression/Expression.h"

#include "blocks/expression/ExpressionEditor.h"
#include "framework/ValueIntake.h"

namespace brivota
{

const char* const Expression::defaultText = "in1+in2+in3+in4+in5+in6+in7+in8";

namespace
{
const char* const expressionAttribute = "expression";
}

Expression::Expression (GlobalVariableStore* s)
    : ValueExpressionBlock ("Expression", 0, { "Output" }, { "Out" }),
      ownStore (s == nullptr ? std::make_unique<GlobalVariableStore>() : nullptr),
      store (s != nullptr ? *s : *ownStore)
{
    // Names come first: the default text uses in1 to in8 and would not compile against an empty
    // table.
    buildSymbolTable();
    setExpressionText (defaultText);
}

Expression::~Expression() = default;

juce::PluginDescription Expression::getPluginDescription()
{
    return makeBlockDescription ("Expression", false, false, "Events");
}

juce::AudioProcessorEditor* Expression::createEditor()
{
    return new ExpressionEditor (*this);
}

void Expression::buildSymbolTable()
{
    // Names start at index 1: "in1" reads inputValues[1], and index 0 gets no name.
    for (int k = 1; k < numValueInputs; ++k)
        environment.addVariable ("in" + juce::String (k), inputValues[k]);
    environment.addGlobalScalars (store);

    // Three cells under three names each.
    const std::pair<const char*, double*> cells[] = { { "a", &a }, { "b", &b }, { "c", &c },
                                                      { "i", &a }, { "j", &b }, { "k", &c },
                                                      { "x", &a }, { "y", &b }, { "z", &c } };
    for (auto [cellName, cell] : cells)
        environment.addVariable (cellName, *cell);

    environment.addVariable ("t", t);
    environment.addRandomFunction ("rnd", random);
    environment.addConstants();
    environment.addVectorOperations();
}

bool Expression::setExpressionText (const juce::String& text)
{
    expressionText = text;
    compiledOK = slot.compile (environment, text);
    // Written after the compile, so a suspended block resumes only once the new text has compiled.
    suspended.store (! compiledOK);
    return compiledOK;
}

//==============================================================================
void Expression::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute (expressionAttribute, expressionText);
    copyXmlToBinary (xml, destData);
}

// A state of this block without the attribute falls back to the text already held, which is then
// compiled again.
void Expression::setStateInformation (const void* data, int sizeInBytes)
{
    // Another block's state, or none at all, changes neither the text nor the suspension.
    if (auto xml = restoreState (data, sizeInBytes, false))
        setExpressionText (xml->getStringAttribute (expressionAttribute, expressionText));
}

//==============================================================================
template <typename Sample>
void Expression::process (juce::AudioBuffer<Sample>& audio, const juce::Array<ValueEventBuffer*>& values) noexcept
{
    const int numSamples = audio.getNumSamples();
    takeValueInputs (*this, values, numSamples);

    if (! suspended.load())
    {
        const ExpressionSlot::Reader program (slot);
        // The run-away mark sits on the program, while suspended tells only of a failed compile,
        // so both are tested.
        if (program.get() != nullptr && ! program->hasRunAway())
        {
            // The clock is read only for a text that names t, and anew before each evaluation;
            // 2500 ms gives t = 2.5.
            const bool timed = program->namesVariable ("t");
            runEvaluations (values, numSamples, [&] (double& result)
            {
                if (timed)
                    t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
                return program->evaluate (result);
            });
        }
    }

    updateValuePortActivity (values, juce::jmin (1, values.size()), numSamples, false);
}

void Expression::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                               const juce::Array<ValueEventBuffer*>& values)
{
    process (audio, values);
}

void Expression::processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>&,
                               const juce::Array<ValueEventBuffer*>& values)
{
    process (audio, values);
}

} // namespace brivota
