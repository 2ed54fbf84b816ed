// A sidebar widget's drawing and its apply step, compiled by
// tests/store_write.cmake as it stands (the control, which must compile) and
// with the plants below (ORV_PLANTS: each a function of its own, each of
// which must not compile): a settings row written while the widget draws,
// through the plain writer or the quiet one, is refused.
#include "app/shell/sidebar_host.hpp"
#include "core/settings.hpp"

namespace orv::app {

bool planted_calendar_body(const CalendarBodyContext& cx);
void planted_calendar_apply(core::StoreWrite can_write, const CalendarBodyContext& cx);

// While it draws, the widget reads what it shows and hands back the fold asked for.
bool planted_calendar_body(const CalendarBodyContext& cx) {
    return core::read_setting(cx.workspace, "calendar_folded").has_value();
}

#if defined(ORV_PLANTS)
void plant_draw_puts_setting(const CalendarBodyContext& cx);
void plant_draw_writes_quietly(const CalendarBodyContext& cx);
void plant_draw_saves_template(const CalendarBodyContext& cx);

void plant_draw_puts_setting(const CalendarBodyContext& cx) {
    (void)core::put_setting(cx.workspace, "calendar_folded", "[]");  // writes its fold while it draws
}

void plant_draw_writes_quietly(const CalendarBodyContext& cx) {
    core::write_setting_quietly(cx.workspace, "calendar_folded", "[]");
}

void plant_draw_saves_template(const CalendarBodyContext& cx) {
    (void)core::save_template(cx.workspace, "chart", "planted", "{}");
}
#endif

// Its apply step, handed the right by the frame, writes.
void planted_calendar_apply(core::StoreWrite can_write, const CalendarBodyContext& cx) {
    (void)core::put_setting(can_write, cx.workspace, "calendar_folded", "[]");
}

}  // namespace orv::app
