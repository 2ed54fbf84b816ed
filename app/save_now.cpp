#include "app/save_now.hpp"

#include "app/app.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/chart_slots.hpp"
#include "app/drawings_store.hpp"
#include "app/alerts/alerts.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/notes/save_notice.hpp"
#include "base/diag.hpp"

#include <algorithm>

namespace orv::app {

void save_all_drawings_now(App& app) {
    const std::uint64_t n = std::max<std::uint64_t>(app.chart_slots.size(), 1);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Each chart is written from the active place, with its own saved revision beside it.
        with_chart_at(app, i, [](App& a) { drawings_store_write(a, true); });
    }
}

void save_workspace_now(App& app) {
    save_layout_now(app);
    save_all_drawings_now(app);
    store_watchlists(app);
    (void)paper_store_json(app);
    sync_alert_specs(app);
}

}  // namespace orv::app
