// The bodies of the menus the top bar and the chart toolbar drop down. Each
// changes only the states it is handed; what belongs to the rest of the
// window it returns for the caller to carry out right after it.
#pragma once

#include "core/timeframe.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct MenuBody;
struct NotesState;

inline constexpr std::string_view kShowInTopBarTip = "Show in the top bar";
inline constexpr std::string_view kRemoveFromTopBarTip = "Remove from the top bar";
inline constexpr std::string_view kCustomIntervalHint = "Custom: 7m, 3h, 2D";

// The starred intervals and templates live in the workspace; a change to
// them is noted as saved or not.
struct FavouritesMenuContext {
    core::Workspace& workspace;
    NotesState& notes;
};

// The built-in intervals in three sections, stars for the top bar's buttons
// and a field for any other interval; returns the interval chosen, which the
// caller sets on the layout. `chart` is the active chart.
std::optional<core::Timeframe> interval_menu(core::StoreWrite can_write, const FavouritesMenuContext& ctx,
                                             const Chart& chart, MenuBody& menu);
// The fifteen chart types; a click applies one and closes the menu.
void chart_type_menu(Chart& chart, MenuBody& menu);

// What the templates menu leaves to its caller.
struct TemplatesMenuChoice {
    bool save_indicator_template = false;  // open the dialog that saves one
    std::string apply;                     // the template to apply to the active chart
};
// "Save indicator template", then every saved template with its star and delete mark.
TemplatesMenuChoice indicator_templates_menu(core::StoreWrite can_write, const FavouritesMenuContext& ctx,
                                             MenuBody& menu);

enum class SnapshotMenuChoice : std::uint8_t { None, Download, Copy, OpenFolder };
// Download, copy, open the snapshots folder.
SnapshotMenuChoice snapshot_menu_actions(MenuBody& menu);
// The chart's time zone: exchange, UTC, local or a named zone.
void chart_time_zone_menu(Chart& chart, MenuBody& menu);

}  // namespace orv::app
