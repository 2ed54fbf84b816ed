/*
 * Draws one tab of the form per call, chosen by the state's `tab`, with the indicator's entry
 * giving the rows and the state's working copies giving their values. Edits go into those copies
 * and are reported through two flags, from which the caller decides between recomputing the study
 * and only applying its look. Nothing here touches the chart. The dialog also runs these functions
 * on a copied state in an off-screen window to measure heights, so drawing a tab must have no
 * effect beyond the state and flags passed in.
 */
#include "app/dialogs/study/study_tabs.hpp"

#include "app/chart/mod/chart_lookups.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "series/study.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <array>

namespace orv::app {

namespace {

// Indexed by the PlotStyle value, so the order must follow the enum. The first eight, "Line" to
// "Cross", can be picked in the style list; the last four only serve as the text on its face.
constexpr std::array<std::string_view, 12> kPlotStyleNames = {
    "Line",  "Line with breaks", "Step line", "Histogram", "Columns", "Area", "Circles",
    "Cross", "Shapes",           "Candles",   "Bars",      "Hidden"};
// These texts are also the values stored in the input, so changing one changes what is saved and
// computed, not just what is shown.
constexpr std::array<std::string_view, 8> kSources = {"open", "high", "low", "close", "hl2", "hlc3", "ohlc4", "hlcc4"};
// Indexed by the LineStyle value; a pick is cast straight back to the enum.
constexpr std::array<std::string_view, 3> kLineStyles = {"Solid", "Dashed", "Dotted"};
constexpr std::string_view kDefaultPrecision = "Default";
// Entry i stands for width i + 1, which the width list relies on in both directions.
const std::string kPlotWidths[] = {"1px", "2px", "3px", "4px"};

std::vector<std::string> option_texts(std::span<const std::string_view> items) { return {items.begin(), items.end()}; }

// A row with a check box labelled by the title at the left and controls from the right edge.
bool titled_check(DialogEnv& env, std::string_view id, bool& value, std::string_view title) {
    return dialog_check(env, id, value, title);
}

// Puts the cursor where a block of this width ends at the right edge: with 300 left and a width of
// 100 it moves 200 on. When the block doesn't fit, the cursor stays behind the title, so the
// controls never slide back over it.
void right_from(float width) {
    same_line(0.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - width);
}

void inputs_tab(DialogEnv& env, StudySettingsState& s, const series::BuiltinEntry& entry, StudyTabsChanged& changed) {
    const std::vector<bool> headings = input_group_headings(entry);
    for (std::size_t i = 0; i < entry.inputs.size(); ++i) {
        const series::InputSpec& spec = entry.inputs[i];
        if (headings[i]) dialog_group_heading(env, *spec.group, env.palette[kStrongText]);
        // An input without a working value starts from its declared default, and the write at the
        // end of the loop then puts that default into the working copy.
        auto it = s.working_inputs.values.find(spec.key);
        series::InputValue value = it != s.working_inputs.values.end() ? it->second : spec.default_value;
        // Many inputs use the same inner ids "int", "float" and "text"; the key's scope keeps
        // their widgets apart.
        ImGui::PushID(spec.key.c_str());
        form_label(env, spec.title);
        bool edited = false;
        // Each case asks for the value type its kind expects. A value of another type gets a label
        // but no control, and is written back as it was.
        switch (spec.kind) {
            case series::InputKind::Int:
                if (auto* v = std::get_if<std::int64_t>(&value))
                    edited = drag_int(env, "int", *v, 0.2, spec.int_min, spec.int_max, 160.0f);
                break;
            case series::InputKind::Float:
                if (auto* v = std::get_if<double>(&value))
                    edited = drag_double(env, "float", *v, spec.step_size * 0.2, spec.float_min, spec.float_max, 4, {},
                                         160.0f);
                break;
            case series::InputKind::Bool:
                if (auto* v = std::get_if<bool>(&value)) edited = dialog_check(env, spec.key, *v);
                break;
            case series::InputKind::Source:
            case series::InputKind::Choice:
                if (auto* v = std::get_if<std::string>(&value)) {
                    const std::vector<std::string> entries =
                        spec.kind == series::InputKind::Source ? option_texts(kSources) : spec.options;
                    // Stays empty when the stored text isn't among the entries; the list's face
                    // still shows that text, with no row marked.
                    std::optional<std::size_t> current;
                    for (std::size_t k = 0; k < entries.size(); ++k)
                        if (entries[k] == *v) current = k;
                    if (auto chosen = drop_down(env, spec.key, 160.0f, *v, entries, current)) {
                        // Picking the entry already in use doesn't count as an edit, which spares
                        // the study a rebuild.
                        edited = entries[*chosen] != *v;
                        *v = entries[*chosen];
                    }
                }
                break;
            case series::InputKind::Text:
                if (auto* v = std::get_if<std::string>(&value))
                    edited = dialog_text_field("text", "", *v, 180.0f, false);
                break;
            case series::InputKind::Color:
                if (auto* v = std::get_if<std::string>(&value)) {
                    // The text is parsed for the swatch each frame but rewritten only on an edit,
                    // so a colour given by name keeps its spelling until it is changed.
                    std::uint32_t c = parse_color_name(*v);
                    if (dialog_colour_swatch(env, spec.key, c)) {
                        *v = colour_input_text(c);
                        edited = true;
                    }
                }
                break;
        }
        ImGui::PopID();
        // Runs for edited and unedited inputs alike, so defaults filled in above are stored too;
        // only an edit raises the flag that leads to a rebuild. `value` is moved from and must not
        // be used after this.
        series::set_study_input(s.working_inputs, spec.key, std::move(value));
        if (edited) changed.inputs = true;
    }
}

void style_tab(DialogEnv& env, StudySettingsState& s, const series::BuiltinEntry& entry, StudyTabsChanged& changed) {
    StudyLook& look = s.working_look;
    // Entry and look are walked by the same index and stop at the shorter of the two, so a look
    // with fewer plots than the entry is not read past its end.
    for (std::size_t i = 0; i < entry.plots.size() && i < look.plots.size(); ++i) {
        const series::PlotSpec& spec = entry.plots[i];
        if (spec.style == series::PlotStyle::Hidden) continue;
        PlotLook& pl = look.plots[i];
        // Plots, levels and fills take their id scopes from 0, 1000 and 2000, so equal indices in
        // the three loops don't collide.
        ImGui::PushID(int(i));
        // `|=` evaluates its right side whatever the flag holds. A short-circuiting `||` would
        // leave the widget undrawn once something had changed.
        changed.look |= titled_check(env, fmt::format("plot-visible-{}", i), pl.visible, spec.title);
        // Goes by the declared style, not the picked one, so a plot can't lose its lists through a
        // pick. Values up to 7 are the eight styles the list offers.
        const bool lists = static_cast<int>(spec.style) <= 7;
        const float swatches = 34.0f * float(pl.colors.size());
        const float width_w = drop_down_fit_width(env, kPlotWidths, 50.0f);
        // Each swatch takes 34. Two colours with lists and width_w = 50 reserve 68 + 110 + 50 + 16
        // = 244; without lists just 68.
        right_from(swatches + (lists ? 110.0f + width_w + 16.0f : 0.0f));
        for (std::size_t c = 0; c < pl.colors.size(); ++c) {
            if (c > 0) same_line(6.0f);
            changed.look |= dialog_colour_swatch(env, fmt::format("plot-color-{}-{}", i, c), pl.colors[c]);
        }
        if (lists) {
            same_line();
            // Clamped to the last name, so an out-of-range style can't index past the table. From
            // 8 up the face shows the name but no row is marked as current.
            const std::size_t style_index = std::min<std::size_t>(static_cast<std::size_t>(pl.style), 11);
            const std::vector<std::string> styles = option_texts(std::span(kPlotStyleNames).subspan(0, 8));
            if (auto chosen = drop_down(env, fmt::format("plot-style{}", i), 110.0f, kPlotStyleNames[style_index],
                                        styles, style_index < 8 ? std::optional(style_index) : std::nullopt)) {
                pl.style = static_cast<PlotStyle>(*chosen);
                changed.look = true;
            }
            same_line();
            // Width 3 marks row 2, and picking row 0 gives width 1. A width outside 1 to 4 still
            // shows on the face, with no row marked.
            if (auto chosen = drop_down(
                    env, fmt::format("plot-width{}", i), width_w, fmt::format("{}px", pl.width), kPlotWidths,
                    pl.width >= 1 && pl.width <= 4 ? std::optional<std::size_t>(pl.width - 1) : std::nullopt)) {
                pl.width = std::uint8_t(*chosen + 1);
                changed.look = true;
            }
        }
        ImGui::PopID();
    }
    if (!entry.levels.empty()) dialog_group_heading(env, "Levels", env.palette[kStrongText]);
    for (std::size_t j = 0; j < entry.levels.size() && j < look.hlines.size(); ++j) {
        HLineLook& hl = look.hlines[j];
        ImGui::PushID(int(1000 + j));
        changed.look |= titled_check(env, fmt::format("hline-visible-{}", j), hl.visible, entry.levels[j].title);
        // Room for the style list (80), the value field (100), one swatch (34) and the gaps (16),
        // 230 in all.
        right_from(80.0f + 100.0f + 34.0f + 16.0f);
        const std::size_t st = std::min<std::size_t>(static_cast<std::size_t>(hl.style), 2);
        if (auto chosen = drop_down(env, fmt::format("hline-style{}", j), 80.0f, kLineStyles[st],
                                    option_texts(kLineStyles), st)) {
            hl.style = static_cast<LineStyle>(*chosen);
            changed.look = true;
        }
        same_line();
        changed.look |= drag_double(env, "hline-value", hl.value, 0.1, -1e300, 1e300, 4, {}, 100.0f);
        same_line();
        changed.look |= dialog_colour_swatch(env, fmt::format("hline-color-{}", j), hl.color);
        ImGui::PopID();
    }
    if (!entry.fills.empty()) dialog_group_heading(env, "Fills", env.palette[kStrongText]);
    for (std::size_t k = 0; k < entry.fills.size() && k < look.fills.size(); ++k) {
        FillLook& fl = look.fills[k];
        ImGui::PushID(int(2000 + k));
        changed.look |= titled_check(env, fmt::format("fill-visible-{}", k), fl.visible, entry.fills[k].title);
        // In the plots' swatch column, where the eye looks for a colour.
        right_from(34.0f * float(fl.colors.size()) + 110.0f + drop_down_fit_width(env, kPlotWidths, 50.0f) + 16.0f);
        for (std::size_t c = 0; c < fl.colors.size(); ++c) {
            if (c > 0) same_line(6.0f);
            changed.look |= dialog_colour_swatch(env, fmt::format("fill-color-{}-{}", k, c), fl.colors[c]);
        }
        ImGui::PopID();
    }
    dialog_group_heading(env, "Outputs", env.palette[kStrongText]);
    changed.look |= dialog_check(env, "labels-on-scale", look.labels_on_scale, "Labels on price scale");
    form_label(env, "Precision");
    std::vector<std::string> precisions = {std::string(kDefaultPrecision)};
    for (int d = 0; d <= 8; ++d) precisions.push_back(std::to_string(d));
    const std::string face = look.precision ? std::to_string(*look.precision) : std::string(kDefaultPrecision);
    // Row 0 is "Default" and row d + 1 is d digits, so precision 2 marks row 3 and picking row 3
    // gives 2 again. No precision marks row 0, which differs from marking none.
    const std::optional<std::size_t> current = look.precision ? std::optional<std::size_t>(*look.precision + 1) : 0;
    if (auto chosen = drop_down(env, "study-precision", 120.0f, face, precisions, current)) {
        const std::optional<std::uint8_t> next =
            *chosen == 0 ? std::nullopt : std::optional<std::uint8_t>(std::uint8_t(*chosen - 1));
        // Compared before the assignment below; the other way round, a change would never be
        // reported.
        changed.look |= next != look.precision;
        look.precision = next;
    }
}

void visibility_tab(DialogEnv& env, StudySettingsState& s, StudyTabsChanged& changed) {
    static constexpr std::string_view kUnits[] = {"Seconds", "Minutes", "Hours", "Days", "Weeks", "Months"};
    dialog_group_heading(env, "Show on intervals", env.palette[kStrongText]);
    // intervals[i] belongs to kUnits[i], so the names must keep the order of the flags.
    for (std::size_t i = 0; i < 6; ++i)
        changed.look |= dialog_check(env, kUnits[i], s.working_look.intervals[i], kUnits[i]);
}

}  // namespace

// Only neighbours are compared, so a group that is interrupted gets its heading again: groups A,
// A, none, A give true, false, false, true.
std::vector<bool> input_group_headings(const series::BuiltinEntry& entry) {
    std::vector<bool> out(entry.inputs.size(), false);
    for (std::size_t i = 0; i < entry.inputs.size(); ++i) {
        const auto& g = entry.inputs[i].group;
        if (!g) continue;
        // The test for i == 0 must come first, since i - 1 would wrap around there.
        out[i] = i == 0 || entry.inputs[i - 1].group != g;
    }
    return out;
}

// The zero padding keeps the length fixed: 0x00FF0080 gives "#00FF0080", leading zeros included.
std::string colour_input_text(std::uint32_t colour) { return fmt::format("#{:08X}", colour); }

void draw_study_tab(DialogEnv& env, StudySettingsState& s, const series::BuiltinEntry& entry,
                    StudyTabsChanged& changed) {
    // Any value from 2 up draws the visibility tab.
    switch (s.tab) {
        case 0: inputs_tab(env, s, entry, changed); break;
        case 1: style_tab(env, s, entry, changed); break;
        default: visibility_tab(env, s, changed); break;
    }
}

}  // namespace orv::app
