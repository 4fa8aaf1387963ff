/*
 * Sends a refused call's reason to the log of the running script, and tests integer coordinates
 * before use. areCoordinates reports through refuse and stops at the first bad value.
 */
#include "lua/exports/ScriptRefusals.h"

#include <cstdarg>
#include <cstdio>

#include "lua/LuaScriptHost.h"

namespace brivota::scriptexports
{

void refuse (const char* function, const char* reasonFormat, ...)
{
    auto* host = LuaScriptHost::current();
    if (host == nullptr)
        return;

    char reason[256];
    va_list arguments;
    va_start (arguments, reasonFormat);
    // Cuts a longer reason to 255 characters plus the terminator, which keeps it on the stack.
    std::vsnprintf (reason, sizeof (reason), reasonFormat, arguments);
    va_end (arguments);
    host->logRefusal (function, reason);
}

bool areCoordinates (const char* function, std::initializer_list<int> values)
{
    for (auto v : values)
    {
        if (! isCoordinate (v))
        {
            refuse (function, "%d is outside the coordinates JUCE draws with (-%d to %d)", v, largestCoordinate, largestCoordinate);
            return false;
        }
    }
    return true;
}

} // namespace brivota::scriptexports
