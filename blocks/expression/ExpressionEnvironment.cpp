// The program's one translation unit with ExprTk in it: the header costs about a minute and
// much memory per compile, so nothing else includes it.
#include "blocks/expression/ExpressionEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

// ExprTk's extra node kinds for common shapes of expression (x op y, a*x+b, ...): the language
// stays the same, evaluations take a little longer, and this file compiles in half the time
// and memory.
#define exprtk_disable_enhanced_features
#include <mrpt/3rdparty/exprtk.hpp>

#include "blocks/expression/BlockRandom.h"
#include "blocks/expression/ExpressionText.h"
#include "blocks/expression/ScriptFiles.h"
#include "blocks/expression/ScriptLanguage.h"
#include "blocks/expression/ScriptMidiOutput.h"
#include "blocks/expression/ScriptPrintQueue.h"

namespace brivota
{
namespace
{
/** What one evaluation may still spend. ExprTk's own loop check counts per run of a loop and
    starts again each time a loop starts, so loops inside an endless loop would multiply it; this
    counts every condition test of the whole evaluation instead, and the string work with it. */
struct EvaluationBudget
{
    std::uint64_t remaining;
    // Only a program with a loop can run long: only its evaluations look at the clock.
    bool timed;
    std::chrono::steady_clock::time_point deadline {};
    bool exhausted = false;
    EvaluationStop stop = EvaluationStop::none;
};

// How often evaluations on this thread have read the clock.
thread_local std::uint64_t clockReads = 0;

std::chrono::steady_clock::time_point readClock() noexcept
{
    ++clockReads;
    return std::chrono::steady_clock::now();
}

/** Condition tests between two looks at the clock. */
constexpr std::uint64_t testsPerClockCheck = 32;

// The budget of the evaluation running on this thread; none while compiling.
thread_local EvaluationBudget* runningBudget = nullptr;

/** Bytes of string work (copied, compared or searched) that cost one step of the budget: about
    what one condition test costs. */
constexpr std::uint64_t bytesPerStep = 64;

void stopEvaluation (EvaluationBudget& budget, EvaluationStop why) noexcept
{
    if (! budget.exhausted)
        budget.stop = why;
    budget.exhausted = true;
    budget.remaining = 0;
}

/** Spends one condition test; false once the budget is gone, and from then on. */
inline bool spendConditionTest() noexcept
{
    auto* budget = runningBudget;
    if (budget == nullptr)
        return true;
    if (budget->remaining == 0)
    {
        stopEvaluation (*budget, EvaluationStop::overBudget);
        return false;
    }
    --budget->remaining;
    // Whole-vector operations are not counted by element: a loop of them (over a million-byte
    // raw, say) is held to the time instead.
    if (budget->timed && budget->remaining % testsPerClockCheck == 0 && readClock() > budget->deadline)
    {
        stopEvaluation (*budget, EvaluationStop::overBudget);
        return false;
    }
    return true;
}

/** Spends the steps of some bytes of string work; false (the work is not to be done) once the
    budget is gone, and from then on. */
inline bool spendStringWork (std::uint64_t bytes) noexcept
{
    auto* budget = runningBudget;
    if (budget == nullptr)
        return true;
    const std::uint64_t steps = 1 + bytes / bytesPerStep;
    if (budget->exhausted || budget->remaining < steps)
    {
        stopEvaluation (*budget, EvaluationStop::overBudget);
        return false;
    }
    budget->remaining -= steps;
    return true;
}

/** Whether a string of that length may be made; one that may not stops the evaluation. */
inline bool stringMayHave (std::uint64_t length) noexcept
{
    if (length <= ExpressionEnvironment::maxStringLength)
        return true;
    if (auto* budget = runningBudget)
        stopEvaluation (*budget, EvaluationStop::stringTooLong);
    return false;
}

/** A search of a pattern in a text (in, like, ilike) may compare each character of the text
    with each of the pattern's: it is charged as that much work. */
inline bool spendSearch (std::size_t textLength, std::size_t patternLength) noexcept
{
    return spendStringWork ((std::uint64_t) (textLength + 1) * (std::uint64_t) (patternLength + 1));
}

inline bool spendComparison (std::size_t a, std::size_t b) noexcept
{
    return spendStringWork (std::min (a, b));
}
} // namespace
} // namespace brivota

// Every loop of ExprTk tests its condition through these two (while and for loops through the
// first, repeat-until through the second), as do its conditionals. Once the budget is spent,
// every test reads "stop": each loop ends at its next test, however deeply nested, and the
// evaluation comes back soon after.
namespace exprtk::details
{
template <>
inline bool is_true<double> (const std::pair<expression_node<double>*, bool>& node)
{
    return brivota::spendConditionTest() && std::not_equal_to<double>() (0.0, node.first->value());
}

template <>
inline bool is_false<double> (const expression_node<double>* node)
{
    return brivota::spendConditionTest() && std::equal_to<double>() (0.0, node->value());
}

// Strings. Every copy of (a part of) a string asks its range first: the range is held within
// its string (ExprTk would read past the end for s[0:1000] of a shorter s) and charged to the
// budget; once the budget is spent no range is given, and no string work is done. Joining and
// appending keep every string within maxStringLength; comparisons and searches are charged.

template <>
inline bool range_pack<double>::operator() (std::size_t& r0, std::size_t& r1, const std::size_t& size) const
{
    // Each end is a constant or an expression; a range without one gives nothing.
    const auto end = [] (const std::pair<bool, std::size_t>& constant, const std::pair<bool, expression_node_ptr>& computed,
                         std::size_t& r)
    {
        if (constant.first)
            r = constant.second;
        else if (computed.first)
            r = static_cast<std::size_t> (details::numeric::to_int64 (computed.second->value()));
        else
            return false;
        return true;
    };
    if (! end (n0_c, n0_e, r0) || ! end (n1_c, n1_e, r1))
        return false;

    constexpr auto unknown = std::numeric_limits<std::size_t>::max();
    if (size != unknown)
    {
        if (size == 0)
        {
            // ExprTk's empty string: from 0 to "the end", a copy of no characters.
            if (r0 != 0)
                return false;
            r1 = unknown;
        }
        else if (r1 >= size)
            r1 = size - 1;
    }

    cache.first = r0;
    cache.second = r1;
    if (size == 0 && r0 == 0 && r1 == unknown)
        return brivota::spendStringWork (0);
    return r0 <= r1 && brivota::spendStringWork (r1 - r0 + 1);
}

template <>
inline double string_concat_node<double>::value() const
{
    if (initialised_)
    {
        binary_node<double>::branch_[0].first->value();
        binary_node<double>::branch_[1].first->value();

        std::size_t str0_r0 = 0, str0_r1 = 0, str1_r0 = 0, str1_r1 = 0;
        const range_t& range0 = str0_range_ptr_->range_ref();
        const range_t& range1 = str1_range_ptr_->range_ref();

        if (range0 (str0_r0, str0_r1, str0_base_ptr_->size()) && range1 (str1_r0, str1_r1, str1_base_ptr_->size()))
        {
            const std::size_t size0 = (str0_r1 - str0_r0) + 1;
            const std::size_t size1 = (str1_r1 - str1_r0) + 1;

            if (brivota::stringMayHave ((std::uint64_t) size0 + size1))
            {
                value_.assign (str0_base_ptr_->base() + str0_r0, size0);
                value_.append (str1_base_ptr_->base() + str1_r0, size1);
                range_.n1_c.second = value_.size() - 1;
                range_.cache.second = range_.n1_c.second;
            }
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

template <>
inline double assignment_string_node<double, asn_addassignment>::value() const
{
    if (initialised_)
    {
        binary_node<double>::branch_[1].first->value();

        std::size_t r0 = 0, r1 = 0;
        const range_t& range = (*str1_range_ptr_);

        if (range (r0, r1, str1_base_ptr_->size())
            && brivota::stringMayHave ((std::uint64_t) str0_node_ptr_->size() + (r1 - r0) + 1))
        {
            asn_addassignment::execute (str0_node_ptr_->ref(), str1_base_ptr_->base() + r0, (r1 - r0) + 1);
            binary_node<double>::branch_[0].first->value();
        }
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// A string given to a function is read as it is now: ExprTk takes the length it had when the
// text was compiled, and a shorter string would be read past its end.
template <>
inline bool generic_function_node<double, igeneric_function<double>>::populate_value_list() const
{
    for (std::size_t i = 0; i < branch_.size(); ++i)
        expr_as_vec1_store_[i] = branch_[i].first->value();

    for (std::size_t i = 0; i < branch_.size(); ++i)
    {
        range_data_type_t& rdt = range_list_[i];
        if (rdt.range == nullptr)
            continue;

        type_store_t& ts = typestore_list_[i];
        const bool isString = ts.type == type_store_t::e_string;
        const std::size_t size = isString ? rdt.str_node->size() : rdt.size;
        std::size_t r0 = 0, r1 = 0;
        if (! (*rdt.range) (r0, r1, size))
            return false;

        ts.size = rdt.range->cache_size();
        if (isString)
            ts.data = const_cast<char_ptr> (rdt.str_node->base()) + rdt.range->cache.first;
        else
            ts.data = static_cast<char_ptr> (rdt.data) + (rdt.range->cache.first * rdt.type_size);
    }
    return true;
}

#define BRIVOTA_CHARGED_COMPARISON(op, expression)                                                      \
    template <>                                                                                       \
    inline double op<double>::process (const std::string& t1, const std::string& t2)                  \
    {                                                                                                 \
        return brivota::spendComparison (t1.size(), t2.size()) && (expression) ? 1.0 : 0.0;           \
    }

BRIVOTA_CHARGED_COMPARISON (lt_op, t1 < t2)
BRIVOTA_CHARGED_COMPARISON (lte_op, t1 <= t2)
BRIVOTA_CHARGED_COMPARISON (gt_op, t1 > t2)
BRIVOTA_CHARGED_COMPARISON (gte_op, t1 >= t2)
BRIVOTA_CHARGED_COMPARISON (eq_op, t1 == t2)
BRIVOTA_CHARGED_COMPARISON (equal_op, t1 == t2)
BRIVOTA_CHARGED_COMPARISON (ne_op, t1 != t2)
#undef BRIVOTA_CHARGED_COMPARISON

template <>
inline double in_op<double>::process (const std::string& t1, const std::string& t2)
{
    return brivota::spendSearch (t2.size(), t1.size()) && std::string::npos != t2.find (t1) ? 1.0 : 0.0;
}

template <>
inline double like_op<double>::process (const std::string& t1, const std::string& t2)
{
    return brivota::spendSearch (t1.size(), t2.size()) && details::wc_match (t2, t1) ? 1.0 : 0.0;
}

template <>
inline double ilike_op<double>::process (const std::string& t1, const std::string& t2)
{
    return brivota::spendSearch (t1.size(), t2.size()) && details::wc_imatch (t2, t1) ? 1.0 : 0.0;
}

template <>
inline double inrange_op<double>::process (const std::string& t0, const std::string& t1, const std::string& t2)
{
    return brivota::spendStringWork (std::min (t0.size(), t1.size()) + std::min (t1.size(), t2.size()))
           && t0 <= t1 && t1 <= t2 ? 1.0 : 0.0;
}
} // namespace exprtk::details

namespace brivota
{
namespace
{
using SymbolTable = exprtk::symbol_table<double>;
using Expression = exprtk::expression<double>;
using Parser = exprtk::parser<double>;

class RandomFunction : public exprtk::ifunction<double>
{
public:
    explicit RandomFunction (BlockRandom& s) : exprtk::ifunction<double> (0), source (s) {}
    double operator()() override { return (double) source.next(); }

private:
    BlockRandom& source;
};

class Random01Function : public exprtk::ifunction<double>
{
public:
    explicit Random01Function (BlockRandom& s) : exprtk::ifunction<double> (0), source (s) {}
    double operator()() override { return (double) source.next() / 32768.0; }

private:
    BlockRandom& source;
};

using Generic = exprtk::igeneric_function<double>;
using GenericType = Generic::generic_type;
using ParameterList = Generic::parameter_list_t;
using ScalarView = GenericType::scalar_view;
using VectorView = GenericType::vector_view;
using StringView = GenericType::string_view;

/** send: numbers ("T*"), strings read as hex ("S*") or a vector and a count ("VT") become one
    message's bytes in the output's scratch; the output decides whether it is sent. */
class SendFunction : public Generic
{
public:
    explicit SendFunction (ScriptMidiOutput& o) : Generic ("T*|S*|VT"), output (o) {}

    double operator() (const std::size_t& form, ParameterList parameters) override
    {
        if (! output.isOpen())
            return 0.0;

        auto* bytes = output.scratchBytes();
        const int capacity = ScriptMidiOutput::maxMessageBytes;
        int n = 0;

        if (form == 0)
        {
            const auto count = parameters.size();
            for (size_t i = 0; i < count; ++i)
            {
                const auto byte = ScriptLanguage::lowByte (ScalarView (parameters[i])());
                if (byte == 0xF7)
                    break;
                if (n == capacity - 1)
                {
                    n = capacity + 1; // too long for any message: refused below
                    break;
                }
                bytes[n++] = byte;
            }
            // A SysEx is closed here: its numbers end at the first 0xF7 or the last number.
            if (n > 0 && n <= capacity - 1 && bytes[0] == 0xF0)
                bytes[n++] = 0xF7;
        }
        else if (form == 1)
        {
            const auto count = parameters.size();
            for (size_t i = 0; i < count && n <= capacity; ++i)
            {
                const StringView text (parameters[i]);
                if (n == capacity)
                {
                    ++n;
                    break;
                }
                bytes[n++] = (std::uint8_t) ((std::uint32_t) ScriptLanguage::readUnsigned (text.begin(), text.size(), 16) & 0xFFu);
            }
        }
        else
        {
            const VectorView vector (parameters[0]);
            const double count = ScalarView (parameters[1])();
            // A count outside the vector would read past it: refused, nothing sent.
            if (! (count >= 0.0 && count <= (double) vector.size()))
                return 1.0;
            const auto wanted = (size_t) ScriptLanguage::trunc32 (count);
            if (wanted > (size_t) capacity)
            {
                // Only as far as the message needs: a SysEx closes within the scratch or is refused.
                for (size_t i = 0; i < (size_t) capacity; ++i)
                    bytes[i] = ScriptLanguage::lowByte (vector[i]);
                n = capacity;
            }
            else
            {
                for (size_t i = 0; i < wanted; ++i)
                    bytes[i] = ScriptLanguage::lowByte (vector[i]);
                n = (int) wanted;
            }
        }

        if (n > capacity)
            n = 0;
        if (n > 0)
            output.write (n);
        return 1.0;
    }

private:
    ScriptMidiOutput& output;
};

class ToStringFunction : public Generic
{
public:
    ToStringFunction() : Generic ("T", Generic::e_rtrn_string) {}

    double operator() (std::string& result, ParameterList parameters) override
    {
        char text[ScriptLanguage::maxNumberText];
        const auto length = ScriptLanguage::numberToText (ScalarView (parameters[0])(), text);
        result.assign (text, length);
        return 0.0;
    }
};

class ReadUnsignedFunction : public Generic
{
public:
    explicit ReadUnsignedFunction (int b) : Generic ("S"), base (b) {}

    double operator() (ParameterList parameters) override
    {
        const StringView text (parameters[0]);
        return ScriptLanguage::readUnsigned (text.begin(), text.size(), base);
    }

private:
    const int base;
};

/** print and println: ExprTk's io package's output, formatted on the stack and queued. */
class PrintFunction : public Generic
{
public:
    PrintFunction (ScriptPrintQueue& q, bool line) : queue (q), endsLine (line)
    {
        exprtk::enable_zero_parameters (*this);
    }

    double operator() (ParameterList parameters) override
    {
        Text text;
        for (size_t i = 0; i < parameters.size() && text.fits; ++i)
        {
            const auto& parameter = parameters[i];
            if (parameter.type == GenericType::e_scalar)
                text.addScalar (ScalarView (parameter)());
            else if (parameter.type == GenericType::e_vector)
            {
                const VectorView vector (parameter);
                for (size_t k = 0; k < vector.size() && text.fits; ++k)
                {
                    text.addScalar (vector[k]);
                    if (k + 1 < vector.size())
                        text.add (" ", 1);
                }
            }
            else if (parameter.type == GenericType::e_string)
            {
                const StringView s (parameter);
                text.add (s.begin(), s.size());
            }
        }
        if (endsLine)
            text.add ("\n", 1);

        if (! text.fits)
            queue.countDropped();
        else
            queue.push (text.bytes, text.length);
        return 0.0;
    }

private:
    /** One call's text: longer ones are dropped whole (and counted), never cut. */
    struct Text
    {
        char bytes[4096];
        size_t length = 0;
        bool fits = true;

        void add (const char* s, size_t n) noexcept
        {
            if (! fits || length + n > sizeof (bytes))
            {
                fits = false;
                return;
            }
            std::memcpy (bytes + length, s, n);
            length += n;
        }

        void addScalar (double v) noexcept
        {
            char number[ScriptLanguage::maxNumberText];
            const int n = std::snprintf (number, sizeof (number), "%10.5f", v);
            add (number, n < 0 ? 0 : juce::jmin ((size_t) n, sizeof (number) - 1));
        }
    };

    ScriptPrintQueue& queue;
    const bool endsLine;
};

class OpenFunction : public Generic
{
public:
    explicit OpenFunction (ScriptFiles& f) : Generic ("S|SS"), files (f) {}

    double operator() (const std::size_t& form, ParameterList parameters) override
    {
        const std::string name = exprtk::to_str (StringView (parameters[0]));
        const std::string access = form == 0 ? std::string ("r") : exprtk::to_str (StringView (parameters[1]));
        return files.open (name, access);
    }

private:
    ScriptFiles& files;
};

class CloseFunction : public exprtk::ifunction<double>
{
public:
    explicit CloseFunction (ScriptFiles& f) : exprtk::ifunction<double> (1), files (f) {}
    double operator() (const double& handle) override { return files.close (handle) ? 1.0 : 0.0; }

private:
    ScriptFiles& files;
};

class EofFunction : public exprtk::ifunction<double>
{
public:
    explicit EofFunction (ScriptFiles& f) : exprtk::ifunction<double> (1), files (f) {}
    double operator() (const double& handle) override { return files.eof (handle) ? 1.0 : 0.0; }

private:
    ScriptFiles& files;
};

/** write and read: a string or a vector, whole or its first n elements (as bytes of the
    string, or of the doubles). */
class TransferFunction : public Generic
{
public:
    TransferFunction (ScriptFiles& f, bool w) : Generic ("TS|TST|TV|TVT"), files (f), writes (w) {}

    double operator() (const std::size_t& form, ParameterList parameters) override
    {
        const double handle = ScalarView (parameters[0])();
        char* data = nullptr;
        size_t elements = 0, elementSize = 1;
        if (form <= 1)
        {
            StringView text (parameters[1]);
            data = text.begin();
            elements = text.size();
        }
        else
        {
            VectorView vector (parameters[1]);
            data = reinterpret_cast<char*> (vector.begin());
            elements = vector.size();
            elementSize = sizeof (double);
        }
        if (form == 1 || form == 3)
        {
            const double limit = ScalarView (parameters[2])();
            if (! (limit >= 0.0))
                return 0.0;
            elements = juce::jmin (elements, limit < (double) elements ? (size_t) limit : elements);
        }
        const size_t numBytes = elements * elementSize;
        return (writes ? files.write (handle, data, numBytes) : files.read (handle, data, numBytes)) ? 1.0 : 0.0;
    }

private:
    ScriptFiles& files;
    const bool writes;
};

class GetlineFunction : public Generic
{
public:
    explicit GetlineFunction (ScriptFiles& f) : Generic ("T", Generic::e_rtrn_string), files (f) {}

    double operator() (std::string& result, ParameterList parameters) override
    {
        // A line longer than a string may be stops the evaluation, as any string would.
        const bool read = files.getline (ScalarView (parameters[0])(), result, ExpressionEnvironment::maxStringLength + 1);
        if (! stringMayHave (result.size()) || ! spendStringWork (result.size()))
        {
            result.clear();
            return 0.0;
        }
        return read ? 1.0 : 0.0;
    }

private:
    ScriptFiles& files;
};

/** Sets the budget of the evaluations on this thread for its lifetime. */
class BudgetScope
{
public:
    explicit BudgetScope (EvaluationBudget& b) noexcept : previous (runningBudget) { runningBudget = &b; }
    ~BudgetScope() { runningBudget = previous; }

private:
    EvaluationBudget* const previous;
};
} // namespace

//==============================================================================
struct CompiledExpression::Program
{
    Expression expression;
    std::vector<std::string> variables; // as named in the text, in lower case
};

CompiledExpression::CompiledExpression (std::unique_ptr<Program> p, std::uint64_t b, bool loops)
    : program (std::move (p)), budget (b), hasLoops (loops)
{
}

CompiledExpression::~CompiledExpression() = default;

bool CompiledExpression::namesVariable (const char* lowerCaseName) const noexcept
{
    for (const auto& name : program->variables)
        if (name == lowerCaseName)
            return true;
    return false;
}

bool CompiledExpression::evaluate (double& result) const noexcept
{
    EvaluationBudget spending { budget, hasLoops };
    if (hasLoops)
        spending.deadline = readClock() + std::chrono::milliseconds (ExpressionEnvironment::maxEvaluationMilliseconds);
    bool completed = false;
    {
        const BudgetScope scope (spending);
        try
        {
            result = program->expression.value();
            completed = ! spending.exhausted;
        }
        catch (...)
        {
            // Nothing ExprTk throws is expected here (its break and continue are caught inside
            // their loops); memory a string could not get would land here.
            stopEvaluation (spending, EvaluationStop::overBudget);
        }
    }

    if (! completed)
    {
        result = std::numeric_limits<double>::quiet_NaN();
        stop.store ((int) spending.stop, std::memory_order_relaxed);
    }
    return completed;
}

//==============================================================================
struct ExpressionEnvironment::Tables
{
    SymbolTable symbols;
    Parser parser;
    std::vector<std::unique_ptr<exprtk::ifunction<double>>> functions;
    std::vector<std::unique_ptr<exprtk::igeneric_function<double>>> genericFunctions;
    exprtk::rtl::vecops::package<double> vectorOperations;
};

ExpressionEnvironment::ExpressionEnvironment (std::uint64_t evaluationBudget)
    : tables (std::make_unique<Tables>()), budget (evaluationBudget)
{
    tables->parser.settings().set_max_node_depth (maxNodeDepth);
    // ExprTk's parser goes two to four of its levels deeper for each level of brackets (four
    // for -(...) and x ? (...) : y): room for maxNesting levels of any one kind.
    tables->parser.settings().set_max_stack_depth (5 * maxNesting);
    tables->parser.dec().collect_variables() = true;
}

ExpressionEnvironment::~ExpressionEnvironment() = default;

std::uint64_t ExpressionEnvironment::getClockReadsOnThisThread() noexcept
{
    return clockReads;
}

juce::String ExpressionEnvironment::nestingError()
{
    return "nested more than " + juce::String ((int) maxNesting) + " levels deep";
}

bool ExpressionEnvironment::addVariable (const juce::String& name, double& cell)
{
    return tables->symbols.add_variable (name.toStdString(), cell);
}

void ExpressionEnvironment::addGlobalScalars (GlobalVariableStore& store)
{
    for (auto* name : { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" })
        if (auto* cell = store.findValue (name))
            addVariable (name, *cell);
}

bool ExpressionEnvironment::addRandomFunction (const juce::String& name, BlockRandom& source)
{
    auto function = std::make_unique<RandomFunction> (source);
    if (! tables->symbols.add_function (name.toStdString(), *function))
        return false;
    tables->functions.push_back (std::move (function));
    return true;
}

void ExpressionEnvironment::addConstants()
{
    tables->symbols.add_constants();
}

void ExpressionEnvironment::addVectorOperations()
{
    tables->symbols.add_package (tables->vectorOperations);
}

//==============================================================================
bool ExpressionEnvironment::addVector (const juce::String& name, double* cells, size_t size)
{
    return cells != nullptr && size > 0 && tables->symbols.add_vector (name.toStdString(), cells, size);
}

bool ExpressionEnvironment::addStringVariable (const juce::String& name, std::string& text)
{
    return tables->symbols.add_stringvar (name.toStdString(), text);
}

namespace
{
template <typename Function>
bool addGeneric (SymbolTable& symbols, std::vector<std::unique_ptr<exprtk::igeneric_function<double>>>& owned,
                 std::initializer_list<const char*> names, std::unique_ptr<Function> function)
{
    bool any = false;
    for (auto* name : names)
        any = symbols.add_function (name, *function) || any;
    if (any)
        owned.push_back (std::move (function));
    return any;
}
} // namespace

bool ExpressionEnvironment::addSendFunction (ScriptMidiOutput& output)
{
    return addGeneric (tables->symbols, tables->genericFunctions, { "send" }, std::make_unique<SendFunction> (output));
}

void ExpressionEnvironment::addConversionFunctions()
{
    auto& owned = tables->genericFunctions;
    addGeneric (tables->symbols, owned, { "toStr", "valueToStr" }, std::make_unique<ToStringFunction>());
    addGeneric (tables->symbols, owned, { "fromStr", "strToValue" }, std::make_unique<ReadUnsignedFunction> (10));
    addGeneric (tables->symbols, owned, { "bin" }, std::make_unique<ReadUnsignedFunction> (2));
    addGeneric (tables->symbols, owned, { "hex", "hexStrToValue" }, std::make_unique<ReadUnsignedFunction> (16));
}

bool ExpressionEnvironment::addRandom01Function (const juce::String& name, BlockRandom& source)
{
    auto function = std::make_unique<Random01Function> (source);
    if (! tables->symbols.add_function (name.toStdString(), *function))
        return false;
    tables->functions.push_back (std::move (function));
    return true;
}

void ExpressionEnvironment::addMidiByteFunctions()
{
    auto& s = tables->symbols;
    s.add_function ("type", &ScriptLanguage::type);
    s.add_function ("ch", &ScriptLanguage::channel);
    s.add_function ("channel", &ScriptLanguage::channel);
    s.add_function ("bitwise_and", &ScriptLanguage::bitwiseAnd);
    s.add_function ("bitwise_or", &ScriptLanguage::bitwiseOr);
    s.add_function ("bitwise_xor", &ScriptLanguage::bitwiseXor);
    s.add_function ("bitwise_not", &ScriptLanguage::bitwiseNot);
    s.add_function ("bitwise_shiftl", &ScriptLanguage::shiftLeft);
    s.add_function ("bitwise_shiftr", &ScriptLanguage::shiftRight);
    s.add_function ("popcount", &ScriptLanguage::popcount);
    s.add_function ("lzcount32", &ScriptLanguage::lzcount32);
    s.add_function ("lzcount8", &ScriptLanguage::lzcount8);
    s.add_function ("lzcount16", &ScriptLanguage::lzcount16);
    s.add_function ("tzcount", &ScriptLanguage::tzcount);
}

void ExpressionEnvironment::addPrintFunctions (ScriptPrintQueue& queue)
{
    // println only with print, as the two come together.
    if (addGeneric (tables->symbols, tables->genericFunctions, { "print" }, std::make_unique<PrintFunction> (queue, false)))
        addGeneric (tables->symbols, tables->genericFunctions, { "println" }, std::make_unique<PrintFunction> (queue, true));
}

void ExpressionEnvironment::addFileFunctions (ScriptFiles& files)
{
    auto& owned = tables->genericFunctions;
    addGeneric (tables->symbols, owned, { "open" }, std::make_unique<OpenFunction> (files));
    addGeneric (tables->symbols, owned, { "write" }, std::make_unique<TransferFunction> (files, true));
    addGeneric (tables->symbols, owned, { "read" }, std::make_unique<TransferFunction> (files, false));
    addGeneric (tables->symbols, owned, { "getline" }, std::make_unique<GetlineFunction> (files));

    auto close = std::make_unique<CloseFunction> (files);
    if (tables->symbols.add_function ("close", *close))
        tables->functions.push_back (std::move (close));
    auto eof = std::make_unique<EofFunction> (files);
    if (tables->symbols.add_function ("eof", *eof))
        tables->functions.push_back (std::move (eof));
}

bool ExpressionEnvironment::localVectorsFit (const std::string& text)
{
    // ExprTk allocates a local vector of any size up to 2e9 elements while it compiles: the
    // sizes are read here first, each a constant expression of its own.
    std::uint64_t total = 0;
    for (const auto& size : ExpressionText::vectorSizeExpressions (text))
    {
        // A size that defines or indexes vectors itself is never a constant: refused as
        // ExprTk would, without compiling it.
        if (size.find ('[') != std::string::npos)
        {
            lastError = "a vector size that is not a constant";
            return false;
        }

        Expression sizeExpression;
        sizeExpression.register_symbol_table (tables->symbols);
        if (! tables->parser.compile (size, sizeExpression))
        {
            lastError = "a vector size that does not compile";
            return false;
        }
        if (! exprtk::expression_helper<double>::is_constant (sizeExpression))
            continue; // ExprTk refuses it without allocating

        const double elements = sizeExpression.value();
        total += elements >= 0.0 && elements <= (double) maxLocalVectorElements ? (std::uint64_t) elements : maxLocalVectorElements + 1;
        if (total > maxLocalVectorElements)
        {
            lastError = "local vectors of more than " + juce::String ((juce::int64) maxLocalVectorElements) + " elements";
            return false;
        }
    }
    return true;
}

std::unique_ptr<CompiledExpression> ExpressionEnvironment::compile (const juce::String& text)
{
    lastError.clear();
    const auto typed = text.toStdString();
    if (typed.size() > maxTextLength)
    {
        lastError = "a text of more than " + juce::String ((juce::int64) maxTextLength) + " bytes";
        return nullptr;
    }

    if (ExpressionText::bracketDepth (typed) > maxNesting)
    {
        lastError = nestingError();
        return nullptr;
    }

    const auto source = ExpressionText::rewriteHexLiterals (typed);

    if (ExpressionText::hasSwitchWithoutDefault (source))
    {
        lastError = "a switch without a default case";
        return nullptr;
    }

    try
    {
        if (! localVectorsFit (source))
            return nullptr;

        auto program = std::make_unique<CompiledExpression::Program>();
        program->expression.register_symbol_table (tables->symbols);
        if (! tables->parser.compile (source, program->expression))
        {
            lastError = tables->parser.error_count() > 0 ? juce::String (tables->parser.get_error (0).diagnostic)
                                                         : juce::String (tables->parser.error());
            // ExprTk's own depth limits, reached by nesting without brackets (chains of if,
            // of unary minus) or by long chains of operations: told as the limits they are.
            for (size_t e = 0; e < tables->parser.error_count(); ++e)
            {
                const juce::String diagnostic (tables->parser.get_error (e).diagnostic);
                if (diagnostic.contains ("maximum allowed stack depth"))
                    lastError = nestingError();
                else if (diagnostic.contains ("maximum allowed expression depth"))
                    lastError = "more than " + juce::String ((int) maxNodeDepth) + " operations deep";
            }
            return nullptr;
        }

        std::vector<std::pair<std::string, Parser::symbol_type>> named;
        tables->parser.dec().symbols (named);
        for (auto& [name, type] : named)
            if (type == Parser::e_st_variable)
                program->variables.push_back (name);

        return std::unique_ptr<CompiledExpression> (new CompiledExpression (std::move (program), budget,
                                                                            ExpressionText::hasLoop (source)));
    }
    catch (const std::exception& e)
    {
        // Memory ExprTk could not get for an odd text: that text does not compile.
        lastError = e.what();
        return nullptr;
    }
}

} // namespace brivota
