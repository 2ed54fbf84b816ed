// Operators on the script's variables in a function's loop (atr * mult),
// worked out once before the loop into a slot of the function's frame that
// the operator's register form then reads: a function can't change the
// script's variables, so every pass would make the same value again.
#include <array>
#include <map>
#include <optional>

#include "pine/exec/forms.hpp"

namespace orv::pine::detail {

namespace {

bool outer_leaf(const Expr& x) {
    if (x.kind == ExprKind::GlobalVar) return true;
    return x.kind == ExprKind::Literal && (x.value.tag == ValueTag::Int || x.value.tag == ValueTag::Float);
}

// An operator of two such leaves, one of them a variable, that neither fails
// nor changes anything: - * / % of numbers (+ may join texts, which may fail).
bool holdable(const Expr& e) {
    if (e.kind != ExprKind::BinaryOp || e.held || e.args.size() != 2 || !e.args[0] || !e.args[1]) return false;
    if (e.op != Operator::Sub && e.op != Operator::Mul && e.op != Operator::Div && e.op != Operator::Mod) return false;
    const Expr& l = *e.args[0];
    const Expr& r = *e.args[1];
    return (l.kind == ExprKind::GlobalVar || r.kind == ExprKind::GlobalVar) && outer_leaf(l) && outer_leaf(r);
}

// A statement's expressions (a loop's body is its own).
std::array<ExprPtr*, 5> parts(Stmt& s) { return {&s.value, &s.a, &s.b, &s.c, &s.color}; }

class Holder {
public:
    explicit Holder(FrameLayout& layout) : layout_(layout) {}

    // The loops of `b` (and of the blocks its statements hold) each get the
    // declarations of their operators' slots just before them.
    void block(Block& b) {
        for (std::size_t k = 0; k < b.size(); ++k) {
            if (!is_loop(b[k].stmt.kind)) {
                Stmt& s = b[k].stmt;
                for (ExprPtr* x : parts(s))
                    if (*x) blocks_of(**x);
                continue;
            }
            std::vector<StmtEntry> made;
            by_key_.clear();
            take_loop(b[k], made);
            const std::size_t n = made.size();
            b.insert(b.begin() + std::ptrdiff_t(k), std::make_move_iterator(made.begin()),
                     std::make_move_iterator(made.end()));
            k += n;
        }
    }

private:
    using Key = std::array<std::int64_t, 7>;

    // The blocks an expression holds (an if's, a switch's), for their loops.
    void blocks_of(Expr& e) {
        if (e.security) return;
        for_each_part(
            e, [&](Expr& x) { blocks_of(x); }, [&](Block& b) { block(b); });
    }

    // Every part of a loop that runs as it passes: its body, a while's
    // condition, a for's end (read again on each pass in version 6).
    void take_loop(StmtEntry& loop, std::vector<StmtEntry>& made) {
        Stmt& s = loop.stmt;
        if (s.kind == StmtKind::WhileLoop && s.value) take(*s.value, loop.line, made);
        if (s.kind == StmtKind::ForRange && s.a) take(*s.a, loop.line, made);
        take_block(s.body, loop.line, made);
    }

    void take_block(Block& b, std::uint32_t line, std::vector<StmtEntry>& made) {
        for (StmtEntry& entry : b) {
            Stmt& s = entry.stmt;
            for (ExprPtr& x : s.before)
                if (x) take(*x, line, made);
            for (ExprPtr* x : parts(s))
                if (*x) take(**x, line, made);
            take_block(s.body, line, made);
        }
    }

    void take(Expr& e, std::uint32_t line, std::vector<StmtEntry>& made) {
        // A request's expression works in a frame of its own.
        if (e.security) return;
        if (holdable(e)) {
            if (const auto slot = slot_for(e, line, made)) {
                e.held = true;
                e.slot = *slot;
            }
            return;
        }
        for_each_part(
            e, [&](Expr& x) { take(x, line, made); }, [&](Block& b) { take_block(b, line, made); });
    }

    static void leaf_key(const Expr& x, std::int64_t* at) {
        at[0] = std::int64_t(x.kind);
        at[1] = x.kind == ExprKind::GlobalVar ? x.slot : std::int64_t(x.value.tag);
        at[2] = x.kind == ExprKind::GlobalVar ? 0 : x.value.i;
    }

    // The slot the loop's declaration works `e` out into, one for the same
    // operator on the same leaves; none once the frame has no room.
    std::optional<std::uint16_t> slot_for(const Expr& e, std::uint32_t line, std::vector<StmtEntry>& made) {
        Key key{};
        key[0] = std::int64_t(e.op);
        leaf_key(*e.args[0], key.data() + 1);
        leaf_key(*e.args[1], key.data() + 4);
        if (const auto it = by_key_.find(key); it != by_key_.end()) return it->second;
        if (layout_.slot_count + 1 >= kMostSlots) return std::nullopt;
        const auto slot = std::uint16_t(layout_.slot_count);
        ++layout_.slot_count;
        if (layout_.history.size() < layout_.slot_count) layout_.history.resize(layout_.slot_count, 0);
        StmtEntry d;
        d.line = line;
        d.stmt.kind = StmtKind::Declare;
        d.stmt.slot = slot;
        d.stmt.value = clone_expr(e);
        made.push_back(std::move(d));
        by_key_.emplace(key, slot);
        return slot;
    }

    static constexpr std::uint64_t kMostSlots = 0xFF00;
    FrameLayout& layout_;
    std::map<Key, std::uint16_t> by_key_;
};

}  // namespace

void hold_loop_operators(CompiledScript& program) {
    for (UserFunction& fn : program.functions) Holder(fn.layout).block(fn.body);
}

bool held_operator_node(const Expr& e) { return e.held && e.reg == reg_slot; }

}  // namespace orv::pine::detail
