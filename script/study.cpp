/*
 * Steps an in-process script bar by bar for the chart and builds the studies from a started
 * session. A factory call resolves the inputs, turns them into script values and starts a fresh
 * study from the session held in the closure. Each step runs the script, then copies the host
 * state's plots and colours into the chart's outputs.
 */
#include "script/study.hpp"

#include <cmath>
#include <mutex>

#include "script/color.hpp"
#include "series/study.hpp"

namespace orv::script {

std::unique_ptr<series::Study> InprocStudyBox::clone_box() const {
    // Copying `study` keeps this object's own scratch flag as it was; only the copy is marked.
    auto copy = std::make_unique<InprocStudyBox>(study);
    copy->study.state.scratch = true;
    return copy;
}

void InprocStudyBox::step(const series::BarCtx& ctx, series::StepOutputs& out) {
    // The first error sticks: later steps return here with `out` untouched, and run_error() goes
    // on reporting it.
    if (study.error || !study.engine || !study.engine->engine) return;
    auto r = inproc_study_step(study, ctx.bar, ctx.index, ctx.count, ctx.forming, ctx.new_session,
                               core::Timeframe{ctx.tf_count, ctx.tf_unit});
    if (!r) {
        study.error = std::move(r.error());
        return;
    }
    const HostState& s = study.state;
    // The two sizes may differ, so the shorter one bounds the copy; with 5 outputs and 3 plot
    // values, outputs 3 and 4 keep what the caller put there.
    const std::size_t n = std::min(out.values.size(), s.plot_values.size());
    for (std::size_t i = 0; i < n; ++i) out.values[i] = s.plot_values[i];
    const std::size_t nc = std::min(out.plot_colors.size(), s.plot_colors.size());
    for (std::size_t i = 0; i < nc; ++i) out.plot_colors[i] = s.plot_colors[i];
    out.bg_color = s.bgcolor;
    out.bar_color = s.barcolor;
}

ScriptMap script_input_values(const series::Inputs& inputs) {
    ScriptMap m;
    m.reserve(inputs.values.size());
    for (const auto& [k, v] : inputs.values) {
        ScriptValue sv = std::visit(
            [](const auto& x) -> ScriptValue {
                using T = std::decay_t<decltype(x)>;
                // ScriptValue has no 64-bit integer constructor, and a script number is a double,
                // so a length of 14 crosses as 14.0.
                if constexpr (std::is_same_v<T, std::int64_t>) return double(x);
                else return ScriptValue(x);
            },
            v);
        m.emplace_back(k, std::move(sv));
    }
    return m;
}

std::unique_ptr<series::Study> session_factory_call(const ScriptSession& session, const series::Inputs& inputs) {
    // Without an entry there are no defaults to fill in, so the inputs pass as given.
    series::Inputs full = session.study_entry ? series::resolve_inputs(inputs, session.study_entry->inputs) : inputs;
    return std::make_unique<InprocStudyBox>(inproc_study_new(session, script_input_values(full)));
}

series::SharedFactory session_factory(ScriptSession session) {
    return std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
        [s = std::move(session)](const series::Inputs& inputs) { return session_factory_call(s, inputs); });
}

series::SharedFactory session_factory(ScriptSession session, series::Inputs first_inputs,
                                      std::unique_ptr<series::Study> first) {
    // Shared and mutable, because std::function needs a copyable callable and the call operator is
    // const, while the study can be given away just once.
    struct Held {
        std::mutex lock;
        series::Inputs inputs;
        std::unique_ptr<series::Study> study;
    };
    auto held = std::make_shared<Held>();
    held->inputs = std::move(first_inputs);
    held->study = std::move(first);
    return std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
        [s = std::move(session), held](const series::Inputs& inputs) -> std::unique_ptr<series::Study> {
            {
                std::lock_guard g(held->lock);
                // `inputs` is compared as passed, so a caller must hand over resolved inputs to
                // get the ready study. Moving it out leaves null, and a second request for the
                // same inputs builds a new one.
                if (held->study && inputs == held->inputs) return std::move(held->study);
            }
            // Runs after the lock is released, so a slow script start doesn't hold up other
            // callers.
            return session_factory_call(s, inputs);
        });
}

}  // namespace orv::script
