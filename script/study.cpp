#include "script/study.hpp"

#include <cmath>
#include <mutex>

#include "script/color.hpp"
#include "series/display_text.hpp"

namespace orv::script {

namespace {

series::InputValue input_default(const ScriptInput& in) {
    const ScriptValue& v = in.default_value;
    switch (in.kind) {
        case InputKind::Int: return std::int64_t(series::truncate_to_int(v.is_number() ? v.as_number() : 0.0));
        case InputKind::Float: return v.is_number() ? v.as_number() : 0.0;
        case InputKind::Bool: return v.is_bool() && v.as_bool();
        default: return v.is_string() ? v.as_string() : std::string();
    }
}

series::InputKind input_kind(InputKind k) {
    switch (k) {
        case InputKind::Int: return series::InputKind::Int;
        case InputKind::Float: return series::InputKind::Float;
        case InputKind::Bool: return series::InputKind::Bool;
        case InputKind::Text: return series::InputKind::Text;
        case InputKind::TextOptions: return series::InputKind::Choice;
        case InputKind::Source: return series::InputKind::Source;
        case InputKind::Color: return series::InputKind::Color;
    }
    return series::InputKind::Text;
}

std::unique_ptr<series::Study> computes_nothing(const series::Inputs&) {
    return std::make_unique<series::EmptyStudy>();
}

}  // namespace

std::shared_ptr<const series::BuiltinEntry> script_study_entry(const ScriptDeclaration& d, std::string_view language,
                                                               std::string_view name) {
    auto e = std::make_shared<series::BuiltinEntry>();
    e->id = std::string(language) + ":" + std::string(name);
    e->name = d.name;
    e->short_name = d.short_name.empty() ? d.name : d.short_name;
    for (const auto& in : d.inputs) {
        series::InputSpec s;
        s.kind = input_kind(in.kind);
        s.int_min = series::truncate_to_int(in.min);
        s.int_max = series::truncate_to_int(in.max);
        s.float_min = in.min;
        s.float_max = in.max;
        s.step_size = in.step;
        s.options = in.options;
        s.default_value = input_default(in);
        s.key = in.key;
        s.title = in.title;
        s.group = in.group;
        e->inputs.push_back(std::move(s));
    }
    for (const auto& p : d.plots) {
        series::PlotSpec s;
        s.colors.push_back({"Color", p.color});
        s.title = p.title;
        s.style = series::PlotStyle(p.style);
        s.width = p.width;
        e->plots.push_back(std::move(s));
    }
    for (const auto& l : d.levels) {
        series::LevelSpec s;
        s.title = l.title;
        s.value = l.price;
        s.color = l.color;
        s.style = series::LineStyle(l.style);
        e->levels.push_back(std::move(s));
    }
    e->factory = &computes_nothing;
    if (d.precision_given) {
        e->value_format = series::ValueFormat::Fixed;
        e->decimals = d.precision;
    }
    e->placement = d.overlay ? series::Placement::PricePane : series::Placement::OwnPane;
    e->category = series::StudyCategory::Oscillators;
    series::cut_display_texts(*e);
    return e;
}

std::unique_ptr<series::Study> InprocStudyBox::clone_box() const {
    auto copy = std::make_unique<InprocStudyBox>(study);
    copy->study.state.scratch = true;
    return copy;
}

void InprocStudyBox::step(const series::BarCtx& ctx, series::StepOutputs& out) {
    if (study.error || !study.engine || !study.engine->engine) return;
    auto r = inproc_study_step(study, ctx.bar, ctx.index, ctx.count, ctx.forming, ctx.new_session,
                               core::Timeframe{ctx.tf_count, ctx.tf_unit});
    if (!r) {
        study.error = std::move(r.error());
        return;
    }
    const HostState& s = study.state;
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
                if constexpr (std::is_same_v<T, std::int64_t>) return double(x);
                else return ScriptValue(x);
            },
            v);
        m.emplace_back(k, std::move(sv));
    }
    return m;
}

std::unique_ptr<series::Study> session_factory_call(const ScriptSession& session, const series::Inputs& inputs) {
    series::Inputs full = session.study_entry ? series::resolve_inputs(inputs, session.study_entry->inputs) : inputs;
    return std::make_unique<InprocStudyBox>(inproc_study_new(session, script_input_values(full)));
}

series::SharedFactory session_factory(ScriptSession session) {
    return std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
        [s = std::move(session)](const series::Inputs& inputs) { return session_factory_call(s, inputs); });
}

series::SharedFactory session_factory(ScriptSession session, series::Inputs first_inputs,
                                      std::unique_ptr<series::Study> first) {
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
                if (held->study && inputs == held->inputs) return std::move(held->study);
            }
            return session_factory_call(s, inputs);
        });
}

}  // namespace orv::script
