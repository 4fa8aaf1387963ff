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
