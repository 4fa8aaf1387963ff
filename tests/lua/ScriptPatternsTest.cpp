// The pattern functions scripts get (string.find, match, gmatch, gsub) answer as LuaJIT's own,
// case by case, with the same results and the same errors, over a table of the corner cases and
// many generated ones; and unlike LuaJIT's, a pattern that backtracks without end is stopped by
// the deadline of the call running it.

#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "lua/ScriptDeadline.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

/** Runs `chunk` in a guarded state that kept LuaJIT's own four functions as original.find,
    original.match, original.gmatch and original.gsub; the chunk's result (a text), or the error. */
juce::String runCompared (const char* chunk)
{
    LuaRuntime r;
    // A build without LuaJIT answers with a text that neither ends in "compared\n" nor starts with
    // a number, so both comparing tests fail instead of passing with nothing compared.
    if (r.hasError())
        return "no LuaJIT";
    r.openLibs();
    const char* keep = "original = { find = string.find, match = string.match, gmatch = string.gmatch, gsub = string.gsub }";
    // The originals are stored before guard() runs; after it string.find and the other three are
    // the guarded ones, and a comparison would set a function against itself. The table is a
    // global because the chunk is loaded separately and could not see a local of this one.
    if (r.loadString (keep) != lua::ok || r.pcall (0, 0) != lua::ok)
        return "cannot keep the originals";
    ScriptDeadline::guard (r);

    if (r.loadString (chunk) != lua::ok)
        return juce::String ("does not load: ") + r.toString (-1);
    // One deadline covers the whole chunk with its thousands of calls, hence the ten minutes. It
    // ends only the guarded side: LuaJIT's own functions are not stopped while they backtrack, so
    // the cases must be ones that both sides finish.
    ScriptDeadline::Scope call (r, std::chrono::seconds (600));
    if (r.pcall (0, 1) != lua::ok)
        return juce::String ("fails: ") + r.toString (-1);
    return r.toString (-1);
}

// Compares each call of the four functions, through pcall on both sides (so that errors name
// no function and no line on either), by every value returned.
const char* const comparer = R"lua(
local function pack (...) return { n = select ('#', ...), ... } end
local function show (t)
  local parts = {}
  for i = 1, t.n do
    local v = t[i]
    parts[i] = type (v) == 'string' and string.format ('%q', v) or tostring (v)
  end
  return '{' .. table.concat (parts, ', ') .. '}'
end
local function same (a, b)
  if a.n ~= b.n then return false end
  for i = 1, a.n do if a[i] ~= b[i] then return false end end
  return true
end
-- gmatch: every round of the loop, as text.
local function rounds (gmatch, s, p)
  local out = {}
  for a, b, c in gmatch (s, p) do
    out[#out + 1] = tostring (a) .. '|' .. tostring (b) .. '|' .. tostring (c)
    if #out > 200 then break end
  end
  return table.concat (out, ',')
end
local replacements = {
  ['first capture'] = function (a) return a end,
  ['nothing'] = function () return nil end,
  ['false'] = function () return false end,
  ['a number'] = function () return 42.5 end,
  ['a table'] = function () return {} end,
}
mismatches, compared = {}, 0
function compare (name, ...)
  local a, b
  if name == 'gmatch' then
    a = pack (pcall (rounds, original.gmatch, ...))
    b = pack (pcall (rounds, string.gmatch, ...))
  else
    a = pack (pcall (original[name], ...))
    b = pack (pcall (string[name], ...))
  end
  compared = compared + 1
  if not same (a, b) and #mismatches < 20 then
    mismatches[#mismatches + 1] = name .. show (pack (...)) .. ': LuaJIT ' .. show (a) .. ', ours ' .. show (b)
  end
end
function replacement (key) return replacements[key] end
function result () return compared .. ' compared\n' .. table.concat (mismatches, '\n') end
)lua";

TEST (ScriptPatterns, AnswerAsLuaJitsOwnInTheCornerCases)
{
    // Comparer and cases run as one chunk, so the cases can call compare, replacement and result.
    // In the raw string an escape such as \0 stays a backslash and a digit until Lua reads it, so
    // the text passed as a C string is not cut short. The inits start with nil, where ipairs would
    // stop at once; they are walked by index instead.
    const juce::String cases = juce::String (comparer) + R"lua(
local subjects = { '', 'a', 'abc', 'hello world', 'aaa', 'a.b.c', '(foo(bar))baz', 'x\0y', 'THE (quick) fox', '  trim  ',
                   '12ab34', 'a+b', '%d', '\255\128', 'key=value; other=thing', string.rep ('a', 30) }
local patterns = { '', 'a', 'b', '^a', 'a$', '^$', '.', '%a+', '%d+', '%s*', '(%a+)', '()a()', '(a)(b)', '%bxy', '%b()',
                   '%f[%a]%a+', '%f[%z]', '[a-c]+', '[^%s]+', '[%]]', '[]]', '[^]]', 'a-b', 'a-', '.-', '(.-)%)',
                   '(a*(.)%w(%s*))', '%', '[a', '%f', '%fa', '%b', '%b(', '(', ')', 'a)', '%1', '(a)%1', '(a)%2', '((a)',
                   '%z', '%Z', '%g+', '%G', '%p+', '%x+', '%c', '%u%l', '%A+', '%W', '[%a-]', '[a-]', '[-a]', 'x\0y', '\0',
                   'a?a?a?aaa', '%.', '%%', '%w+=%w+', '(%w+)=(%w+)', '^(%s*)(.-)(%s*)$', string.rep ('(', 32) .. string.rep (')', 32),
                   string.rep ('(', 33) .. string.rep (')', 33), 'a*$', '$a', '^', 'b*', '[^a]*', '()', '(()' }
local inits = { nil, 1, 2, 0, -1, -3, 4, 100, -100, 2^40, -2^40, 1.7, '2', 'x', {} }
for _, s in ipairs (subjects) do
  for _, p in ipairs (patterns) do
    compare ('find', s, p)
    compare ('find', s, p, nil, true)
    compare ('match', s, p)
    compare ('gmatch', s, p)
    compare ('gsub', s, p, '<%0>')
    compare ('gsub', s, p, '%1-%2')
    compare ('gsub', s, p, 'x%')
    compare ('gsub', s, p, '%x%%')
    compare ('gsub', s, p, replacement ('first capture'))
    compare ('gsub', s, p, replacement ('nothing'), 2)
    compare ('gsub', s, p, { a = 'A', hello = false, b = 7 })
    for i = 1, 15 do
      compare ('find', s, p, inits[i])
      compare ('match', s, p, inits[i])
    end
  end
end
-- Items nested as deep as LuaJIT allows, and one deeper (on subjects they cannot match, which
-- would backtrack for ever).
for _, s in ipairs ({ '', 'b', 'bbb' }) do
  for _, p in ipairs ({ string.rep ('a?', 198), string.rep ('a?', 199), string.rep ('a?', 200), string.rep ('a?', 199) .. 'b' }) do
    compare ('find', s, p) compare ('match', s, p) compare ('gmatch', s, p) compare ('gsub', s, p, '-')
  end
end
-- Arguments of the wrong kind, counts and flags.
compare ('find') compare ('find', 'a') compare ('find', nil, 'a') compare ('find', {}, 'a') compare ('find', 'a', {})
compare ('find', 12, 2) compare ('find', 'a1b', 1) compare ('find', 'a.b', '.', 1, false) compare ('find', 'a.b', '.', 1, 0)
compare ('find', 'a.b', '.', 1, 'yes') compare ('match', 123, '%d') compare ('gmatch', 'a', nil) compare ('gmatch', 45, 5)
compare ('gsub', 'abc', 'b', true) compare ('gsub', 'abc', 'b') compare ('gsub', 'abc', 'b', nil)
compare ('gsub', 'abc', '%w', replacement ('a table')) compare ('gsub', 'abc', '%w', replacement ('a number'))
compare ('gsub', 'abc', '%w', replacement ('false')) compare ('gsub', 'abc', '', '-')
for _, n in ipairs ({ 0, 1, 2, -1, 2^40, 1e300, 0/0, 2.9, '1', 'x' }) do compare ('gsub', 'abcabc', '%w', '.', n) end
compare ('gsub', 'abc', 'b', 5) compare ('gsub', 'hello', '(l)(l)', '%2%1') compare ('gsub', 'hello', 'l+', '%1')
compare ('gsub', string.rep ('ab', 3000), 'b', 'xyz') compare ('gsub', string.rep ('x', 70000), '', '.')
return result ()
)lua";

    const auto answer = runCompared (cases.toRawUTF8());
    // result() puts the mismatches after the line with the count, so the answer ends there only
    // when none was recorded. The comparer keeps at most 20 of them but goes on counting calls.
    EXPECT_TRUE (answer.endsWith ("compared\n")) << answer;
    // getIntValue() reads the leading number and gives 0 for a text such as "fails: ...". Each
    // pair of subject and pattern makes 41 comparisons (11, then find and match with 15 starts
    // each), so 16 subjects give 656 for a single pattern.
    EXPECT_GT (answer.getIntValue(), 1000) << answer;
}

TEST (ScriptPatterns, AnswerAsLuaJitsOwnInGeneratedCases)
{
    // The fixed seed repeats the same cases at each run. Pieces are joined without regard to
    // syntax, so a '[' or '%' at the end gives a malformed pattern, and then the two error
    // messages are compared. Subjects of at most 10 letters and patterns of at most 6 pieces keep
    // the backtracking short, which LuaJIT's own side needs.
    const juce::String cases = juce::String (comparer) + R"lua(
math.randomseed (20240611)
local pieces = { 'a', 'b', 'x', '.', '%a', '%d', '%s', '%w', '%p', '%x', '%u', '%l', '%c', '%g', '%z', '%A', '%S', '[ab]', '[^a]',
                 '[a-c]', '[%d%s]', '[%]]', '[', ']', '%', '%b()', '%bab', '%f[%w]', '%f[^a]', '(', ')', '()', '%1', '%2',
                 '*', '+', '-', '?', '^', '$', '\0', '%%', '%.', '(a)', '(.-)', '(%w+)' }
local letters = { 'a', 'b', 'A', '1', ' ', '(', ')', '.', '%', '\0', '\255', 'x', ']' }
local function generated (from, most)
  local t = {}
  for i = 1, math.random (0, most) do t[i] = from[math.random (#from)] end
  return table.concat (t)
end
local texts = { '%0', '%1', '[%2]', '%', '%%', 'x', '' }
for round = 1, 6000 do
  local s, p = generated (letters, 10), generated (pieces, 6)
  local init = ({ nil, 1, -2, 3, 20 })[math.random (5)]
  compare ('find', s, p, init)
  compare ('match', s, p, init)
  compare ('gmatch', s, p)
  compare ('gsub', s, p, texts[math.random (#texts)], ({ nil, 1, 3 })[math.random (3)])
end
return result ()
)lua";

    const auto answer = runCompared (cases.toRawUTF8());
    EXPECT_TRUE (answer.endsWith ("compared\n")) << answer;
    // 6000 rounds of four comparisons each. The count is exact because compare() catches the
    // functions' errors through pcall and counts the call either way.
    EXPECT_EQ (answer.getIntValue(), 24000) << answer;
}

TEST (ScriptPatterns, EachFunctionAndTheStringMethodsAreStoppedByTheDeadline)
{
    ScriptTestBlock block;
    ScratchLuaFolder folder;
    LuaScriptHost host (block, LuaLibrary::getInstance(), folder.get());
    block.host = &host;
    const std::chrono::milliseconds budget { 100 };
    // The script sets s to 4000 times 'a', and p to twelve lazy 'a-' before a 'b' that s does not
    // contain. From the first position alone the twelve can share out the letters in more than
    // 10^34 ways before the match fails. The last call is only quadratic, about 2 * 10^10 steps
    // for 200000 open brackets, and tests the scan inside one %b item.
    const char* const calls[] = {
        "string.find (s, p)", "string.match (s, p)", "for x in string.gmatch (s, p) do end", "string.gsub (s, p, 'x')",
        "s:find (p)", "s:match (p)", "s:gsub (p, '%0')",
        // A balanced match over a long unbalanced subject at every position.
        "string.find (string.rep ('(', 200000), '%b()')",
    };
    for (auto* call : calls)
    {
        SCOPED_TRACE (call);
        host.setBudgets (LuaScriptHost::audioBudget, budget);
        // Compiled anew for each call, because a script that was stopped does not stay ready to
        // run.
        ASSERT_TRUE (compileScript (host, juce::String ("s, p = string.rep ('a', 4000), string.rep ('a-', 12) .. 'b'\n"
                                                        "function f () ") + call + " end"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (host.call ("f"));
        const auto took = std::chrono::steady_clock::now() - start;
        // A call that ended sooner would have failed for another reason, such as a pattern error,
        // and not by the deadline.
        EXPECT_GE (took, budget);
        // Room for a slow machine, widened by waitScale; a function that did not look at the
        // deadline while matching would run far past it.
        EXPECT_LT (took, budget + std::chrono::milliseconds (1500 * waitScale));
        // Only the end is compared, since a log line starts with its time.
        EXPECT_TRUE (host.getLog().endsWith ("error calling f() : script stopped: it ran longer than 100 ms")) << host.getLog();
    }
}

} // namespace
} // namespace brivota::test
