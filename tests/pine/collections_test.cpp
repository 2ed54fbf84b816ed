// The array, map and matrix built-ins run from scripts: the values they give,
// the kinds of their results, and the texts they stop a script with.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/run.hpp"
#include "pine/symbol_context.hpp"
#include "tests/pine/value_makers.hpp"
#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

// Shared by every script: a 2×2 matrix from four numbers.
constexpr const char* kCollectionPrelude =
    "//@version=5\nindicator(\"collections\")\n"
    "m2(a, b, c, d) =>\n"
    "    m = matrix.new<float>()\n"
    "    matrix.add_row(m, array_id = array.from(a, b))\n"
    "    matrix.add_row(m, array_id = array.from(c, d))\n"
    "    m\n";

// An empty error means the script ran through. A value of NaN alone doesn't tell a failure, as
// many scripts plot na on purpose.
struct CollectionRun {
    double value = kNaN;
    std::string error;
};

// Runs `setup` and then plots `expr`, on one bar.
CollectionRun run_collection_script(const std::string& setup, const std::string& expr) {
    std::string src = kCollectionPrelude;
    src += setup;
    // The plot must start on a line of its own, or it would run on from the last statement of the
    // setup.
    if (!setup.empty() && setup.back() != '\n') src += "\n";
    src += "plot(" + expr + ")\n";
    CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    env.symbol.type = "crypto";
    auto compiled = compile_script(src, "t", env);
    // The prefix keeps a script that didn't compile apart from one that stopped while running,
    // whose text is expected to start with "Line ".
    if (!compiled) return {kNaN, "compile: " + pine_error_fmt(compiled.error())};
    auto rt = pine_runtime_new(compiled->script, {});
    const auto bars = orv::test::close_bars({1});
    series::StepOutputs row;
    // The row is sized from the compiled program's own plots and fills, and cleared, before the
    // step writes to it.
    row.resize(rt->program->plots.size(), rt->program->fills.size());
    row.reset();
    rt->step(series::BarCtx{0, 1, bars[0], 1, core::TimeUnit::Day, false, false, false}, row);
    // A script that stops leaves its error in the runtime and not in what step gives back, so it
    // has to be looked for before the row is read.
    if (rt->error) return {kNaN, run_error_text(*rt->error)};
    // The setups hold no plot of their own, so the first value is that of `expr`.
    return {row.values.empty() ? kNaN : row.values[0], {}};
}

// An infinity is compared by equality, because the difference of two equal ones is NaN and would
// fail the tolerance. Other numbers may differ by 1e-12 times the wanted size, or by 1e-12 where
// that is below 1.
bool collection_close(double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    if (std::isinf(want)) return got == want;
    return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
}

// A plot carries a number, so a case that checks a bool or a text turns it into 1 or 0 in `expr`,
// and several answers are packed into one by powers of ten.
struct CollectionCase {
    const char* setup;
    const char* expr;
    double want;
};

void check_collection_cases(const CollectionCase* cases, std::size_t n) {
    // Each case is compiled and run by itself, so nothing one script makes is seen by the next.
    // The checks don't stop the loop, and one run shows the failures of the whole table.
    for (std::size_t k = 0; k < n; ++k) {
        const CollectionCase& c = cases[k];
        const CollectionRun r = run_collection_script(c.setup, c.expr);
        EXPECT_TRUE(r.error.empty()) << c.setup << " | " << c.expr << ": " << r.error;
        EXPECT_TRUE(collection_close(r.value, c.want))
            << c.setup << " | " << c.expr << ": got " << r.value << ", want " << c.want;
    }
}

// Counts and indexes lose their fraction toward zero: a size of 2.9 makes 2 items, -0.5 makes
// none, and index 1.9 reads item 1. A size of na makes none either. A negative index counts from
// the end for get, set and insert, so -3 is the first of three, and insert also takes the size
// itself and appends. A slice works otherwise: its bounds are cut to the array, so -2 to 10 over
// three items gives all three and not the last two, and a start past the end gives an empty one.
TEST(PineCollections, ArraysMakeReadAndChange) {
    // The packed answers read from left to right, and the calls change the array as they go: pop
    // gives 30, shift 10, and one item is left, so 41. The array given first to concat grows too,
    // which makes both sizes 6 and the answer 66. Assigning an array shares it, so a push through
    // b shows in a, while copy and slice give arrays of their own. At 100,000 items unshift still
    // goes through, where push stops the script, as the table of failures has it. A fill whose
    // start lies past its end changes nothing.
    const CollectionCase cases[] = {
        {"a = array.new_float(3)", "array.size(a) * 10 + (na(array.get(a, 0)) ? 1 : 0)", 31},
        {"a = array.new_int(2, 7)", "array.get(a, 1) + array.size(a)", 9},
        {"a = array.new<float>(2.9)", "array.size(a)", 2},
        {"a = array.new<float>(-0.5)", "array.size(a)", 0},
        {"a = array.new<float>(na)", "array.size(a)", 0},
        {"a = array.new<int>(100000, 0)", "array.size(a)", 100000},
        {"a = array.new<int>(100000, 0)\narray.unshift(a, 1)", "array.size(a)", 100001},
        {"a = array.from()", "array.size(a)", 0},
        {"a = array.from(10, 20, 30)", "array.get(a, -1)", 30},
        {"a = array.from(10, 20, 30)", "array.get(a, -3)", 10},
        {"a = array.from(10, 20, 30)", "array.get(a, 1.9)", 20},
        {"a = array.from(10, 20, 30)\na.set(-2, 5)", "a.get(1)", 5},
        {"a = array.from(10, 20, 30)\narray.insert(a, 3, 40)", "array.last(a) + array.size(a)", 44},
        {"a = array.from(10, 20, 30)\narray.insert(a, -3, 5)", "array.first(a)", 5},
        {"a = array.from(10, 20, 30)", "array.remove(a, 0) + array.size(a)", 12},
        {"a = array.from(10, 20, 30)", "array.pop(a) + array.shift(a) + array.size(a)", 41},
        {"a = array.from(1, 2, 3)\nb = array.concat(a, a)", "array.size(b) * 10 + array.size(a)", 66},
        {"a = array.from(1, 2, 3)", "array.size(array.slice(a, -2, 10))", 3},
        {"a = array.from(1, 2, 3)", "array.size(array.slice(a, 2, 1))", 0},
        {"a = array.from(1, 2, 3)\ns = array.slice(a, 0, 2)\narray.set(s, 0, 9)", "array.get(a, 0)", 1},
        {"a = array.from(1, 2, 3)\narray.fill(a, 0, 1)", "array.sum(a)", 1},
        {"a = array.from(1, 2, 3)\narray.fill(a, 0, 5)", "array.sum(a)", 6},
        {"a = array.from(1, 2, 3)\nb = array.copy(a)\narray.clear(b)", "array.size(a) * 10 + array.size(b)", 30},
        {"a = array.from(1, 2, 3)\narray.reverse(a)", "array.first(a)", 3},
        {"a = array.from(1, 2, 3)\nb = a\nb.push(4)", "a.size()", 4},
    };
    check_collection_cases(cases, std::size(cases));
}

// Most statistics leave na out: the median of {4, -2, na, 10, 1, 3, 8} is that of six numbers, (3
// + 4) / 2. Variance and stdev divide by the count unless told false, which divides by one less:
// {2, 4} gives a stdev of 1 or the root of 2, and a single item then has no variance. The second
// argument of min and max is a rank from 0: below 0 it acts as 0, past the last it gives na. Of
// values equally frequent, mode gives the smallest.
TEST(PineCollections, ArraySearchStatisticsAndOrder) {
    // Linear percentiles place p over the gaps between sorted items: 75 of four items is position
    // 2.25, so 30 + 0.25 * 10 = 32.5. A percentrank compares an item with the others only, which
    // is why the smallest of four gives 0 and a lone item gives na. Sorting puts na last, or first
    // when descending, and numbers before texts. Equal items keep their order in sort_indices both
    // ways: {2, 1, 1} gives 1,2,0 ascending and 0,1,2 descending. A plain -1.0 given as the order
    // sorts ascending.
    const CollectionCase cases[] = {
        {"a = array.from(1, na)", "array.includes(a, na) ? 1 : 0", 1},
        {"a = array.from(1, 2)", "array.indexof(a, 2.0)", 1},
        {"a = array.from(2, 1, 2)", "array.lastindexof(a, 2) * 10 + array.indexof(a, 5)", 19},
        {"a = array.new<int>()", "array.sum(a)", 0},
        {"a = array.from(1, 2, na)", "array.sum(a)", 3},
        {"a = array.from(1.5, 2)", "array.sum(a)", 3.5},
        {"a = array.from(na, na)", "array.avg(a)", kNaN},
        {"a = array.from(4)", "array.range(a)", 0},
        {"a = array.from(3, 1, 2)", "array.min(a)", 1},
        {"a = array.from(3, 1, 2)", "array.min(a, 1)", 2},
        {"a = array.from(3, 1, 2)", "array.max(a, 2)", 1},
        {"a = array.from(3, 1, 2)", "array.min(a, 3)", kNaN},
        {"a = array.from(3, 1, 2)", "array.min(a, -5)", 1},
        {"a = array.new_float(3)", "array.max(a)", kNaN},
        {"a = array.new_float(0)", "array.min(a)", kNaN},
        {"a = array.from(1, 2, 3, 4)", "array.median(a)", 2.5},
        {"a = array.new<float>()", "array.median(a)", kNaN},
        {"a = array.from(5, -3, na, 8, -3)", "array.max(a) * 10 + array.min(a) + array.max(a, 1) * 100", 577},
        {"a = array.from(5.5, -1, 9, 2, 7)", "array.median(a)", 5.5},
        {"a = array.from(4, -2, na, 10, 1, 3, 8)", "array.median(a)", 3.5},
        {"a = array.from(2, 1, 2, 1, 3)", "array.mode(a)", 1},
        {"a = array.from(2, 4)", "array.stdev(a)", 1},
        {"a = array.from(2, 4)", "array.stdev(a, false)", std::sqrt(2.0)},
        {"a = array.from(2, 4, na, 6)", "array.variance(a)", 8.0 / 3.0},
        {"a = array.from(7)", "array.variance(a, false)", kNaN},
        {"a = array.from(1, 2, 3)\nb = array.from(1, 2, 3, 4)", "array.covariance(a, b)", kNaN},
        {"a = array.from(1, 2, 3)\nb = array.from(2, 4, 9)", "array.covariance(a, b)", 7.0 / 3.0},
        {"a = array.from(10, 20, 30, 40)", "array.percentile_nearest_rank(a, 50)", 20},
        {"a = array.from(10, 20, 30, 40)", "array.percentile_nearest_rank(a, 0)", 10},
        {"a = array.from(10, 20, 30, 40)", "array.percentile_linear_interpolation(a, 50)", 25},
        {"a = array.from(10, 20, 30, 40)", "array.percentile_linear_interpolation(a, na)", kNaN},
        {"a = array.from(40, na, 10, 30, 20)", "array.percentile_linear_interpolation(a, 75)", 32.5},
        {"a = array.from(40, na, 10, 30, 20)",
         "a.percentile_linear_interpolation(0) + a.percentile_linear_interpolation(100) * 1000", 40010},
        {"a = array.from(10, 20, 30, 40)", "array.percentile_nearest_rank(a, na)", kNaN},
        {"a = array.from(1, 2, 3, 4)", "array.percentrank(a, 3)", 100},
        {"a = array.from(1, 2, 3, 4)", "array.percentrank(a, 0)", 0},
        {"a = array.from(5)", "array.percentrank(a, 0)", kNaN},
        {"a = array.from(1, na, 3)", "array.percentrank(a, 1)", kNaN},
        {"s = array.standardize(array.from(1, 3))", "array.get(s, 0) * 10 + array.get(s, 1)", -9},
        {"s = array.standardize(array.from(5, 5))", "array.get(s, 0)", kNaN},
        {"s = array.abs(array.from(-2, -1.5, true))", "array.get(s, 0) + array.get(s, 1)", 3.5},
        {"s = array.abs(array.from(-2, -1.5, true))", "array.get(s, 2)", kNaN},
        {"a = array.from(1, na, 3)\narray.sort(a, order.descending)", "na(array.get(a, 0)) ? array.get(a, 1) : -1", 3},
        {"a = array.from(1, na, 3)\narray.sort(a)", "na(array.get(a, 2)) ? array.get(a, 0) : -1", 1},
        {"a = array.from(3, 1, 2)\narray.sort(a, -1.0)", "array.first(a)", 1},
        {"a = array.from(3.5, -1.0, 2.0, 3.5)\narray.sort(a, order.descending)",
         "a.get(0) * 1000 + a.get(1) * 100 + a.get(2) * 10 + a.get(3)", 3869},
        {"a = array.from(3, -1, 2)\narray.sort(a)", "a.get(0) * 100 + a.get(1) * 10 + a.get(2)", -77},
        {"a = array.from(3, -1, 2)\narray.sort(a, order.descending)", "a.get(0) * 100 + a.get(1) * 10 + a.get(2)", 319},
        {"a = array.from(3, na, 1, 2)\narray.sort(a, order.descending)",
         "na(a.get(0)) ? a.get(1) * 100 + a.get(2) * 10 + a.get(3) : -1", 321},
        {"a = array.from(2.5, 1, \"b\", \"a\")\narray.sort(a)", "array.join(a, \",\") == \"1,2.5,a,b\" ? 1 : 0", 1},
        {"a = array.from(2.5, 1, \"b\", \"a\")\narray.sort(a, order.descending)",
         "array.join(a, \",\") == \"b,a,2.5,1\" ? 1 : 0", 1},
        {"a = array.from(0.0, -0.0, 1.0, true)", "array.join(array.sort_indices(a), \",\") == \"1,0,2,3\" ? 1 : 0", 1},
        {"a = array.from(30, 10, 20)", "array.join(array.sort_indices(a), \",\") == \"1,2,0\" ? 1 : 0", 1},
        {"a = array.from(2, 1, 1)", "array.join(array.sort_indices(a), \",\") == \"1,2,0\" ? 1 : 0", 1},
        {"a = array.from(2, 1, 1)", "array.join(array.sort_indices(a, order.descending), \",\") == \"0,1,2\" ? 1 : 0",
         1},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search(a, 2)", 3},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search(a, 2.5)", -1},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_leftmost(a, 2)", 1},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_rightmost(a, 2)", 3},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_leftmost(a, 2.5)", 3},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_rightmost(a, 2.5)", 4},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_leftmost(a, 0)", -1},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_rightmost(a, 0)", 0},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_leftmost(a, 9)", 4},
        {"a = array.from(1, 2, 2, 2, 3)", "array.binary_search_rightmost(a, 9)", 5},
        {"a = array.new<float>()", "array.binary_search(a, 1)", -1},
        {"a = array.new<float>()", "array.binary_search_leftmost(a, 1)", -1},
        {"a = array.new<float>()", "array.binary_search_rightmost(a, 1)", 0},
        {"a = array.from(1, na, true)", "array.join(a, \", \") == \"1, NaN, true\" ? 1 : 0", 1},
        {"a = array.from(1, na, true)", "array.join(a, na) == \"1NaNtrue\" ? 1 : 0", 1},
        {"a = array.from(1.5, \"x\")", "array.join(a, \"|\") == \"1.5|x\" ? 1 : 0", 1},
        {"a = array.new<bool>()", "(array.every(a) ? 10 : 0) + (array.some(a) ? 1 : 0)", 10},
        {"a = array.from(1, na)", "array.every(a) ? 1 : 0", 0},
        {"a = array.from(na, 0)", "array.some(a) ? 1 : 0", 0},
        {"a = array.from(\"x\")", "array.some(a) ? 1 : 0", 1},
    };
    // The binary searches differ where the value repeats or is absent. In {1, 2, 2, 2, 3},
    // leftmost finds 2 at 1, and the other two at 3. For 2.5, which would go in at 4, the plain
    // search gives -1, leftmost the place before, 3, and rightmost the place itself, 4. The same
    // rule gives -1 and 0 for a value below all items, 4 and 5 for one above, and -1 and 0 for an
    // empty array.
    check_collection_cases(cases, std::size(cases));
}

// Keys are matched by value, so 2 and 2.0 are one key, while 0.5 and 0.50000001 are two, and na is
// a key like the others. A put gives back the value it replaced, which the 111 shows: 10 for the
// old "a", 1 for the new "b", 100 for a size still 1.
TEST(PineCollections, Maps) {
    // Keys come out in the order they were first put. A new value leaves its key in place, so
    // put_all over b gives b,c with 3,2, but a key removed and put again goes to the end: b,c,a.
    // Removing an absent key gives na and changes nothing. Putting a map into itself must leave it
    // as it was, though it is read and written at once.
    const CollectionCase cases[] = {
        {"m = map.new<float, string>()\nmap.put(m, 2, \"a\")", "map.get(m, 2.0) == \"a\" ? 1 : 0", 1},
        {"m = map.new<float, string>()\nmap.put(m, 2, \"a\")\nold = map.put(m, 2.0, \"b\")",
         "(old == \"a\" ? 10 : 0) + (map.get(m, 2) == \"b\" ? 1 : 0) + map.size(m) * 100", 111},
        {"m = map.new<float, int>()\nmap.put(m, 0.5, 7)", "map.get(m, 0.5)", 7},
        {"m = map.new<float, int>()\nmap.put(m, 0.5, 7)", "map.get(m, 0.50000001)", kNaN},
        {"m = map.new<float, int>()\nmap.put(m, na, 1)", "map.get(m, na)", 1},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nm.put(\"a\", 2)\nm.put(\"c\", 3)",
         "array.join(m.keys(), \",\") == \"b,a,c\" ? 1 : 0", 1},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nm.put(\"a\", 2)\nm.put(\"c\", 3)\nm.remove(\"a\")\nm.put(\"a\", "
         "0)",
         "array.join(m.keys(), \",\") + \"/\" + array.join(m.values(), \",\") == \"b,c,a/1,3,0\" ? 1 : 0", 1},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)", "map.remove(m, \"zz\")", kNaN},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nmap.remove(m, \"zz\")",
         "map.size(m) + (map.contains(m, \"b\") ? 10 : 0)", 11},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nc = map.copy(m)\nc.put(\"x\", 2)\nc.put(\"b\", 5)",
         "m.size() * 10 + m.get(\"b\")", 11},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nn = map.new<string, int>()\nn.put(\"c\", 2)\nn.put(\"b\", "
         "3)\nm.put_all(n)",
         "array.join(m.keys(), \",\") + \"/\" + array.join(m.values(), \",\") == \"b,c/3,2\" ? 1 : 0", 1},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nm.put_all(m)", "m.size()", 1},
        {"m = map.new<string, int>()\nm.put(\"b\", 1)\nm.clear()", "m.size()", 0},
    };
    check_collection_cases(cases, std::size(cases));
}

// Sizes are cut toward zero and na counts as 0, so a matrix may have columns and no rows. Such
// shapes are kept: transposing 0 by 3 gives 3 by 0. Negative places count from the end for get,
// row, col, remove and swap, but add_row puts a row given at -1, or at 99, after the last. The
// ranges of fill and submatrix are cut to the matrix and leave their end out: fill from row -5 to
// 1 sets row 0 alone, and an end of -1 sets nothing.
TEST(PineCollections, MatrixCreationAccessAndShape) {
    // A matrix with no rows takes its width from the row it is given, even after it had three
    // columns: once its only row is removed, a row of five makes it 1 by 5. A column added to a 0
    // by 2 matrix makes the rows it needs and fills the old columns with na: 2 rows and 3 columns
    // give 23, the na adds 100 and the 6 at row 1 adds 6000, so 6123.
    const CollectionCase cases[] = {
        {"m = matrix.new<float>()", "matrix.rows(m) * 10 + matrix.columns(m)", 0},
        {"m = matrix.new<int>(2.9, 3.2, 0)", "matrix.rows(m) * 10 + matrix.columns(m) + matrix.get(m, 1, 2)", 23},
        {"m = matrix.new<float>(na, 5)", "matrix.rows(m) * 10 + matrix.columns(m) + matrix.elements_count(m) * 100", 5},
        {"m = matrix.new<float>(1000, 100)", "matrix.elements_count(m)", 100000},
        {"m = matrix.new<float>(0, 0)\nn = matrix.new<float>(0, 3)",
         "(m.is_square() ? 10 : 0) + (n.is_square() ? 1 : 0)", 10},
        {"m = m2(1, 2, 3, 4)", "matrix.get(m, -1, -1)", 4},
        {"m = m2(1, 2, 3, 4)\nmatrix.set(m, 0, 1, 9)", "matrix.get(m, 0, 1)", 9},
        {"m = m2(1, 2, 3, 4)", "array.sum(matrix.row(m, 1)) * 10 + array.sum(matrix.col(m, -1))", 76},
        {"m = matrix.new<float>(3, 0)", "array.size(matrix.row(m, 0))", 0},
        {"m = matrix.new<float>(0, 3)", "array.size(matrix.col(m, 0))", 0},
        {"m = matrix.new<float>(2, 3, 1)\nmatrix.add_row(m)", "matrix.rows(m) * 10 + (na(matrix.get(m, 2, 0)) ? 1 : 0)",
         31},
        {"m = matrix.new<float>(2, 3, 1)\nmatrix.add_row(m, 0)",
         "na(matrix.get(m, 0, 0)) and matrix.get(m, 2, 0) == 1 ? 1 : 0", 1},
        {"m = matrix.new<float>(2, 3, 1)\nmatrix.add_row(m, 99)", "na(matrix.get(m, 2, 0)) ? 1 : 0", 1},
        {"m = matrix.new<float>(2, 3, 1)\nmatrix.add_row(m, -1)", "na(matrix.get(m, 2, 0)) ? 1 : 0", 1},
        {"m = matrix.new<float>()\nmatrix.add_row(m, 0, array.from(1, 2, 3, 4))",
         "matrix.rows(m) * 10 + matrix.columns(m)", 14},
        {"m = matrix.new<float>()\nmatrix.add_row(m)", "matrix.rows(m) * 10 + matrix.columns(m)", 10},
        {"m = matrix.new<float>()\nmatrix.add_col(m, 0, array.from(1, 2, 3))",
         "matrix.rows(m) * 10 + matrix.columns(m)", 31},
        {"m = matrix.new<float>(3, 0)\nmatrix.add_col(m, 0, array.from(1, 2, 3))",
         "matrix.rows(m) * 10 + matrix.get(m, 2, 0)", 33},
        {"m = m2(1, 2, 3, 4)\nmatrix.add_col(m, 1, array.from(7, 8))",
         "matrix.get(m, 0, 1) * 1000 + matrix.get(m, 1, 1) * 100 + matrix.get(m, 1, 2) * 10 + matrix.get(m, 0, 0)",
         7841},
        {"m = matrix.new<float>(0, 2)\nmatrix.add_col(m, 2, array.from(5, 6))",
         "matrix.rows(m) * 10 + matrix.columns(m) + (na(matrix.get(m, 1, 0)) ? 100 : 0) + matrix.get(m, 1, 2) * 1000",
         6123},
        {"m = m2(1, 2, 3, 4)\nr = matrix.remove_row(m)",
         "matrix.rows(m) * 100 + array.get(r, 0) * 10 + array.get(r, 1)", 134},
        {"m = m2(1, 2, 3, 4)\nr = matrix.remove_row(m, -1)", "array.get(r, 0)", 3},
        {"m = matrix.new<float>(1, 3, 0)\nmatrix.remove_row(m)\nmatrix.add_row(m, array_id = array.from(1, 2, 3, 4, "
         "5))",
         "matrix.rows(m) * 10 + matrix.columns(m)", 15},
        {"m = m2(1, 2, 3, 4)\nc = matrix.remove_col(m, 0)",
         "matrix.columns(m) * 100 + array.get(c, 0) * 10 + array.get(c, 1) + matrix.get(m, 1, 0) * 1000", 4113},
        {"m = matrix.new<float>(3, 3, 0)\nmatrix.fill(m, 1)", "matrix.avg(m)", 1},
        {"m = matrix.new<float>(3, 3, 0)\nmatrix.fill(m, 1, 1)", "array.sum(matrix.col(m, 0))", 2},
        {"m = matrix.new<float>(3, 3, 0)\nmatrix.fill(m, 1, -5, 1)",
         "array.sum(matrix.row(m, 0)) * 10 + array.sum(matrix.row(m, 1))", 30},
        {"m = matrix.new<float>(3, 3, 0)\nmatrix.fill(m, 1, 0, -1)", "matrix.max(m)", 0},
        {"m = matrix.new<float>(3, 2, 1)\ns = matrix.submatrix(m, 1, 99)", "matrix.rows(s) * 10 + matrix.columns(s)",
         22},
        {"m = matrix.new<float>(3, 2, 1)\ns = matrix.submatrix(m, 2, 1)", "matrix.rows(s) * 10 + matrix.columns(s)", 2},
        {"m = matrix.new<float>(2, 3, 1)\nt = matrix.transpose(m)", "matrix.rows(t) * 10 + matrix.columns(t)", 32},
        {"m = matrix.new<float>(0, 3)\nt = matrix.transpose(m)", "matrix.rows(t) * 10 + matrix.columns(t)", 30},
        {"m = matrix.new<float>()\nm.add_row(array_id = array.from(1, 2, 3))\nm.add_row(array_id = array.from(4, 5, "
         "6))\nm.reshape(3, 2)",
         "m.get(1, 0) * 10 + m.get(2, 1) + m.rows() * 100", 336},
        {"m = m2(1, 2, 3, 4)\nmatrix.swap_rows(m, 0, -1)", "matrix.get(m, 0, 0) * 10 + matrix.get(m, 1, 1)", 32},
        {"m = m2(1, 2, 3, 4)\nmatrix.swap_columns(m, 0, 1)", "matrix.get(m, 0, 0) * 10 + matrix.get(m, 1, 1)", 23},
        {"m = m2(1, 2, 3, 4)\nc = matrix.copy(m)\nmatrix.set(c, 0, 0, 9)", "matrix.get(m, 0, 0)", 1},
    };
    // Cells lie row after row, and reshape keeps that order: 1 to 6 as 2 by 3 becomes {1, 2}, {3,
    // 4}, {5, 6}, so the cells read are 3 and 6 and the answer is 30 + 6 + 300.
    check_collection_cases(cases, std::size(cases));
}

// A second operand that is left out or is a text makes the cells na, while true counts as 1: 3 - 1
// gives 2. A product with an array is an array with one item for each row, here two of 1 + 2 + 3.
// The two corners of the 2 by 2 product are 1*5 + 2*7 = 19 and 3*6 + 4*8 = 50, so 19050. With an
// inner size of 0 the product still has its full shape, 2 by 3, filled with zeros.
TEST(PineCollections, MatrixArithmeticAndStatistics) {
    // Averages skip cells that aren't numbers, so the texts "x" leave (2 + 4) / 2. The trace takes
    // any shape and stops at the shorter side: 1 + 5 for 2 by 3. The empty matrix has a
    // determinant of 1, as a product of no factors. Swapping two rows turns the sign, hence -1. A
    // determinant as small as 1e-300 is kept, but a lone cell of 1e-13 is too small to invert and
    // gives na, as a singular matrix does.
    const CollectionCase cases[] = {
        {"m = m2(1, 2, 3, 4)", "matrix.get(matrix.sum(m), 0, 0)", kNaN},
        {"m = m2(1, 2, 3, 4)", "matrix.get(matrix.sum(m, \"x\"), 1, 1)", kNaN},
        {"m = m2(1, 2, 3, 4)", "matrix.get(matrix.diff(m, 1), 1, 1)", 3},
        {"m = m2(1, 2, 3, 4)", "matrix.get(matrix.diff(m, true), 1, 0)", 2},
        {"m = m2(1, 2, 3, 4)", "matrix.get(matrix.sum(m, m2(10, 20, 30, 40)), 1, 0)", 33},
        {"m = matrix.new<float>(2, 3, 1)\np = matrix.mult(m, array.from(1, 2, 3))",
         "array.size(p) * 100 + array.get(p, 1)", 206},
        {"m = matrix.new<float>(2, 0)\nn = matrix.new<float>(0, 3)\np = matrix.mult(m, n)",
         "matrix.rows(p) * 10 + matrix.columns(p) + matrix.get(p, 1, 2)", 23},
        {"p = matrix.mult(m2(1, 2, 3, 4), m2(5, 6, 7, 8))", "matrix.get(p, 0, 0) * 1000 + matrix.get(p, 1, 1)", 19050},
        {"p = matrix.mult(m2(1, 2, 3, 4), 2)", "matrix.get(p, 1, 1)", 8},
        {"m = matrix.new<float>(2, 2)", "matrix.avg(m)", kNaN},
        {"m = matrix.new<float>(2, 2)", "matrix.min(m)", kNaN},
        {"m = matrix.new<float>(2, 2)", "matrix.median(m)", kNaN},
        {"m = matrix.new<string>(1, 2, \"x\")\nmatrix.add_row(m, array_id = array.from(2, 4))", "matrix.avg(m)", 3},
        {"m = m2(4, 1, 3, 2)", "matrix.median(m) * 100 + matrix.max(m) * 10 + matrix.min(m)", 291},
        {"m = matrix.new<float>(2, 3, 1)\nmatrix.set(m, 1, 1, 5)", "matrix.trace(m)", 6},
        {"m = matrix.new<float>(0, 3)", "matrix.trace(m)", 0},
        {"m = m2(1, na, 3, 4)\nmatrix.set(m, 1, 1, na)", "matrix.trace(m)", kNaN},
        {"m = matrix.new<float>()", "matrix.det(m)", 1},
        {"m = m2(0, 1, 1, 0)", "matrix.det(m)", -1},
        {"m = m2(1, 2, 2, 4)", "matrix.det(m)", 0},
        {"m = matrix.new<float>(1, 1, 1e-300)", "matrix.det(m)", 1e-300},
        {"m = matrix.new<float>(1, 1, 1e-13)", "na(matrix.inv(m)) ? 1 : 0", 1},
        {"m = matrix.new<float>(1, 1, 2)", "matrix.get(matrix.inv(m), 0, 0)", 0.5},
        {"m = m2(1, 2, 2, 4)", "na(matrix.inv(m)) ? 1 : 0", 1},
        {"i = matrix.inv(m2(0, 1, 1, 0))",
         "matrix.get(i, 0, 0) * 1000 + matrix.get(i, 0, 1) * 100 + matrix.get(i, 1, 0) * 10 + matrix.get(i, 1, 1)",
         110},
        {"i = matrix.inv(matrix.new<float>())", "matrix.rows(i) * 10 + matrix.columns(i)", 0},
    };
    check_collection_cases(cases, std::size(cases));
}

// Where a call is wrong in two ways, the table also fixes which one is told. A concat of na with 5
// complains of the 5, and only with a real array of the na. A matrix of 100001 by -2 names its
// rows first, and reshape looks at the sizes before it looks at the matrix. These orders are part
// of what scripts see, so moving a check in a handler can fail a case here.
TEST(PineCollections, FailuresStopTheScriptWithTheirTexts) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Limits are tested on their edge. At 50,000 keys a map still takes a new value for key 1, and
    // stops only at the new key 0. A matrix of 1000 by 101 has 101,000 cells against the 100,000
    // allowed, though each side alone is in range. A product of 100,000 by 1 and 1 by 100,000
    // would have ten thousand million cells, and has to be refused from the sizes alone.
    const Case cases[] = {
        {"a = array.new<float>(100001)", "An array can have 0 to 100,000 items (asked for 100001)."},
        {"a = array.new<float>(-1)", "An array can have 0 to 100,000 items (asked for -1)."},
        // A float count, truncated toward zero as an int's.
        {"a = array.new<float>(100001.5)", "An array can have 0 to 100,000 items (asked for 100001)."},
        {"a = array.from(10, 20, 30)\nx = array.get(a, 3)", "Index 3 is out of bounds. The array has 3 items."},
        {"a = array.from(10, 20, 30)\nx = array.get(a, -4)", "Index -4 is out of bounds. The array has 3 items."},
        {"a = array.from(10, 20, 30)\nx = array.get(a, na)", "The index is na."},
        {"a = array.new<float>()\nx = array.get(a, 0)", "Index 0 is out of bounds. The array has 0 items."},
        {"a = array.from(10, 20, 30)\narray.insert(a, 4, 1)", "Index 4 is out of bounds. The array has 3 items."},
        {"a = array.new<int>(100000, 0)\narray.push(a, 1)", "An array can't have more than 100,000 items."},
        {"a = array.from(1)\nb = array.concat(na, a)", "The array is na (create it with array.new first)."},
        {"a = array.from(1)\nb = array.concat(a, 5)", "This isn't an array."},
        {"b = array.concat(na, 5)", "This isn't an array."},
        {"a = array.new<float>()\nx = array.pop(a)", "Can't pop from an empty array."},
        {"a = array.new<float>()\nx = array.shift(a)", "Can't shift an empty array."},
        {"a = array.new<float>()\nx = array.first(a)", "The array is empty."},
        {"m = map.new<int, int>()\nx = array.size(m)", "This isn't an array."},
        {"m = matrix.new<int>()\nx = array.size(m)", "This isn't an array."},
        {"x = map.get(na, 1)", "The map is na (create it with map.new first)."},
        {"a = array.from(1)\nx = map.get(a, 1)", "This isn't a map."},
        {"m = map.new<int, int>()\nmap.put_all(na, m)", "The map is na (create it with map.new first)."},
        {"m = map.new<int, int>()\na = array.from(1)\nmap.put_all(m, a)", "This isn't a map."},
        {"m = map.new<int, int>()\nfor i = 1 to 50000\n    map.put(m, i, i)\nmap.put(m, 1, 0)\nmap.put(m, 0, 0)",
         "A map can't have more than 50,000 keys."},
        {"m = matrix.new<float>(-1, 3)", "An array can have 0 to 100,000 items (asked for -1)."},
        {"m = matrix.new<float>(100001, 0)", "An array can have 0 to 100,000 items (asked for 100001)."},
        {"m = matrix.new<float>(100001, -2)", "An array can have 0 to 100,000 items (asked for 100001)."},
        {"m = matrix.new<float>(1000, 101)", "A matrix can't have more than 100,000 elements."},
        {"m = matrix.new_float(1000, 101)", "A matrix can't have more than 100,000 elements."},
        {"m = matrix.new<float>(0, 2)\nx = matrix.get(m, 0, 0)", "Index 0 is out of bounds. The array has 0 items."},
        {"m = matrix.new<float>(1, 2)\nx = matrix.get(m, 0, 2)", "Index 2 is out of bounds. The array has 2 items."},
        {"x = matrix.rows(na)", "The matrix is na."},
        {"a = array.from(1)\nx = matrix.rows(a)", "This isn't a matrix."},
        {"m = matrix.new<float>(2, 2)\na = array.from(1)\nx = matrix.sum(m, a)", "This isn't a matrix."},
        {"x = matrix.sum(matrix.new<float>(2, 3), matrix.new<float>(3, 2))",
         "The matrices differ in size (2\u00d73 and 3\u00d72)."},
        {"x = matrix.mult(matrix.new<float>(2, 3), array.from(1, 2))",
         "The array's size must equal the matrix's columns."},
        {"x = matrix.mult(matrix.new<float>(2, 3), matrix.new<float>(2, 3))", "Can't multiply 2\u00d73 by 2\u00d73."},
        {"x = matrix.mult(matrix.new<float>(100000, 1), matrix.new<float>(1, 100000))",
         "Can't multiply 100000\u00d71 by 1\u00d7100000: the product would have more than 10,000,000 elements."},
        {"x = matrix.det(matrix.new<float>(2, 3))", "Only a square matrix has a determinant."},
        {"x = matrix.inv(matrix.new<float>(2, 3))", "Only a square matrix has an inverse."},
        {"m = matrix.new<float>(2, 3)\nmatrix.add_row(m, 0, array.from(1, 2))",
         "The row has 2 items; the matrix has 3 columns."},
        {"m = matrix.new<float>(2, 3)\nmatrix.add_row(m, 0, 5)", "This isn't an array."},
        {"m = matrix.new<float>(3, 0)\nmatrix.add_col(m, 0, array.from(1, 2))",
         "The column has 2 items; the matrix has 3 rows."},
        {"m = matrix.new<float>(0, 3)\nx = matrix.remove_row(m, 99)", "The matrix has no rows."},
        {"m = matrix.new<float>(3, 0)\nx = matrix.remove_col(m)", "The matrix has no columns."},
        {"m = matrix.new<float>(2, 3)\nmatrix.reshape(m, 4, 2)", "Can't reshape 6 elements into 4\u00d72."},
        {"matrix.reshape(na, 200000, 1)", "An array can have 0 to 100,000 items (asked for 200000)."},
    };
    for (const auto& c : cases) {
        const CollectionRun r = run_collection_script(c.body, "0");
        // The text is searched for within the error, as the line's number stands before it. A
        // script that runs through has an empty error and fails both checks.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.body << "\n got: " << r.error;
        // An error from the run starts with its line, which also rules out a script that failed to
        // compile, whose text starts with "compile: ".
        EXPECT_EQ(r.error.rfind("Line ", 0), 0u) << c.body << "\n got: " << r.error;
    }
}

// array.max and array.min give the first number in the total order of
// floats (-0 before +0, NaN and na left out; an int where every item is na
// or an int; na where no item is a number) over lists of floats of every
// length up to 7, with the best at each place, and with a NaN, an na, an int
// or a bool put at each place in turn; and over zeros and infinities.
TEST(PineCollections, ArrayMaxAndMinGiveTheFirstInTheTotalOrder) {
    SymbolContext ctx = new_symbol_context(std::make_shared<CompileEnv>(), 6, 1);
    // The handler is called straight from the table, past the compiler, because a script's plot
    // would hide the kind of the result. The arrays live on this context's heap, so the same
    // context serves both to make them and to read them.
    auto call = [&](const char* name, const std::vector<Value>& items) {
        Value state = Value::absent();
        auto r = native_lookup(name)->handler(ctx, {new_array_value(ctx.heap, items)}, state);
        EXPECT_TRUE(r) << name;
        return r ? *r : Value::absent();
    };
    // The answer worked out item by item, by the order of the floats' keys.
    auto expected = [](const std::vector<Value>& items, bool largest) {
        // Turns a double's bits into an integer that sorts as the number does. Bits of positive
        // numbers already rise with their size, but those of negative ones rise as the number
        // falls, so these are turned round below zero. +0 gives 0 and -0 gives -1, which puts -0
        // just before +0; -1 comes out lower still. The subtraction can't overflow, since it is
        // made for negative bits alone.
        auto key = [](double x) {
            const auto bits = std::bit_cast<std::int64_t>(x);
            return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
        };
        bool any = false, ints = true;
        double best = 0;
        for (const Value& v : items) {
            // Settled before the NaNs are skipped, since an item that can't win still decides the
            // kind: an int beside a float NaN comes back as a float.
            ints = ints && (v.tag == ValueTag::Na || v.tag == ValueTag::Int);
            double x = kNaN;
            if (v.tag == ValueTag::Float) x = v.f;
            else if (v.tag == ValueTag::Int) x = double(v.i);
            else if (v.tag == ValueTag::Bool) x = v.flag ? 1 : 0;
            if (std::isnan(x)) continue;
            // The first number is taken without comparing, because `best` starts at 0 and would
            // otherwise beat a list of negatives when the largest is sought.
            if (!any || (largest ? key(x) > key(best) : key(x) < key(best))) best = x;
            any = true;
        }
        if (!any) return Value::na();
        return ints ? Value::integer(std::int64_t(best)) : Value::floating(best);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<Value>> lists;
    const double numbers[] = {3.5, -1.25, 7.0, 0.5, -9.0, 2.0, 6.75};
    // With every number below zero, a search for the largest that started from 0 would show
    // itself.
    const double negatives[] = {-3.5, -1.25, -7.0, -0.5, -9.0, -2.0, -6.75};
    for (const double* pool : {numbers, negatives}) {
        for (std::size_t n = 1; n <= 7; ++n) {
            // Turning the list moves each number through every place: for n of 3 and a turn of 1
            // it is -1.25, 7, 3.5. The best is thus found first, last and between.
            for (std::size_t turn = 0; turn < n; ++turn) {
                std::vector<Value> floats;
                for (std::size_t k = 0; k < n; ++k) floats.push_back(F(pool[(k + turn) % n]));
                lists.push_back(floats);
                // Each of the four is put over one number at a time, the best included, so the
                // runner-up must then be found. For n of 7 that makes 7 * (1 + 4 * 7) = 203 lists
                // from one pool. At n of 1 the stranger stands alone, and the lone int must come
                // back as an int.
                for (const Value& other : {F(kNaN), NA, I(-4), B(true)}) {
                    for (std::size_t at = 0; at < n; ++at) {
                        std::vector<Value> mixed = floats;
                        mixed[at] = other;
                        lists.push_back(mixed);
                    }
                }
            }
        }
    }
    // Lists the pools don't reach: empty, all NaN or all na, both zeros in either order,
    // infinities against NaN, the largest and the smallest doubles, and ints alone or with an na.
    for (auto& more : std::vector<std::vector<Value>>{
             {},
             {F(kNaN)},
             {F(kNaN), F(kNaN)},
             {NA, NA, NA},
             {F(0.0), F(-0.0)},
             {F(-0.0), F(0.0)},
             {F(-0.0), F(-0.0), F(-0.0)},
             {F(0.0)},
             {F(-0.0), F(-1)},
             {F(1), F(0.0), F(-0.0)},
             {F(-1), F(-0.0), F(0.0), F(-2)},
             {F(-inf)},
             {F(inf)},
             {F(-inf), F(kNaN)},
             {F(kNaN), F(inf)},
             {F(-inf), F(-inf), F(1)},
             {F(inf), F(-inf)},
             {F(1e308), F(-1e308), F(5e-324), F(-5e-324)},
             {I(3), I(-8), NA, I(5)},
             {I(-2), I(-7)},
         })
        lists.push_back(more);
    for (const auto& items : lists) {
        std::string shown;
        for (const Value& v : items)
            shown += (v.tag == ValueTag::Float ? std::to_string(v.f) : "kind " + std::to_string(int(v.tag))) + " ";
        for (const bool largest : {true, false}) {
            const Value got = call(largest ? "array.max" : "array.min", items);
            const Value want = expected(items, largest);
            // The kind is held to the model as well as the number, as 3 and 3.0 would look alike
            // in a plot.
            EXPECT_EQ(got.tag, want.tag) << (largest ? "max of " : "min of ") << shown;
            EXPECT_EQ(got.i, want.i) << (largest ? "max of " : "min of ") << shown;
        }
    }
}

// Results whose kind a plot can't show: ints against floats, keys as first stored.
TEST(PineCollections, ResultKinds) {
    SymbolContext ctx = new_symbol_context(std::make_shared<CompileEnv>(), 6, 1);
    auto call = [&](const char* name, std::vector<Value> args) {
        Value state = Value::absent();
        auto r = native_lookup(name)->handler(ctx, args, state);
        EXPECT_TRUE(r) << name;
        return r ? *r : Value::na();
    };
    auto arr = [&](std::vector<Value> items) { return new_array_value(ctx.heap, std::move(items)); };
    const Value nan = F(kNaN);
    struct Case {
        const char* name;
        std::vector<Value> args;
        ValueTag tag;
        double number;
    };
    // Sums and extremes of ints stay ints, but one float among the items makes the result a float,
    // even where an int wins: {3.0, 1, 2} has the float 1 as its least. A range and a determinant
    // are floats even over ints. NaN and na are told apart in a search: {1, NaN} doesn't include
    // na, though indexof finds its NaN at 1.
    const Case cases[] = {
        {"array.sum", {arr({})}, ValueTag::Int, 0},
        {"array.sum", {arr({I(1), I(2), NA})}, ValueTag::Int, 3},
        {"array.sum", {arr({I(1), F(2)})}, ValueTag::Float, 3},
        {"array.sum", {arr({F(1.5), I(2)})}, ValueTag::Float, 3.5},
        {"array.min", {arr({I(3), I(1), I(2)})}, ValueTag::Int, 1},
        {"array.min", {arr({F(3), I(1), I(2)})}, ValueTag::Float, 1},
        {"array.max", {arr({I(3), I(1), I(2)}), I(1)}, ValueTag::Int, 2},
        // The first in order found over items na, NaN, ints and floats, first and last.
        {"array.max", {arr({NA, I(-4), NA, I(-2)})}, ValueTag::Int, -2},
        {"array.min", {arr({NA, F(2), I(-1)})}, ValueTag::Float, -1},
        {"array.max", {arr({nan, F(-1), nan, F(-3)})}, ValueTag::Float, -1},
        {"array.min", {arr({F(-7), nan, F(4), I(-6)})}, ValueTag::Float, -7},
        {"array.indexof", {arr({I(1), nan}), nan}, ValueTag::Int, 1},
        {"array.includes", {arr({I(1), NA}), NA}, ValueTag::Bool, 1},
        {"array.includes", {arr({I(1), nan}), NA}, ValueTag::Bool, 0},
        {"array.range", {arr({I(3), I(1)})}, ValueTag::Float, 2},
        {"matrix.det", {new_matrix_value(ctx.heap, {I(1), I(2), I(2), I(4)}, 2, 2)}, ValueTag::Float, 0},
    };
    for (const auto& c : cases) {
        const Value v = call(c.name, c.args);
        EXPECT_EQ(v.tag, c.tag) << c.name;
        EXPECT_EQ(numeric_view(v), c.number) << c.name;
    }
    // Zeros keep their signs: a singular determinant is positive zero, sums over nothing negative zero,
    // -0 comes before +0 in the order of array.min and array.max.
    EXPECT_FALSE(std::signbit(call("array.max", {arr({F(-0.0), F(0.0), F(-0.0)})}).f));
    // The sign bit has to be asked for, since -0 and +0 compare as equal and an ordinary check
    // would pass either.
    EXPECT_TRUE(std::signbit(call("array.min", {arr({F(0.0), F(-0.0), F(0.0)})}).f));
    // Here 1*4 - 2*2 is zero, and it must come out without a sign.
    const Value det = call("matrix.det", {new_matrix_value(ctx.heap, {I(1), I(2), I(2), I(4)}, 2, 2)});
    EXPECT_FALSE(std::signbit(det.f));
    // A 0 by 3 matrix has no diagonal cell, so what comes back is the sum's starting value. -0 is
    // the start that changes no number added to it, whereas +0 would turn a lone -0 into +0.
    EXPECT_TRUE(std::signbit(call("matrix.trace", {new_matrix_value(ctx.heap, {}, 0, 3)}).f));
    // Each cell of a 2 by 0 times 0 by 3 product is likewise a sum over nothing, so the six cells
    // are negative zeros.
    const Value product =
        call("matrix.mult", {new_matrix_value(ctx.heap, {}, 2, 0), new_matrix_value(ctx.heap, {}, 0, 3)});
    const auto& cells = ctx.heap.get_as<PineMatrix>(product)->items;
    // Without six cells the read of the last one below would be out of bounds, so the test stops
    // here.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_TRUE(std::signbit(cells[5].f));
    // The text is left out of the sum, which leaves a negative zero, while the sum of an empty
    // array is the int 0 in the table above.
    EXPECT_TRUE(std::signbit(call("array.sum", {arr({S("x")})}).f));
    // A key keeps the form it was first stored in; a label reference comes back as itself.
    const Value m = call("map.new", {});
    // The int goes in first and the equal float after it. The second put must find the same key,
    // so it gives back "a".
    call("map.put", {m, I(2), S("a")});
    EXPECT_EQ(call("map.put", {m, F(2.0), S("b")}).text(), "a");
    // The object's id here is 7, and -8 below is -7 - 1, the int that finds the same entry.
    call("map.put", {m, Value::object(7), I(1)});
    EXPECT_EQ(call("map.get", {m, I(-8)}).i, 1);  // an object id shares its key with one negative int
    const Value keys = call("map.keys", {m});
    const auto& items = ctx.heap.get_as<PineArray>(keys)->items;
    // Two keys, not three: the put with 2.0 replaced a value and added no key. The check also
    // guards the indexing below.
    ASSERT_EQ(items.size(), 2u);
    // Still the int of the first put, as the later float changed the value and not the stored key.
    EXPECT_EQ(items[0].tag, ValueTag::Int);
    // Though it can be found by an int, the key must come back as the object it was, with its id.
    EXPECT_EQ(items[1].tag, ValueTag::Object);
    EXPECT_EQ(items[1].small, 7u);
}

// Counts the table's entries by the prefix of their names, dot included, so adding or removing a
// built-in of these three families means changing the number below. None of them may keep state,
// be marked pure or be a variable; the tests above rely on the first when they hand each handler
// an absent state.
TEST(PineCollections, TableHoldsTheNinetySevenEntriesWithHandlers) {
    std::size_t n = 0;
    for (const NativeEntry& e : native_entries()) {
        const std::string_view name = e.name;
        if (!name.starts_with("array.") && !name.starts_with("map.") && !name.starts_with("matrix.")) continue;
        ++n;
        EXPECT_NE(e.handler, nullptr) << name;
        EXPECT_FALSE(e.has_state || e.is_pure || e.is_variable) << name;
    }
    EXPECT_EQ(n, 97u);
}

}  // namespace
}  // namespace orv::pine
