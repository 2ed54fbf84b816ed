// Pieces the ta.* families share: finding a call site's state for its key,
// the flag reading, the call-site window, the handler and the table row.
#pragma once

#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"
#include "pine/natives/ta.hpp"
#include "pine/natives/ta_numeric.hpp"

namespace orv::pine::detail {

// A flag argument: na or absent gives the default, other non-numbers true.
inline bool arg_flag(const Value& v, bool d) { return v.tag == ValueTag::Na ? d : truth(v); }

// Finds or rebuilds the call site's state for this key.
template <class S, class Make>
S& state_for(std::optional<TaSlot>& slot, std::uint64_t key, Make&& make) {
    if (!slot || slot->key != key || !std::holds_alternative<S>(slot->state)) slot = TaSlot{key, TaState{make()}};
    return std::get<S>(slot->state);
}

// A call whose length changes reads the newest `length` values of those its
// call site was given: a windowed state is given the new length and keeps
// its values (series::relength), as many as the longest length seen; the
// others are made afresh for it.
inline void relength(TaSma& s, std::size_t n) {
    series::relength(s.sma, n);
    s.ahead.drop();  // worked out for the length before
}
inline void relength(TaBands& s, std::size_t n) {
    s.length = n == 0 ? 1 : n;
    series::window_widen(s.mean, s.length);
    series::window_widen(s.dev, s.length);
}
inline void relength(TaCmo& s, std::size_t n) {
    series::relength(s.up, n);
    series::relength(s.down, n);
}
inline void relength(TaTwoWindows& s, std::size_t n) {
    series::window_widen(s.a, n);
    series::window_widen(s.b, n);
}

struct AnyShape {
    template <class S>
    bool operator()(const S&) const {
        return true;
    }
};

// The call site's state for `key` and its length: a state of the kind built
// for another key given the length where it can take it and `same_shape`
// holds (its other settings are this call's), else made by `make`.
template <class S, class Make, class SameShape = AnyShape>
S& state_of_length(std::optional<TaSlot>& slot, std::uint64_t key, std::size_t length, Make&& make,
                   SameShape&& same_shape = {}) {
    if constexpr (requires(S & s) { relength(s, length); }) {
        if (slot && slot->key != key)
            if (S* s = std::get_if<S>(&slot->state); s && same_shape(*s)) {
                relength(*s, length);
                slot->key = key;
                return *s;
            }
    }
    return state_for<S>(slot, key, make);
}

// The call site's window of at least n values (0 counts as 1) after pushing
// x: it keeps as many as the longest n asked for.
inline series::RollingWindow& call_site_window(std::optional<TaSlot>& slot, std::size_t n, double x) {
    if (n == 0) n = 1;
    auto& w = state_for<series::RollingWindow>(slot, 0, [&] { return series::window_new(n); });
    series::window_widen(w, n);
    series::window_push(w, x);
    return w;
}

// Reads the lengths at the given argument positions into out; the first bad one fails.
inline PineResult<std::int64_t> first_bad_length(std::span<const Value> args, std::initializer_list<std::size_t> at,
                                                 std::int64_t* out) {
    std::size_t k = 0;
    for (std::size_t i : at) {
        auto n = arg_length(arg_at(args, i));
        if (!n) return pine_fail(n.error());
        out[k++] = *n;
    }
    return 0;
}

inline Value fl(double x) { return Value::floating(x); }
// A checked length as a count, and as a state-key part.
inline std::size_t sz(std::int64_t n) { return std::size_t(n); }
inline double ulen(std::int64_t n) { return double(std::uint64_t(n)); }

inline Value float_tuple3(double a, double b, double c) {
    return Value::make_tuple({Value::floating(a), Value::floating(b), Value::floating(c)});
}

// Each family's dispatch over its own members (the members its table lists).
using TaFamilyCall = PineResult<Value> (*)(TaFn, std::optional<TaSlot>&, std::span<const Value>, const TaBar&);
PineResult<Value> ta_average_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);
PineResult<Value> ta_oscillator_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args,
                                     const TaBar& bar);
PineResult<Value> ta_trend_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);
PineResult<Value> ta_other_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);

inline void collect_value_ids(const Value& v, std::vector<std::uint32_t>& out) {
    if (v.tag == ValueTag::Object) out.push_back(v.small);
    for (const Value& e : v.items()) collect_value_ids(e, out);
}

// A ta.* call site's cell.
struct TaCell final : BuiltinState {
    std::optional<TaSlot> slot;
    std::unique_ptr<BuiltinState> clone() const override { return std::make_unique<TaCell>(*this); }
    // ta.valuewhen and ta.change remember whole values, objects among them.
    void collect_ids(std::vector<std::uint32_t>& out) const override {
        if (!slot) return;
        if (const auto* w = std::get_if<TaValueWhen>(&slot->state))
            for (const Value& v : w->values) collect_value_ids(v, out);
        if (const auto* ch = std::get_if<TaChange>(&slot->state))
            for (const Value& v : ch->past) collect_value_ids(v, out);
    }
};

inline TaBar ta_bar(const SymbolContext& c) {
    TaBar b;
    if (c.bar_len() > 0) {
        const PineBar& x = c.bar_back(0);
        b.open = x.open;
        b.high = x.high;
        b.low = x.low;
        b.close = x.close;
        b.volume = x.volume;
    }
    b.bar_index = std::uint64_t(c.bar_index);
    b.new_session = c.new_session;
    return b;
}

// A member's handler calls its family's dispatch directly.
template <TaFn F, TaFamilyCall Family>
NativeResult ta_handler(SymbolContext& c, const std::vector<Value>& a, Value& state) {
    if constexpr (F == TaFn::Iii || F == TaFn::Wvad) {
        std::optional<TaSlot> none;  // these two keep no state
        return Family(F, none, a, ta_bar(c));
    } else {
        return Family(F, handler_support::cell_of<TaCell>(state).slot, a, ta_bar(c));
    }
}

// A family table's row for one member: its Pine name comes from the member.
template <TaFn F, TaFamilyCall Family>
constexpr BuiltinRow ta_row(std::string_view params, BuiltinFlags flags) {
    return BuiltinRow{ta_name(F), params, flags, &ta_handler<F, Family>, ta_numeric_call<F>()};
}

}  // namespace orv::pine::detail
