// Call compilation: user functions with overloads, constructors of user
// types, built-ins with their argument rules, method calls, inputs and
// requests for other symbols and timeframes.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/symbol_text.hpp"
#include "pine/compile_context.hpp"
#include "pine/unicode.hpp"

namespace orv::pine::detail {

namespace {

// Turns a call in a script into an expression node. compile_call takes the callee's name and tries
// the kinds of callee in a fixed order, where the first match wins: user functions, constructors,
// inputs, symbol requests, methods on a receiver, built-ins. The compile functions for user calls,
// constructors, fixed-parameter built-ins, inputs and requests first bind the arguments to
// parameter positions with call_arg_by_name, then compile the bound expressions in parameter
// order. They share the CompileContext, whose top frame hands out call-site and request numbers by
// its current counts, so the order of compiling decides the numbering. Errors travel back as
// failed results, and each step checks for one before it goes on.
bool is_statement_only(const std::string& n) {
    static constexpr std::string_view names[] = {"plot",      "fill",      "hline",     "study",      "plotbar",
                                                 "bgcolor",   "library",   "plotchar",  "barcolor",   "strategy",
                                                 "plotshape", "plotarrow", "indicator", "plotcandle", "alertcondition"};
    for (auto x : names)
        if (n == x) return true;
    return false;
}

// Reads a type off the syntax tree without compiling anything, so trying an overload leaves no
// nodes or call sites behind. An empty result means unknown, not an error: a call, a ternary, an
// arithmetic expression or a variable with no declared type all give it, and candidate_fits then
// accepts the argument for any parameter.
std::optional<std::string> static_type(const CompileContext& ctx, const AstExpr& e) {
    switch (e.kind) {
        case AstExprKind::Int: return "int";
        case AstExprKind::Float: return "float";
        case AstExprKind::Str: return "string";
        case AstExprKind::Bool: return "bool";
        case AstExprKind::Color: return "color";
        case AstExprKind::Na: return "na";
        case AstExprKind::Name: {
            auto b = lookup_binding(ctx, e.text);
            if (!b || b->kind != kBindVariable) return std::nullopt;
            // Declared types are keyed by frame and number together, because the same number can
            // occur in more than one frame.
            auto it = ctx.declared_types.find({b->frame, b->number});
            if (it == ctx.declared_types.end()) return std::nullopt;
            return it->second;
        }
        case AstExprKind::Unary: return e.text == "not" ? std::optional<std::string>("bool") : std::nullopt;
        case AstExprKind::Binary: {
            static constexpr std::string_view logical[] = {"<", ">", "==", "!=", "<=", ">=", "and", "or"};
            // Comparisons and logical operators give a bool whatever their operands are, so
            // neither side is looked at. Arithmetic such as a + b depends on its operands and
            // stays unknown.
            for (auto op : logical)
                if (e.text == op) return "bool";
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// The views point into the strings of names, so the vector passed in has to outlive them.
std::vector<std::string_view> views(const std::vector<std::string>& names) {
    return std::vector<std::string_view>(names.begin(), names.end());
}

// Tests whether one overload can take the arguments. It rejects only on a definite clash: a
// binding error, a missing argument without a default, or a known type that differs from the
// declared one. Untyped parameters and arguments of unknown type pass.
bool candidate_fits(const CompileContext& ctx, const UserFunction& fn, const std::string& name,
                    const std::vector<AstArg>& args) {
    auto bound = call_arg_by_name(name, views(fn.params), args, ctx.line);
    if (!bound) return false;
    for (std::size_t i = 0; i < fn.params.size(); ++i) {
        const AstExpr* a = (*bound)[i];
        if (!a) {
            if (!fn.defaults[i]) return false;
            continue;
        }
        if (!fn.param_types[i]) continue;
        auto t = static_type(ctx, *a);
        if (!t || *t == "na" || *t == *fn.param_types[i]) continue;
        // An int widens to a float but not the reverse. With f(string x) and f(float x), the call
        // f(1) fails the first and fits the second, while f(1.5) never fits a parameter declared
        // int.
        if (*t == "int" && *fn.param_types[i] == "float") continue;
        return false;
    }
    return true;
}

// Picks the overload, has compile_function_for_call supply the function for this call, then builds
// the node with one argument per parameter, filling gaps from the defaults. The name must already
// be in ctx.function_table, which compile_call checks, since operator[] would otherwise add an
// entry and choose function 0.
R<ExprPtr> compile_user_call(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    const auto& candidates = ctx.overloads[name];
    std::uint16_t chosen = ctx.function_table[name];
    // A lone function skips the fitting test, so a wrong argument is reported by the binding below
    // with its own message instead of the general one about versions.
    if (candidates.size() > 1) {
        bool found = false;
        // The first candidate that fits wins, not the closest. If f(float x) stands before f(int
        // x) in the list, f(1) takes the float one, so the order of the overload list matters.
        for (auto c : candidates)
            if (candidate_fits(ctx, ctx.functions[c], name, args)) {
                chosen = c;
                found = true;
                break;
            }
        if (!found) return fail(ctx, "No version of " + name + "() takes these arguments.");
    }
    auto bound = call_arg_by_name(ctx.functions[chosen].name, views(ctx.functions[chosen].params), args, ctx.line);
    if (!bound) return pine_fail(bound.error());
    auto own = compile_function_for_call(ctx, chosen, *bound);
    if (!own) return pine_fail(own.error());
    // The index may now name another function than the one the arguments were bound to. The
    // parameters, the defaults, the node and the call site below all use the new one.
    chosen = *own;
    const UserFunction& fn = ctx.functions[chosen];
    auto call = Expr::make(ExprKind::UserCall);
    for (std::size_t i = 0; i < fn.params.size(); ++i) {
        const AstExpr* a = (*bound)[i];
        if (a) {
            auto v = compile_expr(ctx, *a);
            if (!v) return v;
            call->args.push_back(std::move(*v));
        } else if (ctx.functions[chosen].defaults[i]) {
            // A node owns its arguments, so a default has to be cloned for each call; moving it
            // would leave nothing for the next call.
            call->args.push_back(clone_expr(*ctx.functions[chosen].defaults[i]));
        } else {
            return fail(
                ctx, ctx.functions[chosen].name + "() needs a value for \"" + ctx.functions[chosen].params[i] + "\".");
        }
    }
    call->number = chosen;
    // The call site is the position this call takes in the calling frame's list, read before the
    // push. The arguments are compiled by then, so in f(g(x)) the inner g gets a lower number than
    // f. The number and the push must stay together, or the node points at another call's entry.
    call->call_site = std::uint16_t(ctx.frame().call_sites.size());
    ctx.frame().call_sites.push_back(chosen);
    return call;
}

// Builds an object node with exactly one argument per field, in field order, so the position alone
// ties a value to its field. A field takes the argument given, else its default expression, else
// its stored default value.
R<ExprPtr> compile_constructor(CompileContext& ctx, std::uint16_t type, const std::vector<AstArg>& args) {
    const std::string type_name = ctx.types[type].name;
    // This is a copy, so the loop below doesn't depend on ctx.types while argument expressions are
    // being compiled.
    auto fields = ctx.types[type].field_names;
    auto bound = call_arg_by_name(type_name + ".new", views(fields), args, ctx.line);
    if (!bound) return pine_fail(bound.error());
    auto e = Expr::make(ExprKind::NewObject);
    e->number = type;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const AstExpr* a = (*bound)[i]) {
            auto v = compile_expr(ctx, *a);
            if (!v) return v;
            e->args.push_back(std::move(*v));
        } else if (auto d = ctx.field_default_exprs.find({type, i}); d != ctx.field_default_exprs.end()) {
            // The default is compiled anew for each constructor call, in the context of that call,
            // so every object node gets an expression of its own.
            auto v = compile_expr(ctx, *d->second);
            if (!v) return v;
            e->args.push_back(std::move(*v));
        } else {
            e->args.push_back(Expr::literal(ctx.types[type].field_defaults[i]));
        }
    }
    return e;
}

// Makes a node that reads a field of the bar. The code is stored in both code and number;
// compile_builtin passes 1 for the highest and pivothigh forms and 2 for the lowest and pivotlow
// forms.
ExprPtr bar_field(std::uint8_t code) {
    auto e = Expr::make(ExprKind::BarField);
    e->code = code;
    e->number = code;
    return e;
}

// Compiles a built-in's arguments into a list ordered by parameter and hands it to fold_pure_call.
// Variadic entries have no parameter list to bind to, so their arguments go through in written
// order.
R<ExprPtr> compile_builtin(CompileContext& ctx, const NativeEntry& entry, const std::string& name,
                           const std::vector<AstArg>& args) {
    std::vector<ExprPtr> compiled;
    if (entry.variadic()) {
        for (const auto& a : args) {
            auto v = compile_expr(ctx, *a.value);
            if (!v) return v;
            compiled.push_back(std::move(*v));
        }
        return fold_pure_call(ctx, entry, std::move(compiled));
    }
    auto bound = call_arg_by_name(name, entry.params, args, ctx.line);
    if (!bound) return pine_fail(bound.error());
    Matched m = std::move(*bound);
    ExprPtr source_override;
    std::size_t positional = 0;
    for (const auto& a : args)
        if (!a.name) ++positional;
    if ((name == "ta.highest" || name == "ta.lowest" || name == "ta.highestbars" || name == "ta.lowestbars") &&
        args.size() == 1 && !args[0].name) {
        // The short form gives only a length, which binding puts in the source's place. For
        // ta.highest(10), the 10 moves from position 0 to position 1, and position 0 is filled
        // from source_override.
        m[1] = m[0];
        m[0] = nullptr;
        source_override = bar_field(name.find("highest") != std::string::npos ? 1 : 2);
    } else if ((name == "ta.pivothigh" || name == "ta.pivotlow") && positional == 2) {
        // The short form gives only the two bar counts. ta.pivothigh(5, 3) binds as 5, 3, nothing
        // and becomes bar field, 5, 3. The right-hand list is built in full before the assignment,
        // so reading m here is sound.
        m = {nullptr, m[0], m[1]};
        source_override = bar_field(name == "ta.pivothigh" ? 1 : 2);
    }
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i == 0 && source_override) {
            compiled.push_back(std::move(source_override));
            continue;
        }
        if (!m[i]) {
            // A gap before a later argument must hold an na, or the arguments after it would move
            // to the wrong positions.
            compiled.push_back(Expr::literal(Value::na()));
            continue;
        }
        auto v = compile_expr(ctx, *m[i]);
        if (!v) return v;
        compiled.push_back(std::move(*v));
    }
    // Arguments left out at the end are left out of the list too (handlers read
    // them as na), so a built-in can tell a left-out argument from an na given.
    while (compiled.size() > 1 && !m[compiled.size() - 1]) compiled.pop_back();
    if ((name == "time" || name == "time_close") && compiled.size() > 3 && m[3]) {
        // bars_back reads the time of a past bar: the bar ring must hold it. An
        // input can be changed after compiling, so only a literal is exact.
        auto n = compiled[3]->kind == ExprKind::Literal ? const_as_int(compiled[3]->value) : std::nullopt;
        // A literal 5 asks for 5 bars and a negative literal counts as 0. Anything not known as a
        // literal int asks for the unbounded depth, since too little history would leave the past
        // bar out of reach.
        raise_bar_history(ctx,
                          n ? std::uint64_t(std::clamp<std::int64_t>(*n, 0, kUnboundedHistory)) : kUnboundedHistory);
    }
    return fold_pure_call(ctx, entry, std::move(compiled));
}

}  // namespace

// The order of the tests is the rule for name clashes: a user function hides a built-in of the
// same name, and the statement-only, input and request names are settled before the table of
// built-ins is asked. Moving a test changes what existing scripts mean.
R<ExprPtr> compile_call(CompileContext& ctx, const std::string& callee_text, const std::vector<AstArg>& args) {
    // Type arguments are cut off for the lookup: array.new<float> becomes array.new. Without a
    // '<', find gives npos and substr keeps the whole name.
    std::string name = callee_text.substr(0, callee_text.find('<'));
    if (ctx.library_alias) {
        // While a library is being compiled, its own functions are stored under the alias, so the
        // qualified name is tried first and a library's call reaches its own function before a
        // script function of the same name.
        std::string q = *ctx.library_alias + "." + name;
        if (ctx.function_table.count(q)) return compile_user_call(ctx, q, args);
    }
    if (ctx.function_table.count(name)) return compile_user_call(ctx, name, args);
    // The length test demands something before ".new". If the prefix is no user type, the name
    // goes on to the later tests, which lets built-in constructors through.
    if (name.size() > 4 && name.ends_with(".new")) {
        if (auto t = find_user_type(ctx, name.substr(0, name.size() - 4))) return compile_constructor(ctx, *t, args);
    }
    if (is_statement_only(name)) return fail(ctx, name + "() can't be used inside an expression.");
    if (name == "input" || name.starts_with("input.")) return compile_input(ctx, name, args);
    if (name == "security" || name == "request.security" || name == "request.security_lower_tf")
        return compile_security(ctx, name, args);
    const NativeEntry* entry = native_lookup(name);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && !entry) {
        std::string receiver = name.substr(0, dot);
        // Only the first part of the receiver has to be a known binding. For a.b.push, the
        // receiver is a.b, the part looked up is a, and the method is push. A receiver holding a
        // parenthesis is itself a call, so it has no binding to look up and goes straight to
        // resolve_name.
        std::string first = receiver.substr(0, receiver.find('.'));
        if (lookup_binding(ctx, first) || receiver.find('(') != std::string::npos) {
            auto recv = resolve_name(ctx, receiver);
            if (!recv) return recv;
            std::vector<const AstArg*> all;
            for (const auto& a : args) all.push_back(&a);
            return bind_call_frame(ctx, std::move(*recv), name.substr(dot + 1), all);
        }
    }
    if (entry) return compile_builtin(ctx, *entry, name, args);
    // A method can also be called like a function: m(x, y) compiles x as the receiver and passes y
    // on, the same as x.m(y). The first argument must be positional, because a named one doesn't
    // say which value is the receiver.
    if (ctx.methods.count(name)) {
        if (!args.empty() && !args[0].name) {
            auto recv = compile_expr(ctx, *args[0].value);
            if (!recv) return recv;
            std::vector<const AstArg*> rest;
            for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(&args[i]);
            return bind_call_frame(ctx, std::move(*recv), name, rest);
        }
        return fail(ctx, name + " is a method; call it on a value: x." + name + "(\u2026).");
    }
    return fail(ctx, "Unknown function \"" + name + "\".");
}

// ---- Inputs ----------------------------------------------------------------------------

namespace {

// Gives the parameter names in binding order, so reordering a list changes what positional
// arguments mean. In plain input the third position is type, while in input.int it is minval. Null
// marks an unknown input kind. The lists are static, so the returned pointer stays valid.
const std::vector<std::string_view>* input_params(const std::string& name) {
    static const std::vector<std::string_view> plain = {"defval", "title", "type",    "minval",
                                                        "maxval", "step",  "options", "group"};
    static const std::vector<std::string_view> numeric = {"defval", "title",   "minval", "maxval",
                                                          "step",   "options", "group"};
    static const std::vector<std::string_view> other = {"defval", "title", "options", "group"};
    if (name == "input") return &plain;
    if (name == "input.int" || name == "input.float") return &numeric;
    static constexpr std::string_view others[] = {"input.bool",    "input.time",      "input.enum",     "input.color",
                                                  "input.price",   "input.string",    "input.source",   "input.symbol",
                                                  "input.session", "input.text_area", "input.timeframe"};
    for (auto o : others)
        if (name == o) return &other;
    return nullptr;
}

std::string option_text(const Value& v) { return value_to_text(v); }

// Reads a constant as an integer. A float that is infinite or NaN gives the fallback, as do
// strings, colours and na.
std::int64_t int_of(const Value& v, std::int64_t fallback) {
    switch (v.tag) {
        case ValueTag::Int: return v.i;
        case ValueTag::Float: return std::isfinite(v.f) ? saturating_int(v.f) : fallback;
        case ValueTag::Bool: return v.flag ? 1 : 0;
        default: return fallback;
    }
}

double float_of(const Value& v, double fallback) {
    double x = numeric_view(v);
    return std::isnan(x) ? fallback : x;
}

// Makes a key from a title: letters and digits are lowered and kept, and each run of other
// characters becomes one underscore. "Fast Length (MA)" gives fast_length_ma.
std::string input_key_from_title(const std::string& title) {
    std::string key;
    bool pending_sep = false;
    std::size_t pos = 0;
    while (pos < title.size()) {
        char32_t c = detail::next_char(title, pos);
        if (detail::is_alpha(c) || detail::is_alnum(c)) {
            // The underscore is written only when another letter or digit follows, and never at
            // the start, so a key has no underscore at either end.
            if (pending_sep && !key.empty()) key += '_';
            pending_sep = false;
            key += detail::lower_utf8(c);
        } else {
            pending_sep = true;
        }
    }
    if (key.empty()) key = "input";
    return key;
}

}  // namespace

namespace {

// An argument the compiler settles while compiling: a literal, or any
// expression that constant folding reduces to a constant (constant
// variables, operators over them, timestamp() of constants).
R<std::optional<Value>> settle_constant(CompileContext& ctx, const AstExpr& a) {
    auto v = compile_expr(ctx, a);
    if (!v) return pine_fail(v.error());
    if ((*v)->kind == ExprKind::Literal) return std::optional<Value>((*v)->value);
    // An empty optional here means the expression compiled but isn't constant, which differs from
    // a compile error. The callers turn it into a message that names the input's argument.
    return const_eval(ctx, **v);
}

}  // namespace

// Turns an input call into a ScriptInput record in ctx.inputs and a node that refers to it by
// index. Everything that describes the input must be constant, because the record is finished at
// compile time; only the value is read later through the node.
R<ExprPtr> compile_input(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    const auto* params = input_params(name);
    if (!params) return fail(ctx, "Unknown input type \"" + name + "\".");
    auto bound = call_arg_by_name(name, *params, args, ctx.line);
    if (!bound) return pine_fail(bound.error());
    // A parameter that this kind of input doesn't have gives null, the same as one left out, so
    // the code below can ask for any name.
    auto arg_of = [&](std::string_view p) -> const AstExpr* {
        for (std::size_t i = 0; i < params->size(); ++i)
            if ((*params)[i] == p) return (*bound)[i];
        return nullptr;
    };
    auto input_arg_const = [&](std::string_view p) -> R<std::optional<Value>> {
        const AstExpr* a = arg_of(p);
        // An argument left out gives an empty optional, while a non-constant one fails further
        // down. Callers can therefore read empty as "not given".
        if (!a) return std::optional<Value>();
        auto v = settle_constant(ctx, *a);
        if (!v) return pine_fail(v.error());
        if (!*v) return fail(ctx, "The input's \"" + std::string(p) + "\" must be a constant.");
        return v;
    };
    ScriptInput in;
    std::optional<std::string> title;
    auto t = input_arg_const("title");
    if (!t) return pine_fail(t.error());
    // A title that is constant but not a string is treated as not given, and the default title
    // below applies.
    if (*t && (*t)->tag == ValueTag::String) title = std::string((*t)->text());
    auto g = input_arg_const("group");
    if (!g) return pine_fail(g.error());
    if (*g && (*g)->tag == ValueTag::String) in.group = std::string((*g)->text());
    std::optional<Value> minv, maxv, stepv;
    for (auto [p, dst] : {std::pair{"minval", &minv}, std::pair{"maxval", &maxv}, std::pair{"step", &stepv}}) {
        if (name != "input" && name != "input.int" && name != "input.float") break;
        auto r = input_arg_const(p);
        if (!r) return pine_fail(r.error());
        *dst = std::move(*r);
    }
    std::optional<std::vector<Value>> options;
    if (const AstExpr* o = arg_of("options")) {
        if (o->kind != AstExprKind::List)
            return fail(ctx, "Input options go in square brackets: options = [\"A\", \"B\"].");
        options.emplace();
        for (const auto& item : o->items) {
            auto v = settle_constant(ctx, *item);
            if (!v) return pine_fail(v.error());
            if (!*v) return fail(ctx, "Input options must be constants.");
            options->push_back(std::move(**v));
        }
    }
    const AstExpr* def = arg_of("defval");
    if (!def) return fail(ctx, name + "() needs a default value.");
    auto option_texts = [&] {
        std::vector<std::string> out;
        for (const auto& v : *options) out.push_back(option_text(v));
        return out;
    };
    if (name == "input.enum") {
        std::optional<std::string> enum_name;
        // The default has to be written as a dotted name, since the enum is found from the part
        // before the last dot: Signal.buy gives Signal. The prefix is qualified first so that an
        // enum in a library is found too.
        if (def->kind == AstExprKind::Name && def->text.rfind('.') != std::string::npos) {
            std::string prefix = qualify_library_name(ctx, def->text.substr(0, def->text.rfind('.')));
            if (ctx.enums.count(prefix)) enum_name = prefix;
        }
        if (!enum_name) return fail(ctx, "input.enum() needs an enum member as its default, like Signal.buy.");
        // Without an options list, the choices are the titles of all the enum's members, in their
        // stored order.
        if (!options) {
            options.emplace();
            for (const auto& m : ctx.enums[*enum_name]) options->push_back(Value::string(m.title));
        }
    }
    bool source = false;
    std::string source_name;
    // True for a bare name of a bar series, such as close. It is what makes input(close) a source
    // input, while input(14) goes on to the constant path. A source keeps the series name and
    // isn't settled as a constant.
    const bool names_field = def->kind == AstExprKind::Name && series_var_index(def->text) != series::bar_field::None;
    if (name == "input.source") {
        source = true;
        source_name = names_field ? def->text : "close";
    } else if (name == "input" && names_field) {
        source = true;
        source_name = def->text;
    }
    if (source) {
        in.kind = InputKind::Source;
        in.constraint.kind = InputConstraint::Kind::Source;
        in.default_value = source_name;
    } else {
        auto dv = settle_constant(ctx, *def);
        if (!dv) return pine_fail(dv.error());
        if (!*dv) return fail(ctx, "An input's default value must be a constant.");
        const Value& v = **dv;
        // String is the starting form and stays for the kinds not named below, such as
        // input.string, input.symbol, input.session and input.enum.
        enum class Form { Int, Float, Bool, Color, String } form = Form::String;
        if (name == "input.int" || name == "input.time") form = Form::Int;
        else if (name == "input.float" || name == "input.price") form = Form::Float;
        else if (name == "input.bool") form = Form::Bool;
        else if (name == "input.color") form = Form::Color;
        else if (name == "input") {
            // Plain input takes its form from the type of its default: input(14) is an int,
            // input(14.0) a float and input(true) a bool. Any other value, na included, becomes a
            // string input.
            switch (v.tag) {
                case ValueTag::Bool: form = Form::Bool; break;
                case ValueTag::Int: form = Form::Int; break;
                case ValueTag::Float: form = Form::Float; break;
                case ValueTag::Color: form = Form::Color; break;
                default: form = Form::String; break;
            }
        }
        bool with_options = options.has_value() && name != "input.price" && name != "input.time";
        switch (form) {
            case Form::Int:
            case Form::Float:
                if (with_options) {
                    in.kind = form == Form::Int ? InputKind::IntOptions : InputKind::FloatOptions;
                    // With options the default is stored as text, because the choices are texts as
                    // well.
                    in.default_value = float_to_string(numeric_view(v));
                    in.constraint.kind = InputConstraint::Kind::Options;
                    in.constraint.options = option_texts();
                } else if (form == Form::Int) {
                    in.kind = InputKind::Int;
                    in.default_value = int_of(v, 0);
                    in.constraint.kind = InputConstraint::Kind::IntRange;
                    if (name == "input.time") {
                        // Times get a range of their own, from -2^62 to 2^62 - 1, as the general
                        // limit of 10^12 below is too small for present-day times in milliseconds.
                        in.constraint.int_min = -(std::int64_t(1) << 62);
                        in.constraint.int_max = (std::int64_t(1) << 62) - 1;
                    } else {
                        in.constraint.int_min = minv ? int_of(*minv, -1'000'000'000'000) : -1'000'000'000'000;
                        in.constraint.int_max = maxv ? int_of(*maxv, 1'000'000'000'000) : 1'000'000'000'000;
                    }
                } else {
                    in.kind = InputKind::Float;
                    in.default_value = numeric_view(v);
                    in.constraint.kind = InputConstraint::Kind::FloatRange;
                    in.constraint.float_min = minv ? float_of(*minv, -1e15) : -1e15;
                    in.constraint.float_max = maxv ? float_of(*maxv, 1e15) : 1e15;
                    in.constraint.float_step = stepv ? float_of(*stepv, 0.1) : 0.1;
                }
                break;
            case Form::Bool:
                in.kind = InputKind::Bool;
                // na counts as false, and a float is true when it is neither zero nor NaN. These
                // cases are settled before truth() sees the rest.
                in.default_value = v.tag == ValueTag::Na      ? false
                                   : v.tag == ValueTag::Float ? (v.f != 0.0 && !std::isnan(v.f))
                                                              : truth(v);
                in.constraint.kind = InputConstraint::Kind::Bool;
                break;
            case Form::Color: {
                in.kind = InputKind::Color;
                char buf[16];
                // A default that isn't a colour, such as na, is stored as #00000000. The text
                // takes nine characters and a terminator, which fits the buffer.
                std::snprintf(buf, sizeof buf, "#%08X", v.tag == ValueTag::Color ? v.small : 0u);
                in.default_value = std::string(buf);
                in.constraint.kind = InputConstraint::Kind::Color;
                break;
            }
            case Form::String:
                in.kind = InputKind::String;
                in.default_value = v.tag == ValueTag::String ? std::string(v.text()) : std::string();
                if (options) {
                    in.constraint.kind = InputConstraint::Kind::Options;
                    in.constraint.options = option_texts();
                } else {
                    in.constraint.kind = InputConstraint::Kind::Text;
                }
                break;
        }
    }
    // An untitled input is named by its position, so the first one is "Input 1" with the key
    // input_1. Adding an input before it changes both. Untitled sources are all called "Source"
    // and are told apart only by their keys.
    in.title = title ? *title
                     : (in.kind == InputKind::Source ? std::string("Source")
                                                     : "Input " + std::to_string(ctx.inputs.size() + 1));
    std::string first_key = input_key_from_title(in.title);
    std::string key = first_key;
    // Keys must be unique. A second "Length" becomes length_2 and a third length_3; a suffix
    // already taken by another title is passed over.
    for (int n = 2; ctx.input_keys.count(key); ++n) key = first_key + "_" + std::to_string(n);
    // The index is read before the push, so it is the position the record is about to take. The
    // key table and the node both depend on it.
    auto index = std::uint16_t(ctx.inputs.size());
    ctx.input_keys[key] = index;
    in.key = key;
    bool is_source = in.kind == InputKind::Source;
    ctx.inputs.push_back(std::move(in));
    auto e = Expr::make(is_source ? ExprKind::SourceInput : ExprKind::InputRef);
    e->number = index;
    return e;
}

// ---- Requests ----------------------------------------------------------------------------

namespace {

// Whether a request's sub-program names only slots, states, call sites and
// request sites of its own frame: it runs in a frame of its own, so any other
// reference would read whatever that frame holds at that position.
[[maybe_unused]] bool owns_slots(const Expr& e, const FrameLayout& f);

// Walks the statements and calls the expression form for each value, and that form calls back here
// for nested blocks. One reference outside the layout makes the whole result false.
bool owns_slots(const Block& b, const FrameLayout& f) {
    for (const StmtEntry& entry : b) {
        const Stmt& s = entry.stmt;
        switch (s.kind) {
            case StmtKind::Declare:
            case StmtKind::VarDeclare:
            case StmtKind::Reassign:
            case StmtKind::ForRange:
                if (s.slot >= f.slot_count) return false;
                break;
            case StmtKind::ForEach:
                if (s.slot >= f.slot_count || (s.index_flag && s.index_slot >= f.slot_count)) return false;
                break;
            case StmtKind::TupleDeclare:
                for (const auto& t : s.targets)
                    if (t.bound && t.slot >= f.slot_count) return false;
                break;
            default: break;
        }
        for (const ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x && !owns_slots(**x, f)) return false;
        if (!owns_slots(s.body, f)) return false;
    }
    return true;
}

bool owns_slots(const Expr& e, const FrameLayout& f) {
    switch (e.kind) {
        case ExprKind::GlobalVar:
        // A global lives outside the request's frame, so no layout can make it valid.
        case ExprKind::GlobalVarHistory: return false;
        case ExprKind::FrameVar:
        case ExprKind::FrameVarHistory:
        case ExprKind::ExprHistory:
            // Slots count from zero: with a slot_count of 3, slots 0 to 2 belong to the frame and
            // 3 doesn't.
            if (e.slot >= f.slot_count) return false;
            break;
        case ExprKind::NativeCall:
            if (e.state_slot != kNoStateSlot && e.state_slot >= f.state_count) return false;
            break;
        case ExprKind::UserCall:
            if (e.call_site >= f.call_sites.size()) return false;
            break;
        case ExprKind::DynamicMethodCall:
            for (const auto& c : e.candidates)
                if (c.call_site >= f.call_sites.size()) return false;
            break;
        case ExprKind::SecurityCall: {
            const SecurityRequest& r = *e.security;
            if (r.site >= f.request_count) return false;
            // A nested request has two frames to check. Its symbol, timeframe, gaps and lookahead
            // run in the surrounding frame and are held against f, while its expression is held
            // against the nested request's own layout.
            for (const ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead})
                if (*x && !owns_slots(**x, f)) return false;
            return !r.expression || owns_slots(*r.expression, r.layout);
        }
        default: break;
    }
    for (const auto& a : e.args)
        if (a && !owns_slots(*a, f)) return false;
    if (e.receiver && !owns_slots(*e.receiver, f)) return false;
    for (const auto& b : e.branches)
        if ((b.condition && !owns_slots(*b.condition, f)) || !owns_slots(b.body, f)) return false;
    return !e.else_block || owns_slots(*e.else_block, f);
}

}  // namespace

// Compiles the symbol, timeframe and options in the calling frame, and the requested expression in
// a new frame that becomes the request's layout. The two mustn't be mixed, since slot numbers mean
// something only within their own frame.
R<ExprPtr> compile_security(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args) {
    bool lower = name == "request.security_lower_tf";
    // The two lists agree only in the first three positions. Positions 3 and 4 are gaps and
    // lookahead here but other parameters in the lower-timeframe list, which is why those two are
    // read only when lower is false.
    static const std::vector<std::string_view> sec = {"symbol",   "timeframe",      "expression",
                                                      "gaps",     "lookahead",      "ignore_invalid_symbol",
                                                      "currency", "calc_bars_count"};
    static const std::vector<std::string_view> low = {
        "symbol",         "timeframe", "expression", "ignore_invalid_symbol", "currency", "ignore_invalid_timeframe",
        "calc_bars_count"};
    auto bound = call_arg_by_name(name, lower ? low : sec, args, ctx.line);
    if (!bound) return pine_fail(bound.error());
    const Matched& m = *bound;
    if (!m[0] || !m[1] || !m[2]) return fail(ctx, name + "() needs a symbol, a timeframe and an expression.");
    auto req = std::make_shared<SecurityRequest>();
    req->lower_tf = lower ? 1 : 0;
    auto sym = compile_expr(ctx, *m[0]);
    if (!sym) return sym;
    bool own_symbol = false;
    const Expr& s = **sym;
    if (s.kind == ExprKind::Literal && s.value.tag == ValueTag::String) {
        std::string_view text = s.value.text();
        std::string id = ctx.env ? ctx.env->symbol.ticker_id : std::string();
        // A symbol known at compile time to be the chart's own leaves req->symbol null. That holds
        // for an empty literal, the full ticker id, its ticker part alone, and the two syminfo
        // names. Any other expression is kept and compiled as given.
        own_symbol = text.empty() || text == id || text == core::symbol_ticker(id);
    } else if (s.kind == ExprKind::NativeCall && s.native &&
               (s.native->name == "syminfo.tickerid" || s.native->name == "syminfo.ticker")) {
        own_symbol = true;
    }
    if (!own_symbol) req->symbol = std::move(*sym);
    auto tf = compile_expr(ctx, *m[1]);
    if (!tf) return tf;
    req->timeframe = std::move(*tf);
    if (!lower) {
        if (m[3]) {
            auto g = compile_expr(ctx, *m[3]);
            if (!g) return g;
            req->gaps = std::move(*g);
        }
        if (m[4]) {
            auto l = compile_expr(ctx, *m[4]);
            if (!l) return l;
            req->lookahead = std::move(*l);
        }
    }
    // From here to the pop, the new frame is the top one, so slots, call sites and nested requests
    // in the expression are numbered from zero in it. The scope, depth and boundary must be undone
    // together with the frame.
    ctx.frames.emplace_back();
    push_scope(ctx);
    ++ctx.request_depth;
    ctx.request_boundaries.push_back(ctx.last_frame());
    // Bar history is counted per request. The count starts at 1 for this expression, ends up in
    // bar_depth, and the outer count is put back, so a nested request doesn't change the depth of
    // the one around it.
    std::uint64_t saved = ctx.request_bar_history;
    ctx.request_bar_history = 1;
    auto expr = compile_expr(ctx, *m[2]);
    req->bar_depth = ctx.request_bar_history;
    ctx.request_bar_history = saved;
    --ctx.request_depth;
    ctx.request_boundaries.pop_back();
    pop_scope(ctx);
    req->layout = std::move(ctx.frames.back());
    ctx.frames.pop_back();
    // The result is checked only after the context is restored, so a failed expression doesn't
    // leave an extra frame, scope or boundary behind.
    if (!expr) return expr;
    req->expression = std::move(*expr);
    assert(owns_slots(*req->expression, req->layout));
    // The site is taken once the calling frame is on top again. Requests inside the symbol or
    // timeframe were numbered earlier in this same frame, so they have lower sites; those inside
    // the expression count in req->layout instead.
    req->site = std::uint16_t(ctx.frame().request_count);
    ++ctx.frame().request_count;
    auto e = Expr::make(ExprKind::SecurityCall);
    e->security = std::move(req);
    return e;
}

}  // namespace orv::pine::detail
