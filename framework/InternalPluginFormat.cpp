/*
 * Creates blocks by display name and lists their descriptions and help texts from fixed catalogue
 * tables. A name's index in the factory list is also its slot in the registrations, so
 * registering, creating and describing all start from the same lookup. Slots begin empty, and a
 * block can be created only once its creator has been registered. Created blocks share the
 * format's variable store, so the format must outlive them.
 */
#include "framework/InternalPluginFormat.h"

#include "framework/BlockCatalogue.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{
// Index of a name in the factory's list (exact, case-sensitive), or -1.
int findFactoryIndex (const juce::String& name)
{
    for (std::size_t i = 0; i < catalogue::numFactoryNames; ++i)
        if (name == catalogue::factoryNames[i])
            return (int) i;

    return -1;
}
} // namespace

InternalPluginFormat::InternalPluginFormat (juce::ApplicationProperties* properties)
    : appProperties (properties),
      registrations (catalogue::numFactoryNames)
{
}

InternalPluginFormat::~InternalPluginFormat() = default;

//==============================================================================
void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                                                 int initialBufferSize, PluginCreationCallback callback)
{
    auto block = createBlock (description.name, description.category, initialSampleRate, initialBufferSize);
    // Worked out before the callback, because moving the block out leaves the pointer null and
    // would make a success look like a failure.
    const juce::String error = block != nullptr ? juce::String() : juce::String ("Invalid internal filter name");

    if (callback != nullptr)
        callback (std::move (block), error);
}

std::unique_ptr<juce::AudioPluginInstance> InternalPluginFormat::createBlock (const juce::String& name, const juce::String&,
                                                                              double initialSampleRate, int initialBufferSize)
{
    const int index = findFactoryIndex (name);
    if (index < 0)
        return {};

    const auto& creator = registrations[(size_t) index].creator;
    // A catalogue name whose slot is still empty ends here, with the same null result as an
    // unknown name.
    if (creator == nullptr)
        return {};

    auto block = creator (&variables);
    if (block == nullptr)
        return {};

    if (auto* internal = dynamic_cast<InternalPlugin*> (block.get()))
    {
        // Both pointers start as null in the base class and are set only after construction, so a
        // block's constructor can't rely on them.
        internal->appProperties = appProperties;
        internal->variables = &variables;
    }

    // This only stores the rate and size; prepareToPlay is still to be called before the block
    // renders.
    block->setRateAndBufferSizeDetails (initialSampleRate, initialBufferSize);
    return block;
}

void InternalPluginFormat::addBlockDescriptions (juce::OwnedArray<juce::PluginDescription>& results) const
{
    for (std::size_t i = 0; i < catalogue::numDescriptionRows; ++i)
    {
        const auto& row = catalogue::descriptionRows[i];
        auto description = InternalPlugin::makeBlockDescription (row.name, row.producesMidi, row.acceptsMidi, row.category);

        // A registered class describes itself; until then its row's data stands in, which is
        // what the class's own description is made of.
        if (row.fromClass)
        {
            const int index = findFactoryIndex (row.name);
            jassert (index >= 0);

            // A class registered without a description function keeps the description built from
            // its row.
            if (index >= 0)
                if (const auto& own = registrations[(size_t) index].description)
                    description = own();
        }

        results.add (new juce::PluginDescription (description));
    }
}

juce::String InternalPluginFormat::getBlockHelpText (const juce::String& name, const juce::String& category)
{
    // The category is tested first, so a device node gets its category as help whatever its name
    // is.
    if (category == "MIDI Input" || category == "MIDI Output")
        return category;

    for (std::size_t i = 0; i < catalogue::numHelpEntries; ++i)
        if (name == catalogue::helpEntries[i].name)
            return catalogue::helpEntries[i].text;

    return name;
}

//==============================================================================
bool InternalPluginFormat::registerCreator (const juce::String& displayName, BlockCreator creator,
                                            DescriptionFunction description)
{
    const int index = findFactoryIndex (displayName);

    // Only the catalogue's names can be created; anything else is a misspelt registration.
    jassert (index >= 0);
    if (index < 0)
        return false;

    // Both members are replaced together, so registering again without a description function also
    // drops the earlier one.
    registrations[(size_t) index] = { std::move (creator), std::move (description) };
    return true;
}

bool InternalPluginFormat::isRegistered (const juce::String& displayName) const
{
    const int index = findFactoryIndex (displayName);
    // The index test must come first: -1 cast to size_t would be a huge index.
    return index >= 0 && registrations[(size_t) index].creator != nullptr;
}

juce::StringArray InternalPluginFormat::getFactoryNames()
{
    juce::StringArray names;
    for (std::size_t i = 0; i < catalogue::numFactoryNames; ++i)
        names.add (catalogue::factoryNames[i]);

    return names;
}

} // namespace brivota
