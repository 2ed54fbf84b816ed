// Statement-level output calls (plots, fills, hlines, colours, alert
// conditions) and the script declaration, with the argument readers they share.
#include <cmath>
#include <limits>

#include "series/display_text.hpp"
#include "pine/compile_context.hpp"

namespace orv::pine::detail {

// ---- Argument readers -----------------------------------------------------------------

R<Matched> call_arg_by_name(const std::string& callee, const std::vector<std::string_view>& params,
                            const std::vector<AstArg>& args, std::uint32_t line) {
    // These names are accepted and ignored for a callee whose own list lacks them. The callee's
    // list is searched first, so "dynamic_requests" binds for library() but is dropped for
    // indicator().
    static constexpr std::string_view dropped[] = {
        "inline",        "format",          "active",           "tooltip",
        "confirm",       "display",         "editable",         "show_last",
        "precision",     "behind_chart",    "force_overlay",    "alert_message",
        "disable_alert", "calc_bars_count", "dynamic_requests", "explicit_plot_zorder"};
    // One slot per parameter, in the order of params, with nullptr for an argument that wasn't
    // passed. The slots borrow pointers from args, so args must outlive the result.
    Matched m(params.size(), nullptr);
    std::size_t position = 0;
    for (const auto& a : args) {
        // Unnamed arguments fill slots from the front, and a named argument doesn't move that
        // position: in f(title = "x", close), close still lands in slot 0. A slot written twice
        // keeps the later argument.
        if (!a.name) {
            if (position >= params.size()) return pine_fail("Too many arguments for " + callee + "().", line);
            m[position++] = a.value.get();
            continue;
        }
        bool found = false;
        for (std::size_t i = 0; i < params.size(); ++i)
            if (params[i] == *a.name) {
                m[i] = a.value.get();
                found = true;
                break;
            }
        if (found) continue;
        bool drop = false;
        for (auto d : dropped)
            if (*a.name == d) drop = true;
        if (!drop) return pine_fail(callee + "() has no argument called \"" + *a.name + "\".", line);
    }
    return m;
}

namespace {
constexpr int kMaxOutputFollow = 200;  // as in constant evaluation: bounded chains
Value ir_const_value_at(const CompileContext& ctx, const Expr& e, int depth);
}  // namespace

// Works out what an expression settles to at compile time. An absent result means "not a
// constant"; an na result is a known value, and compile_hline() relies on that difference.
Value ir_const_value(const CompileContext& ctx, const Expr& e) { return ir_const_value_at(ctx, e, 0); }

namespace {
// Walks down through variable definitions, inputs and negation, and hands other kinds to
// const_eval(). The depth limit ends long or circular definition chains as absent instead of
// exhausting the stack.
Value ir_const_value_at(const CompileContext& ctx, const Expr& e, int depth) {
    if (depth > kMaxOutputFollow) return Value::absent();
    // Hides the outer function of the same name, which would restart at depth 0. With it, the
    // recursive calls below count one level deeper.
    auto ir_const_value = [&](const CompileContext& c, const Expr& x) { return ir_const_value_at(c, x, depth + 1); };
    switch (e.kind) {
        case ExprKind::Literal: return e.value;
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar: {
            // Globals are filed under frame 0 whatever frame is being compiled, while frame
            // variables belong to the current one. The frame must be part of the key because slot
            // numbers alone could clash between frames. A slot with no recorded definition isn't
            // constant.
            std::uint64_t frame = e.kind == ExprKind::GlobalVar ? 0 : ctx.last_frame();
            auto it = ctx.const_defs.find({frame, e.slot});
            if (it == ctx.const_defs.end()) return Value::absent();
            return ir_const_value(ctx, *it->second);
        }
        // An input counts as settled, which is why callers such as hline() can take one where they
        // ask for a constant.
        case ExprKind::InputRef: return input_const_value(ctx.inputs, e.number);
        case ExprKind::Neg: {
            Value v = ir_const_value(ctx, *e.args[0]);
            // Absent is passed up before negate() sees it, so "not a constant" isn't mistaken for
            // a value.
            if (v.is_absent()) return v;
            return negate(v);
        }
        default:
            // Operators and pure calls over constants and inputs (an hline at
            // an input times 100, say) fold like any constant.
            if (auto v = const_eval(ctx, e)) return *v;
            return Value::absent();
    }
}
}  // namespace

// Gives 1 or 0 for a bool and nothing for na, absent, strings and colours. Infinite and NaN floats
// are turned away before the conversion to an integer.
std::optional<std::int64_t> const_as_int(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1 : 0;
        case ValueTag::Int: return v.i;
        case ValueTag::Float:
            if (!std::isfinite(v.f)) return std::nullopt;
            return saturating_int(v.f);
        default: return std::nullopt;
    }
}

// Numbers are not read as colours, so a caller's default applies to them. The packed value has its
// alpha in the low byte, as apply_transp_to_palette() shows.
std::optional<std::uint32_t> const_as_color(const Value& v) {
    if (v.tag == ValueTag::Color) return v.small;
    return std::nullopt;
}

// Fails just when the argument doesn't compile. A missing argument, one that isn't constant and
// one that isn't a string all come back empty, so the caller's default applies without an error.
R<std::optional<std::string>> const_arg_string(CompileContext& ctx, const AstExpr* arg) {
    if (!arg) return std::optional<std::string>();
    auto e = compile_expr(ctx, *arg);
    if (!e) return pine_fail(e.error());
    Value v = ir_const_value(ctx, **e);
    if (v.tag == ValueTag::String) return std::optional<std::string>(std::string(v.text()));
    return std::optional<std::string>();
}

// As with const_arg_string(), anything unusable comes back empty rather than as an error. Na is
// filtered twice, by its tag and as a NaN float, so callers never receive NaN; infinity does get
// through, and line_width() clamps it.
R<std::optional<double>> const_arg_float(CompileContext& ctx, const AstExpr* arg) {
    if (!arg) return std::optional<double>();
    auto e = compile_expr(ctx, *arg);
    if (!e) return pine_fail(e.error());
    Value v = ir_const_value(ctx, **e);
    if (v.tag != ValueTag::Bool && v.tag != ValueTag::Int && v.tag != ValueTag::Float) return std::optional<double>();
    double x = numeric_view(v);
    if (std::isnan(x)) return std::optional<double>();
    return std::optional<double>(x);
}

// Stricter than const_arg_string(): the compiled expression must itself be a string literal, and
// variables or inputs are not followed. Missing and non-literal arguments both give an empty
// string, which compile_alert() takes as "no title".
R<std::string> literal_arg_string(CompileContext& ctx, const AstExpr* arg) {
    if (!arg) return std::string();
    auto e = compile_expr(ctx, *arg);
    if (!e) return pine_fail(e.error());
    if ((*e)->kind == ExprKind::Literal && (*e)->value.tag == ValueTag::String) return std::string((*e)->value.text());
    return std::string();
}

// Reads the raw argument list because call_arg_by_name() drops "display" for the output calls, so
// it never reaches a matched slot. The first argument named display decides, and anything but a
// constant "display.none" leaves the output visible.
R<bool> display_arg(CompileContext& ctx, const std::vector<AstArg>& args) {
    for (const auto& a : args) {
        if (!a.name || *a.name != "display") continue;
        auto e = compile_expr(ctx, *a.value);
        if (!e) return pine_fail(e.error());
        Value v = ir_const_value(ctx, **e);
        return !(v.tag == ValueTag::String && v.text() == "display.none");
    }
    return true;
}

// Splits a colour argument in two: a palette of the colours it may take, which is never empty on
// success, and an expression kept for when the colour has to be worked out as the script runs. A
// plain literal colour leaves the expression null, and callers test for that.
R<ColorArg> compile_color_arg(CompileContext& ctx, const AstExpr* arg, std::uint32_t default_color) {
    ColorArg out;
    if (!arg) {
        out.palette = {default_color};
        return out;
    }
    auto e = compile_expr(ctx, *arg);
    if (!e) return pine_fail(e.error());
    collect_expr_colors(ctx, **e, out.palette);
    // A literal na becomes one fully transparent palette entry in place of the default colour.
    // Unlike other literals it keeps its expression, so the statement still carries the na.
    if ((*e)->kind == ExprKind::Literal && (*e)->value.tag == ValueTag::Na) {
        out.palette = {0x00000000u};
        out.expr = std::move(*e);
        return out;
    }
    // An expression may hold no colour that can be found ahead of time; the default then keeps the
    // palette from being empty.
    if (out.palette.empty()) out.palette.push_back(default_color);
    if ((*e)->kind != ExprKind::Literal) out.expr = std::move(*e);
    return out;
}

// Replaces the alpha byte and leaves red, green and blue alone, so a colour's earlier alpha is
// lost, not combined. With an alpha of 0x80, 0x2962FFFF becomes 0x2962FF80.
std::vector<std::uint32_t> apply_transp_to_palette(const std::vector<std::uint32_t>& palette, const Value& transp) {
    const std::uint32_t alpha = alpha_of_transparency(numeric_view(transp));
    std::vector<std::uint32_t> out;
    for (auto c : palette) out.push_back((c & 0xFFFFFF00u) | alpha);
    return out;
}

namespace {

// Stands for factor * input + constant, where input is an index into ctx.inputs. When has_input is
// false, constant is the whole value and the other two fields mean nothing.
struct Linear {
    std::int64_t factor = 0;
    bool has_input = false;
    std::uint16_t input = 0;
    std::int64_t constant = 0;
};

// Reduces an expression to a constant plus at most one scaled input, or gives nothing if it
// doesn't fit. compile_plot_offset() uses this so that an offset can stay tied to its input.
std::optional<Linear> linear_input_form(const CompileContext& ctx, const Expr& e, int depth = 0) {
    if (depth > kMaxOutputFollow) return std::nullopt;
    // Carries the depth into the recursive calls below. The detail:: prefix is needed because the
    // bare name would mean this lambda inside its own initialiser.
    auto linear_input_form = [&](const CompileContext& c, const Expr& x) {
        return detail::linear_input_form(c, x, depth + 1);
    };
    switch (e.kind) {
        case ExprKind::Literal: {
            const Value& v = e.value;
            if (v.tag == ValueTag::Bool) return Linear{0, false, 0, v.flag ? 1 : 0};
            if (v.tag == ValueTag::Int) return Linear{0, false, 0, v.i};
            if (v.tag == ValueTag::Float && std::isfinite(v.f)) return Linear{0, false, 0, saturating_int(v.f)};
            return std::nullopt;
        }
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar: {
            std::uint64_t frame = e.kind == ExprKind::GlobalVar ? 0 : ctx.last_frame();
            auto it = ctx.const_defs.find({frame, e.slot});
            if (it == ctx.const_defs.end()) return std::nullopt;
            // The variable is replaced by the form of its definition, so with n = len + 1 an
            // offset of n - 3 still reduces to len - 2.
            return linear_input_form(ctx, *it->second);
        }
        case ExprKind::InputRef: return Linear{1, true, e.number, 0};
        case ExprKind::Neg: {
            auto x = linear_input_form(ctx, *e.args[0]);
            if (!x) return x;
            x->factor = detail::int_neg(x->factor);
            x->constant = detail::int_neg(x->constant);
            return x;
        }
        case ExprKind::BinaryOp: {
            // A product such as len * 2 isn't reduced here, even though it is linear;
            // compile_plot_offset() then tries its next route.
            if (e.op != Operator::Add && e.op != Operator::Sub) return std::nullopt;
            auto l = linear_input_form(ctx, *e.args[0]);
            auto r = linear_input_form(ctx, *e.args[1]);
            if (!l || !r) return std::nullopt;
            // There is room for one input, so two are refused even if both sides name the same
            // one, as in len - len.
            if (l->has_input && r->has_input) return std::nullopt;
            Linear out;
            out.constant = detail::int_step(e.op, l->constant, r->constant);
            // Either side may hold the input, but on the right the operator must also act on its
            // factor. For 10 - len the left side gives constant 10 and the right gives factor 1,
            // and the result is factor -1 with constant 10. On the left the factor is kept as it
            // is.
            if (r->has_input) {
                out.has_input = true;
                out.input = r->input;
                out.factor = detail::int_addend(e.op, r->factor);
            } else if (l->has_input) {
                out.has_input = true;
                out.input = l->input;
                out.factor = l->factor;
            }
            return out;
        }
        default: return std::nullopt;
    }
}

}  // namespace

// Nothing is returned for na, strings, colours and non-finite floats; compile_plot_offset() uses
// that to tell whether a computed value can serve as an offset.
std::optional<std::int64_t> offset_value(const Value& v) {
    if (v.tag == ValueTag::Bool) return v.flag ? 1 : 0;
    if (v.tag == ValueTag::Int) return v.i;
    if (v.tag == ValueTag::Float && std::isfinite(v.f)) return saturating_int(v.f);
    return std::nullopt;
}

// Tries three routes, from the most to the least structured: a linear form, a slot-free expression
// kept beside its current value, then a bare constant. The order matters, because a later route
// would also accept simple inputs but would lose their link to the input key.
R<PlotOffset> compile_plot_offset(CompileContext& ctx, const Expr& e) {
    PlotOffset off;
    if (auto lin = linear_input_form(ctx, e)) {
        if (!lin->has_input) {
            off.constant = lin->constant;
            return off;
        }
        off.from_input = true;
        // Keeps the input's key rather than its index, so the offset can be read without the
        // compiler's input list. The offset is then factor * input + base: an offset of len - 1
        // stores factor 1 and base -1.
        off.input_key = ctx.inputs[lin->input].key;
        off.factor = lin->factor;
        off.base = lin->constant;
        return off;
    }
    // Covers offsets such as len * 2 that are computable but not in linear form. The copy is used
    // because the kept expression outlives this compilation step, and the constant holds the value
    // it has now. If the value can't be an offset, control falls through to the next route.
    if (auto copy = constant_without_slots(ctx, e)) {
        if (auto v = const_eval(ctx, *copy); v && offset_value(*v)) {
            off.constant = *offset_value(*v);
            off.computed = std::shared_ptr<const Expr>(std::move(copy));
            return off;
        }
    }
    // Last route: the value is known but no expression is kept. Na, strings and colours end in the
    // same error as an expression that can't be evaluated.
    if (auto v = const_eval(ctx, e)) {
        if (v->tag == ValueTag::Bool) off.constant = v->flag ? 1 : 0;
        else if (v->tag == ValueTag::Int) off.constant = v->i;
        else if (v->tag == ValueTag::Float && std::isfinite(v->f)) off.constant = saturating_int(v->f);
        else return fail(ctx, "A plot's offset must be a constant or an input (plus or minus a constant).");
        return off;
    }
    return fail(ctx, "A plot's offset must be a constant or an input (plus or minus a constant).");
}

// A missing size and an unlisted name both give 8, which lies between tiny and small.
float text_size_constant(const std::optional<std::string>& t) {
    if (!t) return 8.0f;
    if (*t == "size.tiny") return 6.0f;
    if (*t == "size.small") return 9.0f;
    if (*t == "size.normal") return 13.0f;
    if (*t == "size.large") return 19.0f;
    if (*t == "size.huge") return 26.0f;
    return 8.0f;
}

// An empty title counts as missing here, unlike in compile_hline() and compile_fill(), where an
// empty constant title is kept.
std::string plot_title_or_default(const std::optional<std::string>& t) {
    return t && !t->empty() ? *t : std::string("Plot");
}

// ---- Output calls ----------------------------------------------------------------------

namespace {

using Params = std::vector<std::string_view>;

// The order of names sets both the positional order in a script and the index used by the compile
// function, for example (*m)[7] for offset and (*m)[10] for transp. Inserting a name anywhere but
// the end means renumbering those indexes.
const Params kPlot = {"series",   "title",  "color", "linewidth", "style", "trackprice",
                      "histbase", "offset", "join",  "linestyle", "transp"};
// Must stay aligned with kPlotChar: the two differ just in slot 2 (style or char), and
// compile_mark() reads both through the same indexes.
const Params kPlotShape = {"series", "title", "style",     "location", "color",
                           "offset", "text",  "textcolor", "size",     "transp"};
const Params kPlotChar = {"series", "title", "char",      "location", "color",
                          "offset", "text",  "textcolor", "size",     "transp"};
const Params kPlotArrow = {"series", "title", "colorup", "colordown", "offset", "minheight", "maxheight"};
const Params kCandle = {"open", "high", "low", "close", "title", "color", "wickcolor", "bordercolor"};
const Params kHLine = {"price", "title", "color", "linestyle", "linewidth"};
const Params kFill = {"hline1",    "hline2",       "color",     "title",        "fillgaps",
                      "top_value", "bottom_value", "top_color", "bottom_color", "transp"};
const Params kBg = {"color", "offset", "title", "transp"};
const Params kAlert = {"condition", "title", "message"};
// Declarations are handled by name in a loop, so the order here matters for positional arguments
// alone. "format" and "precision" must stay listed to hold their places, although
// compile_declaration() takes the named ones out first.
const Params kIndicator = {"title",
                           "shorttitle",
                           "overlay",
                           "format",
                           "precision",
                           "scale",
                           "max_bars_back",
                           "timeframe",
                           "timeframe_gaps",
                           "max_lines_count",
                           "max_labels_count",
                           "max_boxes_count",
                           "max_polylines_count"};
const Params kStrategy = {"title",
                          "shorttitle",
                          "overlay",
                          "format",
                          "precision",
                          "scale",
                          "pyramiding",
                          "calc_on_order_fills",
                          "calc_on_every_tick",
                          "max_bars_back",
                          "backtest_fill_limits_assumption",
                          "default_qty_type",
                          "default_qty_value",
                          "initial_capital",
                          "currency",
                          "slippage",
                          "commission_type",
                          "commission_value",
                          "process_orders_on_close",
                          "close_entries_rule",
                          "margin_long",
                          "margin_short",
                          "max_lines_count",
                          "max_labels_count",
                          "max_boxes_count",
                          "risk_free_rate",
                          "use_bar_magnifier",
                          "fill_orders_on_standard_ohlc",
                          "max_polylines_count",
                          "timeframe",
                          "timeframe_gaps"};
const Params kLibrary = {"title", "overlay", "dynamic_requests"};

// Several style names share a code, such as the three stepline styles (2) and the two area styles
// (5). Missing or unlisted styles are drawn as a line. Codes 8 to 11 are not in this table: the
// mark, arrow and candle functions set them directly.
std::uint8_t plot_style(const std::optional<std::string>& s) {
    if (!s) return 0;
    static const std::pair<std::string_view, std::uint8_t> table[] = {{"plot.style_line", 0},
                                                                      {"plot.style_linebr", 1},
                                                                      {"plot.style_stepline", 2},
                                                                      {"plot.style_steplinebr", 2},
                                                                      {"plot.style_stepline_diamond", 2},
                                                                      {"plot.style_histogram", 3},
                                                                      {"plot.style_columns", 4},
                                                                      {"plot.style_area", 5},
                                                                      {"plot.style_areabr", 5},
                                                                      {"plot.style_circles", 6},
                                                                      {"plot.style_cross", 7}};
    for (auto [t, c] : table)
        if (*s == t) return c;
    return 0;
}

// Code 6 has no entry in the table, since it is what a missing or unlisted shape gets. Code 12 is
// set by compile_mark() for plotchar().
std::uint8_t shape_code(const std::optional<std::string>& s) {
    if (!s) return 6;
    static const std::pair<std::string_view, std::uint8_t> table[] = {
        {"shape.triangleup", 0}, {"shape.triangledown", 1}, {"shape.arrowup", 2}, {"shape.arrowdown", 3},
        {"shape.circle", 4},     {"shape.cross", 5},        {"shape.diamond", 7}, {"shape.square", 8},
        {"shape.labelup", 9},    {"shape.labeldown", 10},   {"shape.flag", 11}};
    for (auto [t, c] : table)
        if (*s == t) return c;
    return 6;
}

// Code 0 covers a missing location as well as any name not tested here. Code 4 also decides the
// statement mode in compile_mark().
std::uint8_t location_code(const std::optional<std::string>& s) {
    if (!s) return 0;
    if (*s == "location.belowbar") return 1;
    if (*s == "location.top") return 2;
    if (*s == "location.bottom") return 3;
    if (*s == "location.absolute") return 4;
    return 0;
}

// The clamp comes before the cast because converting an out-of-range double to a small integer is
// undefined. The cast then drops the fraction: 0 gives 1, 2.7 gives 2 and 40 gives 10.
std::uint8_t line_width(const std::optional<double>& w) {
    double x = w ? *w : 1.0;
    x = std::min(10.0, std::max(1.0, x));
    return std::uint8_t(x);
}

// Wraps a colour in a color.new call, taking ownership of both expressions. It goes through
// fold_pure_call(), the same route for the plots' transp argument and for compile_bg().
ExprPtr color_new_call(CompileContext& ctx, ExprPtr color, ExprPtr transp) {
    std::vector<ExprPtr> args;
    args.push_back(std::move(color));
    args.push_back(std::move(transp));
    return fold_pure_call(ctx, *native_lookup("color.new"), std::move(args));
}

// Applies a `transp` argument to a colour argument: palette and kept expression.
R<Unit> apply_transp(CompileContext& ctx, const AstExpr* transp, ColorArg& color) {
    // No transp argument leaves the colour untouched, including any alpha it already has.
    if (!transp) return Unit{};
    auto t = compile_expr(ctx, *transp);
    if (!t) return pine_fail(t.error());
    Value tv = ir_const_value(ctx, **t);
    // The palette can change just when the transparency is known now, while the kept expression is
    // wrapped in either case. The value has to be read before the next step, which moves the
    // transp expression away.
    if (!tv.is_absent()) color.palette = apply_transp_to_palette(color.palette, tv);
    if (color.expr) color.expr = color_new_call(ctx, std::move(color.expr), std::move(*t));
    return Unit{};
}

R<PlotOffset> offset_arg(CompileContext& ctx, const AstExpr* arg) {
    if (!arg) return PlotOffset{};
    auto e = compile_expr(ctx, *arg);
    if (!e) return pine_fail(e.error());
    return compile_plot_offset(ctx, **e);
}

// Evaluates expr, returns its error from the enclosing function on failure, and otherwise leaves
// var in scope as a result to be read with *var. It expands to several statements, so it can't be
// the body of an if or loop without braces.
#define TRY(var, expr) \
    auto var = (expr); \
    if (!var) return pine_fail(var.error())

// Called with no statement, it reports a call that is fully dealt with at compile time, such as
// hline() or a declaration.
R<OutputResult> handled(std::optional<Stmt> s = std::nullopt) { return OutputResult{true, std::move(s)}; }

// A plot is split in two: a PlotDecl in ctx.plots with what is fixed at compile time, and a
// statement with the series and colour expressions. The declaration is added after all arguments
// have compiled, so a failing argument leaves no half-made plot behind.
R<OutputResult> compile_plot(CompileContext& ctx, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name("plot", kPlot, args, ctx.line));
    if (!(*m)[0]) return fail(ctx, "plot() needs a series to plot.");
    TRY(series, compile_expr(ctx, *(*m)[0]));
    TRY(title, const_arg_string(ctx, (*m)[1]));
    TRY(color, compile_color_arg(ctx, (*m)[2], 0x2962FFFF));
    // Must run before the palette and expression are moved out below, since it rewrites both.
    if (auto r = apply_transp(ctx, (*m)[10], *color); !r) return pine_fail(r.error());
    TRY(width, const_arg_float(ctx, (*m)[3]));
    TRY(style, const_arg_string(ctx, (*m)[4]));
    TRY(base, const_arg_float(ctx, (*m)[6]));
    TRY(offset, offset_arg(ctx, (*m)[7]));
    TRY(visible, display_arg(ctx, args));
    PlotDecl p;
    p.title = plot_title_or_default(*title);
    p.palette = std::move(color->palette);
    p.width = line_width(*width);
    p.style = plot_style(*style);
    p.histbase = base->value_or(0.0);
    p.offset = std::move(*offset);
    p.visible = *visible;
    ctx.plots.push_back(std::move(p));
    Stmt st;
    st.kind = StmtKind::Plot;
    st.value = std::move(*series);
    st.color = std::move(color->expr);
    // Links the statement to its declaration by index, so the push above has to come first.
    st.number = std::uint16_t(ctx.plots.size() - 1);
    // Mode 0 is a plain plotted value. compile_mark() uses 1 for marks not at an absolute
    // location, and compile_arrow() uses 2 for its pair of plots.
    st.mode = 0;
    return handled(std::move(st));
}

// Serves plotshape() and plotchar(), which differ in slot 2 and in how the text is built. The
// result is an ordinary plot with style 8 and a shape attached.
R<OutputResult> compile_mark(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    bool is_char = name == "plotchar";
    TRY(m, call_arg_by_name(name, is_char ? kPlotChar : kPlotShape, args, ctx.line));
    if (!(*m)[0]) return fail(ctx, name + "() needs a series.");
    TRY(series, compile_expr(ctx, *(*m)[0]));
    TRY(title, const_arg_string(ctx, (*m)[1]));
    PlotShape shape;
    std::string character;
    if (is_char) {
        TRY(ch, const_arg_string(ctx, (*m)[2]));
        shape.shape = 12;
        character = ch->value_or("\u2605");
    } else {
        TRY(style, const_arg_string(ctx, (*m)[2]));
        shape.shape = shape_code(*style);
    }
    TRY(location, const_arg_string(ctx, (*m)[3]));
    shape.location = location_code(*location);
    TRY(color, compile_color_arg(ctx, (*m)[4], 0x2962FFFF));
    if (auto r = apply_transp(ctx, (*m)[9], *color); !r) return pine_fail(r.error());
    TRY(offset, offset_arg(ctx, (*m)[5]));
    TRY(text, const_arg_string(ctx, (*m)[6]));
    TRY(size, const_arg_string(ctx, (*m)[8]));
    shape.text_size = text_size_constant(*size);
    TRY(visible, display_arg(ctx, args));
    std::string t = text->value_or("");
    // The character takes the first line and the text goes below it: character "A" with text "Buy"
    // gives "A", a line break, then "Buy". Without text there is no trailing break.
    if (is_char) shape.text = t.empty() ? character : character + "\n" + t;
    else shape.text = t;
    PlotDecl p;
    p.title = plot_title_or_default(*title);
    p.palette = std::move(color->palette);
    p.shape = std::move(shape);
    p.offset = std::move(*offset);
    p.visible = *visible;
    p.style = 8;
    p.width = 1;
    // Read here because the next line moves p, and its shape with it, into ctx.plots. An absolute
    // mark gets the same mode as plot(); other locations get 1.
    std::uint8_t mode = p.shape->location == 4 ? 0 : 1;
    ctx.plots.push_back(std::move(p));
    Stmt st;
    st.kind = StmtKind::Plot;
    st.value = std::move(*series);
    st.color = std::move(color->expr);
    st.number = std::uint16_t(ctx.plots.size() - 1);
    st.mode = mode;
    return handled(std::move(st));
}

R<OutputResult> compile_arrow(CompileContext& ctx, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name("plotarrow", kPlotArrow, args, ctx.line));
    if (!(*m)[0]) return fail(ctx, "plotarrow() needs a series.");
    TRY(series, compile_expr(ctx, *(*m)[0]));
    TRY(title, const_arg_string(ctx, (*m)[1]));
    TRY(up, compile_color_arg(ctx, (*m)[2], 0x4CAF50FF));
    TRY(down, compile_color_arg(ctx, (*m)[3], 0xFF5252FF));
    TRY(offset, offset_arg(ctx, (*m)[4]));
    std::string base = plot_title_or_default(*title);
    // Taken before the loop adds anything. The statement stores just this index, so the up plot
    // must sit at first and the down plot right after it at first + 1.
    auto first = std::uint16_t(ctx.plots.size());
    for (int i = 0; i < 2; ++i) {
        PlotDecl p;
        p.title = base + (i == 0 ? " up" : " down");
        p.palette = i == 0 ? up->palette : down->palette;
        // Filled in by position, so this depends on the order of PlotShape's fields. The size of
        // 13 matches size.normal in text_size_constant().
        p.shape = PlotShape{"", std::uint8_t(i == 0 ? 1 : 0), std::uint8_t(i == 0 ? 2 : 3), 13.0f};
        // Copied, not moved, because both plots need the offset.
        p.offset = *offset;
        p.style = 8;
        p.width = 1;
        ctx.plots.push_back(std::move(p));
    }
    Stmt st;
    st.kind = StmtKind::Plot;
    st.value = std::move(*series);
    st.number = first;
    st.mode = 2;
    return handled(std::move(st));
}

// One call makes four consecutive plots, for open, high, low and close, and a single statement
// that carries all four values. The statement's number is the open plot's index, so the four must
// stay adjacent and in this order.
R<OutputResult> compile_candle(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name(name, kCandle, args, ctx.line));
    ExprPtr ohlc[4];
    for (int i = 0; i < 4; ++i) {
        if (!(*m)[i]) return fail(ctx, name + "() needs open, high, low and close.");
        TRY(v, compile_expr(ctx, *(*m)[i]));
        ohlc[i] = std::move(*v);
    }
    TRY(title, const_arg_string(ctx, (*m)[4]));
    TRY(color, compile_color_arg(ctx, (*m)[5], 0x2962FFFF));
    TRY(visible, display_arg(ctx, args));
    std::string base = plot_title_or_default(*title);
    auto first = std::uint16_t(ctx.plots.size());
    static const char* suffix[] = {"", " high", " low", " close"};
    for (int i = 0; i < 4; ++i) {
        PlotDecl p;
        p.title = base + suffix[i];
        // The first plot carries the colour and the candle or bar style; the other three get a
        // transparent palette and style 11. For title "HA" the names are "HA", "HA high", "HA low"
        // and "HA close".
        p.palette = i == 0 ? color->palette : std::vector<std::uint32_t>{0x00000000u};
        p.style = i == 0 ? (name == "plotcandle" ? 9 : 10) : 11;
        p.visible = *visible;
        ctx.plots.push_back(std::move(p));
    }
    Stmt st;
    st.kind = StmtKind::Candle;
    st.value = std::move(ohlc[0]);
    st.a = std::move(ohlc[1]);
    st.b = std::move(ohlc[2]);
    st.c = std::move(ohlc[3]);
    st.color = std::move(color->expr);
    st.number = first;
    return handled(std::move(st));
}

// All of a line's properties are settled at compile time, so it becomes a declaration with no
// statement. That is why the price may be a constant or an input but not a series.
R<OutputResult> compile_hline(CompileContext& ctx, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name("hline", kHLine, args, ctx.line));
    HLineDecl h;
    if ((*m)[0]) {
        TRY(p, compile_expr(ctx, *(*m)[0]));
        const Value v = ir_const_value(ctx, **p);
        // Na counts as a number here, while absent, meaning not a constant, is refused.
        const bool number =
            v.tag == ValueTag::Na || v.tag == ValueTag::Bool || v.tag == ValueTag::Int || v.tag == ValueTag::Float;
        if (!number) return fail(ctx, "hline() needs a constant price (or an input).");
        // A price that settles to na (an input switching the line off) draws nothing.
        h.price = numeric_view(v);
        if (std::isnan(h.price)) h.visible = false;
    } else {
        return fail(ctx, "hline() needs a constant price (or an input).");
    }
    TRY(title, const_arg_string(ctx, (*m)[1]));
    h.title = title->value_or("Price Line");
    if ((*m)[2]) {
        TRY(c, compile_expr(ctx, *(*m)[2]));
        // The declaration holds one fixed colour, so a colour that can't be settled now falls back
        // to the default grey.
        h.color = const_as_color(ir_const_value(ctx, **c)).value_or(0x787B86FF);
    }
    TRY(style, const_arg_string(ctx, (*m)[3]));
    // Codes are 0 for solid, 1 for dashed and 2 for dotted; a missing or unlisted style is dashed.
    h.style = !*style ? 1 : (**style == "hline.style_solid" ? 0 : (**style == "hline.style_dotted" ? 2 : 1));
    TRY(width, const_arg_float(ctx, (*m)[4]));
    h.width = line_width(*width);
    TRY(visible, display_arg(ctx, args));
    // Both conditions must hold, so a line with an na price stays hidden whatever its display
    // argument says.
    h.visible = h.visible && *visible;
    ctx.hlines.push_back(std::move(h));
    return handled();
}

// The two ends are looked up as names bound to earlier plots or hlines, not compiled as
// expressions. A nested call such as fill(plot(a), plot(b)) is therefore refused.
R<OutputResult> compile_fill(CompileContext& ctx, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name("fill", kFill, args, ctx.line));
    Binding ends[2];
    for (int i = 0; i < 2; ++i) {
        const AstExpr* a = (*m)[i];
        if (!a || a->kind != AstExprKind::Name)
            return fail(ctx, "fill() takes two plots or two hlines, by name (p1 = plot(\u2026)).");
        auto b = lookup_binding(ctx, a->text);
        if (!b || b->kind == kBindVariable)
            return fail(ctx, "fill() takes plots or hlines; \"" + a->text + "\" isn't one.");
        ends[i] = *b;
    }
    if (ends[0].kind != ends[1].kind) return fail(ctx, "fill() needs two plots or two hlines, not one of each.");
    // A fill given top_color but no color uses top_color for its single colour. The default is a
    // blue with a low alpha (0x1A), so what lies behind stays visible.
    TRY(color, compile_color_arg(ctx, (*m)[2] ? (*m)[2] : (*m)[7], 0x2196F31A));
    if (auto r = apply_transp(ctx, (*m)[9], *color); !r) return pine_fail(r.error());
    TRY(title, const_arg_string(ctx, (*m)[3]));
    TRY(visible, display_arg(ctx, args));
    FillDecl f;
    // This flag says whether the two numbers refer to hlines or to plots; they mean nothing
    // without it.
    f.between_hlines = ends[0].kind == kBindHLine;
    f.first = ends[0].number;
    f.second = ends[1].number;
    f.title = title->value_or("Background");
    f.palette = std::move(color->palette);
    f.visible = *visible;
    ctx.fills.push_back(std::move(f));
    // With a fixed colour the palette says it all, so a statement is needed just when an
    // expression was kept.
    if (!color->expr) return handled();
    Stmt st;
    st.kind = StmtKind::FillColor;
    st.value = std::move(color->expr);
    st.number = std::uint16_t(ctx.fills.size() - 1);
    return handled(std::move(st));
}

// Nothing is added to a declaration list: the colour travels wholly in the statement. For that
// reason it is compiled directly, not through compile_color_arg(), which would drop the expression
// of a literal colour.
R<OutputResult> compile_bg(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name(name, kBg, args, ctx.line));
    if (!(*m)[0]) return fail(ctx, name + "() needs a colour.");
    TRY(color, compile_expr(ctx, *(*m)[0]));
    ExprPtr c = std::move(*color);
    if ((*m)[3]) {
        TRY(t, compile_expr(ctx, *(*m)[3]));
        c = color_new_call(ctx, std::move(c), std::move(*t));
    }
    Stmt st;
    st.kind = name == "bgcolor" ? StmtKind::BgColor : StmtKind::BarColor;
    st.value = std::move(c);
    return handled(std::move(st));
}

R<OutputResult> compile_alert(CompileContext& ctx, const std::vector<AstArg>& args) {
    TRY(m, call_arg_by_name("alertcondition", kAlert, args, ctx.line));
    if (!(*m)[0]) return fail(ctx, "alertcondition() needs a condition.");
    TRY(cond, compile_expr(ctx, *(*m)[0]));
    // Title and message must be literals, so a title held in a variable or input counts as empty
    // and the numbered default below is used.
    TRY(title, literal_arg_string(ctx, (*m)[1]));
    TRY(message, literal_arg_string(ctx, (*m)[2]));
    AlertDecl a;
    // Cut where they enter to what an alert can show; a firing fills in the message's placeholders.
    a.title = title->empty() ? "Alert " + std::to_string(ctx.alerts.size() + 1) : series::display_text(*title);
    a.message = series::display_text(*message);
    ctx.alerts.push_back(std::move(a));
    Stmt st;
    st.kind = StmtKind::AlertCondition;
    st.value = std::move(*cond);
    // Zero-based, while the default titles count from one: "Alert 1" has number 0.
    st.number = std::uint16_t(ctx.alerts.size() - 1);
    return handled(std::move(st));
}

// Keeps a drawing count between 1 and max, so with a max of 500 a value of 0 gives 1 and 900 gives
// 500. Na, infinities and values that aren't numbers give 50.
std::int64_t drawing_limit(const Value& v, std::int64_t max) {
    std::optional<std::int64_t> n;
    if (v.tag == ValueTag::Int) n = v.i;
    else if (v.tag == ValueTag::Float && std::isfinite(v.f)) n = saturating_int(v.f);
    else if (v.tag == ValueTag::Bool) n = v.flag ? 1 : 0;
    if (!n) return 50;
    return std::min(max, std::max<std::int64_t>(1, *n));
}

// Sets script-wide state straight into ctx instead of producing a statement. "study" takes the
// indicator branch and its parameters, and is refused at the end for version 6 and up.
R<OutputResult> compile_declaration(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    // The kind is recorded before the arguments are read, so a second declaration is refused
    // whichever of the names it uses.
    if (ctx.decl_kind != kDeclNone)
        return fail(ctx, "A script can only declare indicator(), strategy() or library() once.");
    const Params* params = &kIndicator;
    if (name == "strategy") {
        ctx.decl_kind = kDeclStrategy;
        params = &kStrategy;
    } else if (name == "library") {
        ctx.decl_kind = kDeclLibrary;
        params = &kLibrary;
    } else {
        ctx.decl_kind = kDeclIndicator;
    }
    // Format and precision are set aside and applied after the loop, so that precision overrides
    // format whatever their order in the script. Named ones are caught here, positional ones
    // inside the loop.
    const AstExpr* format = nullptr;
    const AstExpr* precision = nullptr;
    std::vector<AstArg> rest;
    for (const auto& a : args) {
        if (a.name && *a.name == "format") format = a.value.get();
        else if (a.name && *a.name == "precision") precision = a.value.get();
        else rest.push_back(AstArg{a.name, clone_expr(*a.value)});
    }
    TRY(m, call_arg_by_name(name, *params, rest, ctx.line));
    for (std::size_t i = 0; i < params->size(); ++i) {
        const AstExpr* a = (*m)[i];
        if (!a) continue;
        std::string_view p = (*params)[i];
        TRY(e, compile_expr(ctx, *a));
        Value v = ir_const_value(ctx, **e);
        // Refuses values not known at compile time; na gets through, and the branches below deal
        // with it.
        if (v.is_absent()) return fail(ctx, name + "()'s \"" + std::string(p) + "\" must be a constant.");
        if (p == "title" || p == "shorttitle") {
            // A title that isn't a string becomes empty, and the check after the loop then reports
            // it as missing.
            std::string text = v.tag == ValueTag::String ? std::string(v.text()) : std::string();
            (p == "title" ? ctx.title : ctx.short_title) = text;
        } else if (p == "overlay") {
            // Na means no overlay, and a colour counts as true without asking truth().
            ctx.overlay = v.tag == ValueTag::Na ? false : truth(v) || v.tag == ValueTag::Color;
        } else if (p == "format") {
            format = a;
        } else if (p == "precision") {
            precision = a;
        } else if (p == "max_lines_count") {
            // The limits are indexed by drawing kind: 0 for labels, 1 for lines, 2 for boxes and 5
            // for polylines.
            ctx.limits[1] = drawing_limit(v, 500);
        } else if (p == "max_labels_count") {
            ctx.limits[0] = drawing_limit(v, 500);
        } else if (p == "max_boxes_count") {
            ctx.limits[2] = drawing_limit(v, 500);
        } else if (p == "max_polylines_count") {
            ctx.limits[5] = drawing_limit(v, 100);
        } else {
            // Parameters without a branch above are stored in ctx.props under their own name and
            // with their own type. A non-finite float is stored as an empty value, while na and
            // colours are not stored at all.
            switch (v.tag) {
                case ValueTag::Bool: ctx.props.set(std::string(p), v.flag); break;
                case ValueTag::Int: ctx.props.set(std::string(p), v.i); break;
                case ValueTag::Float:
                    ctx.props.set(std::string(p), std::isfinite(v.f) ? PropValue(v.f) : PropValue(std::monostate{}));
                    break;
                case ValueTag::String: ctx.props.set(std::string(p), std::string(v.text())); break;
                default: break;
            }
        }
    }
    // Just percent and volume change anything here; another format leaves the kind and decimals as
    // they were.
    if (format) {
        auto e = compile_expr(ctx, *format);
        if (!e) return pine_fail(e.error());
        Value v = ir_const_value(ctx, **e);
        if (v.tag == ValueTag::String && v.text() == "format.percent") {
            ctx.format_kind = 1;
            ctx.decimals = 2;
        } else if (v.tag == ValueTag::String && v.text() == "format.volume") {
            ctx.format_kind = 2;
            ctx.decimals = 0;
        }
    }
    // Has to come after format, since it replaces both settings: format.volume with a precision of
    // 3 ends as kind 1 with 3 decimals. The value is kept within 0 to 16, and one that isn't a
    // number is ignored.
    if (precision) {
        auto e = compile_expr(ctx, *precision);
        if (!e) return pine_fail(e.error());
        if (auto n = const_as_int(ir_const_value(ctx, **e))) {
            ctx.format_kind = 1;
            ctx.decimals = std::uint8_t(std::min<std::int64_t>(16, std::max<std::int64_t>(0, *n)));
        }
    }
    // Checked after the loop because the title may be positional or named, and a missing, empty or
    // non-string title ends up here alike.
    if (ctx.title.empty()) return fail(ctx, name + "() needs a title, e.g. " + name + "(\"My script\").");
    if (name == "study" && ctx.version >= 6) return fail(ctx, "study() is from Pine v4; use indicator().");
    return handled();
}

#undef TRY

}  // namespace

// Entry point for the calls in this group. A false first member in the result says the name isn't
// one of them, which is different from an error.
R<OutputResult> compile_output_call(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    bool declaration = name == "indicator" || name == "strategy" || name == "library" || name == "study";
    static constexpr std::string_view outputs[] = {"plot",    "plotshape",  "plotchar",      "plotarrow",
                                                   "plotbar", "plotcandle", "fill",          "hline",
                                                   "bgcolor", "barcolor",   "alertcondition"};
    bool output = false;
    for (auto o : outputs)
        if (name == o) output = true;
    if (!declaration && !output) return OutputResult{false, std::nullopt};
    // Declarations leave before the scope check below, so that rule applies to the output calls
    // alone.
    if (declaration) return compile_declaration(ctx, name, args);
    // More than one frame means a function body is being compiled, and a block depth above zero
    // means a local block. Outputs add to the script-wide lists, so they belong at the top level.
    if (ctx.frames.size() > 1 || ctx.block_depth > 0)
        return fail(ctx, name + "() can't be used in a local block or function (Pine's rule).");
    if (name == "plot") return compile_plot(ctx, args);
    if (name == "plotshape" || name == "plotchar") return compile_mark(ctx, name, args);
    if (name == "plotarrow") return compile_arrow(ctx, args);
    if (name == "plotbar" || name == "plotcandle") return compile_candle(ctx, name, args);
    if (name == "hline") return compile_hline(ctx, args);
    if (name == "fill") return compile_fill(ctx, args);
    if (name == "bgcolor" || name == "barcolor") return compile_bg(ctx, name, args);
    // alertcondition is the one name left at this point. A name added to the outputs list without
    // its own branch above would also end up here.
    return compile_alert(ctx, args);
}

}  // namespace orv::pine::detail
