#include "blocks/expression/ExpressionBlocks.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerExpressionBlocks (InternalPluginFormat& format)
{
    format.registerBlock<Expression>();
    format.registerBlock<MIDIExpression>();
}

} // namespace brivota
