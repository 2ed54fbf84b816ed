/*
 * Pins down what the Pine compiler produces: error texts, version detection, declaration settings,
 * plots, inputs, requests, imports, and the slots, state and history depths laid out for a run.
 * Many tests feed a short script to compile() and read fields of the resulting script and study,
 * while the error tables go through outcome(), which turns a result into one string. Statements
 * are found by their position in the script body, so adding a line to a test script shifts the
 * indices checked after it. The last two tests exercise the builtin table and the value operators
 * directly, without a script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/value.hpp"

namespace orv::pine {
namespace {

// The ticker and the time zone reach the results: the request tests compare symbols with
// NASDAQ:AAPL, and timestamp() of a date without a zone is read in New York time.
CompileEnv env_for(std::string ticker = "NASDAQ:AAPL") {
    CompileEnv env;
    env.symbol.ticker_id = std::move(ticker);
    env.symbol.type = "stock";
    env.symbol.timezone = "America/New_York";
    return env;
}

PineResult<CompileOutput> compile(std::string_view src, CompileEnv env = env_for()) {
    // The fixed name "test" becomes part of the study's id, which is why the description test
    // expects "pine:test".
    return compile_script(src, "test", std::move(env));
}

// "ok" or the error as displayed.
std::string outcome(std::string_view src, CompileEnv env = env_for()) {
    auto r = compile(src, std::move(env));
    return r ? "ok" : pine_error_fmt(r.error());
}

// One row of an outcome() table: a whole script, and either "ok" or the complete message with its
// line prefix.
struct Case {
    const char* src;
    const char* want;
};

// Messages are compared in full, so wording, punctuation and the line number are part of what is
// fixed here. Rows that expect "ok" matter as much as the errors: they record what the compiler
// lets through, such as an unknown name given as a request's currency or as input.source()'s
// default.
TEST(PineCompile, ErrorsAndAcceptance) {
    const Case cases[] = {
        {"x = 1", "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\")."},
        {"x = 1\ny = 2\nz = 3\nw = 4\nv = 5\nu = 6\nq := 1",
         "Line 7: \"q\" isn't declared yet. Declare it with \"=\" first."},
        {"indicator(\"A\")\nstrategy(\"B\")",
         "Line 2: A script can only declare indicator(), strategy() or library() once."},
        {"indicator(title = \"\")", "Line 1: indicator() needs a title, e.g. indicator(\"My script\")."},
        {"indicator(overlay = true)", "Line 1: indicator() needs a title, e.g. indicator(\"My script\")."},
        {"indicator(\"A\", timeframe = str.tostring(close))",
         "Line 1: indicator()'s \"timeframe\" must be a constant."},
        {"study(\"Old\")", "ok"},
        {"//@version=6\nstudy(\"Old\")", "Line 2: study() is from Pine v4; use indicator()."},
        {"//@version=6\nstudy()", "Line 2: study() needs a title, e.g. study(\"My script\")."},
        {"indicator(\"A\")\nif close > open\n    plot(close)",
         "Line 3: plot() can't be used in a local block or function (Pine's rule)."},
        {"indicator(\"A\")\nf() =>\n    plot(close)\n",
         "Line 3: plot() can't be used in a local block or function (Pine's rule)."},
        {"if close > open\n    indicator(\"A\")", "ok"},
        {"indicator(\"A\")\nplot(close, foo = 1)", "Line 2: plot() has no argument called \"foo\"."},
        {"indicator(\"A\")\nplot(close, tooltip = \"t\")", "ok"},
        {"indicator(\"A\")\nhline(50, \"a\", color.red, hline.style_solid, 1, 2)",
         "Line 2: Too many arguments for hline()."},
        {"indicator(\"A\")\nplot()", "Line 2: plot() needs a series to plot."},
        {"indicator(\"A\")\nplotshape()", "Line 2: plotshape() needs a series."},
        {"indicator(\"A\")\nplotarrow()", "Line 2: plotarrow() needs a series."},
        {"indicator(\"A\")\nplotcandle(open, high, low)", "Line 2: plotcandle() needs open, high, low and close."},
        {"indicator(\"A\")\nhline(close)", "Line 2: hline() needs a constant price (or an input)."},
        {"indicator(\"A\")\np1 = plot(close)\nh1 = hline(1)\nfill(p1, h1)",
         "Line 4: fill() needs two plots or two hlines, not one of each."},
        {"indicator(\"A\")\np1 = plot(close)\nfill(p1, close + 1)",
         "Line 3: fill() takes two plots or two hlines, by name (p1 = plot(\u2026))."},
        {"indicator(\"A\")\np1 = plot(close)\nx = 1\nfill(p1, x)",
         "Line 4: fill() takes plots or hlines; \"x\" isn't one."},
        {"indicator(\"A\")\nbgcolor()", "Line 2: bgcolor() needs a colour."},
        {"indicator(\"A\")\nalertcondition()", "Line 2: alertcondition() needs a condition."},
        {"indicator(\"A\")\nplot(close, offset = close > open ? 1 : 2)",
         "Line 2: A plot's offset must be a constant or an input (plus or minus a constant)."},
        {"indicator(\"A\")\nx = x + 1", "Line 2: Unknown name \"x\"."},
        {"indicator(\"A\")\np = plot(close)\np := 1", "Line 3: \"p\" isn't declared yet. Declare it with \"=\" first."},
        {"indicator(\"A\")\ng = 0\nf() =>\n    g := 1\n",
         "Line 4: \"g\" is a global variable; functions can't change it (Pine's rule)."},
        {"indicator(\"A\")\nf() =>\n    l = 0\n    l := 1\n    l", "ok"},
        {"indicator(\"A\")\nenum Side\n    buy\n    sell = \"buy\"",
         "Line 2: Two members of Side have the title \"buy\"."},
        {"indicator(\"A\")\nc = 1\ntype T\n    int a = c", "ok"},
        {"indicator(\"A\")\np = plot(close)\ny = p + 1", "Line 3: \"p\" is a plot; use it in fill()."},
        {"indicator(\"A\")\nx = Close", "Line 2: Unknown name \"Close\"."},
        {"indicator(\"A\")\nx = ta.sma", "Line 2: ta.sma is a function; call it with brackets: ta.sma(\u2026)."},
        {"indicator(\"A\")\nx = color.pink", "Line 2: Unknown name \"color.pink\"."},
        {"indicator(\"A\")\nenum Signal\n    buy = \"Buy\"\nx = Signal.hold",
         "Line 4: Signal has no member called \"hold\"."},
        {"indicator(\"A\")\nx = close\ny = x.foo", "Line 3: No type has a field called \"foo\"."},
        {"indicator(\"A\")\nx = close[-1]", "Line 2: History offsets can't be negative."},
        {"indicator(\"A\")\nx = plot(close) + 1", "Line 2: plot() can't be used inside an expression."},
        {"indicator(\"A\")\nx = close.foo()", "Line 2: Unknown function \"close.foo\"."},
        {"indicator(\"A\")\nx = nosuch(1)", "Line 2: Unknown function \"nosuch\"."},
        {"indicator(\"A\")\nmethod m(float x) => x\ny = m()",
         "Line 3: m is a method; call it on a value: x.m(\u2026)."},
        {"indicator(\"A\")\nmethod m(float x, float a) => x + a\ny = m(a = 1, 2)",
         "Line 3: m is a method; call it on a value: x.m(\u2026)."},
        {"indicator(\"A\")\nf(int a) => a\nf(float a) => a\nx = f(\"s\")",
         "Line 4: No version of f() takes these arguments."},
        {"indicator(\"A\")\nf(a, b) => a + b\nx = f(1)", "Line 3: f() needs a value for \"b\"."},
        {"indicator(\"A\")\nf(a) => a\nx = f(1, 2)", "Line 3: Too many arguments for f()."},
        {"indicator(\"A\")\nf(x = ta.sma(close, 9)) => x", "Line 2: A parameter's default value must be a constant."},
        {"indicator(\"A\")\nif true\n    f() => 1",
         "Line 3: Functions can only be declared at the top level of the script."},
        {"indicator(\"A\")\nx = input.title(1)", "Line 2: Unknown input type \"input.title\"."},
        {"indicator(\"A\")\nt = close > 1 ? \"x\" : \"y\"\nx = input.int(1, t)",
         "Line 3: The input's \"title\" must be a constant."},
        {"indicator(\"A\")\nx = input.string(\"a\", options = \"a\")",
         "Line 2: Input options go in square brackets: options = [\"A\", \"B\"]."},
        {"indicator(\"A\")\nx = input.string(\"a\", options = [close])", "Line 2: Input options must be constants."},
        {"indicator(\"A\")\nx = input.int()", "Line 2: input.int() needs a default value."},
        {"indicator(\"A\")\nx = input.enum(1)",
         "Line 2: input.enum() needs an enum member as its default, like Signal.buy."},
        {"indicator(\"A\")\nx = input.int(close)", "Line 2: An input's default value must be a constant."},
        {"indicator(\"A\")\nx = input.source(nosuch)", "ok"},
        {"indicator(\"A\")\ninput = 1\ny = input.int(5)", "ok"},
        {"indicator(\"A\")\nx = request.security(\"X\", \"D\")",
         "Line 2: request.security() needs a symbol, a timeframe and an expression."},
        {"indicator(\"A\")\nx = security(\"X\", \"D\")",
         "Line 2: security() needs a symbol, a timeframe and an expression."},
        {"indicator(\"A\")\nx = request.security(\"X\", \"D\", close, currency = nosuch)", "ok"},
        {"indicator(\"A\")\nvar v = close\nx = request.security(\"X\", \"D\", v)",
         "Line 3: request.security() can't recompute \"v\" on another timeframe because it changes with := or var. Put "
         "the calculation in a function and call that inside request.security()."},
        {"indicator(\"A\")\nx = close\nx = x + 1\ny = request.security(\"X\", \"D\", x)",
         "Line 4: \"x\" depends on itself."},
        {"indicator(\"A\")\nimport TradingView/ta/8 as t",
         "Line 2: Orvantis includes TradingView/ta/9, not TradingView/ta/8. Change the import to TradingView/ta/9."},
        {"indicator(\"A\")\nimport someone/Missing/1",
         "Line 2: There's no library called \"Missing\" in your scripts. Add a script that starts with "
         "library(\"Missing\")."},
        {"indicator(\"A\")\nx = 1 +\n", "Line 2: The line ends too early."},
        {"indicator(\"A\")\nx = 1 & 2", "Line 2: Unexpected character '&'."},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows each row
    // that differs, with its script printed beside it.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.src), c.want) << c.src;
}

// The default is 5, used for an empty script and for a value that can't be taken, such as 300. In
// the fifth row the unreadable "x" settles the matter: the valid 6 on the next line isn't looked
// at. Slashes and blanks before the marker are optional, and a plus sign before the number is
// accepted.
TEST(PineCompile, VersionDetection) {
    const std::pair<const char*, int> cases[] = {
        {"//@version=6\n", 6},
        {"// @version=6\n", 6},
        {"@version=6\n", 6},
        {"//@version = 6\n//@version=6\n", 6},
        {"// x\n//@version=x\n//@version=6\n", 5},
        {"//@version=+6\n", 6},
        {"//@version=300\n", 5},
        {"", 5},
        {"\r\n  ///  @version=4  \r\n", 4},
    };
    for (auto [src, v] : cases) EXPECT_EQ(detect_pine_version(src), v) << src;
    std::string late(30, '\n');
    late += "//@version=6\n";
    EXPECT_EQ(detect_pine_version(late), 5);
}

// Colours are packed as red, green, blue and alpha, with alpha in the lowest byte: opaque red is
// 0xFF0000FF.
TEST(PineCompile, PaletteLabelsAndColours) {
    using Slots = std::vector<orv::series::ColorSlot>;
    // A lone colour is titled plain "Color"; with two or more, each title gets its index, counted
    // from 0.
    EXPECT_EQ(palette_labels({0xFF0000FF}), (Slots{{"Color", 0xFF0000FF}}));
    EXPECT_EQ(palette_labels({0xFF0000FF, 0x00FF00FF}), (Slots{{"Color 0", 0xFF0000FF}, {"Color 1", 0x00FF00FF}}));
    // An empty palette still gives one slot, so a plot has a colour entry to show even when
    // nothing was collected.
    EXPECT_EQ(palette_labels({}), (Slots{{"Color", 0}}));
    // Six digits get the alpha FF added, while eight digits bring their own. Surrounding blanks
    // and leading # signs, even two or none, are dropped first.
    EXPECT_EQ(parse_hex_color("#FF0000"), 0xFF0000FFu);
    EXPECT_EQ(parse_hex_color("  #00ff0080  "), 0x00FF0080u);
    EXPECT_EQ(parse_hex_color("##ABCDEF"), 0xABCDEFFFu);
    EXPECT_EQ(parse_hex_color("FF0000"), 0xFF0000FFu);
    // The plus sign counts as one of eight characters, so no alpha is added and the seven digits
    // are read as 0x01234567.
    EXPECT_EQ(parse_hex_color("#+1234567"), 0x01234567u);
    // The three-digit short form isn't expanded, and a character outside the hex digits rejects
    // the whole text.
    EXPECT_FALSE(parse_hex_color("#F00"));
    EXPECT_FALSE(parse_hex_color("#GG0000"));
}

// Declaration arguments end up in two places: some as entries in props, looked up by name, others
// as fields such as the drawing limits and the number format.
TEST(PineCompile, DeclarationSettings) {
    auto r = compile(
        "strategy(\"S\", initial_capital = 5000, pyramiding = 2, slippage = na, "
        "max_lines_count = 0, max_labels_count = 1000, max_boxes_count = na, max_polylines_count = 250)");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& s = *r->script;
    EXPECT_EQ(s.decl_kind, kDeclStrategy);
    ASSERT_TRUE(s.props.find("initial_capital"));
    EXPECT_EQ(std::get<std::int64_t>(*s.props.find("initial_capital")), 5000);
    EXPECT_EQ(std::get<std::int64_t>(*s.props.find("pyramiding")), 2);
    // An argument given as na leaves no entry, so a reader of props has to cope with find()
    // returning null.
    EXPECT_FALSE(s.props.find("slippage"));
    // The script has no version line, and the default 5 is stored next to the declared properties.
    EXPECT_EQ(std::get<std::int64_t>(*s.props.find("pine_version")), 5);
    // Limits are clamped instead of rejected: 0 lines becomes 1, 1000 labels becomes 500 and 250
    // polylines becomes 100. For boxes, na falls back to 50. The index is the drawing kind, whose
    // order differs from the order of the arguments in the script.
    EXPECT_EQ(s.drawing_limits[1], 1);    // lines
    EXPECT_EQ(s.drawing_limits[0], 500);  // labels
    EXPECT_EQ(s.drawing_limits[2], 50);   // boxes
    EXPECT_EQ(s.drawing_limits[5], 100);  // polylines

    // A declaration with the number format and the decimals it should lead to.
    struct Fmt {
        const char* src;
        int kind;
        int decimals;
    };
    // A precision on its own selects the same kind as format.percent, which has 2 decimals unless
    // told otherwise. Precision is clamped to 0 through 16, so 40 gives 16 and -3 gives 0. The
    // volume row passes the format by position, as the fourth argument.
    const Fmt fmts[] = {
        {"indicator(\"A\", format = format.percent)", 1, 2},
        {"indicator(\"A\", format = format.percent, precision = 4)", 1, 4},
        {"indicator(\"A\", precision = 40)", 1, 16},
        {"indicator(\"A\", precision = -3)", 1, 0},
        {"indicator(\"A\", \"B\", true, format.volume)", 2, 0},
        {"indicator(\"A\")", 0, 0},
    };
    for (const auto& f : fmts) {
        auto c = compile(f.src);
        // ASSERT, because the next lines dereference the result.
        ASSERT_TRUE(c) << f.src;
        EXPECT_EQ(c->script->format_kind, f.kind) << f.src;
        EXPECT_EQ(c->script->decimals, f.decimals) << f.src;
    }
    auto t = compile("indicator(\"A\", timeframe = \"60\", overlay = true)");
    ASSERT_TRUE(t);
    EXPECT_EQ(std::get<std::string>(*t->script->props.find("timeframe")), "60");
    EXPECT_TRUE(t->script->overlay);
    EXPECT_EQ(t->study->placement, series::Placement::PricePane);  // an overlay joins the price pane
    // Without a shorttitle the short name falls back to the title.
    EXPECT_EQ(t->study->short_name, "A");
    EXPECT_EQ(t->study->category, series::StudyCategory::Oscillators);
}

// Covers the defaults, the clamping and the numbering of plots when some calls create more than
// one.
TEST(PineCompile, PlotDeclarations) {
    auto r = compile(
        "indicator(\"A\")\n"
        "a = plot(close)\n"
        "plot(close, linewidth = 0, style = plot.style_steplinebr)\n"
        "plot(close, linewidth = 25, style = plot.style_stepline_diamond, display = display.none)\n"
        "plot(close, linewidth = na, style = plot.style_lin)\n"
        "plotshape(close > open)\n"
        "plotshape(close, location = location.absolute, size = size.large)\n"
        "plotchar(close > open)\n"
        "plotchar(close > open, char = \"A\", text = \"buy\")\n"
        "plotarrow(close - open, title = \"D\")\n"
        "plotcandle(open, high, low, close)\n"
        "plot(close, color = color.red, transp = 50)\n"
        "plot(close, color = close > open ? color.red : color.green)\n"
        "plot(close, color = na)\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& p = r->script->plots;
    // Fourteen plots don't add up to the calls: plotarrow() makes two and plotcandle() four. Four
    // plot() calls, two shapes and two characters take 0 to 7, the arrow 8 and 9, the candle 10 to
    // 13 and the last three calls 14 to 16.
    ASSERT_EQ(p.size(), 17u);
    EXPECT_EQ(p[0].title, "Plot");
    EXPECT_EQ(p[0].palette, std::vector<std::uint32_t>{0x2962FFFF});
    EXPECT_EQ(p[0].style, 0);
    EXPECT_EQ(p[0].width, 1);
    EXPECT_TRUE(p[0].visible);
    // Widths are kept between 1 and 10: 0 becomes 1 and 25 becomes 10, while na counts as the
    // default 1.
    EXPECT_EQ(p[1].width, 1);
    EXPECT_EQ(p[1].style, 2);
    EXPECT_EQ(p[2].width, 10);
    EXPECT_EQ(p[2].style, 2);
    EXPECT_FALSE(p[2].visible);
    EXPECT_EQ(p[3].width, 1);
    // The misspelt plot.style_lin isn't an error; it leaves the default style 0.
    EXPECT_EQ(p[3].style, 0);
    EXPECT_EQ(p[4].shape->shape, 6);
    EXPECT_EQ(p[4].shape->location, 0);
    EXPECT_EQ(p[4].style, 8);
    EXPECT_EQ(p[5].shape->text_size, 19.0f);
    EXPECT_EQ(p[6].shape->text, "\u2605");
    // The character and the text share one field, joined by a newline with the character first.
    EXPECT_EQ(p[7].shape->text, "A\nbuy");
    // One plotarrow() is stored as an up and a down plot, told apart by a suffix on the title.
    EXPECT_EQ(p[8].title, "D up");
    EXPECT_EQ(p[9].title, "D down");
    EXPECT_EQ(p[8].shape->shape, 2);
    EXPECT_EQ(p[9].shape->location, 0);
    // The first of the four candle plots keeps the bare title, and the later ones add the name of
    // their price. Their styles differ too, from 9 for the first to 11 for the last.
    EXPECT_EQ(p[10].title, "Plot");
    EXPECT_EQ(p[10].style, 9);
    EXPECT_EQ(p[11].title, "Plot high");
    EXPECT_EQ(p[13].title, "Plot close");
    EXPECT_EQ(p[13].style, 11);
    // Half of 255 is 127.5, rounded to 128, so transp = 50 gives the alpha 0x80. A colour chosen
    // by a condition puts both branches into the palette in source order, and na becomes a fully
    // transparent 0.
    EXPECT_EQ(p[14].palette, std::vector<std::uint32_t>{0xFF525280});
    EXPECT_EQ(p[15].palette, (std::vector<std::uint32_t>{0xFF5252FF, 0x4CAF50FF}));
    EXPECT_EQ(p[16].palette, std::vector<std::uint32_t>{0x00000000});

    const Block& body = r->script->body;
    // Statements: plot binding, 3 plots, 2 shapes, 2 chars, arrow, candle, 3 plots.
    ASSERT_EQ(body.size(), 13u);
    EXPECT_EQ(body[0].stmt.kind, StmtKind::Plot);
    EXPECT_EQ(body[0].line, 2u);
    // A colour known at compile time lives in the palette and leaves the statement's colour
    // expression empty. It is present when the colour depends on the bar, as for body[11], and
    // also for the plain na of body[12].
    EXPECT_FALSE(body[0].stmt.color);
    // The mode separates a shape drawn from a condition (1), a shape at an absolute price (0) and
    // an arrow (2).
    EXPECT_EQ(body[4].stmt.mode, 1);
    EXPECT_EQ(body[5].stmt.mode, 0);
    EXPECT_EQ(body[8].stmt.mode, 2);
    // The number is the statement's first plot, not a count of statements: the arrow is at 8, and
    // because it takes two plots the candle starts at 10.
    EXPECT_EQ(body[8].stmt.number, 8);
    EXPECT_EQ(body[9].stmt.kind, StmtKind::Candle);
    EXPECT_EQ(body[9].stmt.number, 10);
    EXPECT_FALSE(body[10].stmt.color);
    ASSERT_TRUE(body[11].stmt.color);
    EXPECT_TRUE(body[12].stmt.color);

    const auto& spec = r->study->plots;
    // The study's plots run parallel to the script's, so an index means the same plot in both.
    ASSERT_EQ(spec.size(), 17u);
    EXPECT_EQ(spec[15].colors.size(), 2u);
    EXPECT_EQ(spec[15].colors[1].title, "Color 1");
}

// A constant transp on a plot goes through the same scale as color.new; na hides the plot.
TEST(PineCompile, PlotTranspUsesTheColourScale) {
    struct Case {
        const char* transp;
        std::uint32_t want;
    };
    // The alpha is 255 times (100 - transp) / 100, rounded: 70 gives 76.5, hence 77 or 0x4D.
    // Values outside 0 to 100 are clamped first, so 150 is as transparent as 100 and -20 as opaque
    // as 0.
    const Case cases[] = {
        {"50", 0xFF525280}, {"150", 0xFF525200}, {"-20", 0xFF5252FF}, {"na", 0xFF525200}, {"70", 0xFF52524D}};
    for (const Case& c : cases) {
        auto r = compile(std::string("indicator(\"T\")\nplot(close, color = color.red, transp = ") + c.transp + ")\n");
        ASSERT_TRUE(r) << pine_error_fmt(r.error());
        EXPECT_EQ(r->script->plots[0].palette, std::vector<std::uint32_t>{c.want}) << c.transp;
    }
}

// Levels, fills and alerts each have a list of their own, numbered from 0 in source order, apart
// from the plots.
TEST(PineCompile, HLinesFillsAlerts) {
    auto r = compile(
        "indicator(\"A\")\n"
        "h0 = hline(50)\n"
        "h1 = hline(50, \"\", linestyle = hline.style_dotted, linewidth = 3.9)\n"
        "hline(50, color = close > open ? color.red : color.green)\n"
        "len = input.float(20.5, \"L\")\n"
        "hline(len)\n"
        "p1 = plot(close)\n"
        "p2 = plot(open)\n"
        "fill(p1, p2)\n"
        "fill(p1, p2, color = close > open ? color.green : color.red)\n"
        "fill(h0, h1, top_color = color.red)\n"
        "bgcolor(color.red, transp = 80)\n"
        "barcolor(close > open ? color.green : na)\n"
        "t = \"named\"\n"
        "alertcondition(close > open)\n"
        "alertcondition(close < open, title = t)\n"
        "alertcondition(close == open, \"Flat\", \"At {{close}}\")\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& lv = r->study->levels;
    ASSERT_EQ(lv.size(), 4u);
    // A missing title, colour and line style are filled in with the defaults checked here.
    EXPECT_EQ(lv[0].title, "Price Line");
    EXPECT_EQ(lv[0].color, 0x787B86FFu);
    EXPECT_EQ(lv[0].style, orv::series::LineStyle::Dashed);
    EXPECT_EQ(lv[1].title, "");
    EXPECT_EQ(lv[1].style, orv::series::LineStyle::Dotted);
    // A fractional width is cut, not rounded: 3.9 gives 3.
    EXPECT_EQ(lv[1].width, 3);
    // A level has a single fixed colour, so one that depends on the bar falls back to the default
    // grey.
    EXPECT_EQ(lv[2].color, 0x787B86FFu);
    // The price comes from an input, and the level takes that input's default value.
    EXPECT_EQ(lv[3].value, 20.5);
    const auto& f = r->script->fills;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_FALSE(f[0].between_hlines);
    // first and second index the plots, or the levels when between_hlines is set, so the flag has
    // to be read before the numbers.
    EXPECT_EQ(f[0].first, 0);
    EXPECT_EQ(f[0].second, 1);
    EXPECT_EQ(f[0].title, "Background");
    EXPECT_EQ(f[0].palette, std::vector<std::uint32_t>{0x2196F31A});
    EXPECT_EQ(f[1].palette, (std::vector<std::uint32_t>{0x4CAF50FF, 0xFF5252FF}));
    EXPECT_TRUE(f[2].between_hlines);
    // A fill between two hlines takes its colour from top_color when no plain color is given.
    EXPECT_EQ(f[2].palette, std::vector<std::uint32_t>{0xFF5252FF});
    const auto& a = r->script->alerts;
    ASSERT_EQ(a.size(), 3u);
    // Untitled alerts are numbered by position, counting from 1. The second one passes its title
    // through a variable, and it too ends up with the numbered title.
    EXPECT_EQ(a[0].title, "Alert 1");
    EXPECT_EQ(a[1].title, "Alert 2");
    EXPECT_EQ(a[2].title, "Flat");
    // The placeholder stays in the message as written; the compiler doesn't replace it.
    EXPECT_EQ(a[2].message, "At {{close}}");
    // Only colours that change while the script runs need a statement of their own. Of the three
    // fills just the conditional one makes a FillColor statement.
    int fill_colors = 0, bg = 0, bar = 0;
    for (const auto& e : r->script->body) {
        if (e.stmt.kind == StmtKind::FillColor) ++fill_colors;
        if (e.stmt.kind == StmtKind::BgColor) {
            ++bg;
            ASSERT_EQ(e.stmt.value->kind, ExprKind::Literal);  // color.new(red, 80) folded
            // With transp = 80 a fifth of 255 remains, which is 51 or 0x33.
            EXPECT_EQ(e.stmt.value->value.small, 0xFF525233u);
        }
        if (e.stmt.kind == StmtKind::BarColor) ++bar;
    }
    EXPECT_EQ(fill_colors, 1);
    EXPECT_EQ(bg, 1);
    EXPECT_EQ(bar, 1);
}

// Inputs are found by key in the rest of the application, so the keys have to be unique and their
// derivation has to stay the same.
TEST(PineCompile, InputsKeysAndKinds) {
    auto r = compile(
        "indicator(\"A\")\n"
        "a = input.int(14, \"Length\")\n"
        "b = input.int(20, \"Length\")\n"
        "c = input.float(1.5, \"Length\", step = 0.5)\n"
        "d = input(14)\n"
        "e = input(14.0)\n"
        "f = input(close)\n"
        "g = input(\"txt\")\n"
        "h = input.int(5, \"Pick\", options = [1, 5, 10])\n"
        "i = input.int(5, minval = na)\n"
        "j = input.bool(\"yes\")\n"
        "k = input.color(color.red, \"  RSI (14)  \")\n"
        "l = input.source(close)\n"
        "enum Signal\n    buy = \"Buy\"\n    sell = \"Sell\"\n"
        "m = input.enum(Signal.sell, \"***\")\n"
        "n = input.time(0, \"When\")\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& in = r->script->inputs;
    ASSERT_EQ(in.size(), 14u);
    // A key is the title in lower case, with other characters turned into underscores. A second
    // and third "Length" get _2 and _3 in source order, even though the third is of another type.
    EXPECT_EQ(in[0].key, "length");
    EXPECT_EQ(in[1].key, "length_2");
    EXPECT_EQ(in[2].key, "length_3");
    EXPECT_EQ(in[2].constraint.float_step, 0.5);
    // Plain input() takes its kind from the default: 14 is an Int, 14.0 a Float, close a Source
    // and a text a String.
    EXPECT_EQ(in[3].kind, InputKind::Int);
    // An untitled input is named after its position counted from 1, so the one at index 3 is
    // "Input 4".
    EXPECT_EQ(in[3].title, "Input 4");
    EXPECT_EQ(in[3].key, "input_4");
    EXPECT_EQ(in[3].constraint.int_min, -1'000'000'000'000);
    EXPECT_EQ(in[4].kind, InputKind::Float);
    EXPECT_EQ(in[4].constraint.float_step, 0.1);
    EXPECT_EQ(in[5].kind, InputKind::Source);
    EXPECT_EQ(std::get<std::string>(in[5].default_value), "close");
    EXPECT_EQ(in[6].kind, InputKind::String);
    // An integer with options is kept as a list of texts, default included, and
    // input_const_value() below turns "5" back into the integer 5.
    EXPECT_EQ(in[7].kind, InputKind::IntOptions);
    EXPECT_EQ(std::get<std::string>(in[7].default_value), "5");
    EXPECT_EQ(in[7].constraint.options, (std::vector<std::string>{"1", "5", "10"}));
    // A minval of na counts as not given and leaves the same lower limit as in[3].
    EXPECT_EQ(in[8].constraint.int_min, -1'000'000'000'000);
    EXPECT_EQ(std::get<bool>(in[9].default_value), true);
    // Blanks and brackets at the ends leave no stray underscores, so "  RSI (14)  " becomes
    // rsi_14.
    EXPECT_EQ(in[10].key, "rsi_14");
    EXPECT_EQ(std::get<std::string>(in[10].default_value), "#FF5252FF");
    EXPECT_EQ(in[11].title, "Source");
    // The earlier input(close) has already taken the key "source", so this one is numbered.
    EXPECT_EQ(in[11].key, "source_2");
    // A title without a single letter or digit would give an empty key, so "input" stands in.
    EXPECT_EQ(in[12].key, "input");
    EXPECT_EQ(in[12].constraint.options, (std::vector<std::string>{"Buy", "Sell"}));
    // Times in milliseconds need more room than ordinary integers, and their upper limit is 2^62 -
    // 1.
    EXPECT_EQ(in[13].constraint.int_max, (std::int64_t(1) << 62) - 1);
    EXPECT_EQ(input_const_value(in, 7).i, 5);
    EXPECT_EQ(input_const_value(in, 10).small, 0xFF5252FFu);
    // The study repeats the inputs in the same order and with the same keys as the script.
    ASSERT_EQ(r->study->inputs.size(), 14u);
    EXPECT_EQ(r->study->inputs[1].key, "length_2");
}

// The description a script gives the rest of the application, in the
// catalogue's own records, and an instance made from it.
TEST(PineCompile, StudyDescriptionUsesCatalogueRecords) {
    namespace se = orv::series;
    auto r = compile(
        "indicator(\"Desc\", \"D\", format = format.percent, precision = 3)\n"
        "len = input.int(3, \"Len\", minval = 1, maxval = 50)\n"
        "mult = input.float(2.0, \"Mult\", minval = 0.5, maxval = 5.0, step = 0.25)\n"
        "on = input.bool(true, \"On\")\n"
        "src = input.source(close, \"Src\")\n"
        "mode = input.string(\"A\", \"Mode\", options = [\"A\", \"B\"], group = \"G\")\n"
        "txt = input.string(\"t\", \"Txt\")\n"
        "col = input.color(color.red, \"Col\")\n"
        "p0 = plot(close, offset = 2 - len, histbase = 1.5, style = plot.style_histogram, linewidth = 3)\n"
        "p1 = plot(open, offset = -4, display = display.none)\n"
        "plotchar(close > open, char = \"A\", location = location.belowbar, size = size.large)\n"
        "plotshape(close, style = shape.flag, location = location.absolute)\n"
        "h0 = hline(70, \"Up\", linestyle = hline.style_solid, linewidth = 2)\n"
        "h1 = hline(30)\n"
        "fill(p0, p1)\n"
        "fill(h0, h1, color = color.red, title = \"Band\")\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const se::BuiltinEntry& e = *r->study;
    EXPECT_EQ(e.id, "pine:test");
    EXPECT_EQ(e.name, "Desc");
    EXPECT_EQ(e.short_name, "D");
    // The catalogue has no separate percent format here: format.percent arrives as Fixed, with the
    // script's own 3 decimals.
    EXPECT_EQ(e.value_format, series::ValueFormat::Fixed);
    EXPECT_EQ(e.decimals, 3);
    EXPECT_EQ(e.placement, series::Placement::OwnPane);  // not an overlay: a pane of its own
    EXPECT_EQ(e.category, series::StudyCategory::Oscillators);
    EXPECT_TRUE(e.shared_factory);

    // Expected kind and key, in the order the inputs are declared.
    struct InputCase {
        se::InputKind kind;
        const char* key;
    };
    // A string input becomes a Choice when it has options and a Text when it has none.
    const InputCase inputs[] = {
        {se::InputKind::Int, "len"},    {se::InputKind::Float, "mult"},  {se::InputKind::Bool, "on"},
        {se::InputKind::Source, "src"}, {se::InputKind::Choice, "mode"}, {se::InputKind::Text, "txt"},
        {se::InputKind::Color, "col"},
    };
    // Checked first, since the loop below indexes e.inputs by the length of this table.
    ASSERT_EQ(e.inputs.size(), std::size(inputs));
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_EQ(e.inputs[i].kind, inputs[i].kind) << i;
        EXPECT_EQ(e.inputs[i].key, inputs[i].key) << i;
    }
    EXPECT_EQ(e.inputs[0].int_min, 1);
    EXPECT_EQ(e.inputs[0].int_max, 50);
    EXPECT_EQ(std::get<std::int64_t>(e.inputs[0].default_value), 3);
    EXPECT_EQ(e.inputs[1].float_min, 0.5);
    EXPECT_EQ(e.inputs[1].float_max, 5.0);
    EXPECT_EQ(e.inputs[1].step_size, 0.25);
    EXPECT_EQ(e.inputs[4].options, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(e.inputs[4].group, std::optional<std::string>("G"));
    EXPECT_EQ(e.inputs[4].title, "Mode");

    ASSERT_EQ(e.plots.size(), 4u);
    // An offset that depends on an input is stored as key, factor and base, to be worked out when
    // the inputs are known. 2 - len gives the factor -1 and the base 2.
    const auto* by_input = std::get_if<se::InputOffset>(&e.plots[0].offset);
    ASSERT_TRUE(by_input);
    EXPECT_EQ(by_input->key, "len");
    EXPECT_EQ(by_input->factor, -1);
    EXPECT_EQ(by_input->base, 2);
    // This base is the histogram's base line from histbase, and has nothing to do with the
    // offset's base above.
    EXPECT_EQ(e.plots[0].base, 1.5);
    EXPECT_EQ(e.plots[0].style, se::PlotStyle::Histogram);
    EXPECT_EQ(e.plots[0].width, 3);
    EXPECT_FALSE(e.plots[0].shape);
    // A constant offset uses the other alternative of the variant, so a reader has to test which
    // one is held.
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(e.plots[1].offset));
    EXPECT_EQ(std::get<std::int64_t>(e.plots[1].offset), -4);
    EXPECT_FALSE(e.plots[1].visible);
    ASSERT_TRUE(e.plots[2].shape);
    EXPECT_EQ(e.plots[2].shape->mark, se::ShapeKind::Char);
    EXPECT_EQ(e.plots[2].shape->text, "A");
    EXPECT_EQ(e.plots[2].shape->location, se::ShapeLocation::BelowBar);
    EXPECT_EQ(e.plots[2].shape->size, 19.0f);
    EXPECT_EQ(e.plots[2].style, se::PlotStyle::Shape);
    ASSERT_TRUE(e.plots[3].shape);
    EXPECT_EQ(e.plots[3].shape->mark, se::ShapeKind::Flag);
    EXPECT_EQ(e.plots[3].shape->location, se::ShapeLocation::Absolute);
    EXPECT_EQ(e.plots[3].colors, (std::vector<se::ColorSlot>{{"Color", 0x2962FFFF}}));

    ASSERT_EQ(e.levels.size(), 2u);
    EXPECT_EQ(e.levels[0].title, "Up");
    EXPECT_EQ(e.levels[0].value, 70.0);
    EXPECT_EQ(e.levels[0].style, se::LineStyle::Solid);
    EXPECT_EQ(e.levels[0].width, 2);
    EXPECT_EQ(e.levels[1].color, 0x787B86FFu);

    ASSERT_EQ(e.fills.size(), 2u);
    // 0 marks a fill between plots and 1 a fill between levels, matching between_hlines in the
    // script.
    EXPECT_EQ(e.fills[0].between, 0);
    EXPECT_EQ(e.fills[0].title, "Background");
    EXPECT_EQ(e.fills[1].between, 1);
    EXPECT_EQ(e.fills[1].first, 0u);
    EXPECT_EQ(e.fills[1].second, 1u);
    EXPECT_EQ(e.fills[1].title, "Band");
    EXPECT_EQ(e.fills[1].colors, (std::vector<se::ColorSlot>{{"Color", 0xFF5252FF}}));

    // The description's own factory runs the script; the offset follows the input.
    se::Inputs user;
    // 5 differs from the default 3 on purpose: the default would give the offset 2 - 3 = -1, so
    // the -3 below shows that the user's value was used.
    se::set_study_input(user, "len", std::int64_t{5});
    se::StudyInstance inst = se::create_study(e, user);
    ASSERT_TRUE(inst.state);
    // The cast has to fail: an EmptyStudy as state would mean that no script is running behind the
    // instance.
    EXPECT_FALSE(dynamic_cast<se::EmptyStudy*>(inst.state.get()));
    // One column of values per plot and one list of flags per fill.
    EXPECT_EQ(inst.outputs.values.size(), 4u);
    EXPECT_EQ(inst.outputs.fill_flags.size(), 2u);
    // 2 - 5 = -3 for the offset taken from the input, while the constant -4 of the second plot
    // ignores the inputs.
    EXPECT_EQ(se::plot_offset(e.plots, 0, inst.inputs), -3);
    EXPECT_EQ(se::plot_offset(e.plots, 1, inst.inputs), -4);
}

// The first top-level statement's value expression.
const Expr& first_value(const CompileOutput& out, std::size_t index = 0) {
    // The reference points into the compiled script, so the CompileOutput has to outlive it. An
    // index past the last statement throws from at().
    return *out.script->body.at(index).stmt.value;
}

TEST(PineCompile, FoldingAndOperators) {
    // An expression, the language version to compile it under, and the result expected after
    // folding.
    struct Fold {
        const char* expr;
        int version;
        const char* want;  // rendered literal, or the node kind name
    };
    // Turns a folded literal into text that shows its type as well, so int 3 and float 3 can't be
    // confused. An expression that wasn't folded renders as "node" and its kind, which fails the
    // comparison visibly.
    auto render = [](const Expr& e) -> std::string {
        if (e.kind != ExprKind::Literal) return "node" + std::to_string(int(e.kind));
        const Value& v = e.value;
        switch (v.tag) {
            case ValueTag::Na: return "na";
            case ValueTag::Bool: return v.flag ? "true" : "false";
            case ValueTag::Int: return "int " + std::to_string(v.i);
            case ValueTag::Float: return "float " + float_to_string(v.f);
            case ValueTag::Color: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "#%08X", v.small);
                return buf;
            }
            case ValueTag::String: return "\"" + std::string(v.text()) + "\"";
            default: return "?";
        }
    };
    // Folding has to give what the running script would. Integer 7 / 2 is 3 in version 5 but 3.5
    // in version 6, and -7 / 2 cuts towards zero to -3. Integers wrap at 64 bits, so
    // -9223372036854775807 - 2 becomes the largest positive value, and dividing the smallest one
    // by -1 leaves it unchanged. Comparing na with na gives na in version 5, while != gives false
    // in version 6. Strings compare by character code, so "B" is less than "a".
    const Fold cases[] = {
        {"-5", 5, "int -5"},
        {"-(2.5)", 5, "float -2.5"},
        {"-na", 5, "na"},
        {"-true", 5, "na"},
        {"not 0", 5, "true"},
        {"not 0.0", 5, "true"},
        {"not na", 5, "true"},
        {"not \"a\"", 5, "false"},
        {"1 + 2", 5, "int 3"},
        {"7 / 2", 5, "int 3"},
        {"7 / 2", 6, "float 3.5"},
        {"7 / 0", 5, "na"},
        {"-7 / 2", 5, "int -3"},
        {"(-9223372036854775807 - 1) / -1", 5, "int -9223372036854775808"},
        {"-(-9223372036854775807 - 1)", 5, "int -9223372036854775808"},
        {"7.0 / 2", 5, "float 3.5"},
        {"\"x\" + 1.0", 5, "\"x1\""},
        {"\"v\" + na", 5, "\"vNaN\""},
        {"true ? 1 : 2", 5, "int 1"},
        {"0 ? 1 : 2", 5, "int 2"},
        {"math.max(2, 3)", 5, "int 3"},
        {"color.new(color.red, 50)", 5, "#FF525280"},
        {"str.length(\"abc\")", 5, "int 3"},
        {"math.pi", 5, "float 3.1415926536"},
        {"dayofweek.sunday", 5, "int 1"},
        {"order.descending", 5, "int -1"},
        {"shape.triangleup", 5, "\"shape.triangleup\""},
        {"strategy.percent_of_equity", 5, "\"strategy.percent_of_equity\""},
        {"session.regular", 5, "\"session.regular\""},
        {"color.red", 5, "#FF5252FF"},
        {"barmerge.gaps_on", 5, "true"},
        {"5[3]", 5, "int 5"},
        {"1 == 1.0", 5, "true"},
        {"na == na", 5, "na"},
        {"na != na", 5, "na"},
        {"na != na", 6, "false"},
        {"1.0 != na", 6, "false"},
        {"\"B\" < \"a\"", 5, "true"},
        {"-9223372036854775807 - 2", 5, "int 9223372036854775807"},
    };
    for (const auto& c : cases) {
        // The version line is written for version 5 too, so no row relies on the default.
        std::string src = "//@version=" + std::to_string(c.version) + "\nindicator(\"A\")\nx = " + c.expr + "\n";
        auto r = compile(src);
        ASSERT_TRUE(r) << c.expr << ": " << pine_error_fmt(r.error());
        EXPECT_EQ(render(first_value(*r)), c.want) << c.expr << " v" << c.version;
    }
    // Version 5 evaluates both sides, but for a right side that can neither
    // fail nor change anything, which gives the same when left out.
    auto lazy5 = compile("indicator(\"A\")\nk = 1 - bar_index\nx = close > 1 and close[k] > 1");
    EXPECT_EQ(first_value(*lazy5, 1).kind, ExprKind::And);
    EXPECT_FALSE(first_value(*lazy5, 1).lazy);
    auto settled5 = compile("indicator(\"A\")\nx = close > 1 and close[1] > 1");
    EXPECT_EQ(first_value(*settled5).kind, ExprKind::And);
    EXPECT_TRUE(first_value(*settled5).lazy);
    // Version 6 marks the node lazy without looking at what the right side does.
    auto lazy6 = compile("//@version=6\nindicator(\"A\")\nx = close > 1 or false");
    EXPECT_EQ(first_value(*lazy6).kind, ExprKind::Or);
    EXPECT_TRUE(first_value(*lazy6).lazy);
    // The result would have 1,100,000 characters. The call stays in the script although both
    // arguments are constants, which keeps such a text out of the compiled output.
    auto rep = compile("indicator(\"A\")\nx = str.repeat(\"abcdefghijk\", 100000)");
    EXPECT_EQ(first_value(*rep).kind, ExprKind::NativeCall);
    auto iff = compile("indicator(\"A\")\nx = if true\n    1\nelse\n    2");
    // An if with a constant condition keeps its node; it isn't reduced to the branch taken.
    EXPECT_EQ(first_value(*iff).kind, ExprKind::IfExpr);
}

// Checks the storage that the compiler lays out ahead of a run: a slot for each variable, state
// for calls that remember earlier bars, and how far back each is read.
TEST(PineCompile, SlotsStatesAndHistory) {
    auto r = compile(
        "indicator(\"A\")\n"
        "x = 1\n"
        "x = 2\n"
        "a = ta.sma(close, 14)\n"
        "b = ta.sma(close, 20)\n"
        "c = math.max(close, 3)\n"
        "h = x[2] + x[5]\n"
        "i = 3\n"
        "k = x[i]\n"
        "m = close[10]\n"
        "e = (a + b)[1]\n"
        "[p, _, q] = ta.bb(close, 20, 2)\n"
        "v = ta.vwap\n"
        "s = syminfo.mintick\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& s = *r->script;
    const auto& body = s.body;
    // Declaring x a second time makes a new variable with its own slot; it doesn't write to the
    // first one.
    EXPECT_EQ(body[0].stmt.slot, 0);
    EXPECT_EQ(body[1].stmt.slot, 1);
    // Two calls of the same builtin get separate state, otherwise the averages over 14 and 20 bars
    // would mix. math.max() remembers nothing and gets no state slot.
    EXPECT_EQ(body[2].stmt.value->state_slot, 0);
    EXPECT_EQ(body[3].stmt.value->state_slot, 1);
    EXPECT_EQ(body[4].stmt.value->kind, ExprKind::NativeCall);
    EXPECT_EQ(body[4].stmt.value->state_slot, kNoStateSlot);
    EXPECT_EQ(s.global_layout.history[1], 5000u);  // x read with a variable offset too
    // close[10] needs ten earlier bars and the current one, hence 11.
    EXPECT_EQ(s.bar_history, 11u);
    const Expr& e = *body[9].stmt.value;
    EXPECT_EQ(e.kind, ExprKind::ExprHistory);
    // The sum has no variable to keep its past in, so the expression gets a slot of its own, one
    // bar deep.
    EXPECT_EQ(s.global_layout.history[e.slot], 1u);
    const Stmt& tuple = body[10].stmt;
    // The underscore keeps its place in the tuple but is left unbound, so q still receives the
    // third value.
    ASSERT_EQ(tuple.targets.size(), 3u);
    EXPECT_EQ(tuple.targets[0].bound, 1);
    EXPECT_EQ(tuple.targets[1].bound, 0);
    EXPECT_EQ(tuple.targets[2].bound, 1);
    const Expr& vwap = *body[11].stmt.value;
    ASSERT_EQ(vwap.kind, ExprKind::NativeCall);
    // ta.vwap is written without brackets, yet it compiles to a call whose one argument, a bar
    // field, the compiler supplied.
    ASSERT_EQ(vwap.args.size(), 1u);
    EXPECT_EQ(vwap.args[0]->kind, ExprKind::BarField);
    EXPECT_EQ(vwap.args[0]->code, 6);
    const Expr& mintick = *body[12].stmt.value;
    EXPECT_EQ(mintick.kind, ExprKind::NativeCall);
    EXPECT_EQ(mintick.state_slot, kNoStateSlot);
    // The history list has one depth for each slot, including the slots made for expressions.
    EXPECT_EQ(s.global_layout.slot_count, s.global_layout.history.size());
}

TEST(PineCompile, PalettesAndConstantOffsets) {
    auto r = compile(
        "indicator(\"A\")\n"
        "col = color.red\n"
        "if close > open\n"
        "    col := color.green\n"
        "col := color.red\n"
        "plot(close, color = col)\n"
        "c = true\n"
        "plot(close, offset = c ? 1 : close)\n"
        "len = input.int(3, \"Len\")\n"
        "plot(close, offset = -len)\n"
        "plot(close, offset = len + 3)\n"
        "plot(close, offset = 3 - len)\n"
        "c2 = #00FF00\n"
        "k = c2\n"
        "plot(close, color = k)\n"
        "n = 2\n"
        "plot(close, offset = +n)\n"
        "plot(close, offset = -(+n))\n"
        "plot(close, offset = +len)\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& p = r->script->plots;
    // A variable's palette gathers the colours of its assignments in order of first appearance.
    // Red is assigned twice but listed once.
    EXPECT_EQ(p[0].palette, (std::vector<std::uint32_t>{0xFF5252FF, 0x4CAF50FF}));
    EXPECT_FALSE(p[1].offset.from_input);
    // c is a constant true, so the choice folds to 1 and the changing close in the other branch
    // doesn't count.
    EXPECT_EQ(p[1].offset.constant, 1);
    EXPECT_TRUE(p[2].offset.from_input);
    EXPECT_EQ(p[2].offset.input_key, "len");
    // Each form reduces to factor * len + base: -len is -1 and 0, len + 3 is 1 and 3, 3 - len is
    // -1 and 3.
    EXPECT_EQ(p[2].offset.factor, -1);
    EXPECT_EQ(p[2].offset.base, 0);
    EXPECT_EQ(p[3].offset.factor, 1);
    EXPECT_EQ(p[3].offset.base, 3);
    EXPECT_EQ(p[4].offset.factor, -1);
    EXPECT_EQ(p[4].offset.base, 3);
    // The colour is followed through two variables, from k to c2, and gets an opaque alpha.
    EXPECT_EQ(p[5].palette, std::vector<std::uint32_t>{0x00FF00FF});
    // Unary plus of a constant is that constant, of an input that input.
    EXPECT_FALSE(p[6].offset.from_input);
    EXPECT_EQ(p[6].offset.constant, 2);
    EXPECT_FALSE(p[7].offset.from_input);
    EXPECT_EQ(p[7].offset.constant, -2);
    EXPECT_TRUE(p[8].offset.from_input);
    EXPECT_EQ(p[8].offset.factor, 1);
    EXPECT_EQ(p[8].offset.base, 0);
    // The mirror image of the row above: with c false the choice falls on close, which changes
    // from bar to bar.
    EXPECT_EQ(outcome("indicator(\"A\")\nc = false\nplot(close, offset = c ? 1 : close)"),
              "Line 3: A plot's offset must be a constant or an input (plus or minus a constant).");
}

// Each statement carries the line it came from, including those inside loops and branches.
TEST(PineCompile, StatementLines) {
    auto r = compile("indicator(\"A\")\nx = 0\nfor i = 0 to 3\n    x := i\n    if i > 2\n        break\ny = x\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& body = r->script->body;
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[1].line, 3u);
    EXPECT_EQ(body[1].stmt.kind, StmtKind::ForRange);
    EXPECT_EQ(body[1].stmt.body[0].line, 4u);
    EXPECT_EQ(body[1].stmt.body[1].line, 5u);
    // An if is an expression even when its value isn't used, so its block is reached through the
    // statement's value and not through stmt.body.
    const Block& inner = body[1].stmt.body[1].stmt.value->branches[0].body;
    EXPECT_EQ(inner[0].stmt.kind, StmtKind::BreakStmt);
    EXPECT_EQ(inner[0].line, 5u);  // the line current when it compiled
    EXPECT_EQ(body[2].line, 7u);
}

TEST(PineCompile, HistoryDepths) {
    auto r = compile("indicator(\"A\")\nx = close\ny = x[2] + x[5]\n");
    ASSERT_TRUE(r);
    // The deepest read decides: x[2] and x[5] give 5.
    EXPECT_EQ(r->script->global_layout.history[0], 5u);
    auto src = compile("indicator(\"A\")\nsrc = input.source(close)\ny = src[1]\nz = src[3]\n");
    ASSERT_TRUE(src);
    // Reading back a source input goes to the bars instead of to a stored copy. The variable's own
    // depth stays 0, and src[3] asks for 3 + 1 = 4 bars.
    EXPECT_EQ(src->script->body[1].stmt.value->kind, ExprKind::SourceInputHistory);
    EXPECT_EQ(src->script->global_layout.history[0], 0u);
    EXPECT_EQ(src->script->bar_history, 4u);
    auto var = compile("indicator(\"A\")\nk = 2\ny = close[k]\n");
    EXPECT_EQ(var->script->bar_history, 5001u);  // an offset that is not a literal reads as 5000
}

// Functions are numbered in source order with each overload counted, so f, g and h are 0 to 2, the
// two versions of f2 are 3 and 4, and the methods are 5 and 6.
TEST(PineCompile, FunctionsOverloadsAndMethods) {
    auto r = compile(
        "indicator(\"A\")\n"
        "f(x, len = 14) => ta.sma(x, len) + ta.ema(x, len)\n"
        "g(src = close) => src\n"
        "h(a = -1) => a\n"
        "f2(int a) => a\n"
        "f2(float a) => a * 2\n"
        "type Pair\n    float a = 1\n    float b\n"
        "method double(Pair p) => p.a * 2\n"
        "method any(x) => x\n"
        "y1 = f(close)\n"
        "y2 = f(open, 20)\n"
        "z1 = f2(1)\n"
        "z2 = f2(1.5)\n"
        "z3 = f2(na)\n"
        "p = Pair.new(b = 3)\n"
        "d1 = p.double()\n"
        "d2 = double(p)\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& s = *r->script;
    ASSERT_EQ(s.functions.size(), 7u);
    // f contains one ta.sma() and one ta.ema(), each with state of its own.
    EXPECT_EQ(s.functions[0].layout.state_count, 2u);
    EXPECT_EQ(s.functions[0].defaults[1]->value.i, 14);
    EXPECT_EQ(s.functions[1].defaults[0]->kind, ExprKind::BarField);
    EXPECT_EQ(s.functions[2].defaults[0]->value.i, -1);
    const auto& body = s.body;
    const Expr& y1 = *body[0].stmt.value;
    EXPECT_EQ(y1.kind, ExprKind::UserCall);
    // Each call of f has its own call site number, so that the state inside f is kept apart for y1
    // and y2.
    EXPECT_EQ(y1.call_site, 0);
    // The missing argument is filled in at the call from the parameter's default.
    EXPECT_EQ(y1.args[1]->value.i, 14);
    EXPECT_EQ(body[1].stmt.value->call_site, 1);
    EXPECT_EQ(body[2].stmt.value->number, 3);  // f2(int) for an int
    EXPECT_EQ(body[3].stmt.value->number, 4);  // f2(float) for a float
    EXPECT_EQ(body[4].stmt.value->number, 3);  // na fits the first
    const Expr& ctor = *body[5].stmt.value;
    EXPECT_EQ(ctor.kind, ExprKind::NewObject);
    // Arguments follow the order of the fields: a takes its default 1 and b the named 3.
    EXPECT_EQ(ctor.args[0]->value.i, 1);
    EXPECT_EQ(ctor.args[1]->value.i, 3);
    const Expr& m1 = *body[6].stmt.value;
    const Expr& m2 = *body[7].stmt.value;
    // p.double() and double(p) compile to the same kind of node. The receiver is held apart from
    // the arguments, which is why m2 has none.
    EXPECT_EQ(m1.kind, ExprKind::DynamicMethodCall);
    EXPECT_EQ(m2.kind, ExprKind::DynamicMethodCall);
    ASSERT_EQ(m1.candidates.size(), 1u);
    EXPECT_EQ(m1.candidates[0].receiver_type, 0);
    EXPECT_EQ(*m1.name, "double");
    EXPECT_EQ(m2.args.size(), 0u);
    auto typed = compile("indicator(\"A\")\nf(bool a) => 1\nf(string a) => 2\ng(string s) => f(s)\n");
    ASSERT_TRUE(typed) << pine_error_fmt(typed.error());
    // Inside g the declared type of s decides, so f(s) picks the version at index 1 although no
    // value is known yet.
    EXPECT_EQ(typed->script->functions[2].body[0].stmt.value->number, 1);  // the string version
    auto push = compile("indicator(\"A\")\narr = array.new_float()\narr.push(1)\n");
    ASSERT_TRUE(push);
    const Expr& pe = *push->script->body[1].stmt.value;
    EXPECT_EQ(pe.kind, ExprKind::DynamicMethodCall);
    // A builtin method such as push() has no candidates among the script's own methods.
    EXPECT_TRUE(pe.candidates.empty());
    auto hl = compile("indicator(\"A\")\nx = ta.highest(20)\ny = ta.pivotlow(3, 3)\nz = ta.highest(length = 20)");
    ASSERT_TRUE(hl);
    // Called with a length alone, ta.highest() has the source put in front, and ta.pivotlow()
    // likewise, which moves its two numbers to arguments 1 and 2. The named form, length = 20,
    // doesn't get this treatment, and its source stays na.
    EXPECT_EQ(hl->script->body[0].stmt.value->args[0]->code, 1);
    EXPECT_EQ(hl->script->body[1].stmt.value->args[0]->code, 2);
    EXPECT_EQ(hl->script->body[1].stmt.value->args[2]->value.i, 3);
    EXPECT_EQ(hl->script->body[2].stmt.value->args[0]->value.tag, ValueTag::Na);
}

TEST(PineCompile, Requests) {
    auto env = env_for("NASDAQ:AAPL");
    auto r = compile(
        "indicator(\"A\")\n"
        "a = request.security(syminfo.tickerid, \"D\", close)\n"
        "b = request.security(\"\", \"D\", close)\n"
        "c = request.security(\"AAPL\", \"W\", close)\n"
        "d = request.security(\"NASDAQ:MSFT\", \"W\", close[10])\n"
        "e = request.security(\"nasdaq:aapl\", \"W\", ta.sma(close, 20))\n"
        "x = close * 2\n"
        "f = security(\"X\", \"D\", x)\n"
        "g = request.security_lower_tf(\"X\", \"1\", close, true)\n",
        env);
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& body = r->script->body;
    // The index is the statement's position in the body. Number 5 is the assignment to x and holds
    // no request, so req(5) would dereference null.
    auto req = [&](std::size_t i) -> const SecurityRequest& { return *body[i].stmt.value->security; };
    // No symbol expression is stored when the request is for the chart's own ticker. The bare
    // "AAPL" in req(2) counts as that too.
    EXPECT_FALSE(req(0).symbol);
    EXPECT_FALSE(req(1).symbol);
    EXPECT_FALSE(req(2).symbol);
    EXPECT_TRUE(req(3).symbol);
    EXPECT_EQ(req(3).bar_depth, 11u);
    // The comparison minds upper and lower case, so "nasdaq:aapl" is kept as a symbol of its own.
    EXPECT_TRUE(req(4).symbol);
    EXPECT_EQ(req(4).bar_depth, 1u);
    // The request has its own layout, so the average's state is counted there and not among the
    // chart's.
    EXPECT_EQ(req(4).layout.state_count, 1u);
    // x isn't passed as a value: the request holds its definition, close * 2, to be recomputed on
    // the other timeframe.
    EXPECT_EQ(req(6).expression->kind, ExprKind::BinaryOp);
    EXPECT_EQ(req(7).lower_tf, 1);
    // The fourth argument of request.security_lower_tf() isn't the gaps setting, so the true
    // leaves gaps off.
    EXPECT_FALSE(req(7).gaps);
    EXPECT_EQ(req(0).site, 0);
    // Sites count requests, not statements. The eighth statement is the seventh request, so its
    // site is 6.
    EXPECT_EQ(req(7).site, 6);
    EXPECT_EQ(r->script->global_layout.request_count, 7u);
    // The ten bars back in req(3) are charged to the request's own depth, and the chart itself
    // still needs just the current bar.
    EXPECT_EQ(r->script->bar_history, 1u);
}

TEST(PineCompile, LibraryImports) {
    auto r = compile(
        "//@version=6\nindicator(\"A\")\nimport TradingView/ta/9 as t\n[s, d] = t.supertrend(3, 10)\n"
        "a = t.ao()\nr = t.relativeVolume(10)\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    // Library functions are added to the script's own list under the import's alias. The total
    // includes those the library doesn't export.
    int exported_or_not = 0;
    for (const auto& f : r->script->functions)
        if (f.name.starts_with("t.")) ++exported_or_not;
    EXPECT_EQ(exported_or_not, 47 + 9);
    // The script imports one library, and these come along because that library needs them. They
    // carry a prefix of their own.
    int rv = 0;
    for (const auto& f : r->script->functions)
        if (f.name.starts_with("TVrv.")) ++rv;
    EXPECT_EQ(rv, 4);  // calcCumulativeSeries, two averageAtTime, display
    bool has_type = false;
    for (const auto& t : r->script->types) has_type |= t.name == "TVrv.collectedData";
    EXPECT_TRUE(has_type);

    auto user = env_for();
    // A library of the user's with the same name wins over the embedded one. That is why version 8
    // is accepted here, while the error table rejects it.
    user.libraries.push_back({"ta", "//@version=6\nlibrary(\"ta\")\nexport mine(x) => x\n"});
    EXPECT_EQ(outcome("indicator(\"A\")\nimport TradingView/ta/8 as t\nx = t.mine(1)", user), "ok");
    auto mylib = env_for();
    // Libraries are matched by name, so the publisher and the version in the import don't matter.
    // Without "as", the library's name is the alias. The plot and the assignment with the unknown
    // name cause no error, since a library's top-level statements aren't compiled for the
    // importer.
    mylib.libraries.push_back({"MyLib",
                               "library(\"MyLib\")\nexport f(x) => x * 2\ntype P\n    float v\n"
                               "enum E\n    a\nplot(nosuch)\nx = nosuch\n"});
    EXPECT_EQ(outcome("indicator(\"A\")\nimport someone/MyLib/2\np = MyLib.P.new(1)\ny = MyLib.f(p.v)\n"
                      "e = MyLib.E.a",
                      mylib),
              "ok");
    auto self = env_for();
    self.libraries.push_back({"Loop", "library(\"Loop\")\nimport me/Loop/1 as l\n"});
    // The outer line number is that of the import in the script, and the one in brackets belongs
    // to the library's text.
    EXPECT_EQ(outcome("indicator(\"A\")\nimport me/Loop/1", self),
              "Line 2: In the library \"Loop\" (line 2): The library \"Loop\" imports itself.");
    auto bad = env_for();
    bad.libraries.push_back({"Bad", "library(\"Bad\")\nf(x) =>\n    x +\n"});
    EXPECT_EQ(outcome("indicator(\"A\")\nx = 1\nimport a/Bad/1", bad),
              "Line 3: In the library \"Bad\": Line 3: The line ends too early.");
    auto nested = env_for();
    nested.libraries.push_back({"B", "library(\"B\")\n\n\n\n\n\n\n\n\n\n\nf() => nosuch\n"});
    nested.libraries.push_back({"A", "library(\"A\")\nx = 1\nimport u/B/1\n"});
    EXPECT_EQ(outcome("indicator(\"A\")\nimport u/A/1", nested),
              "Line 3: In the library \"B\" (line 12): Unknown name \"nosuch\".");
}

TEST(PineCompile, InputArgumentsFromConstantVariables) {
    // Titles, groups, options and defaults may come from any expression that
    // folds to a constant, timestamp() of constants among them.
    auto r = compile(
        "indicator(\"A\")\ng = \"Core\"\nconst string t = \"Len\"\nLEN = 14\n"
        "a = input.int(LEN, t, group = g)\n"
        "b = input.string(\"x\", \"Mode\", options = [str.upper(\"x\"), \"y\"])\n"
        "c = input.time(timestamp(\"1 Jan 2020 00:00\"), \"Start\")\n");
    ASSERT_TRUE(r) << pine_error_fmt(r.error());
    const auto& in = r->script->inputs;
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].title, "Len");
    EXPECT_EQ(in[0].group, std::optional<std::string>("Core"));
    EXPECT_EQ(in[0].default_value, series::InputValue(std::int64_t(14)));
    // The option str.upper("x") is folded before the list is stored. The default "x" isn't among
    // the resulting options, and that is accepted.
    EXPECT_EQ(in[1].constraint.options, (std::vector<std::string>{"X", "y"}));
    // Midnight in the symbol's zone (New York, UTC-5 in January).
    EXPECT_EQ(in[2].default_value, series::InputValue(std::int64_t(1577854800000)));
}

TEST(PineCompile, InvisibleCharactersAreNamedInMessages) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal; a plain C string would end at the zero
    // character and the test would miss it. In the third row the zero sits inside quotes and is
    // accepted, so the error is about y.
    const std::pair<std::string, std::string> cases[] = {
        {"indicator(\"A\")\nx = 1 \0 2"s, "Line 2: Unexpected character U+0000."},
        {"indicator(\"A\")\nx = 1 \x01 2"s, "Line 2: Unexpected character U+0001."},
        {"indicator(\"A\")\nx = \"a\0b\" + y"s, "Line 2: Unknown name \"y\"."},
    };
    for (const auto& [src, want] : cases) EXPECT_EQ(outcome(src), want);
    // The replacement happens when the message is formatted, so a zero character quoted in the
    // text of an error shows up readable too.
    EXPECT_EQ(pine_error_fmt(PineError{"Bad \"a\0b\"."s, 3}), "Line 3: Bad \"aU+0000b\".");
}

TEST(PineCompile, RequestsSayWhyAVariableCantBeRecomputed) {
    // The shared parts of the message, so that the rows show just the variable and the reason.
    const std::string rest = " on another timeframe because ";
    const std::string tail = ". Put the calculation in a function and call that inside request.security().";
    // A function's parameter can be requested, even when its value passes through three calls as
    // in h, g and f. A method's parameter can't, and that is reported although m is never called.
    const std::pair<const char*, std::string> cases[] = {
        {"indicator(\"A\")\nf(series float v, simple string tf) => request.security(syminfo.tickerid, tf, v)\n"
         "plot(f(close, \"5\"))",
         "ok"},
        {"indicator(\"A\")\nf(float v) => request.security(syminfo.tickerid, \"D\", v)\ng(float w) => f(w * 2)\n"
         "h(float u) => g(u + 1)\nplot(h(close))",
         "ok"},
        {"indicator(\"A\")\nvar acc = 0.0\nacc += close\nplot(request.security(syminfo.tickerid, \"D\", acc))",
         "Line 4: request.security() can't recompute \"acc\"" + rest + "it changes with := or var" + tail},
        {"indicator(\"A\")\n[a, b] = [close, open]\nplot(request.security(syminfo.tickerid, \"D\", a))",
         "Line 3: request.security() can't recompute \"a\"" + rest + "it comes from a tuple" + tail},
        {"indicator(\"A\")\nfor i = 0 to 2\n    x = request.security(syminfo.tickerid, \"D\", close * i)",
         "Line 3: request.security() can't recompute \"i\"" + rest + "it is a loop variable" + tail},
        {"indicator(\"A\")\ntype P\n    float v\nmethod m(P p, float k) => request.security(syminfo.tickerid, \"D\", "
         "close * k)",
         "Line 4: request.security() can't recompute \"k\"" + rest + "it is a parameter of a method" + tail},
    };
    for (const auto& [src, want] : cases) EXPECT_EQ(outcome(src), want) << src;
    // A library's function that requests its parameter compiles at the importing call site.
    auto env = env_for();
    env.libraries.push_back(
        {"Lib",
         "library(\"Lib\")\nenum E\n    a = \"A\"\n"
         "export f(float v) => request.security(syminfo.tickerid, \"D\", v) + (E.a == \"A\" ? 0 : 1)\n"});
    EXPECT_EQ(outcome("indicator(\"A\")\nimport u/Lib/1 as L\nplot(L.f(close * 2))", env), "ok");
}

TEST(PineBuiltinTable, NamesFlagsAndCounts) {
    // The counts in this test are exact, so adding or removing a builtin means updating them.
    EXPECT_EQ(native_table_size(), 460u);
    const NativeEntry* sma = native_lookup("ta.sma");
    ASSERT_TRUE(sma);
    EXPECT_EQ(sma->params, (std::vector<std::string_view>{"source", "length"}));
    EXPECT_TRUE(sma->has_state);
    // Lookup minds upper and lower case, and a bare prefix finds nothing.
    EXPECT_FALSE(native_lookup("TA.SMA"));
    EXPECT_FALSE(native_lookup("ta."));
    // Counters for entries with state, pure entries, variables, and variables that have state. The
    // flags are added up as 0 or 1.
    int s = 0, p = 0, v = 0, sv = 0;
    for (const auto& e : native_entries()) {
        s += e.has_state;
        p += e.is_pure;
        v += e.is_variable;
        sv += e.has_state && e.is_variable;
        // A pure entry may neither keep state nor be a variable. With 67 + 99 - 8 = 158 entries
        // having state or being variables, and 50 pure ones, 252 of the 460 carry none of these
        // flags.
        EXPECT_FALSE(e.is_pure && (e.has_state || e.is_variable)) << e.name;
    }
    EXPECT_EQ(s, 67);
    EXPECT_EQ(p, 50);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(sv, 8);
    EXPECT_TRUE(native_lookup("math.max")->variadic());
    EXPECT_EQ(native_lookup("math.round")->params.size(), 2u);
    EXPECT_TRUE(native_lookup("matrix.new_float"));
}

TEST(PineValue, BinaryOperatorsAtTheEdgesAndFloatText) {
    // Dividing by zero gives na for integers and floats alike; nothing is thrown.
    EXPECT_EQ(binary_op(Operator::Div, Value::integer(5), Value::integer(0)).tag, ValueTag::Na);
    EXPECT_TRUE(is_na(binary_op(Operator::Div, Value::floating(5), Value::integer(0))));
    // The remainder takes the sign of the left side: 7 and -2 give 1, -7 and 2 give -1.
    EXPECT_EQ(binary_op(Operator::Mod, Value::integer(7), Value::integer(-2)).i, 1);
    EXPECT_EQ(binary_op(Operator::Mod, Value::integer(-7), Value::integer(2)).i, -1);
    EXPECT_EQ(binary_op(Operator::Mod, Value::floating(-5.5), Value::integer(2)).f, -1.5);
    // Integer addition wraps around instead of stopping at the limit or turning into a float.
    EXPECT_EQ(binary_op(Operator::Add, Value::integer(INT64_MAX), Value::integer(1)).i, INT64_MIN);
    // Large floats are written out in digits without an exponent, and a true joined to a string
    // becomes "1".
    EXPECT_EQ(binary_op(Operator::Add, Value::string("x"), Value::floating(1e20)).text(), "x100000000000000000000");
    EXPECT_EQ(binary_op(Operator::Add, Value::string(""), Value::boolean(true)).text(), "1");
    // When one string is the start of the other, the shorter one is less.
    EXPECT_TRUE(binary_op(Operator::Lt, Value::string("ab"), Value::string("abc")).flag);
    // An ordering comparison with na isn't true, so a condition on a missing value doesn't hold.
    EXPECT_FALSE(binary_op(Operator::Lt, Value::na(), Value::integer(1)).flag);
    // A colour has no numeric value, so adding to one gives NaN instead of changing its bits.
    EXPECT_TRUE(std::isnan(binary_op(Operator::Add, Value::color(1), Value::integer(1)).f));
    // Text has at most ten decimals, rounded, so 2.0 / 3 ends in 7. A negative zero loses its
    // sign.
    EXPECT_EQ(float_to_string(1.0 / 3), "0.3333333333");
    EXPECT_EQ(float_to_string(2.0 / 3), "0.6666666667");
    EXPECT_EQ(float_to_string(-0.0), "0");
}

}  // namespace
}  // namespace orv::pine
