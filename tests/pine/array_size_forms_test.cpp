// array.size of an array variable read where the array lies (in a
// register tree: a loop's end read again on every pass, a condition, an
// operator) gives, bar for bar and to the bit, the same plots and errors as
// the general walk, which calls the built-in: of the script's variable and
// of one read in a function, of an array that grows and shrinks while a
// loop reads its size, of na, as a method, and as an int beside ints and
// floats.
#include <gtest/gtest.h>

#include "tests/pine/forms_rows.hpp"

namespace orv::pine {
namespace {

TEST(PineArraySizeForms, ScriptsAgreeWithTheGeneralWalk) {
    const test_gen::RegisterRow cases[] = {
        {"a loop's end read again on every pass while the loop pushes and pops",
         "//@version=6\nindicator(\"t\")\nvar a = array.new_float()\narray.push(a, close)\n"
         "if array.size(a) > 6\n    array.shift(a)\ns = 0.0\nn = 0\nfor i = 0 to array.size(a) - 1\n"
         "    s += array.get(a, i)\n    n += 1\n    if i == 1 and bar_index % 3 == 0\n        array.push(a, open)\n"
         "    if i == 2 and bar_index % 5 == 0\n        array.pop(a)\nplot(s)\nplot(n)\nplot(array.size(a))\n",
         false},
        {"the script's array read in a function beside one of its own, in its loop's end and a condition",
         "//@version=6\nindicator(\"t\")\nvar zs = array.new_float()\nvar on = array.new_bool()\n"
         "array.push(zs, high - low)\narray.push(on, close > open)\nif array.size(zs) > 9\n    array.shift(zs)\n"
         "    array.shift(on)\nlive() =>\n    own = array.new_float(2, close)\n    k = 0\n    if array.size(zs) > 0\n"
         "        for i = 0 to array.size(zs) - 1\n            if array.get(on, i)\n                k += 1\n    k + "
         "array.size(own)\n"
         "plot(live())\nplot(array.size(zs) * 2 + 1)\nplot(array.size(zs) / 4)\nplot(array.size(zs) * 0.5 - low)\n",
         false},
        {"an array made on some bars only, its size na at first",
         "//@version=6\nindicator(\"t\")\narray<float> a = na\nif bar_index > 5\n    a := array.new_float(bar_index % "
         "4)\n"
         "plot(bar_index > 7 ? array.size(a) : -1)\nplot(bar_index > 3 ? array.size(a) + 1 : 0)\n",
         true},
        {"the method size() of an array, and of a map, which the map's own size answers",
         "//@version=6\nindicator(\"t\")\nvar a = array.new_float()\nvar m = map.new<int, float>()\n"
         "a.push(close)\nm.put(bar_index % 5, close)\nif a.size() > 4\n    a.shift()\nu = 0.0\n"
         "for i = 0 to a.size() - 1\n    u += a.get(i)\n    if i == 0 and bar_index % 2 == 0\n        a.push(low)\n"
         "plot(u)\nplot(a.size() * 1.5)\nplot(m.size() + a.size())\n",
         false},
        {"a size beside a version 5 loop's end, read once",
         "//@version=5\nindicator(\"t\")\nvar a = array.new_int()\narray.unshift(a, bar_index)\n"
         "if array.size(a) >= 5\n    array.pop(a)\nt = 0\nfor i = 0 to array.size(a) - 1\n"
         "    t += array.get(a, i)\n    if i == 0\n        array.push(a, 1)\nplot(t)\nplot(array.size(a))\n",
         false},
    };
    test_gen::expect_register_rows(cases);
}

}  // namespace
}  // namespace orv::pine
