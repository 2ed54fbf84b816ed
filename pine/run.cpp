/*
 * Builds and copies the runtime of a compiled script, and turns its state into drawings and alert
 * text. Construction resolves the inputs against the host's values, measures the bar history
 * needed, then creates the context, the broker for a strategy and the output slots. Saved strategy
 * overrides go into a program copy beforehand, because the broker reads its properties only while
 * the runtime is being built. Runtimes share the immutable program and input vectors, while each
 * has its own context and broker. Alerts are rendered later from the bar and time stored with each
 * pending event.
 */
#include "pine/run.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "base/json_value.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "engine/props.hpp"
#include "pine/compile_context.hpp"
#include "pine/strategy_broker.hpp"
#include "series/civil_date.hpp"

namespace orv::pine {

std::string run_error_text(const RunError& e) {
    if (e.line == 0) return e.message;
    return "Line " + std::to_string(e.line) + ": " + e.message;
}

// ---- the runtime as a study ---------------------------------------------------

std::optional<std::string> PineRuntime::run_error() const {
    if (!error) return std::nullopt;
    return run_error_text(*error);
}

// Members are listed by hand: one added to the class and left out here would silently take its
// default in each copy. The call depth is deliberately not carried over and starts at 0.
PineRuntime::PineRuntime(const PineRuntime& o)
    : series::Study(),
      program(o.program),
      input_values(o.input_values),
      input_sources(o.input_sources),
      ctx(o.ctx),
      main(o.main),
      error(o.error),
      serial(o.serial),
      line(o.line),
      loop_iterations(o.loop_iterations),
      loop_check_at(o.loop_check_at),
      depth(0),
      bg_color(o.bg_color),
      bar_color(o.bar_color),
      bar_fields(o.bar_fields),
      bar_fields_numbers(o.bar_fields_numbers),
      may_set(o.may_set) {
    // The broker is the run's own; a copy must not share it.
    if (o.ctx.broker) ctx.broker = std::make_shared<StrategyBroker>(*o.ctx.broker);
}

// Null when the script has no broker, as when it is not declared a strategy. The pointer leads
// into the object ctx.broker holds, so it must not outlive that broker.
const engine::Broker* PineRuntime::strategy_broker() const { return ctx.broker ? &ctx.broker->broker : nullptr; }

std::unique_ptr<series::Study> PineRuntime::clone_box() const {
    // A copy (the chart's forming bar, the last bar of any host's run) holds
    // all this runtime holds again: where the process's account has no room
    // for it, the copy is the account's refusal, with the log so far, and
    // steps nothing. Asked first, so that a refused copy is seldom made whole.
    if (ctx.memory_grant.copy_fits()) {
        auto copy = std::make_unique<PineRuntime>(*this);
        // The copy is asked again once made, because passing the first test does not guarantee its
        // grant. A refused one is destroyed at the end of this block, before the small replacement
        // is built.
        if (!copy->ctx.memory_grant.copy_refused()) return copy;
    }
    auto refused = std::make_unique<PineRuntime>();
    refused->program = program;
    refused->input_values = input_values;
    refused->input_sources = input_sources;
    refused->may_set = may_set;
    refused->ctx.logs = ctx.logs;
    refused->ctx.memory_shared_out = true;
    refused->error = RunError{std::string(kSharedMemoryText), 0};
    return refused;
}

// Rebuilds the whole output from the heap, kind by kind and in queue order, then replaces whatever
// out held. Drawings are copied, so later changes in the heap do not reach an output already
// emitted.
void PineRuntime::emit_drawings(std::optional<series::DrawingOutput>& out) const {
    series::DrawingOutput d;
    const PineHeap& heap = ctx.heap;
    auto each = [&](DrawingKind kind, auto&& fn) {
        for (std::uint32_t id : heap.queues[std::size_t(kind)]) {
            // A queued id may no longer resolve to an object; it is passed over.
            if (const HeapObject* o = heap.get(id)) fn(*o);
        }
    };
    // A drawing whose x coordinates are not all set yet is kept, not painted.
    constexpr auto set = [](std::int64_t x) { return x != series::kXNa; };
    auto line_set = [&](const series::DrawnLine& l) { return set(l.x1) && set(l.x2); };
    each(DrawingKind::Label, [&](const HeapObject& o) {
        auto* x = std::get_if<series::DrawnLabel>(&o);
        if (x && set(x->x)) d.labels.push_back(*x);
    });
    each(DrawingKind::Line, [&](const HeapObject& o) {
        auto* x = std::get_if<series::DrawnLine>(&o);
        if (x && line_set(*x)) d.lines.push_back(*x);
    });
    each(DrawingKind::Box, [&](const HeapObject& o) {
        auto* x = std::get_if<series::DrawnBox>(&o);
        if (x && set(x->left) && set(x->right)) d.boxes.push_back(*x);
    });
    each(DrawingKind::Table, [&](const HeapObject& o) {
        auto* x = std::get_if<PineTable>(&o);
        if (!x) return;
        d.tables.push_back(x->table);
        // The chart reads the grid by position: exactly columns x rows cells.
        series::DrawnTable& t = d.tables.back();
        t.cells.resize(std::size_t(t.columns * t.rows));
    });
    each(DrawingKind::Linefill, [&](const HeapObject& o) {
        auto* x = std::get_if<PineLinefill>(&o);
        if (!x) return;
        const HeapObject* a = heap.get(x->line1);
        const HeapObject* b = heap.get(x->line2);
        const auto* la = a ? std::get_if<series::DrawnLine>(a) : nullptr;
        const auto* lb = b ? std::get_if<series::DrawnLine>(b) : nullptr;
        // A linefill stores the ids of its lines, not their coordinates. Looking them up here
        // makes the fill follow lines moved since it was created, and it is left out while either
        // line is gone or has an unset x.
        if (la && lb && line_set(*la) && line_set(*lb))
            d.linefills.push_back(series::DrawnLinefill{*la, *lb, x->color});
    });
    each(DrawingKind::Polyline, [&](const HeapObject& o) {
        if (auto* x = std::get_if<series::DrawnPolyline>(&o)) d.polylines.push_back(*x);
    });
    out = std::move(d);
}

// ---- construction ----------------------------------------------------------------

namespace {

// Checks the entire text against a decimal grammar before strtod sees it, since strtod alone would
// also take leading blanks, hexadecimal and trailing text. ".5", "5." and "1e3" pass; "1e", "0x10"
// and " 5" give none.
std::optional<double> read_decimal(std::string_view s) {
    std::string t(s);
    if (t.empty()) return std::nullopt;
    std::string lower;
    for (char c : t) lower += char(std::tolower(static_cast<unsigned char>(c)));
    std::string_view body = lower;
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "inf" || body == "infinity") return neg ? -INFINITY : INFINITY;
    if (body == "nan") return std::nan("");
    // digits with an optional point and an optional exponent
    std::size_t i = 0, digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
    }
    // Counts digits on both sides of the point together, so a lone "." or "-" is refused while
    // either side may be empty.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && body[i] == 'e') {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t e = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++e;
        if (e == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    // Converts t, which still has its sign; neg serves the infinity case alone. A magnitude too
    // large for a double comes back as infinity, not as none.
    return std::strtod(t.c_str(), nullptr);
}

// Null means the host set nothing under this key and the default applies. The pointer is into the
// inputs map and lasts no longer than it does.
const series::InputValue* given(const ScriptInput& in, const series::Inputs& inputs) {
    auto it = inputs.values.find(in.key);
    return it == inputs.values.end() ? nullptr : &it->second;
}

// The input's kind, not the type of the stored value, decides the type of the result. A host value
// that does not suit the kind becomes zero or false and does not fall back to the default: for an
// Int input with default 14, a given text "20" yields 0.
Value input_value(const ScriptInput& in, const series::Inputs& inputs) {
    const series::InputValue* g = given(in, inputs);
    switch (in.kind) {
        case InputKind::Int: {
            if (g) {
                if (auto* i = std::get_if<std::int64_t>(g)) return Value::integer(*i);
                if (auto* f = std::get_if<double>(g)) return Value::integer(saturating_int(*f));
                return Value::integer(0);
            }
            auto* i = std::get_if<std::int64_t>(&in.default_value);
            return Value::integer(i ? *i : 0);
        }
        case InputKind::Float: {
            const series::InputValue& v = g ? *g : in.default_value;
            if (auto* f = std::get_if<double>(&v)) return Value::floating(*f);
            // Hosts may hold a whole number for a float input, so 2 is accepted as 2.0.
            if (auto* i = std::get_if<std::int64_t>(&v)) return Value::floating(double(*i));
            return Value::floating(0.0);
        }
        case InputKind::Bool: {
            const series::InputValue& v = g ? *g : in.default_value;
            auto* b = std::get_if<bool>(&v);
            return Value::boolean(b ? *b : false);
        }
        case InputKind::Color: {
            auto c = parse_hex_color(input_value_text(in, inputs));
            return Value::color(c.value_or(0));
        }
        case InputKind::IntOptions: {
            // Options are compared and stored as text, so a numeric host value is also written out
            // and read back. Unreadable text gives 0.
            auto x = read_decimal(input_value_text(in, inputs));
            return Value::integer(x ? saturating_int(*x) : 0);
        }
        case InputKind::FloatOptions: {
            auto x = read_decimal(input_value_text(in, inputs));
            return Value::floating(x ? *x : 0.0);
        }
        // String and Source both end here. A Source keeps its name as the value, and
        // pine_runtime_new resolves the bar field separately.
        default: return Value::string(input_value_text(in, inputs));
    }
}

// The deepest bar history any same-symbol request reads from the chart's bars.
void request_depth(const Expr& e, std::uint64_t& depth);
// Blocks and expressions nest in each other, so the two overloads call one another until the tree
// is exhausted. The depth only rises: starting at 1, requests of 50 and 20 leave 50.
void request_depth(const Block& b, std::uint64_t& depth) {
    for (const StmtEntry& s : b)
        for_each_part(
            s.stmt, [&](const Expr& x) { request_depth(x, depth); }, [&](const Block& x) { request_depth(x, depth); });
}
void request_depth(const Expr& e, std::uint64_t& depth) {
    for_each_part(
        e, [&](const Expr& x) { request_depth(x, depth); }, [&](const Block& x) { request_depth(x, depth); });
    // The requested expression hangs off the security node and is walked explicitly, so that a
    // request nested within a request counts too.
    if (e.security) {
        depth = std::max(depth, e.security->bar_depth);
        request_depth(*e.security->expression, depth);
    }
}

// The slots besides the values that statements anywhere in a tree may set:
// a plot's or candle's colour, a fill's colour, the background and the
// bars' colour.
void output_slots_of(const Expr& e, std::uint8_t& slots);
// Bits are only added, so the result covers every branch of the script, whether or not a given bar
// runs it.
void output_slots_of(const Block& b, std::uint8_t& slots) {
    for (const StmtEntry& entry : b) {
        const Stmt& s = entry.stmt;
        switch (s.kind) {
            case StmtKind::Plot:
            case StmtKind::Candle:
                // A plot or candle without a colour expression adds no bit, as its value is not
                // one of the slots counted here.
                if (s.color) slots |= series::slots::kPlotFlags | series::slots::kPlotColors;
                break;
            case StmtKind::FillColor: slots |= series::slots::kFillFlags | series::slots::kFillColors; break;
            case StmtKind::BgColor: slots |= series::slots::kBgColor; break;
            case StmtKind::BarColor: slots |= series::slots::kBarColor; break;
            default: break;
        }
        for_each_part(
            s, [&](const Expr& x) { output_slots_of(x, slots); }, [&](const Block& x) { output_slots_of(x, slots); });
    }
}
void output_slots_of(const Expr& e, std::uint8_t& slots) {
    for_each_part(
        e, [&](const Expr& x) { output_slots_of(x, slots); }, [&](const Block& x) { output_slots_of(x, slots); });
    if (const SecurityRequest* r = e.security.get()) {
        // A request's own arguments are expressions as well, and those not written are null.
        for (const ExprPtr* x : {&r->symbol, &r->timeframe, &r->gaps, &r->lookahead, &r->expression})
            if (*x) output_slots_of(**x, slots);
    }
}
std::uint8_t program_output_slots(const CompiledScript& program) {
    std::uint8_t slots = series::slots::kNone;
    output_slots_of(program.body, slots);
    // Function bodies and parameter defaults count without asking whether the function is called:
    // the mask tells what may be set, so too many bits are acceptable and too few are not.
    for (const UserFunction& fn : program.functions) {
        output_slots_of(fn.body, slots);
        for (const ExprPtr& d : fn.defaults)
            if (d) output_slots_of(*d, slots);
    }
    return slots;
}

base::json::Value props_json(const DeclProps& props) {
    base::json::Value j = base::json::Value::object();
    for (const auto& [k, v] : props.entries) {
        // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
        std::visit(
            [&j, &k = k](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // An empty property is written as an explicit JSON null, which keeps it distinct
                // from a key that was never set.
                if constexpr (std::is_same_v<T, std::monostate>) j.set(k, base::json::Value());
                else j.set(k, base::json::Value(x));
            },
            v);
    }
    return j;
}

}  // namespace

Value script_input_value(const ScriptInput& in, const series::Inputs& inputs) { return input_value(in, inputs); }

// The host's value wins over the default, and each type is put into text: 14 becomes "14" and true
// becomes "true".
std::string input_value_text(const ScriptInput& in, const series::Inputs& inputs) {
    const series::InputValue* g = given(in, inputs);
    const series::InputValue& v = g ? *g : in.default_value;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* f = std::get_if<double>(&v)) return float_to_string(*f);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    // Integer, double and bool have been ruled out, so the value left is the string.
    return std::get<std::string>(v);
}

// Later steps rely on earlier ones: the history depth must be final before the context is made,
// and the context must be in place before its limits, broker and output slots are filled, because
// assigning ctx replaces it whole.
std::unique_ptr<PineRuntime> pine_runtime_new(std::shared_ptr<const CompiledScript> program,
                                              const series::Inputs& inputs) {
    auto rt = std::make_unique<PineRuntime>();
    std::vector<Value> values;
    std::vector<std::uint8_t> sources;
    for (const ScriptInput& in : program->inputs) {
        values.push_back(input_value(in, inputs));
        // Inputs of other kinds get Close as a filler, which keeps this vector index for index
        // with the program's inputs. A Source whose name is not recognised also reads Close.
        std::uint8_t code = series::bar_field::Close;
        if (in.kind == InputKind::Source) {
            code = detail::series_var_index(input_value_text(in, inputs));
            if (code == series::bar_field::None) code = series::bar_field::Close;
        }
        sources.push_back(code);
    }
    std::uint64_t depth = program->bar_history;
    // Begins from the compiler's own figure and raises it for requests in the body and in each
    // function, so one context serves the deepest reader.
    request_depth(program->body, depth);
    for (const UserFunction& fn : program->functions) request_depth(fn.body, depth);
    rt->ctx = new_symbol_context(program->env, program->version, depth);
    {
        static const core::AssetClass kinds[] = {core::AssetClass::Crypto, core::AssetClass::Stock,
                                                 core::AssetClass::Fund,   core::AssetClass::Index,
                                                 core::AssetClass::Forex,  core::AssetClass::Futures};
        // The kind indexes the table above; a number outside its six entries is taken as 1, the
        // stock class.
        const std::uint8_t kind = rt->ctx.market_kind < 6 ? rt->ctx.market_kind : 1;
        rt->ctx.market_id = std::uint8_t(core::market_of_exchange(rt->ctx.exchange, kinds[kind]));
    }
    for (std::size_t k = 0; k < kDrawingKinds; ++k) {
        rt->ctx.drawing_limits[k] = program->drawing_limits[k];
        // The heap's limit is at least 1. The maximum is taken while the number is still signed:
        // -1 becomes 1, whereas casting first would turn it into an enormous limit.
        rt->ctx.heap.limits[k] = std::uint64_t(std::max<std::int64_t>(1, program->drawing_limits[k]));
    }
    if (program->decl_kind == kDeclStrategy) {
        // A program without an environment gets the default symbol, with a mintick of 0.01 and no
        // minimum quantity.
        const ScriptSymbol sym = program->env ? program->env->symbol : ScriptSymbol{};
        const double step = engine::strategy_qty_step(sym.min_qty, sym.type);
        auto props = engine::strategy_props_from_declaration(props_json(program->props), sym.mintick, step);
        rt->ctx.broker = std::make_shared<StrategyBroker>(StrategyBroker{engine::new_broker(props)});
    }
    // One slot per declared plot or fill, so the declaration's index addresses these vectors
    // directly. Values start as NaN, flags and colours as 0.
    rt->ctx.plot_values.assign(program->plots.size(), std::numeric_limits<double>::quiet_NaN());
    rt->ctx.plot_flags.assign(program->plots.size(), 0);
    rt->ctx.plot_colors.assign(program->plots.size(), 0);
    rt->ctx.fill_flags.assign(program->fills.size(), 0);
    rt->ctx.fill_colors.assign(program->fills.size(), 0);
    rt->main = new_frame(program->global_layout);
    rt->may_set = program_output_slots(*program);
    rt->input_values = std::make_shared<const std::vector<Value>>(std::move(values));
    rt->input_sources = std::make_shared<const std::vector<std::uint8_t>>(std::move(sources));
    // Moved last, because everything above still reads through this pointer.
    rt->program = std::move(program);
    return rt;
}

// The factory keeps the program alive through its captured pointer. Each call builds a new runtime
// on that same program, so studies with different inputs share the syntax tree but not their
// state.
series::SharedFactory pine_study_factory(std::shared_ptr<const CompiledScript> program) {
    return std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
        [program = std::move(program)](const series::Inputs& inputs) -> std::unique_ptr<series::Study> {
            return pine_runtime_new(program, inputs);
        });
}

// Anything but an object yields no overrides, and program_with_strategy_overrides then returns the
// program it was given. Members that are not a bool, number or string are left out.
DeclProps strategy_overrides_from_saved(const base::json::Value& saved) {
    DeclProps out;
    if (!saved.is_object()) return out;
    for (const auto& [key, v] : saved.as_object()) {
        // Whole numbers are tried before the general number test, so 10 is stored as an integer
        // and not as 10.0. The bound keeps the cast to a signed integer from overflowing.
        if (v.is_bool()) out.set(key, v.as_bool());
        else if (v.is_unsigned() && v.as_unsigned() <= std::uint64_t(INT64_MAX))
            out.set(key, std::int64_t(v.as_unsigned()));
        else if (v.is_signed()) out.set(key, v.as_signed());
        else if (v.is_number()) out.set(key, v.as_double());
        else if (v.is_string()) out.set(key, v.as_string());
    }
    return out;
}

// The given program may be shared with running studies, so it is never changed. With overrides
// present a new one is filled field by field, and a field added to CompiledScript must be added
// here too. Expression trees are cloned, while the environment stays shared.
std::shared_ptr<const CompiledScript> program_with_strategy_overrides(std::shared_ptr<const CompiledScript> program,
                                                                      const DeclProps& overrides) {
    if (overrides.entries.empty()) return program;
    auto copy = std::make_shared<CompiledScript>();
    const CompiledScript& p = *program;
    copy->title = p.title;
    copy->short_title = p.short_title;
    copy->inputs = p.inputs;
    copy->plots = p.plots;
    copy->fills = p.fills;
    copy->alerts = p.alerts;
    for (const UserFunction& f : p.functions) {
        UserFunction g;
        g.name = f.name;
        g.params = f.params;
        // Absent defaults stay as nulls, since dropping them would shift the later ones against
        // their parameters.
        for (const auto& d : f.defaults) g.defaults.push_back(d ? clone_expr(*d) : nullptr);
        g.param_types = f.param_types;
        g.body = clone_block(f.body);
        g.layout = f.layout;
        copy->functions.push_back(std::move(g));
    }
    copy->types = p.types;
    copy->body = clone_block(p.body);
    copy->global_layout = p.global_layout;
    copy->decl_kind = p.decl_kind;
    copy->overlay = p.overlay;
    copy->format_kind = p.format_kind;
    copy->decimals = p.decimals;
    copy->drawing_limits = p.drawing_limits;
    copy->version = p.version;
    copy->bar_history = p.bar_history;
    copy->props = p.props;
    // Applied after the declared properties are copied, so an override replaces the value of the
    // same name and a new name is appended.
    for (const auto& [k, v] : overrides.entries) copy->props.set(k, v);
    copy->env = p.env;
    return copy;
}

// ---- alert messages ----------------------------------------------------------------

namespace {

// The search resumes behind the inserted text, so a replacement that contains the placeholder
// cannot loop. The placeholder must not be empty: an empty one is found at every position and the
// loop would not end.
void replace_all(std::string& s, std::string_view what, const std::string& with) {
    std::size_t pos = 0;
    while ((pos = s.find(what, pos)) != std::string::npos) {
        s.replace(pos, what.size(), with);
        pos += with.size();
    }
}

// Gives the last two decimal digits with a leading zero: 7 becomes "07".
std::string two(unsigned v) {
    char b[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
    return b;
}

// Formats milliseconds since 1970 as an ISO date and time in UTC, or "NaN" where no calendar date
// exists. With fraction on, 90061050 is day 1 plus 3661050 ms, giving "1970-01-02T01:01:01.05Z".
std::string utc_text(std::int64_t ms, bool fraction) {
    if (!series::has_civil_date(ms)) return "NaN";
    const std::int64_t days = series::floor_days(ms);
    const std::int64_t in_day = ms - days * 86'400'000;
    const series::CivilDate d = series::civil_from_days(days);
    const std::int64_t secs = in_day / 1000;
    std::string out = std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day) + "T" +
                      two(unsigned(secs / 3600)) + ":" + two(unsigned(secs / 60 % 60)) + ":" + two(unsigned(secs % 60));
    if (fraction && in_day % 1000 != 0) {
        // Adding 1000 preserves leading zeros: 50 becomes "1050", then "050", and trimming leaves
        // "05". The trim stops in time because the remainder is not 0.
        std::string f = std::to_string(1000 + in_day % 1000).substr(1);
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out + "Z";
}

}  // namespace

// Fills the known placeholders and leaves unknown ones as written. Prices follow the symbol's
// mintick, or 0.01 without an environment.
std::string render_alert_message(const PineRuntime& rt, std::string_view message, const PineBar& bar,
                                 std::int64_t fired_ms) {
    if (message.find("{{") == std::string_view::npos) return std::string(message);
    const double mintick = rt.ctx.env ? rt.ctx.env->symbol.mintick : 0.01;
    const std::string ticker_id = rt.ctx.env ? rt.ctx.env->symbol.ticker_id : std::string();
    auto price = [&](double x) { return value_to_string(Value::floating(x), "format.mintick", mintick); };
    const std::int64_t now = fired_ms;
    std::string s(message);
    replace_all(s, "{{close}}", price(bar.close));
    replace_all(s, "{{open}}", price(bar.open));
    replace_all(s, "{{high}}", price(bar.high));
    replace_all(s, "{{low}}", price(bar.low));
    replace_all(s, "{{volume}}", float_to_string(bar.volume));
    replace_all(s, "{{ticker}}", std::string(core::symbol_ticker(ticker_id)));
    replace_all(s, "{{exchange}}", std::string(core::symbol_exchange(ticker_id)));
    replace_all(s, "{{interval}}", timeframe_text(rt.ctx.chart_timeframe.count, rt.ctx.chart_timeframe.unit, 5));
    replace_all(s, "{{time}}", utc_text(bar.time, false));
    // The time of firing is passed in and not read from a clock, so a message rendered later still
    // tells when the alert fired.
    replace_all(s, "{{timenow}}", utc_text(now, true));
    return s;
}

void render_pending_alerts(PineRuntime& rt) {
    for (ScriptAlertEvent& e : rt.ctx.alerts) {
        // An event without a pending part has no text left to render here.
        if (!e.pending) continue;
        const PendingAlertMessage& p = *e.pending;
        // A condition number beyond the declared alerts gives an empty message. The text is
        // complete before the event is settled, as p refers into that same event.
        std::string message = p.condition < rt.program->alerts.size()
                                  ? render_alert_message(rt, rt.program->alerts[p.condition].message, p.bar, p.fired_ms)
                                  : std::string();
        settle_alert_message(rt.ctx, e, std::move(message));
    }
}

}  // namespace orv::pine
