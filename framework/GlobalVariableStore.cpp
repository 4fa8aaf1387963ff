/*
 * Holds 128 vectors of 1024 doubles and nine scalars, all reached by text name. parse splits an
 * indexed name, and the accessors check its range before they touch the storage; other names go to
 * findScalar.
 */
#include "framework/GlobalVariableStore.h"
#include "framework/HashName.h"

namespace brivota
{

GlobalVariableStore::GlobalVariableStore()
    : gvectors ((size_t) 128, std::vector<double> ((size_t) 1024, 0.0))
{
}

GlobalVariableStore::Indices GlobalVariableStore::parse (const juce::String& name)
{
    Indices result;
    if (! (name.startsWith ("gvectors[") && name.endsWith ("]")))
        return result;

    result.qualifies = true;
    juce::StringArray tokens;
    // From 8 on, the text starts at the first bracket: "gvectors[3][5]" leaves "[3][5]", which
    // splits into 3 and 5 once the empty tokens are removed. Text that is no number reads as 0.
    tokens.addTokens (name.substring (8), "[]", "\"");
    tokens.removeEmptyStrings (false);

    if (tokens.size() > 0) result.i = tokens[0].getIntValue();
    if (tokens.size() > 1) result.j = tokens[1].getIntValue();
    return result;
}

bool GlobalVariableStore::elementInRange (const Indices& x) const noexcept
{
    // Compared as unsigned: a negative index is out of range.
    return x.qualifies
        && (std::uint32_t) x.i < (std::uint32_t) numVectors
        && (std::uint32_t) x.j < (std::uint32_t) vectorLength
        && x.i >= 0 && x.j >= 0;
}

double* GlobalVariableStore::findScalar (const juce::String& name) noexcept
{
    switch (hashName (name))
    {
        case hashName ("ga"): return &ga;
        case hashName ("gb"): return &gb;
        case hashName ("gc"): return &gc;
        case hashName ("gi"): return &gi;
        case hashName ("gj"): return &gj;
        case hashName ("gk"): return &gk;
        case hashName ("gx"): return &gx;
        case hashName ("gy"): return &gy;
        case hashName ("gz"): return &gz;
        default: return nullptr;
    }
}

// The pointer aims into the store itself, so resizing a vector obtained from findVector can
// invalidate it.
double* GlobalVariableStore::findValue (const juce::String& name)
{
    const auto x = parse (name);
    if (elementInRange (x))
        return &gvectors[(size_t) x.i][(size_t) x.j];

    return findScalar (name);
}

std::vector<double>* GlobalVariableStore::findVector (const juce::String& name)
{
    const auto x = parse (name);
    // Only the first index counts: "gvectors[3]" and "gvectors[3][5]" both give vector 3.
    if (x.qualifies && x.i >= 0 && x.i < numVectors)
        return &gvectors[(size_t) x.i];
    return nullptr;
}

double GlobalVariableStore::getValue (const juce::String& name)
{
    const auto x = parse (name);
    if (elementInRange (x))
        return gvectors[(size_t) x.i][(size_t) x.j];

    // An unknown name reads as 0, the same as a stored 0.
    if (auto* scalar = findScalar (name))
        return *scalar;
    return 0.0;
}

void GlobalVariableStore::setValue (const juce::String& name, double value)
{
    const auto x = parse (name);
    if (x.qualifies)
    {
        // An indexed name out of range is ignored and does not go on to the scalars.
        if (elementInRange (x))
            gvectors[(size_t) x.i][(size_t) x.j] = value;
        return;
    }

    if (auto* scalar = findScalar (name))
        *scalar = value;
}

} // namespace brivota
