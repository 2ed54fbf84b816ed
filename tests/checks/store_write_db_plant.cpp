// A panel's drawing and its apply step over the workspace's connection,
// compiled by tests/store_write.cmake as it stands (the control, which must
// compile) and with the plants below (ORV_PLANTS: each a function of its
// own, each of which must not compile): a statement run on the connection
// while the panel draws, or the connection reached with a right the panel
// made itself, is refused.
#include "app/shell/sidebar_host.hpp"
#include "core/db.hpp"
#include "core/workspace.hpp"

namespace orv::app {

bool planted_panel_draw(const CalendarBodyContext& cx);
bool planted_panel_apply(core::StoreWrite can_write, const CalendarBodyContext& cx);

// While it draws, the panel reads what it shows from the in-memory copies.
bool planted_panel_draw(const CalendarBodyContext& cx) { return !cx.workspace.layouts.empty(); }

#if defined(ORV_PLANTS)
void plant_draw_runs_sql(const CalendarBodyContext& cx);
void plant_draw_takes_connection(const CalendarBodyContext& cx);

void plant_draw_runs_sql(const CalendarBodyContext& cx) {
    (void)cx.workspace.db.exec("DELETE FROM settings");  // a raw write while it draws
}

void plant_draw_takes_connection(const CalendarBodyContext& cx) {
    (void)cx.workspace.db({}).exec("DELETE FROM settings");  // a right made up for the connection
}
#endif

// Its apply step, handed the right by the frame, may run a statement.
bool planted_panel_apply(core::StoreWrite can_write, const CalendarBodyContext& cx) {
    return cx.workspace.db(can_write).exec("DELETE FROM settings WHERE key = 'planted'").has_value();
}

}  // namespace orv::app
