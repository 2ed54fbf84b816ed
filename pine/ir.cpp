/*
 * Deep-copies the executable tree. The three clone functions call one another through expressions,
 * statements and blocks, so a copy owns its child nodes, while inlined calls, method tables, field
 * places and names stay shared with the source. Members are copied one by one, and one without a
 * line here keeps its default in the copy. Evaluator pointers carry over unchanged, since they
 * name functions and not nodes.
 */
#include "pine/ir.hpp"

namespace orv::pine {

namespace {
// A null child stays null, so optional parts stay absent and an empty place among arguments keeps
// its position.
ExprPtr clone_opt(const ExprPtr& e) { return e ? clone_expr(*e) : nullptr; }
}  // namespace

ExprPtr clone_expr(const Expr& e) {
    auto c = std::make_unique<Expr>();
    c->kind = e.kind;
    c->value = e.value;
    c->slot = e.slot;
    c->number = e.number;
    c->call_site = e.call_site;
    c->state_slot = e.state_slot;
    c->code = e.code;
    c->op = e.op;
    c->lazy = e.lazy;
    c->flat = e.flat;
    c->held = e.held;
    for (const auto& a : e.args) c->args.push_back(clone_opt(a));
    // These point into the copy's own `args`, so that loop must run first; copied as they stand,
    // they would dangle once the source tree was freed. A null entry in the source stays null.
    for (std::size_t k = 0; k < std::size(c->kid); ++k)
        c->kid[k] = e.kid[k] && k < c->args.size() ? c->args[k].get() : nullptr;
    c->receiver = clone_opt(e.receiver);
    c->arg_names = e.arg_names;
    c->candidates = e.candidates;
    c->methods = e.methods;
    c->name = e.name;
    c->places = e.places;
    c->native = e.native;
    c->offset = e.offset;
    c->operand_at[0] = e.operand_at[0];
    c->operand_at[1] = e.operand_at[1];
    c->eval = e.eval;
    c->test = e.test;
    c->reg = e.reg;
    c->num = e.num;
    c->flat_test = e.flat_test;
    c->inlined = e.inlined;
    for (const auto& b : e.branches) c->branches.push_back(Branch{clone_opt(b.condition), clone_block(b.body)});
    if (e.else_block) c->else_block = clone_block(*e.else_block);
    if (e.security) {
        // A fresh request rather than a shared pointer: its five trees are cloned too, so changing
        // one copy's request leaves the other's alone.
        auto s = std::make_shared<SecurityRequest>();
        const auto& o = *e.security;
        s->symbol = clone_opt(o.symbol);
        s->timeframe = clone_opt(o.timeframe);
        s->gaps = clone_opt(o.gaps);
        s->lookahead = clone_opt(o.lookahead);
        s->expression = clone_opt(o.expression);
        s->layout = o.layout;
        s->site = o.site;
        s->bar_depth = o.bar_depth;
        s->lower_tf = o.lower_tf;
        c->security = std::move(s);
    }
    return c;
}

Stmt clone_stmt(const Stmt& s) {
    // `straight` stays empty in the copy, as its steps hold plain pointers to nodes and entries of
    // the source tree.
    Stmt c;
    c.kind = s.kind;
    c.value = clone_opt(s.value);
    c.a = clone_opt(s.a);
    c.b = clone_opt(s.b);
    c.c = clone_opt(s.c);
    c.color = clone_opt(s.color);
    c.slot = s.slot;
    c.index_slot = s.index_slot;
    c.index_flag = s.index_flag;
    c.number = s.number;
    c.op = s.op;
    c.mode = s.mode;
    c.targets = s.targets;
    c.field = s.field;
    c.places = s.places;
    c.body = clone_block(s.body);
    c.exec = s.exec;
    c.form = s.form;
    c.constant = s.constant;
    c.lifted = s.lifted;
    c.gives = s.gives;
    c.end_fixed = s.end_fixed;
    c.whole = clone_opt(s.whole);
    c.whole_form = s.whole_form;
    for (const auto& x : s.before) c.before.push_back(clone_opt(x));
    return c;
}

Block clone_block(const Block& b) {
    Block out;
    out.reserve(b.size());
    for (const auto& e : b) out.push_back(StmtEntry{e.line, clone_stmt(e.stmt)});
    return out;
}

}  // namespace orv::pine
