/*
 * Passes the base class the block's identifier and otherwise empty arguments.
 */
#include "blocks/values/Macro.h"

namespace brivota
{

Macro::Macro() : InternalPlugin (getIdentifier(), {}, {}, {}, {}) {}

} // namespace brivota
