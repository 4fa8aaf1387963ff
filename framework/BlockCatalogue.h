#pragma once

#include <cstddef>

namespace brivota::catalogue
{

/** A row of the block list: the category argument is empty for rows filed by the default
    rule. fromClass marks the rows whose description is the block class's own. */
struct DescriptionRow
{
    const char* name;
    bool producesMidi;
    bool acceptsMidi;
    const char* category;
    bool fromClass;
};

struct HelpEntry
{
    const char* name;
    const char* text;
};

extern const char* const factoryNames[];
extern const std::size_t numFactoryNames;

extern const DescriptionRow descriptionRows[];
extern const std::size_t numDescriptionRows;

extern const HelpEntry helpEntries[];
extern const std::size_t numHelpEntries;

} // namespace brivota::catalogue
