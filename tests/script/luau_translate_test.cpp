// Luau's syntax additions on the Lua 5.1 machine: each one runs and keeps the
// lines of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "script/luau/translate.hpp"
#include "script/runner.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

struct SyntaxCase {
    const char* what;
    const char* body;  // statements inside on_bar; the last sets `r`
    double expected;
};

const SyntaxCase kSyntax[] = {
    {"type annotations",
     "local a: number = 2\n  local b: {number}? = nil\n  local function f(x: number, y: string?): (number, string)\n   "
     " return x * 2, 'a'\n  end\n  r = f(a)",
     4},
    {"generic function", "local function id<T>(x: T): T return x end\n  r = id(7)", 7},
    {"type alias and export", "type P = {x: number, y: (number) -> string}\n  export type Q<T> = {T} | nil\n  r = 3",
     3},
    {"type assertion", "local v = (5 :: any) :: number\n  r = v + 1", 6},
    {"compound assignment", "local x = 10\n  x += 5\n  x -= 1\n  x *= 2\n  x /= 4\n  x ^= 2\n  x %= 5\n  r = x",
     std::fmod(std::pow(7.0, 2), 5)},
    {"compound evaluates its target once",
     "local n = 0\n  local function k() n += 1 return 'a' end\n  local t = {a = 1}\n  t[k()] += 10\n  local u = {t}\n  "
     "u[1].a //= 2\n  r = n * 100 + t.a",
     100 + 5},
    {"compound on fields", "local t = {a = {b = 1}}\n  t.a.b += 41\n  t['a'].b ..= ''\n  r = tonumber(t.a.b)", 42},
    {"floor division", "local q = 7 // 2\n  local w = -7 // 2\n  local z = 9\n  z //= 4\n  r = q * 100 + w * 10 + z",
     300 - 40 + 2},
    {"floor division precedence", "r = 1 + 7 // 2 * 3", 1 + 9},
    {"a chain of floor divisions", "r = 100 // 3 // 2 * 3 // 2 + 1 // 1", 24 + 1},
    {"continue", "local s = 0\n  for i = 1, 10 do\n    if i % 2 == 0 then continue end\n    s += i\n  end\n  r = s",
     25},
    {"continue with break",
     "local s = 0\n  local i = 0\n  while true do\n    i += 1\n    if i > 6 then break end\n    if i == 3 then "
     "continue end\n    s += i\n  end\n  r = s",
     1 + 2 + 4 + 5 + 6},
    {"continue in repeat",
     "local s, i = 0, 0\n  repeat\n    i += 1\n    if i == 2 then continue end\n    s += i\n  until i >= 4\n  r = s",
     1 + 3 + 4},
    {"continue as a name", "local continue = 5\n  r = continue", 5},
    {"if expression",
     "local a = if bar.index == 0 then 10 else 20\n  local b = if false then 1 elseif nil then 2 else 3\n  r = a + b",
     13},
    {"if expression keeps false", "local v = if true then false else true\n  r = if v == false then 1 else 0", 1},
    {"if expression multi-line", "local a =\n    if bar.index > 5 then 1\n    else 2\n  r = a", 2},
    {"string interpolation",
     "local n = 4\n  local s = `n={n}, twice {n * 2}, {'x'}\\{`\n  r = if s == 'n=4, twice 8, x{' then 1 else 0", 1},
    {"interpolation nested", "local s = `a{`b{1 + 1}`}c`\n  r = if s == 'ab2c' then 1 else 0", 1},
    {"generalised iteration",
     "local t = {5, 6, 7}\n  local s = 0\n  for _, v in t do s += v end\n  for k, v in pairs({x = 1}) do s += v end\n  "
     "r = s",
     19},
    {"iteration with __iter",
     "local t = setmetatable({}, {__iter = function() return next, {1, 2} end})\n  local s = 0\n  for _, v in t do s "
     "+= v end\n  r = s",
     3},
    {"numbers", "r = 0b101 + 0x10 + 1_000", 5 + 16 + 1000},
    {"string escapes", "local s = '\\x41\\u{42}\\z\n      C'\n  r = if s == 'ABC' then 1 else 0", 1},
    {"long strings", "local s = [==[a\n]]b]==]\n  r = #s", 5},
    {"attributes", "@native\n  local function f() return 2 end\n  r = f()", 2},
    {"varargs in if expression",
     "local function f(...) return if select('#', ...) > 1 then (select(2, ...)) else 0 end\n  r = f(1, 9)", 9},
    {"luau libraries",
     "r = math.clamp(5, 0, 3) + math.sign(-2) + math.round(2.5) + #string.split('a,b,c', ',') + table.find({4, 5}, 5) "
     "+ bit32.band(12, 10) + utf8.len('é')",
     3 - 1 + 3 + 3 + 2 + 8 + 1},
    {"numbers as text",
     "r = if `{0.1 + 0.2}|{2^53}|{1.5}|{3}` == '0.30000000000000004|9007199254740992|1.5|3' then 1 else 0", 1},
    {"buffer",
     "local b = buffer.create(8)\n  buffer.writef64(b, 0, 2.5)\n  buffer.writeu8(b, 0, 300)\n  r = if typeof(b) == "
     "'buffer' and buffer.len(b) == 8 and buffer.readu8(b, 0) == 44 and not pcall(buffer.readu32, b, 6) then 1 else 0",
     1},
    {"vector",
     "local v = vector.create(1, 2, 2)\n  local w = (v + vector.one) * 2\n  r = if typeof(v) == 'vector' and "
     "vector.magnitude(v) == 3 and w.x == 4 and w == vector.create(4, 6, 6) and vector.dot(v, v) == 9 then 1 else 0",
     1},
    {"typeof", "r = if typeof(1) == 'number' and typeof({}) == 'table' then 1 else 0", 1},
    {"string.pack round trip",
     "local f = '<i4 >H z s1 d'\n  local s = string.pack(f, -2, 258, 'ab', 'xyz', 0.1)\n"
     "  local a, b, c, d, e, nxt = string.unpack(f, s)\n"
     "  r = if #s == 4 + 2 + 3 + 4 + 8 and a == -2 and b == 258 and c == 'ab' and d == 'xyz' and e == 0.1 and nxt == "
     "#s + 1"
     " and string.sub(s, 1, 6) == '\\254\\255\\255\\255\\1\\2' then 1 else 0",
     1},
    {"string.pack sizes and alignment",
     "r = string.packsize('i4 d') * 100 + string.packsize('!8 i4 d') + select(2, string.unpack('>I3', '\\0\\0\\1\\9', "
     "2)) * 1000",
     1200 + 16 + 5000},
    {"string.pack refusals",
     "r = if not pcall(string.pack, 'i1', 200) and not pcall(string.pack, 'B', -1) and not pcall(string.packsize, 's')"
     " and not pcall(string.unpack, 'i4', 'ab') and not pcall(string.pack, 'q', 1) and not pcall(string.unpack, 'z', "
     "'ab')"
     " and not pcall(string.unpack, 'b', 'a', 3) and not pcall(string.pack, 'i17', 1) then 1 else 0",
     1},
    {"table.freeze refuses every write",
     "local t = table.freeze({1, 2, 3, x = 'a'})\n"
     "  local refused = not pcall(function() t[1] = 5 end) and not pcall(function() t.y = 1 end)"
     " and not pcall(table.insert, t, 4) and not pcall(table.remove, t) and not pcall(table.sort, t)"
     " and not pcall(table.clear, t) and not pcall(rawset, t, 'z', 1) and not pcall(setmetatable, t, {})\n"
     "  local s = 0\n  for _, v in ipairs(t) do s += v end\n  for k in pairs(t) do if k == 'x' then s += 100 end end\n"
     "  for _, v in t do if v == 'a' then s += 1000 end end\n"
     "  local c = table.clone(t)\n  c[1] = 9\n"
     "  r = if refused and #t == 3 and t[2] == 2 and t.x == 'a' and rawget(t, 1) == 1 and next(t) ~= nil"
     " and table.isfrozen(t) and not table.isfrozen(c) and c[1] == 9 and #c == 3 and table.concat(t, ',') == '1,2,3'"
     " and select('#', unpack(t)) == 3 and table.find(t, 3) == 3 and rawlen(t) == 3 then s else -1",
     1106},
    {"table.freeze keeps the metatable and refuses what Luau refuses",
     "local mt = {__index = function(_, k) return k .. '!' end, __tostring = function() return 'T' end}\n"
     "  local t = table.freeze(setmetatable({a = 1}, mt))\n"
     "  local _, e = pcall(function() t.q = 1 end)\n"
     "  r = if getmetatable(t) == mt and t.a == 1 and t.b == 'b!' and tostring(t) == 'T' and not pcall(table.freeze, t)"
     " and not pcall(table.freeze, setmetatable({}, {__metatable = 'locked'})) and not pcall(table.freeze, 5)"
     " and string.find(e, '^syntax.luau:4: attempt to modify a readonly table$') and #'abc' == 3 then 1 else 0",
     1},
    {"integer library",
     "local i = integer.create\n  local big = integer.add(i(2^53), i(1))\n"
     "  r = if typeof(big) == 'integer' and big == integer.fromstring('9007199254740993') and tostring(big) == "
     "'9007199254740993'"
     " and i(1.5) == nil and integer.tonumber(integer.idiv(i(-7), i(2))) == -4 and integer.tonumber(integer.mod(i(-7), "
     "i(2))) == 1"
     " and integer.tonumber(integer.rem(i(-7), i(2))) == -1 and not pcall(integer.div, big, i(0))"
     " and not pcall(integer.div, integer.minsigned, i(-1)) and integer.add(integer.maxsigned, i(1)) == "
     "integer.minsigned"
     " and integer.lt(i(-1), i(0)) and integer.ugt(i(-1), i(0)) and i(3) < i(4) and i(4) <= i(4)"
     " and integer.tonumber(integer.countlz(i(1))) == 63 and integer.tonumber(integer.extract(i(0xF0), i(4), i(4))) == "
     "15"
     " and integer.replace(i(0), i(3), i(8), i(2)) == i(768) and integer.fromstring('ff', 16) == i(255)"
     " and integer.fromstring('9223372036854775808') == nil and integer.fromstring('-9223372036854775808') == "
     "integer.minsigned"
     " and ({[i(5)] = 'x'})[i(5)] == 'x' and not pcall(integer.add, 1, 2) and integer.bswap(i(1)) == "
     "integer.lshift(i(1), i(56))"
     " and integer.arshift(i(-8), i(1)) == i(-4) and integer.rshift(i(-1), i(63)) == i(1) and integer.lrotate(i(1), "
     "i(65)) == i(2)"
     " and integer.clamp(i(9), i(0), i(5)) == i(5) and integer.btest(i(6), i(2)) then 1 else 0",
     1},
    {"integer reaches the host as a number", "r = integer.create(7)", 7},
    {"math.noise",
     "r = if math.noise(1, 2, 3) == 0 and math.noise(-4) == 0 and math.noise(0.37, 1.41, 2.7) ~= 0 and "
     "math.noise(0.25, 0.5) == math.noise(0.25, 0.5, 0)"
     " and math.abs(math.noise(0.37, 1.41, 2.7)) <= 1 then 1 else 0",
     1},
};

TEST(LuauTranslation, EachAdditionRuns) {
    auto bars = test::make_bars(1);
    for (const auto& c : kSyntax) {
        SCOPED_TRACE(c.what);
        std::string src = std::string("function on_bar(bar)\n  ") + c.body + "\n  plot(r)\nend\n";
        auto translated = luau::translate_luau(src);
        ASSERT_TRUE(translated) << translated.error().text();
        EXPECT_EQ(std::count(src.begin(), src.end(), '\n'), std::count(translated->begin(), translated->end(), '\n'))
            << *translated;
        ScriptRun run = run_script(2, src, "syntax.luau", bars);
        ASSERT_FALSE(run.error) << run.error->text() << "\n" << *translated;
        EXPECT_DOUBLE_EQ(run.plots[0][0], c.expected) << *translated;
    }
}

// An error right after each construct names the construct's next line.
TEST(LuauTranslation, LinesAreKept) {
    auto bars = test::make_bars(1);
    for (const auto& c : kSyntax) {
        SCOPED_TRACE(c.what);
        std::string src = std::string("function on_bar(bar)\n  ") + c.body + "\n  error('here')\nend\n";
        const std::size_t line = std::size_t(std::count(src.begin(), src.end(), '\n')) - 1;
        ScriptRun run = run_script(2, src, "lines.luau", bars);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->text(), "Line " + std::to_string(line) + ": here");
    }
}

TEST(LuauTranslation, SyntaxErrorsNameTheirLine) {
    struct Case {
        const char* src;
        std::size_t line;
    };
    const Case cases[] = {
        {"local x = 1\nlocal y = `abc\n", 2},
        {"function on_bar(bar)\n  if x then\nend\n", 4},  // at the end of the text
        {"function on_bar(bar)\n  continue\nend\n", 2},
        {"local s = 'abc\n", 1},
        {"local a = if x then 1\nlocal b = 2\n", 2},
    };
    for (const auto& c : cases) {
        auto r = luau::translate_luau(c.src);
        ASSERT_FALSE(r) << c.src;
        EXPECT_EQ(r.error().line, c.line) << c.src << " -> " << r.error().message;
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {
TEST(LuauTranslation, CompoundAssignmentErrorsNameItsLine) {
    auto bars = test::make_bars(1);
    ScriptRun run = run_script(2, "local t = {}\n\nfunction on_bar(bar)\n\n  t.x.y += 1\nend\n", "c.luau", bars);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->line, 5u) << run.error->text();
}
}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {
// Each `ta.name(` call gets its own place on the chunk's first line; a script
// that names `ta` any other way keeps its calls as they are.
TEST(LuauTranslation, TaCallsGetTheirPlaces) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a = ta.sma(x, 3)",
         "local __orv_ta_sites = __orv_ta_site_list(1); a = ta . sma ( __orv_ta_sites[1] , x , 3 )"},
        {"a = ta.tr()\nb = ta.sma(ta.ema(x, 2), 3)",
         "local __orv_ta_sites = __orv_ta_site_list(3); a = ta . tr ( __orv_ta_sites[1] )\n"
         "b = ta . sma ( __orv_ta_sites[2] , ta . ema ( __orv_ta_sites[3] , x , 2 ) , 3 )"},
        {"o.ta.sma(x); s = 'ta.sma(x)'", "o . ta . sma ( x ) ; s = \"ta.sma(x)\""},
        {"local ta = t\na = ta.sma(x, 3)", "local ta = t\na = ta . sma ( x , 3 )"},
        {"function ta.mine(x) return x end\na = ta.sma(x)",
         "function ta . mine ( x ) return x end\na = ta . sma ( x )"},
        {"local f = ta.sma\na = ta.ema(x)", "local f = ta . sma\na = ta . ema ( x )"},
    };
    for (const auto& c : cases) {
        auto out = luau::translate_luau(c.in);
        ASSERT_TRUE(out) << c.in;
        EXPECT_EQ(*out, c.out) << c.in;
    }
}
}  // namespace
}  // namespace orv::script
