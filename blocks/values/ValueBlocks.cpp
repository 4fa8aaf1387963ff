#include "blocks/values/ValueBlocks.h"

#include "blocks/values/ArithmeticBlocks.h"
#include "blocks/values/Macro.h"
#include "blocks/values/MacroPortBlocks.h"
#include "blocks/values/SendReceive.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerValueBlocks (InternalPluginFormat& format)
{
    format.registerBlock<MacroInput>();
    format.registerBlock<MacroOutput>();
    format.registerBlock<MacroInputAudio>();
    format.registerBlock<MacroOutputAudio>();
    format.registerBlock<MacroInputValue>();
    format.registerBlock<MacroOutputValue>();
    format.registerBlock<Macro>();
    format.registerBlock<Send>();
    format.registerBlock<Receive>();
    format.registerBlock<ValueAbs>();
    format.registerBlock<Sum>();
    format.registerBlock<Subtract>();
    format.registerBlock<Multiply>();
    format.registerBlock<Divide>();
}

} // namespace brivota
