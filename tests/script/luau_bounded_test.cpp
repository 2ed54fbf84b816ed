// The library functions whose work grows with their arguments keep their
// results: string.rep, table.insert, table.remove and table.sort.
#include <gtest/gtest.h>

#include "script/runner.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

TEST(LuauBounded, ResultsStayTheLibrarys) {
    // Each row is a top level that must run without error.
    const char* const rows[] = {
        "assert(string.rep('ab', 3) == 'ababab' and ('x'):rep(1) == 'x' and string.rep('x', 0) == '')",
        "assert(string.rep('x', -5) == '' and string.rep('', 1e9) == '' and #string.rep('abc', 1000) == 3000)",
        "assert(string.rep('ab', 2.9) == 'abab')",
        "local t = {1, 2, 3}\ntable.insert(t, 4)\ntable.insert(t, 1, 0)\nassert(table.concat(t, ',') == '0,1,2,3,4')",
        "local t = {1, 2}\ntable.insert(t, 3, 9)\nassert(t[3] == 9 and not pcall(table.insert, t, 5, 1) and not "
        "pcall(table.insert, t, 0, 1))",
        "local t = {1, 2, 3}\nassert(table.remove(t, 1) == 1 and table.remove(t) == 3 and #t == 1 and t[1] == 2)",
        "local t = {}\nassert(table.remove(t) == nil and table.remove({1}, 5) == nil)",
        "local t = {5, 3, 9, 1, 7, 1, 0, -4}\ntable.sort(t)\nassert(table.concat(t, ',') == '-4,0,1,1,3,5,7,9')",
        "local t = {'pear', 'apple', 'fig'}\ntable.sort(t)\nassert(table.concat(t, ',') == 'apple,fig,pear')",
        "local t = {2, 9, 4}\ntable.sort(t, function(a, b) return a > b end)\nassert(table.concat(t, ',') == '9,4,2')",
        "local t = {}\nfor i = 1, 5000 do t[i] = (i * 7919) % 5003 end\ntable.sort(t)\n"
        "for i = 2, #t do assert(t[i - 1] <= t[i]) end",
        "local t = {}\nfor i = 1, 3000 do t[i] = i % 3 end\ntable.sort(t, function(a, b) return a > b end)\n"
        "for i = 2, #t do assert(t[i - 1] >= t[i]) end",
        "local t = {}\nfor i = 1, 100 do t[i] = i end\n"
        "assert(not pcall(table.sort, t, function() return true end))",
        "assert(not pcall(table.sort, {1, 'x', 2}))",
        "table.sort({})\ntable.sort({1})",
    };
    auto bars = test::make_bars(1);
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        ScriptRun run = run_script(2, std::string(row) + "\nfunction on_bar(bar) end\n", "lib.luau", bars);
        EXPECT_FALSE(run.error) << run.error->text();
    }
}

}  // namespace
}  // namespace orv::script
