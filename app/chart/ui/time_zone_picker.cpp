#include "app/chart/ui/time_zone_picker.hpp"

#include "app/chart/mod/time_texts.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/widgets/search_field.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"

#include <date/tz.h>

#include <string>

namespace orv::app {

namespace {

constexpr float kZoneListMaxHeight = 340.0f;
constexpr FontSpec kNoMatchesFont{FontFamily::Proportional, 13.5f};

struct ZoneQuery {
    std::string text;
};

}  // namespace

bool time_zone_picker(MenuBody& menu, WidgetId place, TzMode& current, const date::time_zone* exchange_zone) {
    WidgetEnv& w = menu.env;
    ZoneQuery* query = w.ui.memory().find<ZoneQuery>(place);
    // The typed text stays for the next opening until a zone is chosen.
    if (!query) query = &w.ui.memory().put_kept(place, ZoneQuery{});
    const Rect field = menu.row(search_field_height());
    WidgetUi field_ui(w.ui, w.painter, field, place);
    // Typing goes to the search at once, unless another field holds the keys.
    const SearchFieldOut typed = search_field(field_ui, w.palette[kWeakText], w.palette[kFaintText], query->text,
                                              "Search", field.width(), query->text.empty());
    menu.space(4.0f);
    const std::string lowered = base::to_lower(base::trim(query->text));
    const ZoneRows rows =
        time_zone_rows(lowered, exchange_zone, computer_zone(), current, base::system_clock().now_ms());
    bool changed = false;
    // Enter belongs to the search (a dialog around it does not take it as its
    // own), and takes the one zone the search leaves.
    if (typed.entered) take_dialog_enter(w.ui);
    if (typed.entered && !lowered.empty() && rows.fixed.size() + rows.named.size() == 1) {
        menu.close = true;
        query->text.clear();
        return choose_zone_row(current, rows.fixed.empty() ? rows.named.front() : rows.fixed.front());
    }
    int index = 0;
    auto draw = [&](MenuBody& list, const ZoneRow& row) {
        const Response r = menu_item(w, list.row(kMenuRowHeight), derived_id(place, "row" + std::to_string(index++)),
                                     "", row.label, row.secondary, row.selected);
        if (!r.clicked) return;
        list.close = true;
        query->text.clear();
        changed = choose_zone_row(current, row) || changed;
    };
    menu_scroll_region(menu, derived_id(place, "list"), kZoneListMaxHeight, [&](MenuBody& list) {
        for (const ZoneRow& row : rows.fixed) draw(list, row);
        if (rows.separator()) paint_menu_separator(w.painter, w.palette, list.row(9.0f));
        for (const ZoneRow& row : rows.named) draw(list, row);
        if (rows.fixed.empty() && rows.named.empty()) {
            // An empty list would read as a pop-up that failed to open.
            list.space(8.0f);
            const Vec2 size = w.painter.text_size(kNoMatchesFont, kNoMatches);
            const Rect line = list.row(size.y);
            w.painter.text({line.center().x - size.x * 0.5f, line.min.y}, kNoMatchesFont, w.palette[kFaintText],
                           kNoMatches);
            list.space(8.0f);
        }
    });
    return changed;
}

}  // namespace orv::app
