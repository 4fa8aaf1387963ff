#pragma once

#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/ScriptCodeEditor.h"

namespace brivota
{

/** The script editor of the MIDI Script block (its view shows the message bytes). */
class MIDIScript::MIDIScriptEditor : public ScriptCodeEditor
{
public:
    explicit MIDIScriptEditor (MIDIScript& block) : ScriptCodeEditor (block, block.getScript(), block.savedScripts, true) {}
};

} // namespace brivota
