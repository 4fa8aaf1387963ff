#pragma once

#include <atomic>
#include <cstdint>
#include "framework/CustomActions.h"

namespace brivota
{

/** One message-thread timer (66 ms) for every block: it clears the flag bytes set by the
    audio thread and runs what each flag stands for. Exists while a CustomActions exists. */
class InternalPlugin::CustomActions::GlobalTimer : public juce::Timer
{
public:
    static constexpr int intervalMs = 66;

    /** An entry: a block's flag byte and what to do when it is found set. */
    class AbstractFlag
    {
    public:
        AbstractFlag (InternalPlugin* b, std::atomic<std::uint8_t>* f) : block (b), flag (f) {}
        virtual void invoke() = 0;
        virtual ~AbstractFlag() = default;

        InternalPlugin* const block;
        std::atomic<std::uint8_t>* const flag;
    };

    /** A flag byte of a block with a message to send through the block's CustomActions. */
    class Flag_S : public AbstractFlag
    {
    public:
        using Callback = void (*) (CustomActions&, const juce::String&);

        Flag_S (InternalPlugin* block, std::atomic<std::uint8_t>* flag, Callback callback, const juce::String& message);
        void invoke() override;

        const Callback callback;
        const juce::String message;
    };

    /** The singleton, created on first use. Message thread. */
    static GlobalTimer* getInstance();
    static GlobalTimer* getInstanceWithoutCreating() noexcept;
    static void deleteInstance();

    void addFlag (AbstractFlag* flag);

    /** Deletes one entry (nothing when it is not here). */
    void removeFlag (AbstractFlag* flag);

    /** Deletes every entry of the block; returns the number of entries left. */
    int removeFlagsOf (const InternalPlugin* block);

    void timerCallback() override;

    ~GlobalTimer() override;

private:
    GlobalTimer() = default;

    juce::OwnedArray<AbstractFlag> flags;
    static GlobalTimer* instance;

    JUCE_DECLARE_NON_COPYABLE (GlobalTimer)
};

} // namespace brivota
