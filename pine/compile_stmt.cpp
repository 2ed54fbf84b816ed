// Statement compilation: declarations and slots, reassignments, loops, user
// types and enums, user functions and methods, and library imports.
#include <utility>

#include "pine/compile_context.hpp"
#include "pine/embedded_libraries.hpp"
#include "pine/parser.hpp"

namespace orv::pine::detail {

namespace {

// The trailing dot is part of the match, so "line.new" matches "line." while "linefill.new" does
// not.
constexpr std::string_view kTypePrefixes[] = {"array.", "map.",   "matrix.",   "label.",   "line.",
                                              "box.",   "table.", "linefill.", "polyline."};

// A written type wins. Otherwise a call on the right decides: a constructor of a user type gives
// that type's stored name, and "array.new_float" gives "array". User types are tried first, so
// "label.new" reaches the prefix table when no user type is found under "label". Anything else has
// no type name, which is not an error.
std::optional<std::string> variable_type_name(const CompileContext& ctx, const AstStmt& s) {
    if (s.type) return type_base_name(*s.type);
    if (s.value->kind != AstExprKind::Call) return std::nullopt;
    const std::string& callee = s.value->text;
    // The size test demands at least one character before ".new"; "Foo.new" has seven, which
    // leaves "Foo".
    if (callee.size() > 4 && callee.ends_with(".new")) {
        std::string type = callee.substr(0, callee.size() - 4);
        if (auto idx = find_user_type(ctx, type)) return ctx.types[*idx].name;
    }
    for (auto p : kTypePrefixes)
        if (callee.starts_with(p)) return std::string(p.substr(0, p.size() - 1));
    return std::nullopt;
}

// The right side is compiled before the new name is bound, so in "x = x + 1" the x on the right
// means an earlier x, not the one being declared. Plot and hline results, tuples and single
// variables each leave by their own return.
R<std::optional<Stmt>> compile_decl(CompileContext& ctx, const AstStmt& s) {
    if (s.names.size() == 1 && s.value->kind == AstExprKind::Call &&
        (s.value->text == "plot" || s.value->text == "hline")) {
        auto out = compile_output_call(ctx, s.value->text, s.value->args);
        if (!out) return pine_fail(out.error());
        bool is_plot = s.value->text == "plot";
        std::size_t count = is_plot ? ctx.plots.size() : ctx.hlines.size();
        // The list is measured after the call was compiled, so the name stands for its last entry:
        // with three plots the number is 2. The binding kind is not kBindVariable, which is why
        // compile_assign refuses such a name later.
        Binding b{is_plot ? kBindPlot : kBindHLine, std::uint16_t(count == 0 ? 0 : count - 1), ctx.last_frame()};
        bind_local_name(ctx, s.names[0], b);
        if (out->stmt) return std::optional<Stmt>(std::move(*out->stmt));
        // When the output call leaves no statement of its own, an evaluation of na takes its
        // place, so the declaration still yields a statement.
        Stmt noop;
        noop.kind = StmtKind::Eval;
        noop.value = Expr::literal(Value::na());
        return std::optional<Stmt>(std::move(noop));
    }
    auto value = compile_expr(ctx, *s.value);
    if (!value) return pine_fail(value.error());
    if (s.names.size() > 1) {
        Stmt st;
        st.kind = StmtKind::TupleDeclare;
        st.value = std::move(*value);
        for (const auto& n : s.names) {
            if (n == "_") {
                // An underscore takes no slot and binds no name, but keeps its place so that later
                // targets still line up with the tuple's values: [a, _, b] gives the flags 1, 0,
                // 1.
                st.targets.push_back(TupleTarget{0, 0});
                continue;
            }
            std::uint16_t slot = alloc_slot(ctx);
            bind_local_name(ctx, n, Binding{kBindVariable, slot, ctx.last_frame()});
            // A tuple element has no defining expression of its own to record, so the reason for
            // that is kept instead.
            ctx.undefined_reasons[{ctx.last_frame(), slot}] = kFromTuple;
            st.targets.push_back(TupleTarget{1, slot});
        }
        return std::optional<Stmt>(std::move(st));
    }
    auto type_name = variable_type_name(ctx, s);
    std::uint16_t slot = alloc_slot(ctx);
    // Slots belong to a frame, so the maps in the context need both numbers to identify one
    // variable.
    VarKey key{ctx.last_frame(), slot};
    const Expr& v = **value;
    if (s.qualifier == DeclQualifier::None) {
        bool colour_input = v.kind == ExprKind::InputRef && v.number < ctx.inputs.size() &&
                            ctx.inputs[v.number].kind == InputKind::Color;
        // A colour input, a source input or a value that const_eval can work out is kept in
        // compiled form. Other definitions are kept as the syntax tree, to be compiled again where
        // they are needed. A variable gets one kind of record or the other, not both.
        if (colour_input || v.kind == ExprKind::SourceInput || const_eval(ctx, v)) ctx.const_defs[key] = clone_expr(v);
        else ctx.parsed_defs[key] = clone_expr(*s.value);
    } else if (s.qualifier == DeclQualifier::Var && v.kind == ExprKind::Literal) {
        // A var that starts from a literal counts as a constant until it is reassigned. The mark
        // in var_consts tells it from a plain constant, and compile_assign drops both entries
        // together.
        ctx.const_defs[key] = clone_expr(v);
        ctx.var_consts.insert(key);
    }
    if (type_name) ctx.type_names[key] = *type_name;
    // This map is filled from a written type alone, whereas type_names may also hold a name taken
    // from the call on the right.
    if (s.type) ctx.declared_types[key] = *s.type;
    std::vector<std::uint32_t> colors;
    collect_expr_colors(ctx, v, colors);
    if (!colors.empty()) ctx.palettes[key] = std::move(colors);
    bind_local_name(ctx, s.names[0], Binding{kBindVariable, slot, ctx.last_frame()});
    Stmt st;
    st.kind = s.qualifier == DeclQualifier::None ? StmtKind::Declare : StmtKind::VarDeclare;
    st.value = std::move(*value);
    st.slot = slot;
    return std::optional<Stmt>(std::move(st));
}

// The target is looked up as a bound name first and as a field path second. A variable gives a
// Reassign to its slot, a field gives a FieldAssign on its object.
R<std::optional<Stmt>> compile_assign(CompileContext& ctx, const AstStmt& s) {
    auto value = compile_expr(ctx, *s.value);
    if (!value) return pine_fail(value.error());
    const Operator code = s.op == ":=" ? Operator::Assign : operator_code(s.op);
    const std::string& target = s.names[0];
    auto b = lookup_binding(ctx, target);
    if (!b) {
        // The split is at the last dot, so "a.b.c" means field "c" of the object "a.b".
        auto dot = target.rfind('.');
        if (dot != std::string::npos) {
            auto obj = compile_field_access(ctx, target.substr(0, dot), target.substr(dot + 1));
            if (!obj) return pine_fail(obj.error());
            Stmt st;
            st.kind = StmtKind::FieldAssign;
            // The target is compiled as if it were being read, then taken apart: the read's first
            // argument is the object and its name is the field, which is what the write needs.
            st.a = std::move((*obj)->args[0]);
            st.field = (*obj)->name;
            st.value = std::move(*value);
            st.op = code;
            return std::optional<Stmt>(std::move(st));
        }
    }
    // A name bound to a plot or hline ends here too, since it has no variable slot to write.
    if (!b || b->kind != kBindVariable)
        return fail(ctx, "\"" + target + "\" isn't declared yet. Declare it with \"=\" first.");
    // A function body has a frame of its own, so a variable found in another frame can be read
    // there but not reassigned. Field assignments have already returned and do not meet this rule.
    if (b->frame != ctx.last_frame())
        return fail(ctx, "\"" + target + "\" is a global variable; functions can't change it (Pine's rule).");
    VarKey key{b->frame, b->number};
    // From here on the declaration no longer tells what the variable holds, and a leftover entry
    // would let later code use the old value. The right side was compiled earlier, so in "n := n +
    // 1" it could still use the old definition.
    ctx.const_defs.erase(key);
    ctx.var_consts.erase(key);
    ctx.parsed_defs.erase(key);
    // The colours a variable can hold grow with what is assigned to it, so a
    // plot of it gets every one of them in its palette.
    if (code == Operator::Assign) {
        std::vector<std::uint32_t> colors;
        if (auto it = ctx.palettes.find(key); it != ctx.palettes.end()) colors = it->second;
        collect_expr_colors(ctx, **value, colors);
        if (!colors.empty()) ctx.palettes[key] = std::move(colors);
    }
    Stmt st;
    st.kind = StmtKind::Reassign;
    st.value = std::move(*value);
    st.slot = b->number;
    st.op = code;
    return std::optional<Stmt>(std::move(st));
}

template <class Body>
R<Block> loop_body(CompileContext& ctx, const AstBlock& body, Body&& bind_vars) {
    push_scope(ctx);
    bind_vars();
    ++ctx.block_depth;
    auto r = compile_block(ctx, body);
    --ctx.block_depth;
    pop_scope(ctx);
    return r;
}

R<std::optional<Stmt>> compile_type_decl(CompileContext& ctx, const AstStmt& s) {
    // Names and defaults grow in step, so one index serves both lists. The type is registered
    // after its last field, and a default that fails to compile leaves it unregistered.
    UserType t;
    t.name = s.name;
    for (const auto& f : s.fields) {
        t.field_names.push_back(f.name);
        if (!f.default_value) {
            t.field_defaults.push_back(Value::na());
            continue;
        }
        auto d = compile_expr(ctx, *f.default_value);
        if (!d) return pine_fail(d.error());
        if ((*d)->kind == ExprKind::Literal) {
            t.field_defaults.push_back((*d)->value);
            continue;
        }
        // A default that is not a literal puts na in the list to keep the positions aligned, and
        // its syntax tree goes into a separate map. The key uses the index the type is about to
        // get: with two types registered, the third field of the new one is stored under {2, 2}.
        t.field_defaults.push_back(Value::na());
        ctx.field_default_exprs[{std::uint16_t(ctx.types.size()), t.field_names.size() - 1}] =
            clone_expr(*f.default_value);
    }
    ctx.types.push_back(std::move(t));
    return std::optional<Stmt>();
}

// Titles must differ within one enum, so a second member with a title already seen stops the
// compile before anything is stored. Declaring the same enum name again replaces the earlier
// members.
R<std::optional<Stmt>> compile_enum_decl(CompileContext& ctx, const AstStmt& s) {
    std::vector<EnumMember> members;
    for (const auto& m : s.members) {
        for (const auto& seen : members)
            if (seen.title == m.title)
                return fail(ctx, "Two members of " + s.name + " have the title \"" + m.title + "\".");
        members.push_back(EnumMember{m.name, m.title});
    }
    ctx.enums[s.name] = std::move(members);
    return std::optional<Stmt>();
}

}  // namespace

// Statements are compiled in source order, because each one can bind names or record definitions
// that the next relies on. The first error ends the block.
R<Block> compile_block(CompileContext& ctx, const AstBlock& block) {
    Block out;
    out.reserve(block.size());
    for (const auto& s : block) {
        // Break and continue carry no line: they take the compiler's current one.
        bool lineless = s.kind == AstStmtKind::Break || s.kind == AstStmtKind::Continue;
        std::uint32_t line = lineless ? ctx.line : s.line;
        auto r = compile_stmt(ctx, s);
        if (!r) return pine_fail(r.error());
        // Success can come without a statement: functions, types, enums and imports change the
        // context and add nothing to the block.
        if (*r) out.push_back(StmtEntry{line, std::move(**r)});
    }
    return out;
}

R<std::optional<Stmt>> compile_stmt(CompileContext& ctx, const AstStmt& s) {
    // Nested statements move this line as well, so a caller that needs its own line afterwards has
    // to save it first.
    if (s.kind != AstStmtKind::Break && s.kind != AstStmtKind::Continue) ctx.line = s.line;
    switch (s.kind) {
        case AstStmtKind::Decl: return compile_decl(ctx, s);
        case AstStmtKind::Assign: return compile_assign(ctx, s);
        case AstStmtKind::ExprStmt: {
            if (s.value->kind == AstExprKind::Call) {
                // Output calls get the first chance. The handled flag, not the presence of a
                // statement, decides whether the call is finished, since a handled call may
                // produce none. An unhandled one is compiled as an ordinary expression below.
                auto out = compile_output_call(ctx, s.value->text, s.value->args);
                if (!out) return pine_fail(out.error());
                if (out->handled) return std::move(out->stmt);
            }
            auto e = compile_expr(ctx, *s.value);
            if (!e) return pine_fail(e.error());
            Stmt st;
            st.kind = StmtKind::Eval;
            st.value = std::move(*e);
            return std::optional<Stmt>(std::move(st));
        }
        case AstStmtKind::For: {
            // The bounds and step are compiled before the loop's scope opens, so in "for i = 0 to
            // i" the second i is looked up outside the loop.
            auto from = compile_expr(ctx, *s.value);
            if (!from) return pine_fail(from.error());
            auto to = compile_expr(ctx, *s.to);
            if (!to) return pine_fail(to.error());
            // Stays null when the loop gives no step.
            ExprPtr step;
            if (s.step) {
                auto st = compile_expr(ctx, *s.step);
                if (!st) return pine_fail(st.error());
                step = std::move(*st);
            }
            // Filled in by the lambda, which loop_body runs before it compiles the body, and read
            // again below for the statement's slot.
            std::uint16_t counter = 0;
            auto body = loop_body(ctx, s.body, [&] {
                counter = alloc_slot(ctx);
                bind_local_name(ctx, s.name, Binding{kBindVariable, counter, ctx.last_frame()});
                ctx.undefined_reasons[{ctx.last_frame(), counter}] = kLoopVariable;
            });
            if (!body) return pine_fail(body.error());
            Stmt st;
            st.kind = StmtKind::ForRange;
            st.value = std::move(*from);
            st.a = std::move(*to);
            st.b = std::move(step);
            st.slot = counter;
            st.body = std::move(*body);
            return std::optional<Stmt>(std::move(st));
        }
        case AstStmtKind::ForIn: {
            auto coll = compile_expr(ctx, *s.value);
            if (!coll) return pine_fail(coll.error());
            std::uint16_t index_slot = 0, item_slot = 0;
            auto body = loop_body(ctx, s.body, [&] {
                // The index variable is optional. Without one index_slot stays 0, which could also
                // be a real slot number, so index_flag tells the two cases apart.
                if (s.index) {
                    index_slot = alloc_slot(ctx);
                    bind_local_name(ctx, *s.index, Binding{kBindVariable, index_slot, ctx.last_frame()});
                    ctx.undefined_reasons[{ctx.last_frame(), index_slot}] = kLoopVariable;
                }
                item_slot = alloc_slot(ctx);
                bind_local_name(ctx, s.name, Binding{kBindVariable, item_slot, ctx.last_frame()});
                ctx.undefined_reasons[{ctx.last_frame(), item_slot}] = kLoopVariable;
            });
            if (!body) return pine_fail(body.error());
            Stmt st;
            st.kind = StmtKind::ForEach;
            st.value = std::move(*coll);
            st.index_flag = s.index ? 1 : 0;
            st.index_slot = index_slot;
            st.slot = item_slot;
            st.body = std::move(*body);
            return std::optional<Stmt>(std::move(st));
        }
        case AstStmtKind::While: {
            auto cond = compile_expr(ctx, *s.value);
            if (!cond) return pine_fail(cond.error());
            // A while loop has no variable to bind. Its condition is compiled outside the body's
            // scope and cannot see names declared in the body.
            auto body = loop_body(ctx, s.body, [] {});
            if (!body) return pine_fail(body.error());
            Stmt st;
            st.kind = StmtKind::WhileLoop;
            st.value = std::move(*cond);
            st.body = std::move(*body);
            return std::optional<Stmt>(std::move(st));
        }
        case AstStmtKind::Break:
        case AstStmtKind::Continue: {
            Stmt st;
            st.kind = s.kind == AstStmtKind::Break ? StmtKind::BreakStmt : StmtKind::ContinueStmt;
            return std::optional<Stmt>(std::move(st));
        }
        case AstStmtKind::FuncDecl: {
            auto r = compile_function_decl(ctx, s.name, s.params, s.body, s.is_method);
            if (!r) return pine_fail(r.error());
            return std::optional<Stmt>();
        }
        case AstStmtKind::TypeDecl: return compile_type_decl(ctx, s);
        case AstStmtKind::EnumDecl: return compile_enum_decl(ctx, s);
        case AstStmtKind::Import: {
            auto r = import_library(ctx, s.name, s.alias);
            if (!r) return pine_fail(r.error());
            return std::optional<Stmt>();
        }
    }
    return std::optional<Stmt>();
}

// ---- User functions ---------------------------------------------------------------

namespace {

// Whether a function body calls request.security() or one of its kin,
// directly or through a function that does (so that the request can follow
// the arguments through every level of calls).
bool makes_request(const CompileContext& ctx, const AstBlock& body) {
    for (const auto& st : body) {
        // The search runs over the printed tree, so a call nested deep inside other expressions or
        // blocks is found without walking them.
        const std::string text = ast_to_string(st);
        for (std::string_view call : {"(call request.security", "(call security"})
            if (text.find(call) != std::string::npos) return true;
        // This map holds functions declared earlier that were themselves found to make a request,
        // so the property spreads along a chain: if f requests, g calls f and h calls g, all three
        // are registered in turn.
        for (const auto& [number, later] : ctx.per_call_site) {
            const std::string call = "(call " + ctx.functions[number].name;
            for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                // The character after the name must end it, or a function "get" would match a call
                // to "getAll". After a false match the search goes on, as a real call may follow.
                const char next = at + call.size() < text.size() ? text[at + call.size()] : '\0';
                if (next == ' ' || next == ')') return true;
            }
        }
    }
    return false;
}

}  // namespace

R<std::uint16_t> compile_function_for_call(CompileContext& ctx, std::uint16_t function,
                                           const std::vector<const AstExpr*>& args) {
    // Ordinary functions keep their number. One listed in per_call_site is compiled afresh for
    // this call, with its parameters defined by the arguments, so two calls of it give two entries
    // in ctx.functions.
    const auto found = ctx.per_call_site.find(function);
    if (found == ctx.per_call_site.end()) return function;
    const CompileContext::PerCallSite& later = found->second;
    // The arguments are written in the caller's names, so the caller's scopes are copied before
    // they are replaced, and stored beside each argument for resolving it later.
    const std::vector<Scope> caller_scopes = ctx.scopes;
    UserFunction fn;
    // This reference is used up before the body is compiled, because compiling the body can append
    // to ctx.functions.
    const UserFunction& decl = ctx.functions[function];
    fn.name = decl.name;
    fn.params = decl.params;
    fn.param_types = decl.param_types;
    for (const auto& d : decl.defaults) fn.defaults.push_back(d ? clone_expr(*d) : nullptr);
    ctx.frames.emplace_back();
    const std::uint64_t frame = ctx.last_frame();
    // A frame number is used again once its frame is popped, so entries left by an earlier
    // function could pass for this one's. They are cleared before the body is compiled and again
    // after it.
    auto forget_frame = [&] {
        std::erase_if(ctx.const_defs, [&](const auto& kv) { return kv.first.first >= frame; });
        std::erase_if(ctx.parsed_defs, [&](const auto& kv) { return kv.first.first >= frame; });
        std::erase_if(ctx.def_scopes, [&](const auto& kv) { return kv.first.first >= frame; });
        std::erase_if(ctx.undefined_reasons, [&](const auto& kv) { return kv.first.first >= frame; });
    };
    forget_frame();
    // The body sees the script's names and its own, as where it was declared.
    std::vector<Scope> saved_scopes = std::move(ctx.scopes);
    // Just the outermost scope is kept: a call made with the scopes script, function and loop
    // gives the body the script's scope plus a new one. The min covers an empty list.
    ctx.scopes.assign(saved_scopes.begin(), saved_scopes.begin() + std::min<std::size_t>(1, saved_scopes.size()));
    push_scope(ctx);
    for (std::size_t i = 0; i < later.params.size(); ++i) {
        const AstParam& p = later.params[i];
        std::uint16_t slot = alloc_slot(ctx);
        if (p.type) ctx.declared_types[{frame, slot}] = *p.type;
        bind_local_name(ctx, p.name, Binding{kBindVariable, slot, frame});
        // A missing or null argument falls back to the declared default. With two parameters and
        // one argument, the second takes its default; if it has none, it gets a slot but no
        // definition.
        const AstExpr* written = i < args.size() ? args[i] : nullptr;
        if (!written) written = p.default_value.get();
        if (written) {
            ctx.parsed_defs[{frame, slot}] = clone_expr(*written);
            ctx.def_scopes[{frame, slot}] = caller_scopes;
        }
    }
    const std::uint32_t saved_depth = ctx.block_depth;
    const std::uint32_t saved_line = ctx.line;
    // The body is compiled under the alias in force where it was declared, which may differ from
    // the one at the call.
    auto saved_alias = std::exchange(ctx.library_alias, later.library_alias);
    // The call may sit inside a loop, but the body begins at its own top level.
    ctx.block_depth = 0;
    auto compiled = compile_block(ctx, later.body);
    ctx.block_depth = saved_depth;
    ctx.library_alias = std::move(saved_alias);
    // After a failure the line stays where the compile stopped.
    if (compiled) ctx.line = saved_line;
    ctx.scopes = std::move(saved_scopes);
    forget_frame();
    // The layout is taken once the body has claimed its slots, and before the frame that owns it
    // is popped.
    fn.layout = std::move(ctx.frames.back());
    ctx.frames.pop_back();
    if (!compiled) return pine_fail(compiled.error());
    fn.body = std::move(*compiled);
    // The number is read after the body is compiled, since calls inside it may have added
    // functions of their own.
    auto number = std::uint16_t(ctx.functions.size());
    ctx.functions.push_back(std::move(fn));
    return number;
}

R<Unit> compile_function_decl(CompileContext& ctx, const std::string& name, const std::vector<AstParam>& params,
                              const AstBlock& body, bool is_method) {
    // A second frame means that a function body is being compiled, and a depth above zero means a
    // nested block.
    if (ctx.frames.size() > 1 || ctx.block_depth > 0)
        return fail(ctx, "Functions can only be declared at the top level of the script.");
    UserFunction fn;
    fn.name = name;
    for (const auto& p : params) {
        fn.params.push_back(p.name);
        fn.param_types.push_back(p.type);
        if (!p.default_value) {
            // A null entry marks a parameter without a default and keeps this list aligned with
            // the parameter names.
            fn.defaults.push_back(nullptr);
            continue;
        }
        // Defaults are compiled before the parameters are bound, so one parameter's default cannot
        // refer to another parameter.
        auto d = compile_expr(ctx, *p.default_value);
        if (!d) return pine_fail(d.error());
        const Expr& x = **d;
        // Accepted are a literal such as 14, a bar field, and a built-in call without arguments.
        bool ok = x.kind == ExprKind::Literal || x.kind == ExprKind::BarField ||
                  (x.kind == ExprKind::NativeCall && x.args.empty());
        if (!ok) return fail(ctx, "A parameter's default value must be a constant.");
        fn.defaults.push_back(std::move(*d));
    }
    // A function that makes a request is not compiled here: its body is stored below and compiled
    // for each call by compile_function_for_call. Methods are compiled at once whatever they
    // contain.
    const bool per_call_site = !is_method && makes_request(ctx, body);
    if (!per_call_site) {
        ctx.frames.emplace_back();
        push_scope(ctx);
        std::uint64_t frame = ctx.last_frame();
        for (const auto& p : params) {
            std::uint16_t slot = alloc_slot(ctx);
            if (p.type) ctx.declared_types[{frame, slot}] = *p.type;
            bind_local_name(ctx, p.name, Binding{kBindVariable, slot, frame});
            ctx.undefined_reasons[{frame, slot}] = is_method ? kMethodParameter : kParameter;
        }
        // The definitions recorded so far are set aside, so the body is compiled without relying
        // on the script's known values. Putting the saved maps back also discards what the body
        // recorded for its own frame. This happens before the error check, so a failed body
        // restores them too.
        auto saved_consts = std::move(ctx.const_defs);
        auto saved_parsed = std::move(ctx.parsed_defs);
        ctx.const_defs.clear();
        ctx.parsed_defs.clear();
        auto compiled = compile_block(ctx, body);
        ctx.const_defs = std::move(saved_consts);
        ctx.parsed_defs = std::move(saved_parsed);
        std::erase_if(ctx.undefined_reasons, [&](const auto& kv) { return kv.first.first >= frame; });
        pop_scope(ctx);
        fn.layout = std::move(ctx.frames.back());
        ctx.frames.pop_back();
        if (!compiled) return pine_fail(compiled.error());
        fn.body = std::move(*compiled);
    }
    // A method is filed with the type of its first parameter: a user type by its stored name,
    // another type as written. Without a written type the receiver stays empty.
    std::optional<std::string> receiver;
    if (is_method && !params.empty() && params[0].type && !params[0].type->empty()) {
        if (auto t = find_user_type(ctx, *params[0].type)) receiver = ctx.types[*t].name;
        else receiver = *params[0].type;
    }
    // A function compiled per call still takes an entry here, with an empty body, because its
    // number is the key to the stored one. The name is entered in the tables after the body is
    // compiled, so the body does not find the function being declared.
    auto number = std::uint16_t(ctx.functions.size());
    ctx.functions.push_back(std::move(fn));
    if (per_call_site) {
        CompileContext::PerCallSite later;
        // The stored function needs its own copies: a library's tree is a local of import_library
        // and is gone when the import returns.
        for (const auto& p : params)
            later.params.push_back(AstParam{p.name, p.default_value ? clone_expr(*p.default_value) : nullptr, p.type});
        for (const auto& st : body) later.body.push_back(clone_stmt(st));
        later.library_alias = ctx.library_alias;
        ctx.per_call_site.emplace(number, std::move(later));
    }
    if (is_method) {
        ctx.methods[name].emplace_back(number, receiver);
    } else {
        // The table points to the latest function of that name, while the overload list keeps the
        // earlier ones as well.
        ctx.function_table[name] = number;
        ctx.overloads[name].push_back(number);
    }
    return Unit{};
}

// ---- Library imports -----------------------------------------------------------------

namespace {

// Takes the part between the first two slashes: "user/Lib/3" and "user/Lib" both give "Lib". A
// path without a slash is returned whole.
std::string library_name_of(const std::string& path) {
    auto first = path.find('/');
    if (first == std::string::npos) return path;
    auto second = path.find('/', first + 1);
    return path.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Functions, types, enums and nested imports are taken over; other statements at the library's top
// level are skipped. The alias in the context must be set, as it is dereferenced here.
R<Unit> walk_library(CompileContext& ctx, const AstBlock& tree) {
    for (const auto& s : tree) {
        switch (s.kind) {
            case AstStmtKind::FuncDecl: {
                ctx.line = s.line;
                // With the alias "m", the function "avg" becomes "m.avg". A method keeps its bare
                // name, since it is filed by name and receiver type.
                std::string qualified = s.is_method ? s.name : *ctx.library_alias + "." + s.name;
                auto r = compile_function_decl(ctx, qualified, s.params, s.body, s.is_method);
                if (!r) return r;
                break;
            }
            case AstStmtKind::TypeDecl:
            case AstStmtKind::EnumDecl: {
                // The tree is const, so the qualified name goes on a copy. The line needs no
                // setting here, as compile_stmt does that itself.
                AstStmt copy = clone_stmt(s);
                copy.name = *ctx.library_alias + "." + s.name;
                auto r = compile_stmt(ctx, copy);
                if (!r) return pine_fail(r.error());
                break;
            }
            case AstStmtKind::Import: {
                ctx.line = s.line;
                auto r = import_library(ctx, s.name, s.alias);
                if (!r) return r;
                break;
            }
            default: break;
        }
    }
    return Unit{};
}

}  // namespace

R<Unit> import_library(CompileContext& ctx, const std::string& path, const std::string& alias) {
    std::string lib = library_name_of(path);
    // Embedded libraries are looked up by the full path and come first. The user's own are matched
    // by name alone, so the other parts of the path play no role for them.
    std::optional<std::string_view> source = embedded_library_source(path);
    if (!source && ctx.env) {
        for (const auto& [name, text] : ctx.env->libraries)
            if (name == lib) {
                source = std::string_view(text);
                break;
            }
    }
    if (!source) {
        // The last part of the path is cut off to find an embedded library that differs just
        // there: a request for "user/Lib/3" when "user/Lib/2" is embedded gets a message naming
        // the latter.
        auto slash = path.rfind('/');
        std::string base = slash == std::string::npos ? path : path.substr(0, slash);
        for (auto embedded : embedded_library_paths()) {
            std::string_view e = embedded;
            if (e.substr(0, e.rfind('/')) == base)
                return fail(ctx, "Orvantis includes " + std::string(e) + ", not " + path + ". Change the import to " +
                                     std::string(e) + ".");
        }
        return fail(ctx, "There's no library called \"" + lib +
                             "\" in your scripts. Add a script that starts with "
                             "library(\"" +
                             lib + "\").");
    }
    // The stack holds the libraries now being imported, so A importing B importing A stops at the
    // second A. Entries are popped when an import ends, so importing one library twice in a row
    // passes.
    for (const auto& on_stack : ctx.import_stack)
        if (on_stack == lib) return fail(ctx, "The library \"" + lib + "\" imports itself.");
    auto tree = parse_syntax_tree(*source);
    if (!tree) return fail(ctx, "In the library \"" + lib + "\": " + pine_error_fmt(tree.error()));
    // Walking the library moves ctx.line through the library's own lines, so the import's line is
    // saved for the restore and for the error below.
    std::uint32_t import_line = ctx.line;
    ctx.import_stack.push_back(lib);
    auto saved_alias = std::move(ctx.library_alias);
    // A nested import puts its own alias in place of the outer one rather than joining the two.
    // The outer alias, the stack and the line are restored whether or not the walk succeeds.
    ctx.library_alias = alias;
    auto r = walk_library(ctx, *tree);
    ctx.library_alias = std::move(saved_alias);
    ctx.import_stack.pop_back();
    ctx.line = import_line;
    if (r) return r;
    const PineError& e = r.error();
    // An error from a nested import already names its library and passes unchanged, so the message
    // tells of the innermost one. Other errors carry the library's line in the text and are
    // reported at the line of the import.
    if (e.message.starts_with("In the library")) return pine_fail(e);
    return pine_fail("In the library \"" + lib + "\" (line " + std::to_string(e.line) + "): " + e.message, import_line);
}

}  // namespace orv::pine::detail
