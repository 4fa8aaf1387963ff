// The program's one translation unit with ExprTk in it: the header costs about a minute and
// much memory per compile, so nothing else includes it.
#include "blocks/expression/ExpressionEnvironment.h"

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
    counts every condition test of the whole evaluation instead. */
struct EvaluationBudget
{
    std::uint64_t remaining;
    bool exhausted = false;
};

// The budget of the evaluation running on this thread; none while compiling.
thread_local EvaluationBudget* runningBudget = nullptr;

/** Spends one condition test; false once the budget is gone, and from then on. */
inline bool spendConditionTest() noexcept
{
    auto* budget = runningBudget;
    if (budget == nullptr)
        return true;
    if (budget->remaining == 0)
    {
        budget->exhausted = true;
        return false;
    }
    --budget->remaining;
    return true;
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
        return files.getline (ScalarView (parameters[0])(), result) ? 1.0 : 0.0;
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

CompiledExpression::CompiledExpression (std::unique_ptr<Program> p, std::uint64_t b)
    : program (std::move (p)), budget (b)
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
    EvaluationBudget spending { budget };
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
            // their loops); a string that cannot grow any more would land here.
        }
    }

    if (! completed)
    {
        result = std::numeric_limits<double>::quiet_NaN();
        ranAway.store (true, std::memory_order_relaxed);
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
    tables->parser.dec().collect_variables() = true;
}

ExpressionEnvironment::~ExpressionEnvironment() = default;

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
            return nullptr;
        }

        std::vector<std::pair<std::string, Parser::symbol_type>> named;
        tables->parser.dec().symbols (named);
        for (auto& [name, type] : named)
            if (type == Parser::e_st_variable)
                program->variables.push_back (name);

        return std::unique_ptr<CompiledExpression> (new CompiledExpression (std::move (program), budget));
    }
    catch (const std::exception& e)
    {
        // Memory ExprTk could not get for an odd text: that text does not compile.
        lastError = e.what();
        return nullptr;
    }
}

} // namespace brivota
