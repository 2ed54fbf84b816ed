// An in-process script as a study of the chart: the catalogue entry that
// describes a started session like a built-in indicator, the study object the
// chart steps, and the factory that makes one per set of input values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/strategy_study.hpp"
#include "script/runner.hpp"
#include "series/study.hpp"

namespace orv::script {

// The chart's view of an `InprocStudy`. Its copies (the forming bar) share the
// engine and hand the script's `state` over by generation.
class InprocStudyBox final : public series::Study, public engine::StrategyStudy {
public:
    explicit InprocStudyBox(InprocStudy study) : study(std::move(study)) {}
    std::unique_ptr<series::Study> clone_box() const override;
    void step(const series::BarCtx& ctx, series::StepOutputs& out) override;
    series::Study* as_any() override { return this; }
    const engine::Broker* strategy_broker() const override {
        return study.state.broker ? &*study.state.broker : nullptr;
    }
    std::optional<std::string> run_error() const override {
        if (!study.error) return std::nullopt;
        return study.error->text();
    }

    InprocStudy study;
};

// The script values of a study's inputs from the chart's input map.
ScriptMap script_input_values(const series::Inputs& inputs);

// Makes one study per set of input values; holds the session (and so its entry).
series::SharedFactory session_factory(ScriptSession session);
// The same, handing out `first` (already made, its top level run) the first
// time it is asked for `first_inputs` (resolved against the entry's inputs).
series::SharedFactory session_factory(ScriptSession session, series::Inputs first_inputs,
                                      std::unique_ptr<series::Study> first);

// Input values as the catalogue entry's defaults with the user's values over them.
std::unique_ptr<series::Study> session_factory_call(const ScriptSession& session, const series::Inputs& inputs);

}  // namespace orv::script
