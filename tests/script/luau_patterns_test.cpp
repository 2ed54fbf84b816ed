// Lua patterns in Luau scripts: the usual results, and no way to stall the
// thread or overflow the stack with a pattern.
#include <gtest/gtest.h>

#include "script/runner.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

const char* const kChecks[] = {
    "select(2, string.find('hello world', 'o w')) == 7",
    "string.find('a.b', '.', 1, true) == 2",
    "string.find('abc', 'b', -1) == nil",
    "string.find('abc', '') == 1",
    "string.match('key = value', '(%w+)%s*=%s*(%w+)') == 'key'",
    "select(2, string.match('key = value', '(%w+)%s*=%s*(%w+)')) == 'value'",
    "string.match('2024-01-15', '^(%d+)-(%d+)-(%d+)$') == '2024'",
    "string.match('  trim  ', '^%s*(.-)%s*$') == 'trim'",
    "string.match('f(a(b)c)d', '%b()') == '(a(b)c)'",
    "string.match('THE (quick) fox', '%f[%a]%a+') == 'THE'",
    "string.match('hello', '()ll()') == 3",
    "string.match('abcabc', '(abc)%1') == 'abc'",
    "string.match('x = [[a]]', '%[(=*)%[') == ''",
    "string.match('aaa', 'a-b') == nil",
    "string.match('aaab', 'a-b') == 'aaab'",
    "string.match('[]', '[]]') == ']'",
    "string.match('a-b', '[%-]') == '-'",
    "string.match('abc', '[^a]+') == 'bc'",
    "string.match('abc', '[a-b]+') == 'ab'",
    "string.gsub('hello world', 'o', '0') == 'hell0 w0rld'",
    "select(2, string.gsub('hello world', 'o', '0')) == 2",
    "string.gsub('hello', '', '-') == '-h-e-l-l-o-'",
    "string.gsub('abc', '%w', '%0%0') == 'aabbcc'",
    "string.gsub('a b', '(%w)', '<%1>') == '<a> <b>'",
    "string.gsub('$x $y', '%$(%w)', {x = 1, y = false}) == '1 $y'",
    "string.gsub('a1b2', '%d', function(d) return d * 2 end) == 'a2b4'",
    "string.gsub('aaa', 'a', 'b', 2) == 'bba'",
    "string.gsub('abc', '^a', 'X') == 'Xbc'",
    "(function() local t = {} for w in string.gmatch('one two  three', '%a+') do t[#t + 1] = w end return #t == 3 and "
    "t[3] == 'three' end)()",
    "(function() local n = 0 for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do n = n + v end return n == 3 "
    "end)()",
    "('x'):rep(3):gsub('x', 'y') == 'yyy'",
    "not pcall(string.match, 'a', '(')",
    "not pcall(string.match, 'a', '%')",
    "not pcall(string.match, 'a', '[a')",
    "not pcall(string.gsub, 'a', 'a', true)",
};

TEST(LuauPatterns, BehaveAsLuaPatterns) {
    auto bars = test::make_bars(1);
    for (const char* check : kChecks) {
        SCOPED_TRACE(check);
        std::string src = std::string("assert(") + check + ")\nfunction on_bar(bar) end\n";
        ScriptRun run = run_script(2, src, "pat.luau", bars);
        EXPECT_FALSE(run.error) << run.error->text();
    }
}

TEST(LuauPatterns, ALongPatternIsRefusedNotOverflowed) {
    auto bars = test::make_bars(1);
    ScriptRun run = run_script(2,
                               "local ok, err = pcall(string.match, string.rep('a', 1e5), string.rep('a?', 1e5))\n"
                               "assert(not ok and err:find('pattern too complex'))\nfunction on_bar(bar) end\n",
                               "deep.luau", bars);
    EXPECT_FALSE(run.error) << run.error->text();
}

TEST(LuauPatterns, ASlowMatchStopsAtTheDeadline) {
    test::ShortBudgets budgets(100'000'000, kLoadBudgetNs);  // only the bar is meant to overrun
    auto bars = test::make_bars(1);
    ScriptRun run = run_script(2,
                               "function on_bar(bar)\n  local s = string.rep('a', 5e4)\n"
                               "  return string.find(s, '.-.-.-.-.-b')\nend\n",
                               "slow.luau", bars);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->message, kTooLong);
    EXPECT_EQ(run.error->line, 3u);
}

}  // namespace
}  // namespace orv::script
