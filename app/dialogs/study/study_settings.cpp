// The study settings dialog: three tabs over working copies of the study's
// inputs and look, every edit applied to the chart in the same frame, and
// the "Defaults" menu. Cancel and the other ways out restore the study.
#include "app/dialogs/study/study_settings.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/dialogs/study/study_tabs.hpp"
#include "app/favorites.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/menu_rows.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orv::app {

namespace {

constexpr std::string_view kTabNames[] = {"Inputs", "Style", "Visibility"};

// The tab strip; a click sets the tab. The pages are no stops of Tab, which
// walks the form's fields from the first one on.
void tab_strip(DialogEnv& env, StudySettingsState& s, bool has_inputs) {
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    bool first = true;
    for (std::uint8_t i = has_inputs ? 0 : 1; i < 3; ++i) {
        if (!first) same_line(6.0f);
        first = false;
        place_widget(env, kTabNames[i], [&](WidgetUi& w) {
            const Response r = pill_button(w, env.palette, "study-tab-" + std::to_string(i), kTabNames[i], s.tab == i);
            if (r.clicked) s.tab = i;
            return r.rect;
        });
    }
    ImGui::PopItemFlag();
}

constexpr float kBodyWidth = 468.0f, kBodyMostHeight = 420.0f;

// The heights of the tabs' contents for one study, measured as the dialog opens.
struct StudyTabHeights {
    std::uint64_t study = 0;
    float tallest = 0.0f;
};

// Lays each tab out once, on a copy of the state in a window of its own far
// off the screen, and gives the tallest content's height: the body keeps that
// one height, so switching tabs never makes the dialog jump.
float tallest_study_tab(DialogEnv& env, const StudySettingsState& s, const series::BuiltinEntry& entry) {
    float tallest = 0.0f;
    ImGui::SetNextWindowPos({-30000.0f, -30000.0f});
    ImGui::SetNextWindowSize({kBodyWidth, 30000.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::Begin("##study-tab-measure", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
    for (std::uint8_t tab = entry.inputs.empty() ? 1 : 0; tab < 3; ++tab) {
        StudySettingsState copy = s;
        copy.tab = tab;
        StudyTabsChanged ignored;
        ImGui::PushID(tab);
        const float top = ImGui::GetCursorPosY();
        draw_study_tab(env, copy, entry, ignored);
        tallest = std::max(tallest, ImGui::GetCursorPosY() - top);
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::PopStyleVar();
    return tallest;
}

}  // namespace

bool study_settings_body(core::StoreWrite can_write, StudySettingsState& s, const StudySettingsContext& cx,
                         DialogEnv& env) {
    Chart& chart = cx.chart;
    StudyEntry* study = find_study(chart, s.study_id);
    if (!study || !study->instance.entry) return true;
    const series::BuiltinEntry& entry = *study->instance.entry;

    dialog_space(10.0f);
    tab_strip(env, s, !entry.inputs.empty());
    dialog_space(4.0f);
    StudyTabsChanged changed;
    const WidgetId heights_key = widget_id("study-tab-heights");
    const StudyTabHeights* kept = env.ui.memory().find<StudyTabHeights>(heights_key);
    if (!kept || kept->study != s.study_id)
        kept = &env.ui.memory().put(heights_key, StudyTabHeights{s.study_id, tallest_study_tab(env, s, entry)});
    const float least = std::min(kept->tallest, kBodyMostHeight);
    ImGui::SetNextWindowSizeConstraints({kBodyWidth, least}, {kBodyWidth, kBodyMostHeight});
    ImGui::BeginChild("##study-body", {kBodyWidth, 0.0f}, ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NavFlattened);
    draw_study_tab(env, s, entry, changed);
    ImGui::EndChild();

    // Footer: "Defaults" on the left, "Cancel" and "Ok" at the right edge.
    const std::string defaults_label = std::string("Defaults  ") + std::string(kClosedListGlyph);
    const char* menu_id = "##study-defaults-menu";
    if (dialog_button(env, ActionKind::Secondary, true, defaults_label)) ImGui::OpenPopup(menu_id);
    const ImVec2 below = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4.0f};
    same_line();
    push_right(dialog_button_width(env, "Cancel") + dialog_button_width(env, "Ok") + 8.0f);
    const bool cancel = dialog_button(env, ActionKind::Secondary, true, "Cancel");
    same_line();
    const bool ok = dialog_button(env, ActionKind::Primary, true, "Ok");

    ImGui::SetNextWindowPos(below);
    ImGui::SetNextWindowSize({230.0f, 0.0f});
    if (ImGui::BeginPopup(menu_id)) {
        const bool saved_default = cx.workspace.indicator_defaults.contains(entry.id);
        auto item = [&](std::string_view id, std::string_view icon, std::string_view label, bool enabled) {
            bool clicked = false;
            place_widget(env, id, [&](WidgetUi& w) {
                const Response r = menu_item(w, env.palette, MenuItem{icon, label, {}, false, enabled, std::nullopt});
                clicked = r.clicked && enabled;
                return r.rect;
            });
            return clicked;
        };
        if (item("defaults-reset", kResetGlyph, "Reset settings", true)) {
            auto [inputs, look] = load_study_defaults(cx.workspace.indicator_defaults, entry);
            s.working_inputs = std::move(inputs);
            s.working_look = std::move(look);
            changed.inputs = changed.look = true;
            ImGui::CloseCurrentPopup();
        }
        if (item("defaults-save", {}, "Save as default", true)) {
            note_save(cx.notes, "indicator defaults",
                      save_study_defaults(can_write, cx.workspace, entry.id, s.working_inputs, s.working_look));
            ImGui::CloseCurrentPopup();
        }
        if (item("defaults-factory", {}, "Restore factory defaults", saved_default)) {
            note_save(cx.notes, "indicator defaults",
                      core::put_indicator_default(can_write, cx.workspace, entry.id, std::nullopt));
            s.working_inputs = series::default_inputs(entry.inputs);
            s.working_look = default_study_look(entry);
            changed.inputs = changed.look = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    // A rebuild gives the study the working look too; a look alone needs no recomputing.
    if (changed.inputs) {
        if (rebuild_chart_studies(chart, s)) s.working_inputs = find_study(chart, s.study_id)->instance.inputs;
    } else if (changed.look) {
        apply_study_look(chart, s);
    }
    if (cancel) {
        revert_study_settings(chart, s);
        return true;
    }
    return ok;
}

}  // namespace orv::app
