// Pieces the ta.* modules share: finding a call site's state for its key, the
// flag reading, and the call-site window.
#pragma once

#include <cmath>

#include "pine/natives/ta.hpp"

namespace orv::pine::detail {

// A flag argument: na or absent gives the default, other non-numbers true.
inline bool arg_flag(const Value& v, bool d) { return v.tag == ValueTag::Na ? d : truth(v); }

// Finds or rebuilds the call site's state for this key.
template <class S, class Make>
S& state_for(std::optional<TaSlot>& slot, std::uint64_t key, Make&& make) {
    if (!slot || slot->key != key || !std::holds_alternative<S>(slot->state)) slot = TaSlot{key, TaState{make()}};
    return std::get<S>(slot->state);
}

// The call site's window of maximum length n (0 counts as 1) after pushing x.
inline series::RollingWindow& call_site_window(std::optional<TaSlot>& slot, std::size_t n, double x) {
    if (n == 0) n = 1;
    auto& w = state_for<series::RollingWindow>(slot, n, [&] { return series::window_new(n); });
    series::window_push(w, x);
    return w;
}

inline Value float_tuple3(double a, double b, double c) {
    return Value::make_tuple({Value::floating(a), Value::floating(b), Value::floating(c)});
}

// Members beyond the averages, dispersion, extremes and oscillators.
PineResult<Value> ta_call_more(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);

}  // namespace orv::pine::detail
