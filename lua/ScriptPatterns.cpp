/*
 * Replaces string.find, match, gmatch and gsub with a backtracking pattern matcher that counts its
 * steps and stops the script once its deadline has passed. Each entry function reads its arguments
 * from the Lua stack, fills a MatchState and tries match at one subject position after another.
 * match walks the pattern and recurses for captures and repeats; the helpers it calls undo their
 * capture changes when the rest of the pattern fails. The captures left after a success are then
 * pushed as Lua values, and gsub gathers its output in Pieces. Errors leave through Lua's own
 * error mechanism.
 */
#include "lua/ScriptPatterns.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string.h>

#include "lua/ScriptDeadline.h"

namespace brivota
{
namespace
{
// LuaJIT's limits: captures in one pattern, nested pattern items.
constexpr int maxCaptures = 32;
constexpr int maxDepth = 200;
// A finished capture has a length of 0 or more, so negative values can mark the two special states
// in the same field.
constexpr std::ptrdiff_t captureUnfinished = -1;
constexpr std::ptrdiff_t capturePosition = -2;
constexpr char escape = '%';

using Api = LuaLibrary::Functions;

// The character classes of LuaJIT's own table: ASCII only, whatever the locale.
bool isDigit (int c) noexcept { return c >= '0' && c <= '9'; }
bool isLower (int c) noexcept { return c >= 'a' && c <= 'z'; }
bool isUpper (int c) noexcept { return c >= 'A' && c <= 'Z'; }
bool isAlpha (int c) noexcept { return isLower (c) || isUpper (c); }
bool isAlnum (int c) noexcept { return isAlpha (c) || isDigit (c); }
bool isSpace (int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl (int c) noexcept { return (c >= 0 && c < 32) || c == 127; }
bool isGraph (int c) noexcept { return c > 32 && c < 127; }
bool isPunct (int c) noexcept { return isGraph (c) && ! isAlnum (c); }
bool isHexDigit (int c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int toLower (int c) noexcept { return isUpper (c) ? c - 'A' + 'a' : c; }

// Going through unsigned char keeps bytes from 128 up positive, so they compare properly in ranges
// and index no class by accident: they belong to none of the classes above, only to the
// complements such as %A.
int byteAt (const char* p) noexcept { return (unsigned char) *p; }

/** A number argument as LuaJIT narrows it to 32 bits: truncated, and anything out of range (or
    not a number) the lowest int, as the processor's conversion gives it. */
std::int32_t toInt32 (double n) noexcept
{
    // The cast is undefined outside the range, hence the test first. The lower bound lets
    // -2147483648.5 through, which truncates to the lowest int; a NaN fails both comparisons.
    return (n > -2147483649.0 && n < 2147483648.0) ? (std::int32_t) n : INT32_MIN;
}

/** An integer argument as LuaJIT's luaL_optint reads it: to 64 bits as the processor converts,
    then its low 32 bits. */
std::int32_t toIntViaInt64 (double n) noexcept
{
    // 4294967297 becomes 1, as only the low 32 bits stay. A value beyond 64 bits, or a NaN,
    // becomes INT64_MIN, whose low 32 bits are 0.
    const std::int64_t wide = (n >= -9223372036854775808.0 && n < 9223372036854775808.0) ? (std::int64_t) n : INT64_MIN;
    return (std::int32_t) (std::uint32_t) (std::uint64_t) wide;
}

// The state of one search, shared by the functions below. Only the first `level` entries of
// `capture` are meaningful; the rest are never initialised. `level` and `depth` are reset for each
// starting position, while `steps` runs on, so that many short attempts still reach a deadline
// check.
struct MatchState
{
    lua_State* L;
    const Api* api;
    ScriptDeadline::Scope* call;
    const char* sourceStart;
    const char* sourceEnd;
    int level = 0;
    int depth = 0;
    unsigned steps = 0;
    struct { const char* start; std::ptrdiff_t length; } capture[maxCaptures];
};

// Raises a Lua error: no destructor of ours is ever skipped (these functions keep none).
[[noreturn]] void fail (MatchState& ms, const char* message)
{
    // The message goes through "%s" because some messages contain a '%' themselves, which would
    // otherwise be read as a format.
    ms.api->luaL_error (ms.L, "%s", message);
    __builtin_unreachable();
}

void step (MatchState& ms)
{
    // The clock is consulted only once in stepsPerDeadlineCheck steps, to keep the cost of a step
    // low. Outside a script's call there is no deadline to ask about.
    if (++ms.steps % ScriptPatterns::stepsPerDeadlineCheck == 0 && ms.call != nullptr && ms.call->isPastDeadline())
        fail (ms, ms.call->getMessage());
}

bool matchClass (int c, int classChar) noexcept
{
    bool result;
    switch (toLower (classChar))
    {
        case 'a': result = isAlpha (c); break;
        case 'c': result = isControl (c); break;
        case 'd': result = isDigit (c); break;
        case 'g': result = isGraph (c); break;
        case 'l': result = isLower (c); break;
        case 'p': result = isPunct (c); break;
        case 's': result = isSpace (c); break;
        case 'u': result = isUpper (c); break;
        case 'w': result = isAlnum (c); break;
        case 'x': result = isHexDigit (c); break;
        case 'z': result = c == 0; break;
        // Not a class letter, so the character after '%' stands for itself: "%." matches only a
        // dot.
        default: return classChar == c;
    }
    // An upper-case letter is the complement of its class: for 'D' the digit test is made and then
    // turned round.
    return isLower (classChar) ? result : ! result;
}

/** `p` at the '[' of a set, `end` at its ']'. */
bool matchBracketClass (int c, const char* p, const char* end) noexcept
{
    bool inSet = true;
    if (*(p + 1) == '^')
    {
        inSet = false;
        ++p;
    }
    // The increment comes first, stepping over '[' or '^'. A ']' placed first is before `end` and
    // so is an ordinary member, as classEnd arranges.
    while (++p < end)
    {
        if (*p == escape)
        {
            ++p;
            if (matchClass (c, byteAt (p)))
                return inSet;
        }
        else if (*(p + 1) == '-' && p + 2 < end)
        {
            // In "[a-f]" p moves from 'a' to 'f' and the two ends are compared, both included. A
            // '-' just before the ']' makes no range, since p + 2 is then `end`, and is matched as
            // itself.
            p += 2;
            if (byteAt (p - 2) <= c && c <= byteAt (p))
                return inSet;
        }
        else if (byteAt (p) == c)
        {
            return inSet;
        }
    }
    return ! inSet;
}

// Returns the position just after one single-character item, where a repeat sign may stand. It
// also checks the item's form, so singleMatch and matchBracketClass can read it without checks of
// their own.
const char* classEnd (MatchState& ms, const char* p)
{
    switch (*p++)
    {
        case escape:
            if (*p == '\0')
                fail (ms, "malformed pattern (ends with '%')");
            return p + 1;
        case '[':
            if (*p == '^')
                ++p;
            // The body runs before the first test for ']', so a ']' right after '[' or '[^' is a
            // member: "[]]" is the set holding just ']'.
            do
            {
                if (*p == '\0')
                    fail (ms, "malformed pattern (missing ']')");
                // The character after a '%' is skipped, so "%]" does not close the set. At the
                // pattern's end it is not skipped, and the next round raises the error.
                if (*(p++) == escape && *p != '\0')
                    ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

bool singleMatch (int c, const char* p, const char* end) noexcept
{
    switch (*p)
    {
        case '.': return true;
        case escape: return matchClass (c, byteAt (p + 1));
        case '[': return matchBracketClass (c, p, end - 1);
        default: return byteAt (p) == c;
    }
}

const char* match (MatchState& ms, const char* s, const char* p);

const char* matchBalance (MatchState& ms, const char* s, const char* p)
{
    if (*p == '\0' || *(p + 1) == '\0')
        fail (ms, "unbalanced pattern");
    // s may be at sourceEnd, where it reads the zero that ends a Lua string; *p was just found not
    // to be zero, so that cannot match.
    if (*s != *p)
        return nullptr;
    const int open = *p, close = *(p + 1);
    int nesting = 1;
    while (++s < ms.sourceEnd)
    {
        step (ms);
        // The closing character is tested first, so with equal delimiters the second one closes.
        // For "%b()" on "(a(b)c)d" the nesting goes 1, 2, 1, 0 and the result points at 'd'.
        if (*s == close)
        {
            if (--nesting == 0)
                return s + 1;
        }
        else if (*s == open)
        {
            ++nesting;
        }
    }
    return nullptr;
}

const char* maxExpand (MatchState& ms, const char* s, const char* p, const char* ep)
{
    // Counts the longest run without recursion, then gives characters back. For "a*ab" on "aaab",
    // i reaches 3, where "ab" fails at 'b'; with i at 2 it matches.
    std::ptrdiff_t i = 0;
    while (s + i < ms.sourceEnd && singleMatch (byteAt (s + i), p, ep))
    {
        step (ms);
        ++i;
    }
    // The longest run first, then one shorter each time.
    for (; i >= 0; --i)
        if (const char* result = match (ms, s + i, ep + 1))
            return result;
    return nullptr;
}

const char* minExpand (MatchState& ms, const char* s, const char* p, const char* ep)
{
    // Tries the rest of the pattern before taking another character, so "<.->" on "<a><b>" stops
    // at "<a>". No step is counted here because each round calls match, which counts one.
    for (;;)
    {
        if (const char* result = match (ms, s, ep + 1))
            return result;
        if (s < ms.sourceEnd && singleMatch (byteAt (s), p, ep))
            ++s;
        else
            return nullptr;
    }
}

const char* startCapture (MatchState& ms, const char* s, const char* p, std::ptrdiff_t what)
{
    const int level = ms.level;
    if (level >= maxCaptures)
        fail (ms, "too many captures");
    ms.capture[level].start = s;
    ms.capture[level].length = what;
    ms.level = level + 1;
    // The rest of the pattern is matched inside this call, so a null result means the capture led
    // nowhere and its slot is freed for another attempt.
    const char* result = match (ms, s, p);
    if (result == nullptr)
        ms.level--;
    return result;
}

const char* endCapture (MatchState& ms, const char* s, const char* p)
{
    // Searching down from the newest finds the innermost open capture: in "(a(b)c)" the first ')'
    // closes the second capture and the last ')' the first one.
    int open = ms.level - 1;
    while (open >= 0 && ms.capture[open].length != captureUnfinished)
        --open;
    if (open < 0)
        fail (ms, "invalid pattern capture");
    ms.capture[open].length = s - ms.capture[open].start;
    const char* result = match (ms, s, p);
    // The capture is opened again on failure, since a shorter or longer run before the ')' may be
    // tried next and must find it unfinished.
    if (result == nullptr)
        ms.capture[open].length = captureUnfinished;
    return result;
}

const char* matchCapture (MatchState& ms, const char* s, int digit)
{
    const int l = digit - '1';
    if (l < 0 || l >= ms.level || ms.capture[l].length == captureUnfinished)
        fail (ms, "invalid capture index");
    // For a position capture the length of -2 becomes a huge unsigned number, so the comparison
    // below fails and a reference to it never matches.
    const auto length = (std::size_t) ms.capture[l].length;
    if ((std::size_t) (ms.sourceEnd - s) >= length && std::memcmp (ms.capture[l].start, s, length) == 0)
        return s + length;
    return nullptr;
}

// Matches the pattern from p at s and returns the end of the match, or null. Plain items loop
// here; captures and repeats recurse for the remaining pattern, so their result is already the
// final one and the loop ends.
const char* match (MatchState& ms, const char* s, const char* p)
{
    // Bounds the C++ stack that recursion uses. Each return lowers the count again at the bottom,
    // while an error skips that and the entry functions start from 0 on the next attempt.
    if (++ms.depth > maxDepth)
        fail (ms, "pattern too complex");
    step (ms);

    for (;;)
    {
        switch (*p)
        {
            case '(':
                s = *(p + 1) == ')' ? startCapture (ms, s, p + 2, capturePosition)
                                    : startCapture (ms, s, p + 1, captureUnfinished);
                break;
            case ')':
                s = endCapture (ms, s, p + 1);
                break;
            case escape:
                if (*(p + 1) == 'b')
                {
                    s = matchBalance (ms, s, p + 2);
                    if (s == nullptr)
                        break;
                    // Passes '%', 'b' and the two delimiters.
                    p += 4;
                    continue;
                }
                if (*(p + 1) == 'f')
                {
                    p += 2;
                    if (*p != '[')
                        fail (ms, "missing '[' after '%f' in pattern");
                    const char* ep = classEnd (ms, p);
                    // The subject counts as having a zero byte before its start and after its end.
                    // "%f[%a]" on "to be" holds at offsets 0 and 3, and takes no character itself,
                    // so s stays as it is.
                    const int previous = s == ms.sourceStart ? 0 : byteAt (s - 1);
                    if (matchBracketClass (previous, p, ep - 1) || ! matchBracketClass (byteAt (s), p, ep - 1))
                    {
                        s = nullptr;
                        break;
                    }
                    p = ep;
                    continue;
                }
                if (isDigit (byteAt (p + 1)))
                {
                    s = matchCapture (ms, s, byteAt (p + 1));
                    if (s == nullptr)
                        break;
                    p += 2;
                    continue;
                }
                goto item;
            // A zero byte ends the pattern, and reaching it means that everything before it has
            // matched.
            case '\0':
                break;
            // An anchor only as the pattern's last character; anywhere else it is an ordinary
            // character.
            case '$':
                if (*(p + 1) != '\0')
                    goto item;
                if (s != ms.sourceEnd)
                    s = nullptr;
                break;
            default:
            item:
            {
                const char* ep = classEnd (ms, p);
                // The end test must come first: '.' or a complement such as %A would otherwise
                // accept the zero byte past the subject.
                const bool matches = s < ms.sourceEnd && singleMatch (byteAt (s), p, ep);
                switch (*ep)
                {
                    case '?':
                        if (matches)
                            if (const char* result = match (ms, s + 1, ep + 1))
                            {
                                s = result;
                                break;
                            }
                        // Reached when the character is absent or when taking it made the rest
                        // fail; the item is then left out and matching goes on at the same s.
                        p = ep + 1;
                        continue;
                    case '*':
                        s = maxExpand (ms, s, p, ep);
                        break;
                    case '+':
                        // One character is required and taken here, and the remaining ones are
                        // then handled as for '*'.
                        s = matches ? maxExpand (ms, s + 1, p, ep) : nullptr;
                        break;
                    case '-':
                        s = minExpand (ms, s, p, ep);
                        break;
                    default:
                        if (matches)
                        {
                            ++s;
                            p = ep;
                            // Going round the loop makes no new call to match, so the step is
                            // counted here.
                            step (ms);
                            continue;
                        }
                        s = nullptr;
                        break;
                }
                break;
            }
        }
        break;
    }
    ms.depth--;
    return s;
}

void pushCapture (MatchState& ms, int i, const char* s, const char* e)
{
    // With no captures at all, index 0 means the whole match, which is why "%1" works in gsub for
    // a pattern without parentheses.
    if (i >= ms.level)
    {
        if (i != 0)
            fail (ms, "invalid capture index");
        ms.api->lua_pushlstring (ms.L, s, (std::size_t) (e - s));
        return;
    }
    const auto length = ms.capture[i].length;
    if (length == captureUnfinished)
        fail (ms, "unfinished capture");
    // Positions are pushed counted from 1: "()" at offset 2 gives 3.
    if (length == capturePosition)
        ms.api->lua_pushnumber (ms.L, (double) (ms.capture[i].start - ms.sourceStart + 1));
    else
        ms.api->lua_pushlstring (ms.L, ms.capture[i].start, (std::size_t) length);
}

/** The captures (the whole match when there are none and `s` is given); how many. */
int pushCaptures (MatchState& ms, const char* s, const char* e)
{
    // find passes a null `s`, because it has already pushed the bounds and must not add the whole
    // match.
    const int count = (ms.level == 0 && s != nullptr) ? 1 : ms.level;
    // Up to 32 captures can be pushed, more than the free slots Lua promises a C function.
    if (! ms.api->lua_checkstack (ms.L, count))
        ms.api->luaL_error (ms.L, "stack overflow (%s)", "too many captures");
    for (int i = 0; i < count; ++i)
        pushCapture (ms, i, s, e);
    return count;
}

MatchState startState (lua_State* L, const Api& api, const char* subject, std::size_t length)
{
    MatchState ms;
    ms.L = L;
    ms.api = &api;
    ms.call = ScriptDeadline::Scope::current();
    ms.sourceStart = subject;
    ms.sourceEnd = subject + length;
    return ms;
}

/** Scripts run inside a call of their host (ScriptDeadline::Scope), which knows the state's
    binding; outside one, the process's. */
const Api& apiOf (lua_State*)
{
    if (auto* call = ScriptDeadline::Scope::current())
        return call->getRuntime().api();
    return LuaLibrary::getInstance().getFunctions();
}

void pushNil (lua_State* L, const Api& api)
{
    api.lua_settop (L, api.lua_gettop (L) + 1);
}

/** Whether LuaJIT would search for the text as it is: no character of a pattern in it. */
bool hasPatternCharacters (const char* p, std::size_t length) noexcept
{
    // strchr would also find the zero ending its list, so zero bytes are passed over first. ')'
    // and ']' are not in the list, so find looks for a lone one as plain text.
    for (std::size_t i = 0; i < length; ++i)
        if (p[i] != 0 && std::strchr ("^$*+?.([%-", p[i]) != nullptr)
            return true;
    return false;
}

int findOrMatch (lua_State* L, bool find)
{
    const auto& api = apiOf (L);
    std::size_t subjectLength = 0, patternLength = 0;
    const char* subject = api.luaL_checklstring (L, 1, &subjectLength);
    const char* pattern = api.luaL_checklstring (L, 2, &patternLength);
    std::int32_t start = 1;
    if (api.lua_type (L, 3) > lua::typeNil)
        start = toInt32 (api.luaL_checknumber (L, 3));

    // Turns a position counted from 1 into an offset. With 5 characters, -1 becomes 4 and 1
    // becomes 0; 0 or anything before the start ends up at 0 after the next test.
    if (start < 0)
        start += (std::int32_t) subjectLength;
    else
        --start;
    if (start < 0)
        start = 0;
    auto from = (std::size_t) start;
    if (from > subjectLength)
        from = subjectLength;

    const bool plain = api.lua_gettop (L) >= 4 && api.lua_toboolean (L, 4) != 0;
    if (find && (plain || ! hasPatternCharacters (pattern, patternLength)))
    {
        // An empty pattern is found at once where the search starts. memmem takes lengths, so zero
        // bytes in either text are compared like the others.
        const void* found = patternLength == 0 ? subject + from
                                               : memmem (subject + from, subjectLength - from, pattern, patternLength);
        if (found != nullptr)
        {
            const auto at = static_cast<const char*> (found) - subject;
            api.lua_pushnumber (L, (double) (at + 1));
            // The end is inclusive: "ll" in "hello" has at = 2 and gives 3 and 4. An empty match
            // gives an end one below its start.
            api.lua_pushnumber (L, (double) (at + (std::ptrdiff_t) patternLength));
            return 2;
        }
        pushNil (L, api);
        return 1;
    }

    auto ms = startState (L, api, subject, subjectLength);
    const bool anchored = *pattern == '^';
    if (anchored)
        ++pattern;
    const char* s = subject + from;
    // The position after the last character is tried as well, so that an empty match or "$" can
    // succeed there. An anchored pattern gets a single attempt.
    do
    {
        ms.level = 0;
        ms.depth = 0;
        if (const char* e = match (ms, s, pattern))
        {
            if (! find)
                return pushCaptures (ms, s, e);
            api.lua_pushnumber (L, (double) (s - subject + 1));
            api.lua_pushnumber (L, (double) (e - subject));
            return pushCaptures (ms, nullptr, nullptr) + 2;
        }
    } while (s++ < ms.sourceEnd && ! anchored);

    pushNil (L, api);
    return 1;
}

int find (lua_State* L)  { return findOrMatch (L, true); }
int matchOnce (lua_State* L) { return findOrMatch (L, false); }

int gmatchNext (lua_State* L)
{
    const auto& api = apiOf (L);
    std::size_t subjectLength = 0;
    const char* subject = api.lua_tolstring (L, lua::upvalueIndex (1), &subjectLength);
    // A leading '^' is not removed here, so in gmatch it matches the character '^'.
    const char* pattern = api.lua_tolstring (L, lua::upvalueIndex (2), nullptr);
    const auto position = (std::size_t) api.lua_tonumber (L, lua::upvalueIndex (3));

    auto ms = startState (L, api, subject, subjectLength);
    // After an empty match at the end the stored position is one past the length, so the loop does
    // not run and returning no values ends the script's for loop.
    for (const char* s = subject + position; s <= ms.sourceEnd; ++s)
    {
        ms.level = 0;
        ms.depth = 0;
        if (const char* e = match (ms, s, pattern))
        {
            // An empty match moves on by one.
            const auto next = (std::size_t) (e - subject) + (e == s ? 1 : 0);
            api.lua_pushnumber (L, (double) next);
            api.lua_replace (L, lua::upvalueIndex (3));
            return pushCaptures (ms, s, e);
        }
        step (ms);
    }
    return 0;
}

int gmatch (lua_State* L)
{
    const auto& api = apiOf (L);
    api.luaL_checklstring (L, 1, nullptr);
    api.luaL_checklstring (L, 2, nullptr);
    // Leaves exactly the subject and the pattern, which with the offset 0 pushed next become
    // upvalues 1 to 3 of gmatchNext.
    api.lua_settop (L, 2);
    api.lua_pushnumber (L, 0.0);
    api.lua_pushcclosure (L, gmatchNext, 3);
    return 1;
}

/** What gsub builds, in pieces on the Lua stack (so its memory counts against the state's
    ceiling), joined as LuaJIT's string buffers join them: a piece no longer than the next is
    merged with it, and there are never more than a few. */
class Pieces
{
public:
    Pieces (lua_State* state, const Api& a) : L (state), api (a) {}

    void addByte (char c)
    {
        if (used == sizeof (bytes))
            flush();
        bytes[used++] = c;
    }

    void addBytes (const char* p, std::size_t n)
    {
        // Written as a subtraction so that a huge n cannot overflow the sum. Anything over 512
        // bytes skips the buffer and becomes a piece of its own, after the flush has put the
        // earlier bytes below it.
        if (n > sizeof (bytes) - used)
        {
            flush();
            if (n > sizeof (bytes))
            {
                api.lua_pushlstring (L, p, n);
                pushed (n);
                return;
            }
        }
        std::memcpy (bytes + used, p, n);
        used += n;
    }

    /** Before a value is pushed to be added: the bytes so far go first. */
    void flush()
    {
        if (used == 0)
            return;
        api.lua_pushlstring (L, bytes, used);
        const auto n = used;
        used = 0;
        pushed (n);
    }

    /** The string (or number) on top, pushed after a flush. */
    void addValue()
    {
        std::size_t n = 0;
        api.lua_tolstring (L, -1, &n);
        pushed (n);
    }

    void pushResult()
    {
        flush();
        if (count == 0)
            api.lua_pushlstring (L, "", 0);
        else if (count > 1)
            api.lua_concat (L, count);
    }

private:
    static constexpr int most = 10;

    void pushed (std::size_t n)
    {
        // Registers the value on top as a piece. The pieces must be the topmost stack values, in
        // order, because lua_concat joins from the top down.
        lengths[count++] = n;
        int take = 1;
        auto topLength = n;
        while (take < count)
        {
            const auto below = lengths[count - 1 - take];
            // With lengths 500 and 200, a new 300 takes in the 200 and makes 500, which is not
            // longer than the 500 below, so two pieces stay. A tenth piece is joined with the one
            // below whatever their lengths, which keeps `lengths` within its array.
            if (count - take + 1 >= most || topLength > below)
            {
                topLength += below;
                ++take;
            }
            else
            {
                break;
            }
        }
        if (take > 1)
        {
            api.lua_concat (L, take);
            count -= take - 1;
            lengths[count - 1] = topLength;
        }
    }

    lua_State* L;
    const Api& api;
    char bytes[512];
    std::size_t used = 0;
    std::size_t lengths[most + 1] {};
    int count = 0;
};

void addReplacementText (MatchState& ms, Pieces& out, const char* s, const char* e)
{
    std::size_t length = 0;
    const char* text = ms.api->lua_tolstring (ms.L, 3, &length);
    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] != escape)
        {
            out.addByte (text[i]);
            continue;
        }
        // What follows a '%' (the zero byte ending the text, after a last '%').
        ++i;
        // Any non-digit after '%' is copied as it is, so "%%" gives one '%'.
        if (! isDigit (byteAt (text + i)))
        {
            out.addByte (text[i]);
        }
        else if (text[i] == '0')
        {
            out.addBytes (s, (std::size_t) (e - s));
        }
        else
        {
            // The buffered bytes must reach the stack before the capture does, or the pieces would
            // be joined in the wrong order.
            out.flush();
            pushCapture (ms, text[i] - '1', s, e);
            out.addValue();
        }
    }
}

/** `frame`: gsub's own, where LuaJIT called it. */
void addReplacement (MatchState& ms, Pieces& out, const char* s, const char* e, int replacementType, const void* frame)
{
    const auto& api = *ms.api;
    if (replacementType == lua::typeNumber || replacementType == lua::typeString)
    {
        addReplacementText (ms, out, s, e);
        return;
    }

    out.flush();
    // The script is called back from here (a function, or a table's __index): one level deeper,
    // so that a replacement running gsub again cannot overflow the stack.
    ScriptDeadline::Level::enterOrRaise (ms.L, frame);
    if (replacementType == lua::typeFunction)
    {
        api.lua_pushvalue (ms.L, 3);
        const int n = pushCaptures (ms, s, e);
        api.lua_call (ms.L, n, 1);
    }
    else
    {
        // A table is looked up by the first capture, or by the whole match if there are none;
        // lua_gettable replaces that key with the value found.
        pushCapture (ms, 0, s, e);
        api.lua_gettable (ms.L, 3);
    }

    // nil or false keeps the matched text: the result is popped and the original text pushed in
    // its place.
    if (! api.lua_toboolean (ms.L, -1))
    {
        api.lua_settop (ms.L, -2);
        api.lua_pushlstring (ms.L, s, (std::size_t) (e - s));
    }
    else if (! api.lua_isstring (ms.L, -1))
    {
        api.luaL_error (ms.L, "invalid replacement value (a %s)", api.lua_typename (ms.L, api.lua_type (ms.L, -1)));
    }
    out.addValue();
}

int gsub (lua_State* L)
{
    const auto& api = apiOf (L);
    std::size_t subjectLength = 0;
    const char* source = api.luaL_checklstring (L, 1, &subjectLength);
    const char* pattern = api.luaL_checklstring (L, 2, nullptr);
    const int replacementType = api.lua_type (L, 3);
    // An empty pattern can match before each character and once at the end, so "abc" allows 4
    // replacements by default.
    std::int32_t most = (std::int32_t) (subjectLength + 1);
    if (api.lua_type (L, 4) > lua::typeNil)
        most = toIntViaInt64 (api.luaL_checknumber (L, 4));
    const bool anchored = *pattern == '^';
    if (anchored)
        ++pattern;
    if (! (replacementType == lua::typeNumber || replacementType == lua::typeString
           || replacementType == lua::typeFunction || replacementType == lua::typeTable))
        api.luaL_argerror (L, 3, "string/function/table expected");

    api.lua_settop (L, 4);
    Pieces out (L, api);
    auto ms = startState (L, api, source, subjectLength);
    std::int32_t replaced = 0;
    while (replaced < most)
    {
        ms.level = 0;
        ms.depth = 0;
        // sourceStart stays at the subject's beginning while source advances, so position captures
        // count from there and %f can see the byte before.
        const char* e = match (ms, source, pattern);
        if (e != nullptr)
        {
            ++replaced;
            addReplacement (ms, out, source, e, replacementType, __builtin_frame_address (0));
        }
        // An empty match copies one character to make progress. "abc" with "b*" and "x" gives
        // "xaxxcx": empty at 'a', "b" taken, empty at 'c', empty at the end.
        if (e != nullptr && e > source)
            source = e;
        else if (source < ms.sourceEnd)
            out.addByte (*source++);
        else
            break;
        if (anchored)
            break;
        step (ms);
    }
    // Adds what was not searched, whether the limit, an anchor or the end stopped the loop.
    out.addBytes (source, (std::size_t) (ms.sourceEnd - source));
    out.pushResult();
    api.lua_pushnumber (L, (double) replaced);
    return 2;
}

void setFunction (LuaRuntime& runtime, const char* name, lua::CFunction f)
{
    runtime.pushCFunction (f);
    runtime.setField (-2, name);
}
} // namespace

void ScriptPatterns::install (LuaRuntime& runtime)
{
    runtime.getField (lua::globalsIndex, "string");
    // If `string` is not a table, nothing is replaced; the value is popped below either way.
    if (runtime.type (-1) == lua::typeTable)
    {
        setFunction (runtime, "find", find);
        setFunction (runtime, "match", matchOnce);
        setFunction (runtime, "gmatch", gmatch);
        setFunction (runtime, "gsub", gsub);
    }
    runtime.setTop (-2);
}

} // namespace brivota
