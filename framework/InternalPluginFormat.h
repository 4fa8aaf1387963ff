#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "framework/GlobalVariableStore.h"
#include "framework/NonScanningPluginFormat.h"

namespace brivota
{

/** The built-in blocks as a plug-in format ("Internal"): lists every block with its description
    and creates a block from its display name. It also owns the global variable store that all
    blocks share.

    The catalogue (names, order, descriptions, help texts) is fixed data here; the block classes
    live in later layers, which register a creator per display name:

        void registerMidiTransformBlocks (InternalPluginFormat& format)
        {
            format.registerBlock<MIDIMerger2>();   // by MIDIMerger2::getIdentifier()
            ...
        }

    Each layer declares its function in a header of its own: registerMidiTransformBlocks in
    blocks/midi_transform/MidiTransformBlocks.h, registerMidiGeneratorBlocks in
    blocks/midi_generators/MidiGeneratorBlocks.h, registerValueBlocks in blocks/values/ValueBlocks.h.
    A name that is in the catalogue but whose class nobody registered creates nothing, exactly
    like an unknown name. */
class InternalPluginFormat : public NonScanningPluginFormat
{
public:
    /** Makes a new block; receives the format's variable store (expression blocks take it). */
    using BlockCreator = std::function<std::unique_ptr<juce::AudioPluginInstance> (GlobalVariableStore*)>;

    /** A block class's static description. */
    using DescriptionFunction = std::function<juce::PluginDescription()>;

    explicit InternalPluginFormat (juce::ApplicationProperties* appProperties);
    ~InternalPluginFormat() override;

    //==============================================================================
    juce::String getName() const override { return "Internal"; }

    /** Creates the block named by the description and completes at once, on the calling
        thread: an empty error text on success, "Invalid internal filter name" otherwise. */
    void createPluginInstance (const juce::PluginDescription& description, double initialSampleRate,
                               int initialBufferSize, PluginCreationCallback callback) override;

    //==============================================================================
    /** Creates a block by its exact display name with the format's settings and variables and
        the given rate and block size; null when no registered block has that name. The
        category is not used here (the I/O format reads it). */
    virtual std::unique_ptr<juce::AudioPluginInstance> createBlock (const juce::String& name, const juce::String& category,
                                                                    double initialSampleRate, int initialBufferSize);

    /** Appends the descriptions of the 95 listed blocks in catalogue order. */
    void addBlockDescriptions (juce::OwnedArray<juce::PluginDescription>& results) const;

    /** One-line help of a block: the category itself for MIDI device nodes, else the help
        table's text, else the name. */
    static juce::String getBlockHelpText (const juce::String& name, const juce::String& category);

    //==============================================================================
    /** Registers the creator of a catalogue name and, for the rows listed through the class's
        own description, its description function (may be empty). Returns false, and changes
        nothing, for a name the catalogue does not know. A later registration replaces an
        earlier one. */
    bool registerCreator (const juce::String& displayName, BlockCreator creator,
                          DescriptionFunction description = {});

    /** Registers a block class under its static getIdentifier(). The class is built with the
        format's GlobalVariableStore pointer when it has such a constructor, else without
        arguments; its static getPluginDescription, when it has one, is registered too. */
    template <typename Block>
    bool registerBlock()
    {
        static_assert (std::is_base_of_v<juce::AudioPluginInstance, Block>);

        BlockCreator creator = [] (GlobalVariableStore* store) -> std::unique_ptr<juce::AudioPluginInstance>
        {
            if constexpr (std::is_constructible_v<Block, GlobalVariableStore*>)
                return std::make_unique<Block> (store);
            else
                return std::make_unique<Block>();
        };

        DescriptionFunction description;
        if constexpr (hasStaticDescription<Block>::value)
            description = [] { return Block::getPluginDescription(); };

        return registerCreator (Block::getIdentifier(), std::move (creator), std::move (description));
    }

    /** Whether a class is registered for the name. */
    bool isRegistered (const juce::String& displayName) const;

    /** The names the factory knows, in its order ("MIDI->Gate" included). */
    static juce::StringArray getFactoryNames();

    //==============================================================================
    juce::ApplicationProperties* const appProperties;
    GlobalVariableStore variables;

private:
    template <typename Block, typename = void>
    struct hasStaticDescription : std::false_type {};

    template <typename Block>
    struct hasStaticDescription<Block, std::void_t<decltype (juce::PluginDescription (Block::getPluginDescription()))>>
        : std::true_type {};

    struct Registration
    {
        BlockCreator creator;
        DescriptionFunction description;
    };

    // One slot per factory name, in the factory's order.
    std::vector<Registration> registrations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPluginFormat)
};

} // namespace brivota
