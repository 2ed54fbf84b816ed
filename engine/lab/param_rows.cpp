// Default parameter rows and keeping them in step with a strategy's inputs.
#include "engine/lab/param_rows.hpp"

#include <algorithm>
#include <cmath>

namespace orv::engine {

namespace {

const std::vector<std::string> kSourceChoices{"open", "high", "low", "close", "hl2", "hlc3", "ohlc4", "hlcc4"};

std::optional<Range> int_range(const series::InputSpec& in) {
    if (in.int_min > in.int_max) return std::nullopt;
    std::int64_t from = 0, to = 0;
    const auto* i = std::get_if<std::int64_t>(&in.default_value);
    const auto* f = std::get_if<double>(&in.default_value);
    if (!i && !f) {
        from = 5;
        to = 20;
    } else {
        const std::int64_t d = i ? *i : series::truncate_to_int(*f);
        if (d > 0) {
            from = d == 1 ? 1 : d / 2;
            to = d > INT64_MAX / 2 ? INT64_MAX : 2 * d;
        } else {
            from = 0;
            to = 10;
        }
    }
    from = std::clamp(from, in.int_min, in.int_max);
    to = std::clamp(to, in.int_min, in.int_max);
    // In 128 bits: the bounds may lie further apart than a 64-bit difference holds.
    const auto tenth = (static_cast<__int128>(to) - from) / 10;
    return IntRange{from, to, tenth >= 1 ? static_cast<std::int64_t>(tenth) : 1};
}

std::optional<Range> float_range(const series::InputSpec& in) {
    if (std::isnan(in.float_min) || std::isnan(in.float_max) || in.float_min > in.float_max) return std::nullopt;
    double t = 1.0;
    if (const auto* f = std::get_if<double>(&in.default_value)) t = *f;
    else if (const auto* i = std::get_if<std::int64_t>(&in.default_value)) t = static_cast<double>(*i);
    double a = 0.5 * t, b = 2 * t;
    if (t == 0) {
        a = 0;
        b = 1;
    }
    const double from = std::clamp(std::min(a, b), in.float_min, in.float_max);
    const double to = std::clamp(std::max(a, b), in.float_min, in.float_max);
    const double h = (to - from) / 10;
    const double p = std::pow(10.0, std::floor(std::log10(std::max(std::fabs(h), 1e-9))));
    double step = std::max(std::round(h / p), 1.0) * p;
    if (in.step_size > step) step = in.step_size;
    return FloatRange{from, to, step};
}

}  // namespace

std::optional<ParamRow> default_param_row(const series::InputSpec& in) {
    std::optional<Range> range;
    switch (in.kind) {
        case series::InputKind::Int: range = int_range(in); break;
        case series::InputKind::Float: range = float_range(in); break;
        case series::InputKind::Bool: range = BoolRange{}; break;
        case series::InputKind::Source: range = ChoiceRange{kSourceChoices}; break;
        case series::InputKind::Choice: range = ChoiceRange{in.options}; break;
        default: break;
    }
    if (!range) return std::nullopt;
    return ParamRow{in.key, in.title, false, std::move(*range)};
}

std::optional<ParamBounds> param_input_bounds(const series::InputSpec& in) {
    switch (in.kind) {
        case series::InputKind::Int: return ParamBounds{double(in.int_min), double(in.int_max)};
        case series::InputKind::Float: return ParamBounds{in.float_min, in.float_max};
        default: return std::nullopt;
    }
}

void hold_param_row(ParamRow& row, const series::InputSpec& in, const ParamRow& fresh) {
    if (row.range.index() != fresh.range.index()) {
        row.range = fresh.range;
        return;
    }
    if (auto* r = std::get_if<IntRange>(&row.range)) {
        r->from = std::clamp(r->from, in.int_min, in.int_max);
        r->to = std::clamp(r->to, in.int_min, in.int_max);
    } else if (auto* r = std::get_if<FloatRange>(&row.range)) {
        const auto& f = std::get<FloatRange>(fresh.range);
        r->from = std::isfinite(r->from) ? std::clamp(r->from, in.float_min, in.float_max) : f.from;
        r->to = std::isfinite(r->to) ? std::clamp(r->to, in.float_min, in.float_max) : f.to;
    } else if (auto* r = std::get_if<ChoiceRange>(&row.range)) {
        const auto& options = std::get<ChoiceRange>(fresh.range).values;
        const bool offered = std::ranges::all_of(
            r->values, [&](const std::string& v) { return std::ranges::find(options, v) != options.end(); });
        if (!offered || r->values.empty()) r->values = options;
    }
}

std::vector<ParamRow>& lab_param_rows(LabSetup& setup, const series::BuiltinEntry& entry) {
    std::vector<ParamRow> fresh;
    std::vector<const series::InputSpec*> inputs;
    for (const auto& in : entry.inputs)
        if (auto row = default_param_row(in)) {
            fresh.push_back(std::move(*row));
            inputs.push_back(&in);
        }
    auto& stored = setup.params[entry.id];
    const bool same =
        stored.size() == fresh.size() && std::equal(stored.begin(), stored.end(), fresh.begin(),
                                                    [](const ParamRow& a, const ParamRow& b) { return a.id == b.id; });
    if (!same) {
        std::vector<ParamRow> next;
        next.reserve(fresh.size());
        for (const auto& row : fresh) {
            const auto old =
                std::find_if(stored.begin(), stored.end(), [&](const ParamRow& r) { return r.id == row.id; });
            next.push_back(old != stored.end() ? *old : row);
        }
        stored = std::move(next);
    }
    for (std::size_t i = 0; i < stored.size(); ++i) hold_param_row(stored[i], *inputs[i], fresh[i]);
    return stored;
}

}  // namespace orv::engine
