// The floating study and compared-symbol menus of the active chart, opened
// from the legend and drawn beside the dialog host.
#include "app/dialogs/study/chart_menus.hpp"

#include "app/dialogs/dialogs_state.hpp"
#include "app/ui/icons.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/chart/ui/legend.hpp"
#include "app/favorites.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/menu_rows.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/notes/save_notice.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <tuple>

namespace orv::app {

namespace {

constexpr std::string_view kEyeGlyph = "\xEE\x88\xA0";       // U+E220
constexpr std::string_view kCodeGlyph = "\xEE\x86\xBC";      // U+E1BC
constexpr std::string_view kEyeSlashGlyph = "\xEE\x88\xA4";  // U+E224
constexpr std::string_view kPercentGlyph = "\xEE\x85\x94";   // U+E154 chart line
constexpr std::string_view kScaleGlyph = "\xEE\x8B\x98";
constexpr std::string_view kPaneGlyph = "\xEE\x9B\x96";  // U+E6D6

// The callback has to return the row's rectangle to place_widget, so the click comes out through
// the captured flag, which is read once place_widget has returned.
bool menu_row(DialogEnv& env, std::string_view id, std::string_view icon, std::string_view label, bool selected = false,
              std::optional<Rgba> colour = std::nullopt) {
    bool clicked = false;
    place_widget(env, id, [&](WidgetUi& w) {
        const Response r = menu_item(w, env.palette, MenuItem{icon, label, {}, selected, true, colour});
        clicked = r.clicked;
        return r.rect;
    });
    return clicked;
}

// Opens a menu window at the position, moved up or left as far as it takes
// to keep the whole menu in the window (its size is known from the frame it
// first measured itself in); false when it closed from outside.
bool begin_menu(const char* name, float x, float y, bool& drawn) {
    constexpr float kWidth = 210.0f, kMargin = 4.0f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImGuiWindow* last = ImGui::FindWindowByName(name);
    // ImGui keeps a window under its name after it closes, so the size is trusted only once this
    // request has been drawn. With a display 800 high, y = 700 and a menu 160 high, the first
    // frame keeps 700 and the next moves it up to 800 - 160 - 4 = 636.
    const float height = last && drawn ? last->Size.y : 0.0f;
    // The outer max wins when the display is narrower than the menu, which keeps the left edge in
    // view. On a display 1000 wide, x = 900 becomes 1000 - 210 - 4 = 786.
    x = std::max(0.0f, std::min(x, display.x - kWidth - kMargin));
    y = std::max(0.0f, std::min(y, display.y - height - kMargin));
    ImGui::SetNextWindowPos({x, y});
    ImGui::SetNextWindowSize({kWidth, 0.0f});
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    mark_popup_window();
    // Without the flag, an item held active elsewhere would make this false with the pointer over
    // the menu, and a press on a row would count as outside.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // In a request's first frame `drawn` is still false, so the press that opened the menu can't
    // close it at once.
    const bool outside_press =
        drawn && !hovered && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2));
    drawn = true;
    return !outside_press && !ImGui::IsKeyPressed(ImGuiKey_Escape, false);
}

// Builds a throwaway settings state holding the study's id and its indicator's defaults, and
// applies it as the settings dialog applies its own. The rebuild hands over the look along with
// the inputs, so no separate look call is needed.
void reset_study(const ChartMenusContext& cx, std::uint64_t id) {
    Chart& chart = cx.chart;
    StudyEntry* s = find_study(chart, id);
    if (!s || !s->instance.entry) return;
    StudySettingsState reset;
    reset.study_id = id;
    std::tie(reset.working_inputs, reset.working_look) =
        load_study_defaults(cx.workspace.indicator_defaults, *s->instance.entry);
    rebuild_chart_studies(chart, reset);
}

void study_menu(core::StoreWrite can_write, const ChartMenusContext& cx, DialogEnv& env,
                std::optional<ChartMenuAction>& action) {
    StudyMenuRequest& req = *cx.dialogs.study_menu;
    Chart& chart = cx.chart;
    StudyEntry* study = find_study(chart, req.study_id);
    // The request outlives a frame and the study may go in the meantime, so it is looked up anew
    // on every draw and a stale request is dropped before a window begins.
    if (!study || !study->instance.entry) {
        cx.dialogs.study_menu.reset();
        return;
    }
    const std::uint64_t id = req.study_id;
    bool keep = begin_menu("##study-menu", req.x, req.y, req.drawn);
    bool acted = false;
    if (keep) {
        // The rows form one else-if chain: after a click the rows below aren't drawn that frame,
        // so none of them works on a study the click has just reset or removed.
        if (menu_row(env, "sm-settings", kGearGlyph, "Settings")) {
            cx.open_requests.push_back(OpenRequest::study_settings(id));
            acted = true;
        } else if (menu_row(env, "sm-save-default", {}, "Save as default")) {
            // Saves what the study has on the chart now, under the indicator's id and not the
            // study's own.
            note_save(cx.notes, "indicator defaults",
                      save_study_defaults(can_write, cx.workspace, study->instance.entry->id, study->instance.inputs,
                                          study->look));
            acted = true;
        } else if (menu_row(env, "sm-alert", icon::text(icon::kBellSimple), "Add alert")) {
            action = ChartMenuAction{ChartMenuActionKind::StudyAlert, id};
            acted = true;
        } else if (menu_row(env, "sm-reset", kResetGlyph, "Reset settings")) {
            reset_study(cx, id);
            acted = true;
        } else if (study_has_source(study->instance.entry->id) &&
                   menu_row(env, "sm-source", kCodeGlyph, "Source code")) {
            action = ChartMenuAction{ChartMenuActionKind::StudySource, id};
            acted = true;
        } else {
            dialog_separator(env);
            if (menu_row(env, "sm-remove", kBinGlyph, "Remove", false, env.palette[kDown])) {
                // `study` may dangle after this call; only `id` and the flags are used from here
                // on.
                remove_study(chart, id);
                acted = true;
            }
        }
    }
    // End has to match the Begin in begin_menu even when the menu is closing and no rows were
    // drawn.
    ImGui::End();
    // `req` refers into the optional that reset() empties, so this comes after its last use.
    if (!keep || acted) cx.dialogs.study_menu.reset();
    else env.ui.note_popup_open();
}

void compare_menu(const ChartMenusContext& cx, DialogEnv& env) {
    CompareMenuRequest& req = *cx.dialogs.compare_menu;
    Chart& chart = cx.chart;
    // The request names the symbol by its position in the list, so an index past the end closes
    // the menu before anything is read through it.
    if (req.index >= chart.compares.size()) {
        cx.dialogs.compare_menu.reset();
        return;
    }
    const std::size_t index = req.index;
    bool keep = begin_menu("##compare-menu", req.x, req.y, req.drawn);
    bool acted = false;
    if (keep) {
        dialog_section_label(env, "SCALE");
        static constexpr std::pair<CompareMode, std::string_view> kPlacements[] = {
            {CompareMode::Percent, "Same % scale"},
            {CompareMode::Scale, "New price scale"},
            {CompareMode::Pane, "New pane"}};
        // Runs parallel to kPlacements: glyph i belongs to placement i, so a new placement needs
        // an entry in both and a higher loop bound.
        const std::string_view glyphs[] = {kPercentGlyph, kScaleGlyph, kPaneGlyph};
        // The label also serves as the row's id. `acted` ends the loop on a click, so no later row
        // is drawn against the changed mode.
        for (std::size_t i = 0; i < 3 && !acted; ++i)
            if (menu_row(env, kPlacements[i].second, glyphs[i], kPlacements[i].second,
                         chart.compares[index].mode == kPlacements[i].first)) {
                set_compare_placement(chart, index, kPlacements[i].first);
                acted = true;
            }
        if (!acted) {
            dialog_separator(env);
            // Read before the toggle, because the icon and label name what a click will do: a
            // visible symbol offers "Hide".
            const bool visible = chart.compares[index].visible;
            if (menu_row(env, "cm-visible", visible ? kEyeSlashGlyph : kEyeGlyph, visible ? "Hide" : "Show")) {
                chart.compares[index].visible = !visible;
                // The flag is written straight into the chart, so the revision is raised here by
                // hand.
                ++chart.revision;
                acted = true;
            } else if (menu_row(env, "cm-remove", kBinGlyph, "Remove", false, env.palette[kDown])) {
                // Removing needs the hub's requests; with no hub the click just closes the menu.
                if (cx.hub) remove_compare(chart, index, cx.hub->requests);
                acted = true;
            }
        }
    }
    ImGui::End();
    if (!keep || acted) cx.dialogs.compare_menu.reset();
    else env.ui.note_popup_open();
}

}  // namespace

// The action is set only in the frame of the click, and the request is cleared in that same frame,
// so the caller must act on the returned value at once.
std::optional<ChartMenuAction> show_chart_menus(core::StoreWrite can_write, const ChartMenusContext& cx,
                                                DialogEnv& env) {
    std::optional<ChartMenuAction> action;
    if (cx.dialogs.study_menu) study_menu(can_write, cx, env, action);
    if (cx.dialogs.compare_menu) compare_menu(cx, env);
    return action;
}

}  // namespace orv::app
