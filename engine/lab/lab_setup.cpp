// The lab setup's saved document, read and written through the shared JSON
// field tables.
#include "engine/lab/lab_setup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

namespace orv::engine {

// The spellings in the saved document. Position is the only link between a name and its
// enumerator, so each list has to follow its enum's order; swapping two names would give saved
// setups another meaning.
constexpr std::array<std::string_view, 4> lab_mode_names{"Optimize", "WalkForward", "MonteCarlo", "Portfolio"};
constexpr std::array<std::string_view, 3> search_method_names{"Grid", "Random", "Bayesian"};
constexpr std::array<std::string_view, 8> objective_names{
    "NetProfit", "ProfitFactor", "Sharpe", "Sortino", "PercentProfitable", "MaxDrawdown", "ReturnOverDrawdown", "Cagr"};
constexpr std::array<std::string_view, 2> mc_method_names{"Shuffle", "Bootstrap"};

// The argument only selects the overload by its type; its value is never read.
std::span<const std::string_view> variant_names(LabMode) { return lab_mode_names; }
std::span<const std::string_view> variant_names(SearchMethod) { return search_method_names; }
std::span<const std::string_view> variant_names(Objective) { return objective_names; }
std::span<const std::string_view> variant_names(McMethod) { return mc_method_names; }

namespace {

using base::json::Field;
using base::json::field;
using base::json::Need;
using base::json::Reader;
using base::json::Record;
using base::json::VariantTag;
using base::json::Writer;

// Indexed by `Universe::index()` when writing and matched against `tag.index` when reading, so the
// order has to be that of the variant's alternatives.
constexpr std::array<std::string_view, 2> universe_names{"Watchlist", "Preset"};
// Follows the order of the alternatives in `Range`. `read_range` also relies on the numbers
// themselves: 0 is Int, 1 Float, 2 Bool and 3 Choice.
constexpr std::array<std::string_view, 4> range_names{"Int", "Float", "Bool", "Choice"};

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Only "ruin_pct" has a writer of its own: a non-finite value is saved as the default of a fresh
// `McSetup`.
constexpr Field<McSetup> mc_fields[] = {
    field<&McSetup::runs>("runs"),
    field<&McSetup::method>("method"),
    {"ruin_pct", [](Reader& r, McSetup& m) { return base::json::read_json(r, m.ruin_pct); },
     [](Writer& w, const McSetup& m) { w.f64(finite_or(m.ruin_pct, McSetup{}.ruin_pct)); }},
    field<&McSetup::seed>("seed"),
};
constexpr Record<McSetup> mc_record{"struct McSetup", mc_fields};

constexpr Field<IntRange> int_range_fields[] = {field<&IntRange::from>("from"), field<&IntRange::to>("to"),
                                                field<&IntRange::step>("step")};
constexpr Record<IntRange> int_range_record{"struct IntRange", int_range_fields};

constexpr Field<FloatRange> float_range_fields[] = {field<&FloatRange::from>("from"), field<&FloatRange::to>("to"),
                                                    field<&FloatRange::step>("step")};
constexpr Record<FloatRange> float_range_record{"struct FloatRange", float_range_fields};

// The finite form of a float range with the meaning `expand_param_range` gives
// it: a bound that is not a number stands for the other one, a step that is
// not a number means one step over the span.
FloatRange finite_range(FloatRange f) {
    // Both flags are taken before anything changes, and `from` is repaired first, so `to` can copy
    // a finite value. NaN to 5 becomes 5 to 5, 2 to infinity becomes 2 to 2, and two bad bounds
    // become 0 to 0.
    const bool from_ok = std::isfinite(f.from), to_ok = std::isfinite(f.to);
    if (!from_ok) f.from = to_ok ? f.to : 0.0;
    if (!to_ok) f.to = f.from;
    if (!std::isfinite(f.step)) f.step = 0.0;
    return f;
}

// Reads what `write_range` writes, and Bool in its object form too. On false, `out` may already
// hold a partly read range, so the caller has to discard it.
bool read_range(Reader& r, Range& out) {
    VariantTag tag;
    if (!begin_variant(r, range_names, tag)) return false;
    if (tag.index == 2) {
        // In the object form the empty payload has to be consumed before `end_variant` can close
        // the object. The bare string has neither payload nor closing step.
        if (tag.object_form && !r.read_unit()) return false;
        out = BoolRange{};
        return !tag.object_form || base::json::end_variant(r);
    }
    // The remaining kinds carry data, so a bare "Int" or "Choice" is refused.
    if (!tag.object_form) return base::json::fail_unit_for_data(r);
    bool ok = false;
    switch (tag.index) {
        case 0: {
            IntRange v;
            ok = read_record(r, v, int_range_record);
            out = v;
            break;
        }
        case 1: {
            FloatRange v;
            ok = read_record(r, v, float_range_record);
            out = v;
            break;
        }
        // Index 3, Choice: the payload is the list of values itself, with no object around it.
        default: {
            ChoiceRange v;
            ok = base::json::read_json(r, v.values);
            out = std::move(v);
        }
    }
    return ok && base::json::end_variant(r);
}

// Bool alone takes the bare string form, because it has nothing to store.
void write_range(Writer& w, const Range& range) {
    if (std::holds_alternative<BoolRange>(range)) {
        w.string("Bool");
        return;
    }
    w.begin_object();
    w.key(range_names[range.index()]);
    // Float ranges pass through `finite_range` on the way out, so the saved text stays readable as
    // numbers; the range in memory is left alone.
    if (const auto* i = std::get_if<IntRange>(&range)) write_record(w, *i, int_range_record);
    else if (const auto* f = std::get_if<FloatRange>(&range)) write_record(w, finite_range(*f), float_range_record);
    else base::json::write_json(w, std::get<ChoiceRange>(range).values);
    w.end_object();
}

// "range" needs its own pair of functions because a variant isn't stored as a plain member value.
constexpr Field<ParamRow> row_fields[] = {
    field<&ParamRow::id>("id"),
    field<&ParamRow::title>("title"),
    field<&ParamRow::on>("on"),
    {"range", [](Reader& r, ParamRow& p) { return read_range(r, p.range); },
     [](Writer& w, const ParamRow& p) { write_range(w, p.range); }},
};
constexpr Record<ParamRow> row_record{"struct ParamRow", row_fields};

// The saved form's universe, shared with the screener (declared in the header).
}  // namespace

// Both kinds carry data, so there is no bare string form: {"Watchlist": 7} holds an id and
// {"Preset": "name"} a name. `out` is replaced only after the payload has been read, though
// closing the object can still fail after that.
bool read_json(Reader& r, Universe& out) {
    VariantTag tag;
    if (!begin_variant(r, universe_names, tag)) return false;
    if (!tag.object_form) return base::json::fail_unit_for_data(r);
    if (tag.index == 0) {
        WatchlistUniverse u;
        if (!base::json::read_json(r, u.id)) return false;
        out = u;
    } else {
        PresetUniverse u;
        if (!base::json::read_json(r, u.name)) return false;
        out = std::move(u);
    }
    return base::json::end_variant(r);
}

// The key comes from the variant's index, so it always names the alternative whose payload
// follows.
void write_json(Writer& w, const Universe& u) {
    w.begin_object();
    w.key(universe_names[u.index()]);
    if (const auto* wl = std::get_if<WatchlistUniverse>(&u)) w.sint(wl->id);
    else w.string(std::get<PresetUniverse>(u).name);
    w.end_object();
}

namespace {

// Clears the map first, so rows from before the read don't mix with the loaded ones. If a key
// occurs twice, the later list replaces the earlier one. One bad row fails the whole read, and
// keys read before it stay in the map.
bool read_params(Reader& r, LabSetup& s) {
    s.params.clear();
    return base::json::read_map(r, [&](Reader& rr, const std::string& key) {
        std::vector<ParamRow> rows;
        bool ok = base::json::read_array(rr, [&](Reader& e) {
            // The row is added first and filled in place; if that fails, `rows` is dropped without
            // reaching the map.
            rows.emplace_back();
            return read_record(e, rows.back(), row_record);
        });
        if (ok) s.params.insert_or_assign(key, std::move(rows));
        return ok;
    });
}

// Writes every row, ticked or not, so an unticked row keeps its range for the next time.
void write_params(Writer& w, const LabSetup& s) {
    w.begin_object();
    for (const auto& [id, rows] : s.params) {
        w.key(id);
        w.begin_array();
        for (const auto& row : rows) write_record(w, row, row_record);
        w.end_array();
    }
    w.end_object();
}

// The one list for both directions: a `LabSetup` member without a row here is neither saved nor
// loaded.
constexpr Field<LabSetup> setup_fields[] = {
    field<&LabSetup::mode>("mode", Need::Default),
    field<&LabSetup::method>("method", Need::Default),
    field<&LabSetup::trials>("trials", Need::Default),
    field<&LabSetup::objective>("objective", Need::Default),
    field<&LabSetup::min_trades>("min_trades", Need::Default),
    field<&LabSetup::in_sample>("in_sample", Need::Default),
    field<&LabSetup::out_sample>("out_sample", Need::Default),
    field<&LabSetup::anchored>("anchored", Need::Default),
    {"mc", [](Reader& r, LabSetup& s) { return read_record(r, s.mc, mc_record); },
     [](Writer& w, const LabSetup& s) { write_record(w, s.mc, mc_record); }, Need::Default},
    {"universe", [](Reader& r, LabSetup& s) { return read_json(r, s.universe); },
     [](Writer& w, const LabSetup& s) { write_json(w, s.universe); }, Need::Default},
    field<&LabSetup::port_bars>("port_bars", Need::Default),
    {"params", read_params, write_params, Need::Default},
};
constexpr Record<LabSetup> setup_record{"struct LabSetup", setup_fields};

}  // namespace

// Copies the rows that are switched on, in their order. The result is empty when none are, and the
// ranges aren't checked here; that is `lab_range_problem`'s part.
std::vector<LabParam> ticked_params(const std::vector<ParamRow>& rows) {
    std::vector<LabParam> out;
    for (const auto& row : rows)
        if (row.on) out.push_back(LabParam{row.range, row.id, row.title});
    return out;
}

// Writes the setup as it stands, without applying the limits; `read_lab_setup_text` applies them
// when the text is read.
std::string lab_setup_json(const LabSetup& setup) {
    std::string out;
    Writer w(out);
    write_record(w, setup, setup_record);
    return out;
}

// Works on its own copy and pulls each number to the nearest limit. The ranges in `params` are not
// touched.
LabSetup lab_setup_within_limits(LabSetup s) {
    auto hold = [](auto& v, LabLimit l) {
        using T = std::remove_reference_t<decltype(v)>;
        // `std::clamp` would hand NaN straight back, since its comparisons with NaN are false, so
        // NaN is set to the low limit. Infinities clamp normally.
        if constexpr (std::is_floating_point_v<T>) {
            v = std::isnan(v) ? T(l.lo) : std::clamp(v, T(l.lo), T(l.hi));
        } else {
            // The limits are converted to the member's own type, so they must fit in it.
            v = std::clamp(v, T(l.lo), T(l.hi));
        }
    };
    hold(s.trials, kLabTrialsLimit);
    hold(s.min_trades, kLabMinTradesLimit);
    hold(s.in_sample, kLabInSampleLimit);
    hold(s.out_sample, kLabOutSampleLimit);
    hold(s.mc.runs, kLabMcRunsLimit);
    hold(s.mc.ruin_pct, kLabRuinPctLimit);
    hold(s.port_bars, kLabPortBarsLimit);
    return s;
}

namespace {

enum class LabField : std::uint8_t { Trials, MinTrades, InSample, OutSample, McRuns, RuinPct, PortBars };

// What a field is called and allowed to hold, for the check and its message alike. `unit` is
// appended directly after the upper limit, so it brings its own leading space.
struct LabFieldRule {
    std::string_view label;
    LabLimit limit;
    bool whole = true;
    std::string_view unit;
};

LabFieldRule lab_field_rule(LabField f) {
    switch (f) {
        case LabField::Trials: return {"Runs", kLabTrialsLimit, true, ""};
        case LabField::MinTrades: return {"Fewest trades", kLabMinTradesLimit, true, ""};
        case LabField::InSample: return {"In-sample bars", kLabInSampleLimit, true, ""};
        case LabField::OutSample: return {"Out-of-sample bars", kLabOutSampleLimit, true, ""};
        case LabField::McRuns: return {"Monte Carlo runs", kLabMcRunsLimit, true, ""};
        case LabField::RuinPct: return {"Ruin at drawdown", kLabRuinPctLimit, false, " %"};
        case LabField::PortBars: return {"Bars per symbol", kLabPortBarsLimit, true, ""};
    }
    // Reached only by a value outside the enumerators; it gives every path a return.
    return {"Runs", kLabTrialsLimit, true, ""};
}

// Returns nothing when the value is fine. Were the limits 1 and 100, a ruin of 120 would read
// "Ruin at drawdown has to be from 1 to 100 %."
std::optional<std::string> lab_number_problem(LabField field, double value) {
    const LabFieldRule r = lab_field_rule(field);
    // Written as what must hold, so NaN, which fails every comparison, counts as outside. For
    // whole fields 2.5 fails because its floor is 2.
    const bool inside = value >= r.limit.lo && value <= r.limit.hi && (!r.whole || value == std::floor(value));
    if (inside) return std::nullopt;
    // Limits are printed without decimals, so the text matches the check only while they are whole
    // numbers.
    return fmt::format("{} has to be {}from {:.0f} to {:.0f}{}.", r.label, r.whole ? "a whole number " : "", r.limit.lo,
                       r.limit.hi, r.unit);
}

}  // namespace

// Reports the first problem only. Bool and Choice ranges have no bounds or step and pass at once.
std::optional<std::string> lab_range_problem(const ParamRow& row) {
    double from = 0, to = 0, step = 0;
    if (const auto* i = std::get_if<IntRange>(&row.range)) {
        // The conversion happens before any subtraction, so a very wide integer span can't
        // overflow in the count below.
        from = double(i->from), to = double(i->to), step = double(i->step);
    } else if (const auto* f = std::get_if<FloatRange>(&row.range)) {
        from = f->from, to = f->to, step = f->step;
    } else {
        return std::nullopt;
    }
    // Equal bounds pass: they make a range of one value.
    if (!std::isfinite(from) || !std::isfinite(to) || from > to)
        return fmt::format("The range of {} runs backwards: \"from\" has to be at most \"to\".", row.title);
    // The negated test also catches NaN. A step is required even when both bounds are equal, and
    // the division below depends on it.
    if (!(step > 0.0) || !std::isfinite(step))
        return fmt::format("The range of {} needs a step above zero.", row.title);
    // Counts the values with both ends in: 1 to 10 by 3 gives floor(9 / 3) + 1 = 4, namely 1, 4, 7
    // and 10. The message spells the limit out, so it has to change along with
    // `kLabMaxRangeValues`.
    if (std::floor((to - from) / step) + 1.0 > kLabMaxRangeValues)
        return fmt::format("The range of {} holds more than 1,000,000 values: take a larger step or a shorter range.",
                           row.title);
    return std::nullopt;
}

// Checks the fields in the order of this list and returns the first complaint. Where
// `lab_setup_within_limits` quietly corrects a number, this explains it. Parameter ranges are not
// covered.
std::optional<std::string> lab_setup_problem(const LabSetup& s) {
    const std::pair<LabField, double> fields[] = {
        {LabField::Trials, double(s.trials)},      {LabField::MinTrades, double(s.min_trades)},
        {LabField::InSample, double(s.in_sample)}, {LabField::OutSample, double(s.out_sample)},
        {LabField::McRuns, double(s.mc.runs)},     {LabField::RuinPct, s.mc.ruin_pct},
        {LabField::PortBars, double(s.port_bars)}};
    for (const auto& [field, value] : fields)
        if (auto problem = lab_number_problem(field, value)) return problem;
    return std::nullopt;
}

// Text that can't be parsed gives the error, but numbers beyond the limits don't: they are
// clamped, and the setup loads.
base::Result<LabSetup> read_lab_setup_text(std::string_view text) {
    auto read = base::json::read_document<LabSetup>(
        text, [](Reader& r, LabSetup& s) { return read_record(r, s, setup_record); });
    if (!read) return read;
    return lab_setup_within_limits(std::move(*read));
}

// Always returns a usable setup. On every path but the successful read it is the default one, and
// `notice` tells the user why, except when nothing was saved yet.
LabSetupLoad load_lab_setup(core::StoreWrite can_write, core::Workspace& ws) {
    LabSetupLoad load;
    auto stored = core::get_setting(ws, kLabSetting);
    if (!stored) {
        load.notice = "Couldn't read the saved lab setup: " + stored.error().text();
        return load;
    }
    // The outer result says whether the store could be read, the inner optional whether the
    // setting exists. A missing setting is the normal first start and gets no notice.
    if (!*stored) return load;
    auto setup = read_lab_setup_text(**stored);
    if (setup) {
        load.setup = std::move(*setup);
        return load;
    }
    // The unreadable text is kept aside before anything can overwrite it.
    if (auto kept = core::put_setting(can_write, ws, kLabSettingAside, **stored); !kept) {
        // The notice carries both causes, since the unreadable text now has no second copy.
        load.notice = "The saved lab setup couldn't be read (" + setup.error().message +
                      ") and couldn't be kept aside: " + kept.error().text();
        return load;
    }
    load.notice = "The saved lab setup couldn't be read (" + setup.error().message + "); it was kept aside as \"" +
                  std::string(kLabSettingAside) + "\" and the defaults are used.";
    return load;
}

// Stores under the key that `load_lab_setup` reads. The setup isn't checked here, so a caller that
// wants to refuse bad numbers has to ask `lab_setup_problem` first.
base::Result<void> save_lab_setup(core::StoreWrite can_write, core::Workspace& ws, const LabSetup& setup) {
    if (auto put = core::put_setting(can_write, ws, kLabSetting, lab_setup_json(setup)); !put)
        return base::fail("Couldn't save the lab setup: " + put.error().text());
    return {};
}

}  // namespace orv::engine
