// Build tool: makes, from the table of exported functions, the scripts' prelude, the
// reference's table of functions and the linker lists of the program and the plug-in.
//
//   script_exports_generator <ScriptRecords.h> <doc template> <prelude> <doc> <list folder>
//
// The list folder gets tessel_exports.dynlist (the program's dynamic list), .version (the
// plug-in's version script), _keep.ld (pulls every function into the link), and the two
// lists again as _media.dynlist and _media_keep.ld for programs without the app layer (tests).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lua/exports/ScriptExports.h"

namespace
{
using brivota::scriptexports::table;

struct Layout
{
    const char* record;
    const char* field; // null: the record's size
    std::size_t value;
};

#define SIZE_OF(r) Layout { #r, nullptr, sizeof (r) }
#define OFFSET_OF(r, f) Layout { #r, #f, offsetof (r, f) }
const Layout layouts[] = {
    SIZE_OF (tessel_PointF), SIZE_OF (tessel_PointI), SIZE_OF (tessel_RectI), SIZE_OF (tessel_RectF),
    SIZE_OF (tessel_LineF), SIZE_OF (tessel_Transform), SIZE_OF (tessel_StrokeType),
    OFFSET_OF (tessel_StrokeType, endCapStyle),
    SIZE_OF (tessel_PositionInfo), OFFSET_OF (tessel_PositionInfo, timeInSamples),
    OFFSET_OF (tessel_PositionInfo, ppqPositionOfLastBarStart), OFFSET_OF (tessel_PositionInfo, frameRate),
    OFFSET_OF (tessel_PositionInfo, isPlaying), OFFSET_OF (tessel_PositionInfo, isRecording),
    OFFSET_OF (tessel_PositionInfo, ppqLoopStart), OFFSET_OF (tessel_PositionInfo, isLooping),
    SIZE_OF (tessel_ReaderRecord), OFFSET_OF (tessel_ReaderRecord, sampleRate),
    OFFSET_OF (tessel_ReaderRecord, bitsPerSample), OFFSET_OF (tessel_ReaderRecord, lengthInSamples),
    OFFSET_OF (tessel_ReaderRecord, numChannels), OFFSET_OF (tessel_ReaderRecord, usesFloatingPointData),
};

// The names VST3 hosts look up in the bundle.
const char* const pluginEntryPoints[] = { "GetPluginFactory", "ModuleEntry", "ModuleExit" };

std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error (std::string ("cannot read ") + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written only when changed, so that what depends on it is not rebuilt for nothing.
void writeFile (const char* path, const std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (in)
    {
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str() == text)
            return;
    }
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    if (! out)
        throw std::runtime_error (std::string ("cannot write ") + path);
}

std::string between (const std::string& text, const std::string& begin, const std::string& end)
{
    const auto a = text.find (begin);
    const auto b = text.find (end);
    if (a == std::string::npos || b == std::string::npos || b < a)
        throw std::runtime_error ("the records header lacks its marker lines");
    const auto from = text.find ('\n', a) + 1;
    const auto to = text.rfind ('\n', b);
    return text.substr (from, to - from + 1);
}

std::string htmlEscaped (const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        switch (c)
        {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string declaration (const brivota::scriptexports::Entry& e)
{
    return std::string (e.result) + " " + e.name + e.parameters + ";";
}

std::string prelude (const std::string& records)
{
    std::ostringstream s;
    s << "-- The functions the program (and the plug-in) export for scripts, declared to LuaJIT.\n"
         "-- Made by the build from the table of exported functions: do not edit.\n"
         "--   local tessel = require ('include/tessel')\n"
         "--   tessel.add_routing (ffi.cast ('void**', main_host_window)[0], 2, 0, 3, 0)\n"
         "-- Linux x86-64, System V: bool is one byte; records have their fields' natural alignment\n"
         "-- and are passed by value as System V passes them; a record result comes back through\n"
         "-- the first argument, which is returned. The graph functions answer 1 (done or posted)\n"
         "-- or 0 (refused).\n"
         "local ffi = require ('ffi')\n\n"
         "ffi.cdef [[\n"
      << records << "\n";
    for (const auto& e : table)
        s << declaration (e) << "\n";
    s << "]]\n\n-- The layouts as the program was built with them.\n";
    for (const auto& l : layouts)
    {
        if (l.field == nullptr)
            s << "assert (ffi.sizeof ('" << l.record << "') == " << l.value << ", '" << l.record << ": size differs')\n";
        else
            s << "assert (ffi.offsetof ('" << l.record << "', '" << l.field << "') == " << l.value << ", '" << l.record
              << "." << l.field << ": offset differs')\n";
    }
    s << "\n-- The program exports them itself; a plug-in, which hosts load privately, through its file.\n"
         "if type (tessel_binary_path) == 'string' and tessel_binary_path:match ('%.so$') then\n"
         "  return ffi.load (tessel_binary_path)\n"
         "end\n"
         "return ffi.C\n";
    return s.str();
}

std::string docSection (const std::string& records)
{
    std::ostringstream s;
    s << "<h2>Exported functions</h2>\n"
         "<p>The program, and the plug-in, export these C functions. <code>require ('include/tessel')</code> declares them to\n"
         "LuaJIT and returns the library to call them through (<code>ffi.C</code> in the program, <code>ffi.load (tessel_binary_path)</code>\n"
         "in the plug-in). The graph functions take the main window, <code>ffi.cast (\"void**\", main_host_window)[0]</code>, and\n"
         "answer 1 (done, or posted to the message thread) or 0 (refused: no window, no such block or pin).</p>\n"
         "<p>Linux x86-64, System V calling convention: <code>bool</code> is one byte (0 or 1); records have their fields'\n"
         "natural alignment and are passed by value as System V passes them; a record result comes back through\n"
         "the first argument, which the function returns. MIDI buffer bytes are records of an int32 sample\n"
         "position, a uint16 byte count n and n bytes, in ascending position, with no gap.</p>\n"
         "<pre>\n"
      << htmlEscaped (records) << "</pre>\n"
         "<table>\n<tr><th>function</th><th>what it does</th></tr>\n";
    for (const auto& e : table)
        s << "<tr><td><code>" << htmlEscaped (declaration (e)) << "</code></td><td>" << htmlEscaped (e.doc) << "</td></tr>\n";
    s << "</table>\n";
    return s.str();
}

bool wanted (const brivota::scriptexports::Entry& e, bool mediaOnly)
{
    return ! mediaOnly || std::string (e.group) == "media";
}

std::string dynamicList (bool mediaOnly)
{
    std::string s = "{\n";
    for (const auto& e : table)
        if (wanted (e, mediaOnly))
            s += std::string ("  ") + e.name + ";\n";
    return s + "};\n";
}

std::string versionScript()
{
    std::string s = "{\n  global:\n";
    for (const auto* name : pluginEntryPoints)
        s += std::string ("    ") + name + ";\n";
    for (const auto& e : table)
        s += std::string ("    ") + e.name + ";\n";
    return s + "  local: *;\n};\n";
}

// Keeps every function in the link although nothing in the program calls it.
std::string keepScript (bool mediaOnly)
{
    std::string s = "EXTERN (\n";
    for (const auto& e : table)
        if (wanted (e, mediaOnly))
            s += std::string ("  ") + e.name + "\n";
    return s + ")\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr << "usage: script_exports_generator records.h doc-template prelude doc list-folder\n";
        return 2;
    }
    try
    {
        const auto records = between (readFile (argv[1]), "/* records begin */", "/* records end */");
        const std::string marker = "<!-- exported functions -->";
        auto doc = readFile (argv[2]);
        const auto at = doc.find (marker);
        if (at == std::string::npos)
            throw std::runtime_error ("the reference lacks the marker " + marker);
        doc.replace (at, marker.size(), docSection (records));

        writeFile (argv[3], prelude (records));
        writeFile (argv[4], doc);
        const std::string lists = std::string (argv[5]) + "/tessel_exports";
        writeFile ((lists + ".dynlist").c_str(), dynamicList (false));
        writeFile ((lists + ".version").c_str(), versionScript());
        writeFile ((lists + "_keep.ld").c_str(), keepScript (false));
        writeFile ((lists + "_media.dynlist").c_str(), dynamicList (true));
        writeFile ((lists + "_media_keep.ld").c_str(), keepScript (true));
    }
    catch (const std::exception& e)
    {
        std::cerr << "script_exports_generator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
