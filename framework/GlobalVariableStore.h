#pragma once

#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** The global variables shared by the variable, expression and script blocks: nine scalars and
    128 vectors of 1024 doubles. Nothing ever resizes the vectors, so the addresses handed out
    stay valid for the life of the store. Accesses are single doubles without a lock. */
class GlobalVariableStore
{
public:
    GlobalVariableStore();

    double ga = 0, gb = 0, gc = 0, gi = 0, gj = 0, gk = 0, gx = 0, gy = 0, gz = 0;
    std::vector<std::vector<double>> gvectors;
    std::int32_t numVectors = 128;
    std::int32_t vectorLength = 1024;

    /** Address of the named element or scalar; null for any other name (an unknown name must
        not stand for a real variable: a mistyped one would overwrite it). */
    double* findValue (const juce::String& name);

    /** Address of the named vector ("gvectors[i]"), or null. */
    std::vector<double>* findVector (const juce::String& name);

    double getValue (const juce::String& name);
    void setValue (const juce::String& name, double value);

private:
    struct Indices
    {
        bool qualifies = false;
        std::int64_t i = -1, j = -1;
    };

    static Indices parse (const juce::String& name);
    bool elementInRange (const Indices&) const noexcept;
    double* findScalar (const juce::String& name) noexcept;

    JUCE_DECLARE_NON_COPYABLE (GlobalVariableStore)
};

} // namespace brivota
