// The ta.* entry point (ta.hpp declares it): each member is served by the dispatch of the family
// whose table lists it (averages and bands, oscillators, trend and
// volatility, the rest).
#include "pine/natives/ta.hpp"

#include <array>
#include <unordered_map>

#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

std::optional<TaFn> ta_fn(std::string_view name) {
    static const std::unordered_map<std::string_view, TaFn> fns = [] {
        std::unordered_map<std::string_view, TaFn> m;
        for (std::size_t i = 0; i < kTaBuiltins.size(); ++i) m[kTaBuiltins[i]] = TaFn(i);
        return m;
    }();
    auto it = fns.find(name);
    if (it == fns.end()) return std::nullopt;
    return it->second;
}

namespace {

using Dispatch = std::array<detail::TaFamilyCall, kTaBuiltins.size()>;

const Dispatch& family_dispatch() {
    static const Dispatch d = [] {
        Dispatch out{};
        const std::pair<BuiltinRows, detail::TaFamilyCall> families[] = {
            {ta_average_builtins(), &detail::ta_average_call},
            {ta_oscillator_builtins(), &detail::ta_oscillator_call},
            {ta_trend_builtins(), &detail::ta_trend_call},
            {ta_other_builtins(), &detail::ta_other_call},
        };
        for (const auto& [rows, call] : families)
            for (const BuiltinRow& r : rows)
                if (auto fn = ta_fn(r.name)) out[std::size_t(*fn)] = call;
        return out;
    }();
    return d;
}

}  // namespace

PineResult<Value> ta_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    const detail::TaFamilyCall call = family_dispatch()[std::size_t(fn)];
    if (!call) return Value::floating(series::kNaN);
    return call(fn, slot, args, bar);
}

}  // namespace orv::pine
