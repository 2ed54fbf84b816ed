// A Python script's description and computed plots as a study on the chart.
#include <cmath>

#include "app/chart/mod/studies.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "script/color.hpp"
#include "series/study.hpp"

namespace orv::app {

namespace {

std::int64_t int_or(const std::optional<double>& v, std::int64_t fallback) {
    return v ? series::truncate_to_int(*v) : fallback;
}

series::InputSpec input_spec(const InputDesc& d) {
    series::InputSpec s;
    s.key = d.id;
    s.title = d.title;
    const auto& def = d.default_value;
    if (d.type == "int") {
        s.kind = series::InputKind::Int;
        s.int_min = int_or(d.min, -1'000'000'000);
        s.int_max = int_or(d.max, 1'000'000'000);
        s.default_value = def.is_number() ? series::truncate_to_int(def.as_double()) : std::int64_t{0};
    } else if (d.type == "float") {
        s.kind = series::InputKind::Float;
        s.float_min = d.min.value_or(-1e12);
        s.float_max = d.max.value_or(1e12);
        s.step_size = d.step.value_or(0.1);
        s.default_value = def.is_number() ? def.as_double() : 0.0;
    } else if (d.type == "bool") {
        s.kind = series::InputKind::Bool;
        s.default_value = def.is_bool() && def.as_bool();
    } else if (d.type == "source") {
        s.kind = series::InputKind::Source;
        s.default_value = def.is_string() ? def.as_string() : std::string("close");
    } else {
        s.kind = d.options.empty() ? series::InputKind::Text : series::InputKind::Choice;
        s.options = d.options;
        s.default_value = def.is_string() ? def.as_string() : std::string();
    }
    return s;
}

series::PlotStyle plot_style(std::string_view s) {
    if (s == "histogram") return series::PlotStyle::Histogram;
    if (s == "columns") return series::PlotStyle::Columns;
    if (s == "area") return series::PlotStyle::Area;
    if (s == "circles") return series::PlotStyle::Circles;
    if (s == "stepline") return series::PlotStyle::StepLine;
    return series::PlotStyle::Line;
}

// What the study's shape depends on; a change rebuilds the study.
std::string signature_of(const Meta& m, const script::python::Output& out, const std::string& source_digest) {
    std::string s = m.name + '\x1f' + m.short_name + '\x1f' + (m.overlay ? "o" : "p") + '\x1f' +
                    std::to_string(m.precision ? int(*m.precision) : -1) + '\x1f' + source_digest;
    for (const auto& i : m.inputs) s += '\x1e' + i.id + '\x1f' + i.type + '\x1f' + i.title;
    for (const auto& p : out.plots) s += '\x1d' + p.title + '\x1f' + p.style + '\x1f' + p.color;
    for (const auto& h : out.hlines) s += '\x1c' + h.title + '\x1f' + std::to_string(h.value) + h.color;
    return s;
}

std::shared_ptr<const series::BuiltinEntry> python_entry(const ChartScript& script, const Meta& m,
                                                         const script::python::Output& out) {
    auto e = std::make_shared<series::BuiltinEntry>();
    e->id = core::make_script_study_id(ScriptLang::Python, script.path);
    e->source_digest = script.source_digest;
    e->name = m.name;
    e->short_name = m.short_name.empty() ? m.name : m.short_name;
    for (const auto& d : m.inputs) e->inputs.push_back(input_spec(d));
    for (const auto& p : out.plots) {
        series::PlotSpec s;
        s.colors.push_back({"Color", script::parse_script_color(p.color).value_or(0x2962FFFFu)});
        s.title = p.title;
        s.style = plot_style(p.style);
        s.width = p.width ? p.width : 1;
        e->plots.push_back(std::move(s));
    }
    for (const auto& h : out.hlines) {
        series::LevelSpec l;
        l.title = h.title;
        l.value = h.value;
        l.color = script::parse_script_color(h.color).value_or(0x787B86FFu);
        l.style = h.style == "solid"    ? series::LineStyle::Solid
                  : h.style == "dotted" ? series::LineStyle::Dotted
                                        : series::LineStyle::Dashed;
        e->levels.push_back(std::move(l));
    }
    e->factory = [](const series::Inputs&) -> std::unique_ptr<series::Study> {
        return std::make_unique<series::EmptyStudy>();
    };
    if (m.precision) {
        e->value_format = series::ValueFormat::Fixed;
        e->decimals = *m.precision;
    }
    e->placement = m.overlay ? series::Placement::PricePane : series::Placement::OwnPane;
    e->category = series::StudyCategory::Oscillators;
    series::cut_display_texts(*e);
    return e;
}

}  // namespace

series::Inputs python_default_inputs(const Meta& meta) {
    std::vector<series::InputSpec> specs;
    for (const auto& d : meta.inputs) specs.push_back(input_spec(d));
    return series::default_inputs(specs);
}

void apply_python_output(Chart& chart, ChartScript& script, const Meta& meta, const script::python::Output& out) {
    const std::string sig = signature_of(meta, out, script.source_digest);
    StudyEntry* study = script.study_id ? find_study(chart, *script.study_id) : nullptr;
    // A placeholder (no signature yet) only held the place of a script that
    // had not run: the study takes that place, with its saved inputs.
    const bool placeholder = study && script.signature.empty();
    if (!study || placeholder || sig != script.signature) {
        auto entry = python_entry(script, meta, out);
        series::Inputs inputs = study && !placeholder         ? study->instance.inputs
                                : script.pending_restore      ? script.pending_restore->inputs
                                : study && study->placeholder ? study->placeholder->saved.inputs
                                                              : series::default_inputs(entry->inputs);
        auto inst = series::create_study(*entry, inputs, {}, true);
        if (study) {
            script.study_id = replace_study(chart, *script.study_id, std::move(inst));
        } else {
            script.study_id = add_script_study(chart, std::move(inst), script.pending_restore);
        }
        script.pending_restore.reset();
        // The old entry goes once its study has been replaced.
        script.entry = entry;
        script.signature = sig;
        study = find_study(chart, *script.study_id);
    }
    // The values as computed, one per bar sent; missing ones are NaN.
    series::StudyOutputs o;
    const std::size_t n = chart.bars.size();
    for (const auto& p : out.plots) {
        std::vector<double> v(n, std::nan(""));
        for (std::size_t i = 0; i < std::min(n, p.values.size()); ++i)
            if (p.values[i]) v[i] = *p.values[i];
        o.values.push_back(std::move(v));
        o.plot_flags.emplace_back(n, std::uint8_t{0});
        o.plot_colors.emplace_back(n, series::Rgba{0});
    }
    o.bg_colors.assign(n, 0);
    o.bar_colors.assign(n, 0);
    series::reset_study_outputs(study->instance, std::move(o), n);
    Output applied;
    applied.plots = out.plots;
    applied.hlines = out.hlines;
    for (const auto& intent : out.intents) applied.intents.push(intent);
    script.last_output = std::move(applied);
    ++script.output_count;
}

}  // namespace orv::app
