// User-type fields read and written through each field's place in the
// script's types, worked out once when the script is lowered. An object of
// a type without the field (or of no user type) is looked up by name, which
// gives the same value or message as before.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

namespace {

class FieldPlacer {
public:
    explicit FieldPlacer(const std::vector<UserType>& types) : types_(types) {}

    void block(Block& b) {
        for (StmtEntry& entry : b) {
            Stmt& s = entry.stmt;
            if (s.kind == StmtKind::FieldAssign && s.field) s.places = places_of(*s.field);
            for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
                if (*x) expr(**x);
            block(s.body);
        }
    }

    void expr(Expr& e) {
        if (e.kind == ExprKind::FieldGet && e.name) {
            e.places = places_of(*e.name);
            sole_place(e);
        }
        for_each_part(
            e, [&](Expr& x) { expr(x); }, [&](Block& b) { block(b); });
        if (e.security) {
            SecurityRequest& r = *e.security;
            for (ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead, &r.expression})
                if (*x) expr(**x);
        }
    }

private:
    // A field only one type has: that type (one more, 0 for none) and the
    // field's place, kept in the node (a field read has no operands of its
    // own there) so that a read of an object of that type looks nothing up.
    static void sole_place(Expr& e) {
        e.operand_at[0] = 0;
        e.operand_at[1] = 0;
        if (!e.places) return;
        const std::vector<std::uint16_t>& at = *e.places;
        std::size_t found = at.size();
        for (std::size_t t = 0; t < at.size(); ++t) {
            if (at[t] == kNoField) continue;
            if (found != at.size()) return;
            found = t;
        }
        if (found >= at.size() || found + 1 >= kNoField) return;
        e.operand_at[0] = std::uint16_t(found + 1);
        e.operand_at[1] = at[found];
    }

    // Each name's table is made once and shared by all its reads and writes;
    // its place in a type is the first field of that name, as the look-up
    // by name finds it.
    FieldPlaces places_of(const std::string& name) {
        FieldPlaces& p = by_name_[name];
        if (p) return p;
        std::vector<std::uint16_t> at(types_.size(), kNoField);
        bool any = false;
        for (std::size_t t = 0; t < types_.size(); ++t) {
            const auto& names = types_[t].field_names;
            for (std::size_t k = 0; k < names.size() && k < kNoField; ++k) {
                if (names[k] == name) {
                    at[t] = std::uint16_t(k);
                    any = true;
                    break;
                }
            }
        }
        if (any) p = std::make_shared<const std::vector<std::uint16_t>>(std::move(at));
        return p;
    }

    const std::vector<UserType>& types_;
    std::map<std::string, FieldPlaces, std::less<>> by_name_;
};

}  // namespace

void place_fields(CompiledScript& program) {
    FieldPlacer placer(program.types);
    placer.block(program.body);
    for (UserFunction& fn : program.functions) {
        placer.block(fn.body);
        for (ExprPtr& d : fn.defaults)
            if (d) placer.expr(*d);
    }
}

namespace {

[[gnu::noinline]] Flow no_fields(PineRuntime& rt, const Value& x) {
    if (x.tag == ValueTag::Na) return rt.fail("Can't read a field of an object that is na.");
    return rt.fail("This value has no fields.");
}

}  // namespace

namespace {

// The field of `e` read from object `x` into `out`.
[[gnu::always_inline]] inline Flow field_of(PineRuntime& rt, const Expr& e, const Value* x, Value& out) {
    PineObject* obj = x->tag == ValueTag::Na ? nullptr : rt.ctx.heap.get_as<PineObject>(*x);
    if (!obj) [[unlikely]]
        return no_fields(rt, *x);
    std::size_t index = 0;
    if (Flow f =
            field_place(rt, e.places.get(), obj->type, e.name ? std::string_view(*e.name) : std::string_view(), index);
        f != Flow::Normal)
        return f;
    // Copied out before `held` (the object's only holder, perhaps) goes.
    out = index < obj->fields.size() ? obj->fields[index] : Value::na();
    return Flow::Normal;
}

[[gnu::noinline]] Flow field_of_made(PineRuntime& rt, const Expr& e, const Expr& object, PineFrame& frame,
                                     PineFrame* outer, Value& out) {
    Value held;
    if (Flow f = ev(rt, object, frame, outer, held); f != Flow::Normal) return f;
    return field_of(rt, e, &held, out);
}

}  // namespace

// An object in a variable is read where it lies; any other is made first.
Flow ev_field_get(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Expr& object = *e.kid[0];
    if (object.kind == ExprKind::FrameVar) [[likely]]
        return field_of(rt, e, &frame.slots[object.slot], out);
    return field_of_made(rt, e, object, frame, outer, out);
}

namespace {

// The field of `e` of the object of heap id `id`; bailed for one that isn't
// an object of a type with that field, which the general read takes.
[[gnu::always_inline]] inline RegValue field_of_id(PineRuntime& rt, const Expr& e, std::uint32_t id) {
    // The heap's look-up (get_as) with the ends compared as places, which
    // spares two divisions by the items' sizes on every read.
    const auto& objects = rt.ctx.heap.objects;
    const std::optional<HeapObject>* held = objects.data() + id;
    if (held >= std::to_address(objects.end()) || !*held) [[unlikely]]
        return kBailed;
    const PineObject* obj = std::get_if<PineObject>(&**held);
    if (!obj) [[unlikely]]
        return kBailed;
    std::uint16_t k = e.operand_at[1];
    if (std::uint32_t(obj->type) + 1 != e.operand_at[0]) [[unlikely]] {
        const std::vector<std::uint16_t>* places = e.places.get();
        if (!places || obj->type >= places->size()) return kBailed;
        k = (*places)[obj->type];
        if (k == kNoField) return kBailed;
    }
    const Value* field = obj->fields.data() + k;
    return field < std::to_address(obj->fields.end()) ? reg_of(*field) : kRegNa;
}

// The same of the object in register `r`, bailed for any other value.
[[gnu::always_inline]] inline RegValue field_reg(PineRuntime& rt, const Expr& e, RegValue r) {
    if (tag_of(r) != ValueTag::Object) [[unlikely]]
        return kBailed;
    return field_of_id(rt, e, value_of(r).small);
}

}  // namespace

RegValue reg_field(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_eval(rt, *e.kid[0], frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return kBailed;
    return field_reg(rt, e, r);
}

// An object held in a variable (a parameter of a function put in place, a
// loop's item) read where it lies, with no call of the variable's form.
RegValue reg_field_slot(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*) {
    // An object's id is the slot's own word: no register value is made of it.
    const Value& held = frame.slots[e.kid[0]->slot];
    if (held.tag != ValueTag::Object) [[unlikely]]
        return kBailed;
    return field_of_id(rt, e, held.small);
}

Flow assign_field(PineRuntime& rt, const Stmt& s, const std::vector<std::uint16_t>* places, PineFrame& frame,
                  PineFrame* outer, Value& out) {
    Value obj, v;
    if (Flow f = ev(rt, *s.a, frame, outer, obj); f != Flow::Normal) return f;
    if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
    if (obj.tag != ValueTag::Object) return rt.fail("Can't set a field of an object that is na.");
    PineObject* o = rt.ctx.heap.get_as<PineObject>(obj);
    if (!o) return rt.fail("This value has no fields.");
    std::size_t index = 0;
    if (field_place(rt, places, o->type, s.field ? std::string_view(*s.field) : std::string_view(), index) !=
        Flow::Normal)
        return Flow::Error;
    if (o->fields.size() < index + 1) o->fields.resize(index + 1);
    if (s.op != Operator::Assign) v = binary_op(s.op, o->fields[index], v);
    o->fields[index] = v;
    out = std::move(v);
    return Flow::Normal;
}

Flow exec_field_assign(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return assign_field(rt, s, s.places.get(), frame, outer, out);
}

}  // namespace orv::pine::detail
