/*
 * Lays out the report's header in one pass per frame and turns clicks into ReportAction entries,
 * leaving the tester state as it was. The left cursor places the run's name or chooser and then
 * the tabs, and what it leaves over goes to the right cursor for the buttons and the export
 * status. The caller applies the collected actions afterwards.
 */
#include "app/strategy/report_header.hpp"

#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/choices.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr char32_t kSettingsGlyph = 0xE272;
constexpr char32_t kExportGlyph = 0xE20C;
constexpr FontSpec kRunNameFont{FontFamily::Semibold, 13.0f};
constexpr FontSpec kExportStatusFont{FontFamily::Proportional, 11.5f};
constexpr float kChooserRowHeight = 30.0f;
constexpr float kChooserMaxHeight = 320.0f;

// The chooser's list: one chip per run; a click picks that run.
void strategy_chooser_list(MenuBody& body, const StrategyTesterState& tester, std::uint64_t shown,
                           std::vector<ReportAction>& actions) {
    menu_scroll_region(body, widget_id("report-chooser-scroll"), kChooserMaxHeight, [&](MenuBody& list) {
        list.row_gap = 0.0f;
        for (std::size_t i = 0; i < tester.runs.size(); ++i) {
            const engine::StrategyRun& run = tester.runs[i];
            const Rect chip = list.row(kChooserRowHeight);
            // The index makes the widget id distinct per row, while the action carries the run's
            // own id.
            const Response r = interact(chip, widget_id("report-run", int(i)), Sense::Click);
            paint_choice_chip(list.env.painter, list.env.palette, chip, run.id == shown, run.name,
                              r.hovered ? 1.0f : 0.0f);
            if (r.hovered) set_cursor(Cursor::PointingHand);
            if (r.clicked) {
                // The tab here only fills its place in the aggregate; apply_report_actions reads
                // just the run id for this kind.
                actions.push_back({ReportAction::Kind::ChooseRun, ReportTab::Overview, run.id});
                list.close = true;
            }
        }
    });
}

void report_header_actions(PanelEnv& env, RowCursor& right, const StrategyTesterState& tester, bool narrow,
                           std::vector<ReportAction>& actions) {
    WidgetEnv w = env.widgets();
    const auto button = [&](std::string_view id, char32_t glyph, std::string_view label, std::string_view tip) {
        // Narrow headers use a fixed 26 by 26 icon with the same id and tooltip, so callers handle
        // both forms alike.
        if (narrow) return icon_button(w, right.take(26.0f, 26.0f), widget_id(id), icon::text(glyph), tip, false);
        const Vec2 size = pill_button_size(env.painter, label);
        return pill_button(w, right.take(size.x, size.y), widget_id(id), label, false, tip);
    };
    if (button("report-settings", kSettingsGlyph, "Strategy settings", kSettingsTooltip).clicked)
        actions.push_back({ReportAction::Kind::OpenSettings});
    // The export button and its status belong to the list of trades and take no room under the
    // other tabs.
    if (tester.report_tab != ReportTab::ListOfTrades) return;
    if (button("report-export", kExportGlyph, "Export", kExportTooltip).clicked)
        actions.push_back({ReportAction::Kind::Export});
    right.space(4.0f);
    if (tester.export_status.empty()) return;
    const Vec2 size = env.painter.text_size(kExportStatusFont, tester.export_status);
    const Rect at = right.take(size.x, size.y);
    env.painter.text(at.min, kExportStatusFont, env.palette[kFaintText], tester.export_status);
}

}  // namespace

// Drawing and apply_report_actions both find the run through this function, so a request concerns
// the run that the tester state names at that moment.
const engine::StrategyRun* shown_run(const StrategyTesterState& tester) {
    return engine::marked_run(tester.runs, tester.selected_run);
}

void report_header_row(PanelEnv& env, Rect row, const StrategyTesterState& tester, bool narrow,
                       std::vector<ReportAction>& actions) {
    const engine::StrategyRun* run = shown_run(tester);
    if (!run) return;
    WidgetEnv w = env.widgets();
    RowCursor left(row, false, 2.0f);
    // A single run needs no chooser. Its name is plain text, left out of a narrow header to give
    // the tabs room.
    if (tester.runs.size() == 1) {
        if (!narrow) {
            const Vec2 size = env.painter.text_size(kRunNameFont, run->name);
            const Rect at = left.take(size.x, size.y);
            env.painter.text(at.min, kRunNameFont, env.palette[kStrongText], run->name);
            left.space(10.0f);
        }
    } else {
        const std::string label = run->name + "  " + icon::text(icon::kCaretDown);
        const Vec2 size = pill_button_size(env.painter, label);
        const Rect at = left.take(size.x, size.y);
        const WidgetId chooser = widget_id("report-chooser");
        if (pill_button(w, at, chooser, label, menu_open(env.ui, chooser)).clicked) toggle_menu(env.ui, chooser, at);
        // A click and a staged request both change the open state before menu_popup is called
        // below, so the popup works from this frame's state.
        if (take_staged_menu(env.ui, "report-runs")) open_menu(env.ui, chooser, at);
        menu_popup(env.ui, env.fonts, env.palette, chooser, std::max(220.0f, at.width()), false,
                   [&](MenuBody& body) { strategy_chooser_list(body, tester, run->id, actions); });
        left.space(8.0f);
    }
    // The index is cast to ReportTab, so kReportTabs must stay in the order of the enum's values;
    // otherwise a pill would select another tab than its label says.
    for (std::size_t i = 0; i < kReportTabs.size(); ++i) {
        const std::string_view label = narrow ? kReportTabs[i].narrow : kReportTabs[i].label;
        const Vec2 size = pill_button_size(env.painter, label);
        const auto tab = static_cast<ReportTab>(i);
        if (pill_button(w, left.take(size.x, size.y), widget_id("report-tab", int(i)), label, tester.report_tab == tab)
                .clicked)
            actions.push_back({ReportAction::Kind::SelectTab, tab});
    }
    // Built only now, because left.rest() is final once the tabs have taken their widths.
    RowCursor right(left.rest(), true, 2.0f);
    report_header_actions(env, right, tester, narrow, actions);
}

}  // namespace orv::app
