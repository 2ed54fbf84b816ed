// Running the chart's strategy once for the lab.
#include "engine/lab/lab_evaluate.hpp"

#include <algorithm>

#include "engine/strategy_study.hpp"
#include "series/profile.hpp"

namespace orv::engine {

series::Inputs inputs_with_values(const std::vector<series::InputSpec>& specs, const series::Inputs& base,
                                  std::span<const LabParam> params, std::span<const InputValue> values) {
    series::Inputs out = base;
    const std::size_t n = std::min(params.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& key = params[i].id;
        InputValue v = values[i];
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return s.key == key; });
        if (spec != specs.end() && spec->kind == series::InputKind::Float)
            if (const auto* as_int = std::get_if<std::int64_t>(&v)) v = static_cast<double>(*as_int);
        series::set_study_input(out, key, std::move(v));
    }
    return out;
}

std::expected<Broker, std::string> run_strategy_once(const series::BuiltinEntry& entry, const series::Inputs& inputs,
                                                     const series::SharedFactory& factory, std::span<const Bar> bars,
                                                     core::Timeframe timeframe, std::string_view time_zone,
                                                     std::optional<std::int64_t> forming_bar) {
    try {
        series::StudyInstance study = series::create_study(entry, inputs, factory);
        const auto flags = series::new_day_flags(bars.data(), bars.size(), timeframe.unit, time_zone);
        series::rebuild_study(study, bars.data(), bars.size(), flags.data(), flags.size(), timeframe.count,
                              timeframe.unit);
        // The broker of a run its script's error stopped holds only the bars before it: no result.
        if (auto failed = series::study_run_error(study)) return std::unexpected(std::move(*failed));
        const bool last_is_forming = !bars.empty() && forming_bar && bars.back().time == *forming_bar;
        auto broker = broker_snapshot(study, bars, bars.size(), last_is_forming);
        if (!broker) return std::unexpected(std::string(kLabNotAStrategy));
        return std::move(*broker);
    } catch (...) {
        // A script that blows up with these inputs is one failed evaluation.
        return std::unexpected(std::string(kLabRunCrashed));
    }
}

std::expected<Broker, std::string> lab_evaluate(const LabEvaluator& ev, std::span<const InputValue> values,
                                                std::span<const Bar> bars) {
    if (!ev.entry) return std::unexpected(std::string(kLabNotAStrategy));
    const auto inputs = inputs_with_values(ev.entry->inputs, ev.base_inputs, ev.params, values);
    return run_strategy_once(*ev.entry, inputs, ev.factory, bars, ev.timeframe, ev.time_zone, ev.forming_bar);
}

BrokerRun lab_broker_run(std::shared_ptr<const LabEvaluator> evaluator) {
    return [evaluator = std::move(evaluator)](std::span<const InputValue> values, std::span<const Bar> bars) {
        return lab_evaluate(*evaluator, values, bars);
    };
}

}  // namespace orv::engine
