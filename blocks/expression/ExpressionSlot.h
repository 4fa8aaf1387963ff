#pragma once

#include "blocks/expression/ExpressionEnvironment.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** The compiled program of one text of a block, handed to the block's processing thread.

    A compile on the message thread builds a whole new program and publishes it when it
    compiled; the processing thread evaluates the latest one it reads, never one being built
    or freed. A text that does not compile leaves the last program in place. */
class ExpressionSlot
{
public:
    /** Message thread: compiles the text; returns whether it compiled (and replaced the
        program). */
    bool compile (ExpressionEnvironment& environment, const juce::String& text)
    {
        auto program = environment.compile (text);
        if (program == nullptr)
            return false;
        latest = program.get();
        programs.publish (std::move (program));
        return true;
    }

    /** Message thread: takes the program away; the processing thread evaluates nothing. */
    void clear()
    {
        latest = nullptr;
        programs.publish (nullptr);
    }

    /** Message thread: whether the program in place ran out of its budget. */
    bool hasRunAway() const noexcept { return latest != nullptr && latest->hasRunAway(); }

    /** Message thread: why the program in place was stopped (none while it runs). */
    EvaluationStop getStop() const noexcept { return latest != nullptr ? latest->getStop() : EvaluationStop::none; }

    bool hasProgram() const noexcept { return latest != nullptr; }

    /** The processing thread's hold on the program in place for one processing block; null
        before anything compiled. */
    class Reader
    {
    public:
        explicit Reader (ExpressionSlot& slot) noexcept : reader (slot.programs) {}
        const CompiledExpression* get() const noexcept { return reader.get(); }
        const CompiledExpression* operator->() const noexcept { return reader.get(); }

    private:
        RealtimeSnapshot<CompiledExpression>::Reader reader;
    };

private:
    RealtimeSnapshot<CompiledExpression> programs;

    // The message thread's view of the program it published last: it stays alive until the
    // next publish, which only the message thread makes.
    const CompiledExpression* latest = nullptr;
};

} // namespace brivota
