// The window's save of its alerts (each alert brought up to date from the
// charts as a layout save and the exit do) with every write failing in turn:
// the failure is told once in the notices, the alert stays as stored, in the
// workspace and in the list, and the next save writes it.
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/notes/notes_state.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::AppHarness;

std::vector<std::string> stored_alert_texts(core::Workspace& ws) {
    std::vector<std::string> out;
    auto q = core::query_alerts(ws);
    EXPECT_TRUE(q);
    if (!q) return out;
    while (auto row = core::collect_alert_rows(*q)) out.push_back(row->json);
    return out;
}

TEST(AlertSyncWrites, EachFailedWriteIsToldOnceAndLeavesTheAlertAsStored) {
    AppHarness h;
    App& app = *h.app;
    // Made away from the charts: the chart's symbol record is not in it yet.
    engine::Alert a;
    a.symbol = app.active_slot.chart.symbol.id;
    a.tf = "1h";
    a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 1e9};
    engine::AlertRuntime& rt = app.alerts.runtime;
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, app.workspace, a));
    const engine::Alert stored = rt.alerts.back().alert;
    ASSERT_FALSE(stored.sym);
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, app.workspace,
                                      stored));  // as every later save stores it, with its id
    const std::vector<std::string> before = stored_alert_texts(app.workspace);

    const int writes = ::orv::test::writes_made(app.workspace.db(store_write_for_tests()), [&] {
        sync_alert_specs(store_write_for_tests(), alerts_context(app));
    });
    ASSERT_GT(writes, 0);
    ASSERT_TRUE(rt.alerts.back().alert.sym);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, app.workspace, stored));
        app.notes = {};
        // A second save failing the same way is of the same run: it tells nothing new.
        for (int save = 0; save < 2; ++save) {
            ASSERT_TRUE(::orv::test::fail_nth_write(app.workspace.db(store_write_for_tests()), n));
            sync_alert_specs(store_write_for_tests(), alerts_context(app));
        }
        ::orv::test::stop_failing_writes(app.workspace.db(store_write_for_tests()));
        EXPECT_EQ(std::ranges::count_if(app.notes.list,
                                        [](const Notice& x) {
                                            return x.title == "Couldn't save the alerts" &&
                                                   x.body.find(::orv::test::kPlantedWriteFailure) != std::string::npos;
                                        }),
                  1);
        EXPECT_EQ(stored_alert_texts(app.workspace), before);
        ASSERT_EQ(rt.alerts.size(), 1u);
        EXPECT_EQ(rt.alerts[0].alert, stored);
    }
    sync_alert_specs(store_write_for_tests(), alerts_context(app));
    ASSERT_TRUE(rt.alerts[0].alert.sym);
    EXPECT_EQ(rt.alerts[0].alert.sym->id, a.symbol);
    EXPECT_NE(stored_alert_texts(app.workspace), before);
}

}  // namespace
}  // namespace orv::app
