// What arrays' makers and stores say of their items (ItemKind): an array of
// Numbers holds numbers alone, which the collection passes by, and every
// other array still lets go of what its items hold once it is freed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/symbol_context.hpp"
#include "tests/pine/forms_check.hpp"
#include "tests/pine/handler_call.hpp"

namespace orv::pine {
namespace {

using test_handlers::call;

// An array made of numbers (its kind Numbers), then given `item` by one of
// the stores, or an array made with `item` among its items by a maker: held,
// it keeps what `item` holds; freed, it lets go of it.
TEST(PineItemKinds, FreedArraysLetGoOfWhatTheirItemsHold) {
    using Make = std::function<Value(SymbolContext&, const Value& item)>;
    // Three items with no starting value given. The array's kind is Numbers, which the end of this
    // test checks, so a store that adds another kind of item has to change it.
    const auto numbers = [](SymbolContext& c) { return call(c, "array.new_float", {Value::integer(3)}); };
    // One way of getting an item into an array. `make` returns the array that should hold it, and
    // `what` names the row in failure messages.
    struct Row {
        const char* what;
        Make make;
    };
    // The first five rows make the array with the item in it; the rest start from `numbers` and
    // store into it. The calls go straight to the handlers, so the same row can be given a text,
    // an array, a map or an object, even under array.new_string.
    const Row rows[] = {
        {"array.new_string",
         [](SymbolContext& c, const Value& x) {
             return call(c, "array.new_string", {Value::integer(3), x});
         }},
        {"array.new",
         [](SymbolContext& c, const Value& x) {
             return call(c, "array.new", {Value::integer(2), x});
         }},
        {"array.from",
         [](SymbolContext& c, const Value& x) {
             return call(c, "array.from", {Value::floating(1), x});
         }},
        {"array.copy",
         [](SymbolContext& c, const Value& x) {
             // The array copied from is held by nothing once the call returns, so the first
             // collection frees it, and what survives must be held by the copy itself.
             return call(c, "array.copy", {call(c, "array.from", {x, Value::integer(2)})});
         }},
        {"array.slice",
         [](SymbolContext& c, const Value& x) {
             // Starting at 1 skips the number, so the slice has x as its only item.
             return call(c, "array.slice", {call(c, "array.from", {Value::integer(1), x}), Value::integer(1)});
         }},
        {"array.set",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             // The store changes the array that `a` names, so the row returns `a` and not the
             // result of the call.
             call(c, "array.set", {a, Value::integer(1), x});
             return a;
         }},
        {"array.push",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             call(c, "array.push", {a, x});
             return a;
         }},
        {"array.unshift",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             call(c, "array.unshift", {a, x});
             return a;
         }},
        {"array.insert",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             call(c, "array.insert", {a, Value::integer(1), x});
             return a;
         }},
        {"array.fill",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             // Fills from place 2 with no end given, so only the last of the three items changes.
             // One item of another kind is enough to make the whole array Any.
             call(c, "array.fill", {a, x, Value::integer(2)});
             return a;
         }},
        {"array.concat",
         [&](SymbolContext& c, const Value& x) {
             const Value a = numbers(c);
             // Returns what concat gives back, not `a`, so the checks below run on the array a
             // script would go on using.
             return call(c, "array.concat", {a, call(c, "array.new", {Value::integer(1), x})});
         }},
    };
    // A text, an array, a map and an object the items hold.
    for (int held = 0; held < 4; ++held) {
        // Each of the 11 rows runs with each of the 4 kinds of item, 44 runs in all.
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ", holding item kind " + std::to_string(held));
            // A new context for each run, so its heap has nothing from an earlier row that could
            // hold the item.
            SymbolContext ctx = new_symbol_context(std::make_shared<CompileEnv>(), 6, 1);
            PineHeap& heap = ctx.heap;
            const Value text = Value::string("held " + std::to_string(held));
            // Stays 0 when the text is the item; the checks below then look at share counts
            // instead of this id.
            std::uint32_t inner = 0;
            if (held == 1) inner = heap_alloc(heap, PineArray{});
            if (held == 2) inner = heap_alloc(heap, PineMap{});
            if (held == 3) inner = heap_alloc(heap, PineObject{{Value::integer(1)}, 3});
            const Value item = held == 0 ? text : Value::object(inner);
            // Counted after `item` is made, so for the text it is 2, one share each for `text` and
            // `item`. What is above this later belongs to arrays.
            const std::size_t alone = text.share_count();
            const Value made = row.make(ctx, item);
            ASSERT_EQ(made.tag, ValueTag::Object);
            const PineArray* a = heap.get_as<PineArray>(made);
            ASSERT_NE(a, nullptr);
            // A collection doesn't look inside an array marked Numbers, so a wrong mark here would
            // let it free `inner` while the array still names it.
            EXPECT_EQ(a->kind, ItemKind::Any);
            // `made` is a plain C++ value that the collection doesn't see, so its id has to be
            // passed as a root. `inner` is given no root and can survive only through the array.
            heap_collect(heap, {made.small});
            // More than, not an exact count, because rows hold the text a different number of
            // times: array.new_string stores it three times, a slice once.
            if (held == 0) EXPECT_GT(text.share_count(), alone);
            else EXPECT_NE(heap.get(inner), nullptr);
            // Without roots the array goes, though `made` still has its id. The pointer `a` must
            // not be read from here on.
            heap_collect(heap, {});
            EXPECT_EQ(heap.get(made.small), nullptr);
            if (held == 0) EXPECT_EQ(text.share_count(), alone);
            else EXPECT_EQ(heap.get(inner), nullptr);
        }
    }
    // The makers that know their items are numbers say so.
    SymbolContext ctx = new_symbol_context(std::make_shared<CompileEnv>(), 6, 1);
    const Value floats = numbers(ctx);
    // Bools and colors count as numbers here, since such items hold nothing. The copy and the
    // slice of a Numbers array must be Numbers as well, and so must the results of abs and
    // sort_indices.
    const Value made[] = {floats,
                          call(ctx, "array.new_int", {Value::integer(2), Value::integer(4)}),
                          call(ctx, "array.new_bool", {Value::integer(2)}),
                          call(ctx, "array.new_color", {Value::integer(2)}),
                          call(ctx, "array.copy", {floats}),
                          call(ctx, "array.slice", {floats, Value::integer(1)}),
                          call(ctx, "array.abs", {floats}),
                          call(ctx, "array.sort_indices", {floats})};
    for (const Value& v : made) EXPECT_EQ(ctx.heap.get_as<PineArray>(v)->kind, ItemKind::Numbers);
}

// Every built-in that makes an array, and every store into one, over items
// of numbers and of other kinds: no array of Numbers ever holds another
// kind (forms_check looks at every array the runs leave), the forms
// agreeing with the general walk.
TEST(PineItemKinds, NoMakerOrStoreLeavesAnArrayOfNumbersHoldingAnotherKind) {
    // Script bodies without their two header lines, which the loop below adds. Several put a text
    // into a float array, as a.set(0, "t") does, so they rely on version 5 scripts compiling with
    // that; the last one takes each matrix row as an array through a for loop.
    const char* const makers[] = {
        "a = array.new_float(3, close)\nb = array.new_int(2, 1)\nc = array.new_bool(2, true)\n"
        "d = array.new_color(2, color.red)\ne = array.new_string(2, \"x\")\nplot(a.size() + b.size() + c.size() + "
        "d.size() + e.size())\n",
        "a = array.new_line(2)\nb = array.new_label(2)\nc = array.new_box(2)\nd = array.new_table(2)\n"
        "e = array.new_linefill(2)\nplot(a.size() + b.size() + c.size() + d.size() + e.size())\n",
        "a = array.new<float>(2, close)\nb = array.new<string>(2)\nb.set(0, \"t\")\nc = array.new<float>(2)\n"
        "plot(a.size() + b.size() + c.size())\n",
        "a = array.from(1.0, close)\nb = array.from(\"x\", \"y\")\nc = array.copy(b)\nd = array.slice(b, 1)\n"
        "e = array.copy(a)\nf = array.slice(a, 0, 1)\nplot(a.size() + c.size() + d.size() + e.size() + f.size())\n",
        "a = array.new_float(3, 1.0)\na.set(0, \"t\")\nb = array.new_float(2)\nb.push(\"u\")\nc = array.new_float(2)\n"
        "c.unshift(\"v\")\nd = array.new_float(2)\nd.insert(1, \"w\")\ne = array.new_float(2)\ne.fill(\"z\")\n"
        "f = array.new_float(2)\nf.concat(array.from(\"p\"))\ng = array.new_float(2)\narray.set(g, 1, "
        "str.tostring(close))\n"
        "plot(a.size() + b.size() + c.size() + d.size() + e.size() + f.size() + g.size())\n",
        "a = array.from(3.0, 1.0, 2.0)\nb = array.abs(a)\nc = array.standardize(a)\nd = array.sort_indices(a)\n"
        "e = array.concat(array.new_float(1), a)\nplot(b.size() + c.size() + d.size() + e.size())\n",
        "m = map.new<string, float>()\nm.put(\"a\", 1.0)\nk = m.keys()\nv = m.values()\nplot(k.size() + v.size())\n",
        "m = matrix.new<float>(2, 2, close)\nr = m.row(0)\nc = m.col(1)\nv = m.mult(array.from(1.0, 2.0))\n"
        "x = m.remove_row(0)\ny = m.remove_col(0)\ns = matrix.new<string>(1, 2, \"t\")\nt = s.row(0)\n"
        "plot(r.size() + c.size() + v.size() + x.size() + y.size() + t.size())\n",
        "l = label.new(bar_index, close)\nq = label.all\nplot(q.size())\n",
        "m = matrix.new<float>(2, 2, 1.0)\nfloat s = 0.0\nfor r in m\n    s += r.sum()\nplot(s)\n",
    };
    for (const char* body : makers) {
        const std::string src = std::string("//@version=5\nindicator(\"k\")\n") + body;
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        // A body that doesn't compile ends the test, since there is no run to judge. A failed run
        // or a mismatch is only recorded, and the remaining bodies still run.
        ASSERT_TRUE(c.compiled) << c.compile_error << "\n" << src;
        EXPECT_FALSE(c.failed) << src;
        // Reading the mismatch here is sound even when there is none: the message is built only
        // once the check has failed.
        EXPECT_FALSE(c.mismatch) << *c.mismatch << "\n" << src;
    }
}

}  // namespace
}  // namespace orv::pine
