#pragma once

#include "blocks/expression/Script.h"
#include "blocks/expression/ScriptCodeEditor.h"

namespace brivota
{

/** The script editor of the Script block (its view has no message lines). */
class Script::ScriptEditor : public ScriptCodeEditor
{
public:
    explicit ScriptEditor (Script& block) : ScriptCodeEditor (block, block.getScript(), block.savedScripts, false) {}
};

} // namespace brivota
