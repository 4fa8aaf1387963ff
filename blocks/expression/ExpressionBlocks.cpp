/*
 * Hands the four expression block types to the block factory, one call each; a further block type
 * of this layer needs its own call here.
 */
#include "blocks/expression/ExpressionBlocks.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerExpressionBlocks (InternalPluginFormat& format)
{
    format.registerBlock<Expression>();
    format.registerBlock<MIDIExpression>();
    format.registerBlock<MIDIScript>();
    format.registerBlock<Script>();
}

} // namespace brivota
