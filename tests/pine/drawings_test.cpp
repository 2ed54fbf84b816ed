// The drawing built-ins run through the interpreter: what a script leaves in
// its drawing snapshot, the limits of each kind, the point forms, and the
// few conditions that stop a script.
#include <gtest/gtest.h>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/drawing_text.hpp"
#include "pine/natives/draw_args.hpp"
#include "pine/run.hpp"
#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

// Outcome of one script run. A compile failure fills just the error; after a run, the snapshot,
// the plot values and the error are gathered independently, so a run that stopped with an error
// can still carry drawings.
struct DrawRun {
    // Stays default-built when the runtime hands back no snapshot, so the size checks then read
    // zero for each kind.
    series::DrawingOutput output;
    std::string drawings;  // the snapshot in its text form
    std::string error;
    // Empty when the script plots nothing, so check that before reading the last value.
    std::vector<double> plot;  // the first plot, bar by bar
};

// Compiles the body under a two-line header, steps the bars one by one and takes the snapshot once
// after the last. With the default three bars the last has index 2 and close 102, which is where
// expectations like "label (2, 102)" come from.
DrawRun run_drawing_script(const std::string& body, std::size_t bars_count = 3,
                           const std::string& decl = "indicator(\"d\")") {
    CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    env.symbol.type = "crypto";
    auto compiled = compile_script("//@version=5\n" + decl + "\n" + body, "t", env);
    DrawRun out;
    if (!compiled) {
        out.error = "compile: " + pine_error_fmt(compiled.error());
        return out;
    }
    std::vector<double> closes;
    // Bar i closes at 100 + i, so 100, 101 and 102 by default; expected prices in the cases rest
    // on this.
    for (std::size_t i = 0; i < bars_count; ++i) closes.push_back(100.0 + double(i));
    const auto bars = orv::test::close_bars(closes);
    auto rt = pine_runtime_new(compiled->script, {});
    series::StepOutputs row;
    // Sized once from the compiled program; the same row is then reused for each bar and reset
    // before the step.
    row.resize(rt->program->plots.size(), rt->program->fills.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        row.reset();
        // Confirmed daily-bar settings aside, what matters to the scripts is the index and the bar
        // count: together they place the last bar, on which the barstate.islast bodies draw.
        rt->step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Day, false, false, false}, row);
        if (!row.values.empty()) out.plot.push_back(row.values[0]);
    }
    std::optional<series::DrawingOutput> d;
    // Taken after the last bar only, so a drawing that was deleted or pushed out on an earlier bar
    // shows by its absence.
    rt->emit_drawings(d);
    if (d) {
        // The text has to be made before the next line moves the snapshot out of the optional.
        out.drawings = drawing_output_text(*d);
        out.output = std::move(*d);
    }
    if (rt->error) out.error = run_error_text(*rt->error);
    return out;
}

// A body and the exact text its snapshot must print. The text groups drawings by kind, not by the
// order they were made: in the linefill case the label is made last but printed ahead of the line
// and the box.
struct DrawSnapshotCase {
    const char* name;
    const char* body;
    const char* drawings;
};

TEST(PineDrawings, SnapshotsOfScripts) {
    // Some results need tracing. In the table size case 0 columns become 1 and 500 rows become
    // 100, hence 100 cells. In the clear case the first call runs from column 2 back to column 1
    // and leaves (2, 0) and (2, 1) in place; the second, with no end given, takes just (1, 1); the
    // third starts at (0, 2) and its -1 ends reach the last column, emptying row 2. Five of nine
    // cells are left. For style and size names, 65 characters fall back to the default while 64
    // are kept as written.
    const DrawSnapshotCase cases[] = {
        {"label defaults", "if barstate.islast\n    label.new(bar_index, high)\n",
         "label (2, 102) xloc=index yloc=price style=label_down size=normal textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"\" tooltip=\"\"\n"},
        {"a style name longer than any reads as the default",
         "if barstate.islast\n    l = label.new(bar_index, high, style = str.repeat(\"x\", 65))\n"
         "    label.set_size(l, str.repeat(\"y\", 64))\n",
         "label (2, 102) xloc=index yloc=price style=label_down "
         "size=yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy "
         "textalign=center color=#2196F3FF textcolor=#363A45FF text=\"\" tooltip=\"\"\n"},
        {"label x truncates, prefixes drop",
         "if barstate.islast\n    label.new(-2.7, 1, \"t\", style = label.style_label_up, size = size.large, yloc = "
         "yloc.abovebar)\n",
         "label (-2, 1) xloc=index yloc=abovebar style=label_up size=large textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"t\" tooltip=\"\"\n"},
        {"point form by position and by name",
         "if barstate.islast\n    label.new(chart.point.from_index(7, 3.5), \"hi\")\n    "
         "label.new(chart.point.from_index(8, 4.5), text = \"hi\")\n",
         "label (7, 3.5) xloc=index yloc=price style=label_down size=normal textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"hi\" tooltip=\"\"\n"
         "label (8, 4.5) xloc=index yloc=price style=label_down size=normal textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"hi\" tooltip=\"\"\n"},
        {"from_time with the default xloc reads index 0",
         "if barstate.islast\n    label.new(chart.point.from_time(time, close), \"t\")\n    "
         "label.new(chart.point.from_time(time, close), \"u\", xloc.bar_time)\n",
         "label (0, 102) xloc=index yloc=price style=label_down size=normal textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"t\" tooltip=\"\"\n"
         "label (1704240000000, 102) xloc=time yloc=price style=label_down size=normal textalign=center "
         "color=#2196F3FF textcolor=#363A45FF text=\"u\" tooltip=\"\"\n"},
        {"setters change, na colours clear, bad ids do nothing",
         "if barstate.islast\n    l = label.new(1, 2)\n    label.set_x(l, na)\n    label.set_y(l, na)\n    "
         "label.set_color(l, na)\n    label.set_text(l, 42)\n    label.set_text(na, \"x\")\n    "
         "label.set_style(l, \"label.style_label_left\")\n",
         "label (1, NaN) xloc=index yloc=price style=label_left size=normal textalign=center color=#00000000 "
         "textcolor=#363A45FF text=\"42\" tooltip=\"\"\n"},
        {"line width of the point forms",
         "if barstate.islast\n    p1 = chart.point.from_index(1, 10)\n    p2 = chart.point.from_index(2, 20)\n    "
         "line.new(p1, p2, width = 3)\n    line.new(p1, p2, xloc.bar_index, width = 3)\n",
         "line (1, 10) -> (2, 20) xloc=index extend=none style=solid width=3 color=#2196F3FF\n"
         "line (1, 10) -> (2, 20) xloc=index extend=none style=solid width=1 color=#2196F3FF\n"},
        {"line setters",
         "if barstate.islast\n    l = line.new(0, 1, 5, 2, extend = extend.both, style = line.style_dashed)\n    "
         "line.set_width(l, na)\n    line.set_xloc(l, na, 5, xloc.bar_time)\n    line.set_xy2(l, 9, 3)\n",
         "line (0, 1) -> (9, 3) xloc=time extend=both style=dashed width=1 color=#2196F3FF\n"},
        {"box keeps its order and na bottom",
         "if barstate.islast\n    box.new(10, 5, 5, 10)\n    b = box.new(bar_index, high, bar_index + 5, na)\n    "
         "box.set_border_width(b, na)\n    box.set_bgcolor(b, na)\n    box.set_text(b, \"z\")\n",
         "box (10, 5) -> (5, 10) xloc=index border=#2196F3FF 1 solid extend=none bgcolor=#2196F3FF text=\"\" "
         "text_size=auto text_color=#363A45FF halign=center valign=center\n"
         "box (2, 102) -> (7, NaN) xloc=index border=#2196F3FF 1 solid extend=none bgcolor=#00000000 text=\"z\" "
         "text_size=auto text_color=#363A45FF halign=center valign=center\n"},
        {"table sizes clamp and cells fill",
         "if barstate.islast\n    t = table.new(position.bottom_left, 0, 500)\n    u = table.new(na, 2, 2)\n    "
         "table.cell(u, 1, 1, \"x\", text_color = color.red)\n    table.cell(u, 0, 0)\n    "
         "table.merge_cells(u, 0, 0, 1, 0)\n",
         "table bottom_left 1x100 cells=100 bgcolor=#00000000 frame=#00000000 0 border=#00000000 0\n"
         "table top_right 2x2 cells=4 bgcolor=#00000000 frame=#00000000 0 border=#00000000 0\n"
         "  cell (0, 0) text=\"\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  cell (1, 1) text=\"x\" size=normal halign=center valign=center width=0 height=0 text_color=#FF5252FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  merge (0, 0) -> (1, 0)\n"},
        {"table clear ranges",
         "if barstate.islast\n    t = table.new(position.top_left, 3, 3)\n    for c = 0 to 2\n        "
         "for r = 0 to 2\n            table.cell(t, c, r, str.tostring(c) + str.tostring(r))\n    "
         "table.clear(t, 2, 0, 1, 2)\n    table.clear(t, 1, 1)\n    table.clear(t, 0, 2, -1, -1)\n",
         "table top_left 3x3 cells=9 bgcolor=#00000000 frame=#00000000 0 border=#00000000 0\n"
         "  cell (0, 0) text=\"00\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  cell (1, 0) text=\"10\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  cell (2, 0) text=\"20\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  cell (0, 1) text=\"01\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"
         "  cell (2, 1) text=\"21\" size=normal halign=center valign=center width=0 height=0 text_color=#363A45FF "
         "bgcolor=#00000000 tooltip=\"\"\n"},
        {"linefill shows only with two live lines",
         "if barstate.islast\n    a = line.new(0, 1, 1, 1)\n    b = line.new(0, 2, 1, 2)\n    "
         "f = linefill.new(a, b)\n    g = linefill.new(a, na)\n    linefill.new(a, box.new(0, 1, 1, 0))\n    "
         "line.delete(b)\n    label.new(0, 0, str.tostring(linefill.get_line2(f) == b) + str.tostring(na(g)))\n",
         "label (0, 0) xloc=index yloc=price style=label_down size=normal textalign=center color=#2196F3FF "
         "textcolor=#363A45FF text=\"truetrue\" tooltip=\"\"\n"
         "line (0, 1) -> (1, 1) xloc=index extend=none style=solid width=1 color=#2196F3FF\n"
         "box (0, 1) -> (1, 0) xloc=index border=#2196F3FF 1 solid extend=none bgcolor=#2196F3FF text=\"\" "
         "text_size=auto text_color=#363A45FF halign=center valign=center\n"},
    };
    for (const auto& c : cases) {
        const DrawRun r = run_drawing_script(c.body);
        // Checked ahead of the text so that a script that failed to compile shows its message and
        // not just a missing snapshot.
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.drawings, c.drawings) << c.name;
    }
}

// A script, its declaration and the number of drawings of each kind left after three bars. The
// cases fill the fields by position, so their order here must not change.
struct DrawLimitCase {
    const char* name;
    const char* decl;
    const char* body;
    const void* unused = nullptr;
    // A count left out of a case is still checked and must be zero. Reading by position, "0, 0,
    // 500" after the null means no labels, no lines and 500 boxes.
    std::size_t labels = 0, lines = 0, boxes = 0, tables = 0, polylines = 0;
    // NaN means the plot is not compared, so a case that expects na has to turn it into a number,
    // as in na(x) ? 1 : 0.
    double plot = NAN;  // the first plot on the last bar, when the case has one
};

TEST(PineDrawings, ListsKeepTheirLimits) {
    // How some plot values arise: the line from (10, 100) to (20, 200) rises 10 a bar, so at 30 it
    // gives 100 + 20 * 10 = 300. On the last bar chart.point.now has index 2 and price 102, so 2 *
    // 1000 + 102 = 2102. The loop over three labels with room for one finds two pushed out, hence
    // 2. In the setter case the newest label still has the text "new" and y 2, so 3 * 1000 + 2 =
    // 3002; a write that leaked through the old handle would change that number.
    const DrawLimitCase cases[] = {
        {"51st label frees the first", "indicator(\"d\")",
         "if barstate.islast\n    first = label.new(0, 0)\n    for i = 1 to 50\n        label.new(i, 0)\n    "
         "label.delete(first)\n",
         nullptr, 50},
        {"max_labels_count 0 keeps one", "indicator(\"d\", max_labels_count = 0)",
         "label.new(bar_index, 0)\nlabel.new(bar_index, 1)\n", nullptr, 1},
        {"max_lines_count na keeps 50", "indicator(\"d\", max_lines_count = na)",
         "for i = 0 to 60\n    line.new(i, 0, i, 1)\n", nullptr, 0, 50},
        {"max_boxes_count 900 keeps 500", "indicator(\"d\", max_boxes_count = 900)",
         "for i = 0 to 600\n    box.new(i, 0, i, 1)\n", nullptr, 0, 0, 500},
        {"max_polylines_count 500 keeps 100", "indicator(\"d\", max_polylines_count = 500)",
         "for i = 0 to 120\n    polyline.new(label.all)\n", nullptr, 0, 0, 0, 0, 100},
        {"tables stop at 40", "indicator(\"d\")", "for i = 0 to 45\n    table.new(position.top_left, 1, 1)\n", nullptr,
         0, 0, 0, 40},
        {"copy of the oldest line frees it", "indicator(\"d\", max_lines_count = 2)",
         "a = line.new(0, 0, 1, 1)\nline.new(0, 0, 2, 2)\nc = line.copy(a)\nplot(na(line.get_x2(a)) ? 1 : 0)\n",
         nullptr, 0, 2, 0, 0, 0, 1},
        {"label.copy of a box enters the label list and shows nowhere", "indicator(\"d\")",
         "if barstate.islast\n    label.copy(box.new(0, 1, 1, 0))\n", nullptr, 0, 0, 1},
        {"label.delete of a line leaves it", "indicator(\"d\")",
         "l = line.new(0, 0, 1, 1)\nlabel.delete(l)\nplot(line.get_x2(l))\n", nullptr, 0, 3, 0, 0, 0, 1},
        {"line.get_price extrapolates", "indicator(\"d\")",
         "l = line.new(10, 100, 20, 200)\nplot(line.get_price(l, 30))\n", nullptr, 0, 3, 0, 0, 0, 300},
        {"vertical line price", "indicator(\"d\")", "l = line.new(10, 5, 10, 9)\nplot(line.get_price(l, 99))\n",
         nullptr, 0, 3, 0, 0, 0, 5},
        {"getter on a deleted label is na", "indicator(\"d\")",
         "l = label.new(1, 1)\nlabel.delete(l)\nplot(na(label.get_x(l)) ? 1 : 0)\n", nullptr, 0, 0, 0, 0, 0, 1},
        {"chart.point.now on the bar", "indicator(\"d\")", "p = chart.point.now()\nplot(p.index * 1000 + p.price)\n",
         nullptr, 0, 0, 0, 0, 0, 2102},
        {"box getter", "indicator(\"d\")", "b = box.new(0, 1, 2, 0)\nbox.set_top(b, 7)\nplot(box.get_top(b))\n",
         nullptr, 0, 0, 3, 0, 0, 7},
        // A pushed-out label that a script still holds stays a deleted label
        // while the newer drawings take other ids.
        {"method on a pushed-out label of a label array", "indicator(\"d\", max_labels_count = 1)",
         "var labels = array.new<label>()\nlabels.push(label.new(bar_index, close, \"x\"))\n"
         "line.new(bar_index, close, bar_index + 1, close)\nplot(na(labels.get(0).get_x()) ? 1 : 0)\n",
         nullptr, 1, 3, 0, 0, 0, 1},
        {"methods on the labels of a label array in a loop", "indicator(\"d\", max_labels_count = 1)",
         "var labels = array.new<label>()\nlabels.push(label.new(bar_index, close, \"x\"))\n"
         "line.new(bar_index, close, bar_index + 1, close)\nf(label[] ls) =>\n    n = 0\n    for l in ls\n"
         "        n += na(l.get_x()) ? 1 : 0\n    n\nplot(f(labels))\n",
         nullptr, 1, 3, 0, 0, 0, 2},
        {"setter on a pushed-out label leaves the newer label", "indicator(\"d\", max_labels_count = 1)",
         "var first = label.new(bar_index, 1, \"old\")\nlabel.new(bar_index, 2, \"new\")\n"
         "label.set_text(first, \"changed\")\nfirst.set_y(99)\nnewest = array.last(label.all)\n"
         "plot(str.length(label.get_text(newest)) * 1000 + label.get_y(newest))\n",
         nullptr, 1, 0, 0, 0, 0, 3002},
    };
    for (const auto& c : cases) {
        const DrawRun r = run_drawing_script(c.body, 3, c.decl);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.output.labels.size(), c.labels) << c.name;
        EXPECT_EQ(r.output.lines.size(), c.lines) << c.name;
        EXPECT_EQ(r.output.boxes.size(), c.boxes) << c.name;
        EXPECT_EQ(r.output.tables.size(), c.tables) << c.name;
        EXPECT_EQ(r.output.polylines.size(), c.polylines) << c.name;
        if (!std::isnan(c.plot)) {
            // Stops the test here because back() on an empty vector is undefined.
            ASSERT_FALSE(r.plot.empty()) << c.name;
            // Exact comparison suits these values, which are small whole numbers a double holds
            // without rounding.
            EXPECT_EQ(r.plot.back(), c.plot) << c.name;
        }
    }
    // The first label was pushed out, so the oldest left is the second.
    const DrawRun r = run_drawing_script(cases[0].body);
    ASSERT_FALSE(r.output.labels.empty());
    // The list runs oldest first. The label at x 0 went when the 51st was made, so x 1 leads; the
    // later label.delete on the stale handle must not remove another, which the count of 50 in the
    // case confirms.
    EXPECT_EQ(r.output.labels.front().x, 1);
}

// A body that must stop, with the whole message it must stop with, line number included.
struct DrawErrorCase {
    const char* body;
    const char* error;
};

TEST(PineDrawings, FailuresStopTheScript) {
    // Columns and rows count from 0, so column 2 is already outside a table of 2 columns. An na
    // column is reported as -1, which is why the third message names cell (-1, 0).
    const DrawErrorCase cases[] = {
        {"x = label.get_x(3)\n", "Line 3: This isn't a drawing."},
        {"t = table.new(position.top_right, 2, 2)\ntable.cell(t, 2, 0, \"x\")\n",
         "Line 4: Cell (2, 0) is outside the table (2 columns \u00D7 2 rows)."},
        {"t = table.new(position.top_right, 2, 2)\ntable.cell_set_text(t, na, 0, \"x\")\n",
         "Line 4: Cell (-1, 0) is outside the table (2 columns \u00D7 2 rows)."},
        {"polyline.new(label.new(0, 0))\n", "Line 3: polyline.new needs an array of chart.point."},
    };
    // One bar is enough, as each of these fails on its first pass. The body serves as the label of
    // a failed check.
    for (const auto& c : cases) EXPECT_EQ(run_drawing_script(c.body, 1).error, c.error) << c.body;
    // Silent cases: no error and nothing made.
    // Drawings with an na x coordinate are kept without an error (and not painted).
    const char* silent[] = {"label.new(na, close)\n",
                            "line.new(chart.point.now(), 5, 10, 20)\n",
                            "box.new(0, 1, na, 0)\n",
                            "table.cell(na, 5, 5, \"x\")\n",
                            "table.cell(box.new(0, 1, 1, 0), 5, 5, \"x\")\n",
                            "polyline.new(na)\n",
                            "linefill.set_color(na, na)\n",
                            "label.copy(na)\n"};
    // Compares the error alone. Note the contrast with the cases above: cell (5, 5) stops a script
    // when the table is real, but is passed over when the table is na or another kind of drawing.
    for (const char* body : silent) EXPECT_EQ(run_drawing_script(body, 1).error, "") << body;
}

// Calls a built-in's handler straight from the native table, with no script in between, so a test
// can pass argument values and heap objects of its own making. The name must have an entry with a
// handler, since the call goes through it.
NativeResult call_drawing_native(PineRuntime& rt, std::string_view name, std::vector<Value> args) {
    const NativeEntry* e = native_lookup(name);
    EXPECT_TRUE(e && e->handler) << name;
    // A blank state for each call, so successive calls share nothing but the runtime's context.
    Value state;
    return e->handler(rt.ctx, args, state);
}

TEST(PineDrawings, PolylinesCopyTheirPoints) {
    // The script itself draws nothing; it is compiled to get a runtime with a heap.
    auto p = compile_script("//@version=5\nindicator(\"d\")\nplot(close)\n", "t", CompileEnv{});
    ASSERT_TRUE(p);
    auto rt = pine_runtime_new(p->script, {});
    PineHeap& heap = rt->ctx.heap;
    // Builds a point with an index and a price but an na time, so the test can tell which of the
    // two x fields a polyline reads.
    auto point = [&](std::int64_t i, double price) {
        return new_chart_point(heap, Value::integer(i), Value::na(), Value::floating(price));
    };
    PineArray mixed;
    // Three points with an integer and an na mixed in. The two strangers are to be skipped without
    // an error, leaving three points.
    mixed.items = {point(0, 1), Value::integer(5), point(1, 2), Value::na(), point(2, 3)};
    const Value arr = Value::object(heap_alloc(heap, std::move(mixed)));
    // The arguments after the array are curved, closed and xloc. Integer 2 must read as true and
    // float 0.0 as false, so the flags take numbers as well as bools.
    auto made = call_drawing_native(*rt, "polyline.new",
                                    {arr, Value::integer(2), Value::floating(0.0), Value::string("xloc.bar_time")});
    ASSERT_TRUE(made);
    const auto* pl = heap.get_as<series::DrawnPolyline>(*made);
    ASSERT_TRUE(pl);
    // An assertion, as the next check indexes into the points.
    ASSERT_EQ(pl->points.size(), 3u);
    // Price 2 belongs to the point after the skipped integer, so the order is kept. Its index is
    // 1, so an x of 0 shows that the time was read and not the index.
    EXPECT_EQ(pl->points[1], (series::DrawnPoint{0, 2}));  // na time reads as 0
    EXPECT_TRUE(pl->curved);
    EXPECT_FALSE(pl->closed);
    EXPECT_EQ(pl->xloc, series::XLoc::BarTime);

    // Probes both sides of the limit: exactly 10,000 points are accepted, and one more is refused.
    PineArray full;
    for (int i = 0; i < 10'000; ++i) full.items.push_back(point(i, 1));
    const Value ten_thousand = Value::object(heap_alloc(heap, std::move(full)));
    EXPECT_TRUE(call_drawing_native(*rt, "polyline.new", {ten_thousand}));
    // Grows the same heap array the handle refers to, so the second call sees 10,001 items through
    // an unchanged argument.
    heap.get_as<PineArray>(ten_thousand)->items.push_back(point(10'000, 1));
    const auto over = call_drawing_native(*rt, "polyline.new", {ten_thousand});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "A polyline can have at most 10,000 points.");
    // The mixed polyline and the full one. The refused call must not leave a third in the queue.
    EXPECT_EQ(heap.queues[std::size_t(DrawingKind::Polyline)].size(), 2u);
}

// Walks the whole native table, so a drawing built-in added under one of these prefixes without a
// handler fails here by name.
TEST(PineDrawings, EveryDrawingBuiltInHasAHandler) {
    // The closing dot matters: "line." matches line.new but not linefill.new, which has its own
    // prefix.
    static constexpr std::string_view families[] = {"chart.point.", "label.",    "line.",    "box.",
                                                    "table.",       "linefill.", "polyline."};
    for (const NativeEntry& e : native_entries())
        for (std::string_view f : families)
            if (e.name.starts_with(f)) {
                EXPECT_TRUE(e.handler) << e.name;
            }
}

// A table put on the heap with a grid size but no cells set must still come out with one cell for
// each grid position, so readers of the snapshot can index by column and row.
TEST(PineDrawings, SnapshotPadsTablesToTheirGrid) {
    auto p = compile_script("//@version=5\nindicator(\"d\")\nplot(close)\n", "t", CompileEnv{});
    ASSERT_TRUE(p);
    auto rt = pine_runtime_new(p->script, {});
    PineTable t;
    t.table.columns = 3;
    t.table.rows = 2;
    // Added directly and not through table.new, so that nothing fills the cells before the
    // snapshot is made.
    heap_add_drawing(rt->ctx.heap, DrawingKind::Table, t);
    std::optional<series::DrawingOutput> out;
    rt->emit_drawings(out);
    // Guards the dereference on the next line, since the optional may be left empty.
    ASSERT_TRUE(out);
    ASSERT_EQ(out->tables.size(), 1u);
    // 3 columns times 2 rows.
    EXPECT_EQ(out->tables[0].cells.size(), 6u);
}

}  // namespace
}  // namespace orv::pine
