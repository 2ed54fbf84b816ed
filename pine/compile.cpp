// The compile entry: front end, version detection, the top-level block, and
// the packing of the result into the compiled script and its study entry.
#include "pine/compile.hpp"
#include "base/text.hpp"
#include "core/export/digest.hpp"
#include "core/scripts_tree.hpp"

#include <charconv>
#include <cmath>

#include "pine/compile_context.hpp"
#include "pine/parser.hpp"
#include "pine/run.hpp"
#include "pine/unicode.hpp"
#include "series/study.hpp"

namespace orv::pine {

// Looks for "@version=" on the first 30 lines, after white space and any leading slashes, and
// takes the first one found. Without one the version is 5.
std::uint8_t detect_pine_version(std::string_view source) {
    std::size_t pos = 0;
    for (int n = 0; n < 30 && pos <= source.size(); ++n) {
        std::size_t nl = source.find('\n', pos);
        std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Sources with CRLF line ends leave a carriage return once the text is split at the
        // newline.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = detail::trim_white(line);
        while (!line.empty() && line.front() == '/') line.remove_prefix(1);
        line = detail::trim_white(line);
        if (line.starts_with("@version=")) {
            std::string_view rest = detail::trim_white(line.substr(9));
            // from_chars takes no plus sign, so it is removed first.
            if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
            unsigned v = 0;
            auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
            // The whole rest of the line must be a number that fits eight bits: "6" is taken,
            // while "6 beta" and "300" are not.
            if (!rest.empty() && r.ec == std::errc() && r.ptr == rest.data() + rest.size() && v <= 255)
                return std::uint8_t(v);
            // An unreadable version ends the search; a later version line is not considered.
            return 5;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return 5;
}

// Gives at least one slot, so a plot or fill without a palette still has a colour entry. A single
// colour gets no number; several are numbered from 0, in palette order.
std::vector<series::ColorSlot> palette_labels(const std::vector<std::uint32_t>& palette) {
    if (palette.empty()) return {{"Color", 0}};
    if (palette.size() == 1) return {{"Color", palette[0]}};
    std::vector<series::ColorSlot> out;
    for (std::size_t i = 0; i < palette.size(); ++i) out.push_back({"Color " + std::to_string(i), palette[i]});
    return out;
}

namespace {

// Text leaves the switch by its break, so it shares the final return with any value the cases
// don't name.
series::InputKind spec_kind(InputConstraint::Kind kind) {
    using K = InputConstraint::Kind;
    switch (kind) {
        case K::IntRange: return series::InputKind::Int;
        case K::FloatRange: return series::InputKind::Float;
        case K::Bool: return series::InputKind::Bool;
        case K::Source: return series::InputKind::Source;
        case K::Options: return series::InputKind::Choice;
        case K::Color: return series::InputKind::Color;
        case K::Text: break;
    }
    return series::InputKind::Text;
}

// Shape and location codes share the catalogue's numbering (12 is plotchar's
// own character); style codes likewise.
// The offset as the study's inputs make it: the expression with their values.
series::ComputedOffset computed_offset(const std::shared_ptr<const CompiledScript>& script, const PlotOffset& off) {
    // The closure holds the script by shared pointer because it needs the inputs, env and version
    // whenever the offset is asked for, which may be long after compiling ends.
    auto fn = [script, expr = off.computed, fallback = off.constant](const series::Inputs& inputs) {
        std::vector<Value> values;
        values.reserve(script->inputs.size());
        // One value per script input, in the script's own order and with none skipped, so
        // positions in values match positions in script->inputs.
        for (const ScriptInput& in : script->inputs) values.push_back(script_input_value(in, inputs));
        auto v = detail::eval_over_inputs(*expr, values, script->env, script->version);
        // The constant offset stands in twice: when the expression fails to evaluate, and when its
        // value makes no offset.
        return v ? detail::offset_value(*v).value_or(fallback) : fallback;
    };
    // The function sits behind a shared pointer, so copies of the offset share one closure.
    return series::ComputedOffset{std::make_shared<const std::function<std::int64_t(const series::Inputs&)>>(fn)};
}

series::PlotSpec plot_spec(const std::shared_ptr<const CompiledScript>& script, const PlotDecl& p) {
    series::PlotSpec spec;
    spec.colors = palette_labels(p.palette);
    if (p.shape)
        spec.shape = series::ShapeMark{p.shape->text, p.shape->text_size, series::ShapeKind(p.shape->shape),
                                       series::ShapeLocation(p.shape->location)};
    spec.title = p.title;
    // The order matters: an offset from an input is passed on as key, factor and base without
    // evaluating anything, a computed one gets a closure, and the constant is used only when
    // neither applies.
    if (p.offset.from_input) spec.offset = series::InputOffset{p.offset.input_key, p.offset.factor, p.offset.base};
    else if (p.offset.computed) spec.offset = computed_offset(script, p.offset);
    else spec.offset = p.offset.constant;
    spec.base = p.histbase;
    spec.visible = p.visible;
    // The cast checks nothing, so the codes in PlotDecl and the values of series::PlotStyle must
    // be changed together.
    spec.style = series::PlotStyle(p.style);
    spec.width = p.width;
    return spec;
}

// Fills the entry's plain factory, which has no script to run and ignores the inputs; studies that
// run the script come from shared_factory.
std::unique_ptr<series::Study> empty_study(const series::Inputs&) { return std::make_unique<series::EmptyStudy>(); }

// The horizontal lines come as a separate argument because compile_script doesn't store them in
// the compiled script; they live on only as the entry's levels.
std::unique_ptr<series::BuiltinEntry> study_description(const std::shared_ptr<const CompiledScript>& script,
                                                        std::string_view name, const std::vector<HLineDecl>& hlines) {
    const CompiledScript& s = *script;
    auto entry = std::make_unique<series::BuiltinEntry>();
    // The id is made from the caller's name, not from the title in the script, so editing the
    // title leaves the id alone.
    entry->id = core::make_script_study_id(core::ScriptLang::Pine, name);
    entry->name = s.title;
    entry->short_name = s.short_title.empty() ? s.title : s.short_title;
    for (const auto& in : s.inputs) {
        series::InputSpec spec;
        // The limits and options below are copied whatever the kind is; the kind tells a reader
        // which of them apply.
        spec.kind = spec_kind(in.constraint.kind);
        spec.int_min = in.constraint.int_min;
        spec.int_max = in.constraint.int_max;
        spec.float_min = in.constraint.float_min;
        spec.float_max = in.constraint.float_max;
        spec.step_size = in.constraint.float_step;
        spec.options = in.constraint.options;
        spec.default_value = in.default_value;
        spec.key = in.key;
        spec.title = in.title;
        spec.group = in.group;
        entry->inputs.push_back(std::move(spec));
    }
    for (const auto& p : s.plots) entry->plots.push_back(plot_spec(script, p));
    for (const auto& h : hlines)
        entry->levels.push_back(
            series::LevelSpec{h.title, h.price, h.color, h.width, series::LineStyle(h.style), h.visible});
    for (const auto& f : s.fills)
        entry->fills.push_back(series::FillSpec{std::uint8_t(f.between_hlines ? 1 : 0), f.first, f.second,
                                                palette_labels(f.palette), f.title, f.visible});
    entry->factory = empty_study;
    // The description alone makes working studies: its instances run the script.
    entry->shared_factory = pine_study_factory(script);
    entry->value_format = series::ValueFormat(s.format_kind);
    entry->decimals = s.decimals;
    entry->placement = s.overlay ? series::Placement::PricePane : series::Placement::OwnPane;
    // Every script gets this category, overlays included.
    entry->category = series::StudyCategory::Oscillators;
    // Comes after all titles and names are filled in; a text set later would not pass through it.
    series::cut_display_texts(*entry);
    return entry;
}

}  // namespace

// Parses the source, compiles the top-level block into a context, moves the context's results into
// the script, lowers it and describes it as a study. The first error from parsing or compiling is
// returned and nothing is kept.
PineResult<CompileOutput> compile_script(std::string_view source, std::string_view name, CompileEnv env) {
    auto tree = parse_syntax_tree(source);
    if (!tree) return pine_fail(tree.error());
    detail::CompileContext ctx;
    // The context and the finished script share this one immutable environment, so closures made
    // from the script can still use it after the compile.
    ctx.env = std::make_shared<const CompileEnv>(std::move(env));
    ctx.version = detect_pine_version(source);
    // The global frame and the outermost scope must exist before the block is compiled; the front
    // frame becomes the script's global layout.
    ctx.frames.emplace_back();
    ctx.scopes.push_back(detail::Scope{0, {}});
    auto body = detail::compile_block(ctx, *tree);
    if (!body) return pine_fail(body.error());
    if (ctx.decl_kind == kDeclNone)
        return pine_fail("Start the script with indicator(\"Name\") or strategy(\"Name\").", 1);
    // Must come before props is moved into the script below.
    if (ctx.decl_kind == kDeclStrategy) ctx.props.set("pine_version", std::int64_t(ctx.version));
    auto script = std::make_shared<CompiledScript>();
    // From here on the context is emptied piece by piece, so moved members must not be read again;
    // hlines is not moved and is still used for the study.
    script->global_layout = ctx.frames.empty() ? FrameLayout{} : std::move(ctx.frames.front());
    script->title = std::move(ctx.title);
    script->short_title = std::move(ctx.short_title);
    script->inputs = std::move(ctx.inputs);
    script->plots = std::move(ctx.plots);
    script->fills = std::move(ctx.fills);
    script->alerts = std::move(ctx.alerts);
    script->functions = std::move(ctx.functions);
    script->types = std::move(ctx.types);
    script->body = std::move(*body);
    script->decl_kind = ctx.decl_kind;
    script->overlay = ctx.overlay;
    script->format_kind = ctx.format_kind;
    script->decimals = ctx.decimals;
    script->drawing_limits = ctx.limits;
    script->version = ctx.version;
    script->bar_history = ctx.bar_history;
    script->props = std::move(ctx.props);
    script->env = ctx.env;
    // Lowering changes the script in place, so it runs once every field is filled and before the
    // study takes its read-only share.
    detail::lower_program(*script);
    auto study = study_description(script, name, ctx.hlines);
    // The digest covers the source exactly as passed in, so a change in a comment or line end
    // gives another digest.
    study->source_digest = core::sha256_hex(source);
    return CompileOutput{std::move(script), std::move(study)};
}

}  // namespace orv::pine
