/*
 * Runs one ta call of a script: it finds the running state that belongs to the call's place in the
 * bar, feeds it the new values and returns the result. host_ta builds a key from the place, looks
 * for a matching site in the HostState, and lets ta_state_new make the state on first use or when
 * a parameter changes. The sites live on from bar to bar. The counters ta_calls, ta_seen and
 * ta_unkeyed number the calls within a bar, so they must start over with each bar for a call to
 * find its earlier state again.
 */
#include "script/host_ta.hpp"

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>

#include <fmt/format.h>

#include "script/host.hpp"

namespace orv::script {

using namespace orv::series;

namespace {

// These values index kTaTable and reach host_ta as plain numbers, so the order must stay the same
// as the table's. The row is also packed into six bits of the site key, which leaves room for
// values up to 63; the last one here is 32.
enum Row : std::size_t {
    Sma,
    Ema,
    Rma,
    Wma,
    Vwma,
    Hma,
    Alma,
    Linreg,
    Stdev,
    Dev,
    Highest,
    Lowest,
    Change,
    Mom,
    Roc,
    Rsi,
    Tr,
    Atr,
    Stoch,
    Cci,
    Cum,
    Mfi,
    Dmi,
    Sar,
    Supertrend,
    Vwap,
    Crossover,
    Crossunder,
    Cross,
    Macd,
    Bb,
    Prev,
    Fixnan
};

// The check comes before the rounding: 14.9 becomes 14, but 0.5 is refused, as are NaN and
// infinity. The name is used for the error text alone.
std::expected<std::size_t, std::string> ta_length(std::string_view name, double v) {
    if (!std::isfinite(v) || v < 1) return std::unexpected(fmt::format("ta.{} needs a length of at least 1.", name));
    v = std::trunc(v);
    // The constant is 2^64. Converting a double that large to a 64-bit integer is undefined, so it
    // is answered with the largest value instead.
    if (v >= 1.8446744073709552e19) return std::numeric_limits<std::size_t>::max();
    return std::size_t(v);
}

// Windows start small and grow, but a length still sizes some states up front
// (alma's weights); keep every length within what a real chart could use.
constexpr std::size_t kMaxLength = 1u << 24;

// Builds an empty state for the row, with NaN parameters meaning "not given". The row must already
// be within kTaTable, because the name is read before the switch.
std::expected<TaState, std::string> ta_state_new(std::size_t row, double p1, double p2, double p3) {
    const std::string_view name = kTaTable[row].name;
    // An overlong length is shortened without an error: 1e9 becomes 16777216.
    auto len = [&](double v) -> std::expected<std::size_t, std::string> {
        auto l = ta_length(name, v);
        if (l && *l > kMaxLength) *l = kMaxLength;
        return l;
    };
    // Only NaN takes the default. A length given as 0 stays 0 and is then refused by ta_length.
    auto or_default = [](double v, double d) { return std::isnan(v) ? d : v; };
// Declares the length under the given name, or returns the error from ta_state_new itself. It
// expands to several statements and two variables, so each case using it needs its own braces.
#define ORV_LEN(var, value)                                \
    auto var##_r = len(value);                             \
    if (!var##_r) return std::unexpected(var##_r.error()); \
    std::size_t var = *var##_r
    switch (row) {
        case Sma: {
            ORV_LEN(l, p1);
            return TaState(sma_new(l));
        }
        case Ema: {
            ORV_LEN(l, p1);
            return TaState(ema_new(l));
        }
        case Rma: {
            ORV_LEN(l, p1);
            return TaState(rma_new(l));
        }
        case Wma: {
            ORV_LEN(l, p1);
            return TaState(wma_new(l));
        }
        case Vwma: {
            ORV_LEN(l, p1);
            return TaState(vwma_new(l));
        }
        case Hma: {
            ORV_LEN(l, p1);
            return TaState(hma_new(l));
        }
        case Alma: {
            ORV_LEN(l, p1);
            return TaState(alma_new(l, or_default(p2, 0.85), or_default(p3, 6), false));
        }
        case Linreg: {
            ORV_LEN(l, p1);
            // The limits sit just inside the 64-bit signed range, so the conversion below is
            // defined even for a huge offset. NaN has to be caught first because clamp would let
            // it through.
            double off = std::isnan(p2) ? 0 : std::trunc(std::clamp(p2, -9.2e18, 9.2e18));
            return TaState(linreg_new(l, std::int64_t(off)));
        }
        case Stdev: {
            ORV_LEN(l, p1);
            return TaState(stdev_new(l, true));
        }
        case Dev: {
            ORV_LEN(l, p1);
            return TaState(dev_new(l));
        }
        case Highest:
        case Lowest: {
            ORV_LEN(l, p1);
            // Both rows share one state type; the flag, true for Highest, is what tells them
            // apart.
            return TaState(TaExtreme{extreme_new(l, row == Highest)});
        }
        case Change:
        case Mom: {
            ORV_LEN(l, or_default(p1, 1));
            return TaState(TaChange{lag_new(l)});
        }
        case Roc: {
            ORV_LEN(l, p1);
            return TaState(TaRoc{lag_new(l)});
        }
        case Rsi: {
            ORV_LEN(l, p1);
            return TaState(rsi_new(l));
        }
        // Just an argument of exactly 1 turns on the first-bar fallback to high - low. The NaN
        // marks that no previous close is known yet.
        case Tr: return TaState(TaTr{kNaN, p1 == 1.0});
        case Atr: {
            ORV_LEN(l, p1);
            return TaState(atr_new(l));
        }
        case Stoch: {
            ORV_LEN(l, p1);
            return TaState(TaStochS{stoch_new(l)});
        }
        case Cci: {
            ORV_LEN(l, p1);
            return TaState(cci_new(l));
        }
        case Cum: return TaState(TaCum{});
        case Mfi: {
            ORV_LEN(l, p1);
            return TaState(mfi_new(l));
        }
        case Dmi: {
            ORV_LEN(a, p1);
            ORV_LEN(b, p2);
            return TaState(dmi_new(a, b));
        }
        case Sar: return TaState(sar_new(or_default(p1, 0.02), or_default(p2, 0.02), or_default(p3, 0.2)));
        case Supertrend: {
            // The script gives the factor first and the period second, while supertrend_new takes
            // them the other way round.
            double factor = or_default(p1, 3);
            ORV_LEN(period, or_default(p2, 10));
            return TaState(supertrend_new(period, factor));
        }
        case Vwap: return TaState(TaVwap{});
        case Crossover:
        case Crossunder:
        case Cross: return TaState(TaCross{});
        case Macd: {
            ORV_LEN(f, or_default(p1, 12));
            ORV_LEN(sl, or_default(p2, 26));
            ORV_LEN(sg, or_default(p3, 9));
            return TaState(TaMacd{ema_new(f), ema_new(sl), ema_new(sg)});
        }
        case Bb: {
            ORV_LEN(l, p1);
            return TaState(TaBb{sma_new(l), stdev_new(l, true)});
        }
        case Prev: {
            double n = std::isnan(p1) ? 1 : p1;
            // The window holds one value more than the distance back, since the current value is
            // pushed before reading. The default of 1 gives a window of 2 and index 1; a distance
            // of 0 gives the current value, and -1 makes the length 0, which is an error.
            ORV_LEN(l, n + 1);
            return TaState(TaPrev{window_new(l), l - 1});
        }
        case Fixnan: return TaState(TaFixnan{});
    }
#undef ORV_LEN
    return std::unexpected(fmt::format("ta.{} doesn't exist.", name));
}

// NaN must equal NaN here. With a plain == a parameter left out would look changed on every bar
// and the state would be rebuilt each time.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TaResult number(double v) {
    TaResult r;
    r.v[0] = v;
    return r;
}
// The count says how many of the three numbers belong to the result; a pair passes NaN as the
// third.
TaResult tuple(double a, double b, double c, std::uint8_t n) {
    TaResult r;
    r.kind = TaResult::Kind::Tuple;
    r.v[0] = a, r.v[1] = b, r.v[2] = c;
    r.count = n;
    return r;
}
TaResult boolean(bool b) {
    TaResult r;
    r.kind = TaResult::Kind::Bool;
    r.b = b;
    return r;
}
TaResult error(std::string e) {
    TaResult r;
    r.kind = TaResult::Kind::Error;
    r.error = std::move(e);
    return r;
}

}  // namespace

// Advances the state by one step per call, so it is not a plain read: the array must hold all five
// numbers, and a second call from the same place in one bar gets a state of its own.
TaResult host_ta(HostState& hs, std::size_t row, const double a[5], std::uint64_t place) {
    if (row >= kTaRows) return error("ta function out of range.");
    const TaRow& info = kTaTable[row];
    const std::size_t s = info.series;
    // Parameters follow the series inputs. With one series p1 is a[1]; with three, p3 would be
    // a[5], which is past the end and reads as NaN.
    auto param = [&](std::size_t i) { return s + i < 5 ? a[s + i] : kNaN; };
    const double p1 = param(0), p2 = param(1), p3 = row == Stoch ? kNaN : param(2);
    // The number of this call within the bar, used below as a first guess at the site's index.
    const std::uint64_t k = hs.ta_calls++;
    std::uint64_t key = 0;
    std::uint32_t occurrence = 0;
    if (place != 0) {
        // Packs place and row into one number: place 5 with row 1 gives 5 * 64 + 1 = 321. The mask
        // keeps the kTaUnkeyed bit clear, so a placed call can't collide with an unplaced one.
        key = ((place & (kTaUnkeyed - 1)) << 6 | row) & (kTaUnkeyed - 1);
        auto seen = std::ranges::find_if(hs.ta_seen, [&](const auto& e) { return e.first == key; });
        // Tells apart repeated calls from one place, as in a loop. The first stores a count of 1
        // and keeps occurrence 0, the second gets 1, the third 2, so each pass has its own state.
        if (seen == hs.ta_seen.end()) hs.ta_seen.emplace_back(key, 1);
        else occurrence = seen->second++;
    } else {
        // Without a place the call is known just by its order among such calls, so a skipped call
        // shifts the ones after it onto other sites.
        key = kTaUnkeyed | hs.ta_unkeyed++;
    }
    auto matches = [&](const TaSite& t) { return t.key == key && t.occurrence == occurrence; };
    TaSite* site = nullptr;
    // When calls come in the same order on each bar the guess hits at once. Otherwise all sites
    // are searched.
    if (k < hs.ta_sites.size() && matches(hs.ta_sites[std::size_t(k)])) {
        site = &hs.ta_sites[std::size_t(k)];
    } else {
        auto it = std::ranges::find_if(hs.ta_sites, matches);
        if (it != hs.ta_sites.end()) site = &*it;
    }
    if (site) {
        // Placed calls carry the row in their key, so this catches unplaced calls whose order
        // changed. It also guarantees that the std::get calls below find the type they ask for.
        if (site->row != row)
            return error(fmt::format(
                "ta.{} ran where ta.{} ran on earlier bars. Call ta functions on every bar, in the same order "
                "(not inside if-blocks): store the result in a local first.",
                info.name, kTaTable[site->row].name));
        // A changed parameter starts the state from nothing: going from length 14 to 20 drops the
        // history. If the new value is refused, the return comes before the site is touched and
        // the old state stays.
        if (!same(site->p1, p1) || !same(site->p2, p2) || !same(site->p3, p3)) {
            auto st = ta_state_new(row, p1, p2, p3);
            if (!st) return error(std::move(st.error()));
            site->state = std::move(*st);
            site->p1 = p1, site->p2 = p2, site->p3 = p3;
        }
    } else {
        auto st = ta_state_new(row, p1, p2, p3);
        if (!st) return error(std::move(st.error()));
        hs.ta_sites.push_back(TaSite{std::move(*st), std::uint8_t(row), p1, p2, p3, key, occurrence});
        // Taken after the push, since growing the vector may move its elements.
        site = &hs.ta_sites.back();
    }
    const double x = a[0];
    // Functions that need the bar read these instead of script arguments. They stay NaN when there
    // is no bar.
    double high = kNaN, low = kNaN, close = kNaN, volume = kNaN;
    if (!hs.bars.empty()) {
        const auto& b = hs.bars.back();
        high = b.high, low = b.low, close = b.close, volume = b.volume;
    }
    TaState& st = site->state;
    switch (row) {
        case Sma: return number(sma_update(std::get<SmaState>(st), x));
        // Both averages keep an EmaState; what differs was fixed when ema_new or rma_new made it.
        case Ema:
        case Rma: return number(ema_update(std::get<EmaState>(st), x));
        case Wma: return number(wma_update(std::get<WmaState>(st), x));
        case Vwma: return number(vwma_update(std::get<VwmaState>(st), x, volume));
        case Hma: return number(hma_update(std::get<HmaState>(st), x));
        case Alma: return number(alma_update(std::get<AlmaState>(st), x));
        case Linreg: return number(linreg_update(std::get<LinregState>(st), x));
        // The update yields the variance, so the root is taken here, and again for Bb.
        case Stdev: return number(std::sqrt(stdev_update(std::get<StdevState>(st), x)));
        case Dev: return number(dev_update(std::get<DevState>(st), x));
        case Highest:
        case Lowest: return number(extreme_update(std::get<TaExtreme>(st).e, x).value);
        case Change:
        case Mom: return number(x - lag_update(std::get<TaChange>(st).lag, x));
        case Roc: {
            double v = lag_update(std::get<TaRoc>(st).lag, x);
            // A zero base gives NaN instead of a division by zero. From 100 to 110 the result is
            // 10.
            return number(v == 0 ? kNaN : 100.0 * (x - v) / v);
        }
        case Rsi: return number(rsi_update(std::get<RsiState>(st), x));
        case Tr: {
            auto& t = std::get<TaTr>(st);
            double pc = t.prev_close;
            // Stored before the early return, so the first bar's close is there for the next bar.
            t.prev_close = close;
            if (std::isnan(pc)) return number(t.handle_na ? high - low : kNaN);
            return number(true_range(high, low, pc));
        }
        case Atr: return number(atr_update(std::get<AtrState>(st), high, low, close));
        case Stoch: return number(stoch_update(std::get<TaStochS>(st).s, x, a[1], a[2]));
        case Cci: return number(cci_update(std::get<CciState>(st), x));
        case Cum: {
            auto& c = std::get<TaCum>(st);
            // Adding one NaN would turn the sum into NaN for good, so a missing value leaves it as
            // it was.
            if (!std::isnan(x)) c.sum += x;
            return number(c.sum);
        }
        case Mfi: return number(mfi_update(std::get<MfiState>(st), x, volume));
        case Dmi: {
            series::Dmi d = dmi_update(std::get<DmiState>(st), high, low, close);
            return tuple(d.plus_di, d.minus_di, d.adx, 3);
        }
        case Sar: return number(sar_update(std::get<SarState>(st), high, low, close));
        case Supertrend: {
            series::Supertrend t = supertrend_update(std::get<SupertrendState>(st), high, low, close);
            return tuple(t.value, t.direction, kNaN, 2);
        }
        case Vwap: {
            auto& v = std::get<TaVwap>(st);
            // The reset comes before adding, so the first bar of a session counts towards that
            // session. Prices 10 and 20 with volumes 100 and 300 give 7000 / 400 = 17.5.
            if (hs.new_session) v = TaVwap{};
            if (!std::isnan(x) && !std::isnan(volume)) {
                v.pv += x * volume;
                v.v += volume;
                v.p2v += x * x * volume;
            }
            return number(v.v == 0 ? kNaN : v.pv / v.v);
        }
        case Crossover:
        case Crossunder:
        case Cross: {
            auto& c = std::get<TaCross>(st);
            const double y = a[1];
            // A cross needs a strict difference now and the opposite side, or equality, on the
            // call before: x going from 2 to 3 against a steady 2 is a cross up. Comparisons with
            // NaN are false, so a missing value gives no cross.
            bool up = x > y && c.px <= c.py;
            bool down = x < y && c.px >= c.py;
            c.px = x, c.py = y;
            return boolean(row == Crossover ? up : row == Crossunder ? down : (up || down));
        }
        case Macd: {
            auto& m = std::get<TaMacd>(st);
            // The signal average is fed the line itself, so both averages must be advanced first.
            // The tuple is line, signal and their difference.
            double line = ema_update(m.fast, x) - ema_update(m.slow, x);
            double sig = ema_update(m.signal, line);
            return tuple(line, sig, line - sig, 3);
        }
        case Bb: {
            auto& b = std::get<TaBb>(st);
            // The multiplier scales the band here and is not part of either state. The tuple is
            // middle, upper, lower.
            double mult = std::isnan(p2) ? 2.0 : p2;
            double basis = sma_update(b.sma, x);
            double d = mult * std::sqrt(stdev_update(b.dev, x));
            return tuple(basis, basis + d, basis - d, 3);
        }
        case Prev: {
            auto& p = std::get<TaPrev>(st);
            // Pushed before the read, so index 0 is the current value and index 1 the one before.
            window_push(p.w, x);
            return number(window_get(p.w, p.n));
        }
        case Fixnan: {
            auto& f = std::get<TaFixnan>(st);
            // Remembers the last real number and repeats it while NaN comes in.
            if (!std::isnan(x)) f.last = x;
            return number(f.last);
        }
    }
    return error("ta function out of range.");
}

}  // namespace orv::script
