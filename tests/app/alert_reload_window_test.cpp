// A plot alert made for one script of a chart, through the window: the
// layout saved and loaded again gives every study a new running number, and
// the alert still watches its own script, never another study that now has
// the number it was made with, and its stored form is left as it was.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/dialog_openers.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/frame.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/window_actions.hpp"
#include "base/clock.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "script/alert_studies.hpp"
#include "tests/support/hang.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orv::app {
namespace {

struct AlertAfterReload : ::testing::Test {
    testing_util::AppHarness h;

    AlertAfterReload() {
        h.app->frame_body = &app_frame_update;
        std::filesystem::create_directories(h.dir / "scripts");
        std::ofstream(h.dir / "scripts" / "minus.pine") << "//@version=5\nindicator(\"Minus\")\nplot(-1, \"M\")\n";
        std::ofstream(h.dir / "scripts" / "plain.pine") << "//@version=5\nindicator(\"Plain\")\nplot(close, \"C\")\n";
    }
    template <class Done>
    bool frames_until(Done&& done) {
        return orv::test::wait_until([&] {
            h.frames.app_frame(*h.app);
            return done();
        });
    }
    const StudyEntry* script_study(std::string_view id) const {
        for (const StudyEntry& s : h.app->active_slot.chart.studies)
            if (s.instance.entry && s.instance.entry->id == id && !s.instance.outputs.values.empty() &&
                !s.instance.outputs.values[0].empty())
                return &s;
        return nullptr;
    }
    // "M greater than 0" on every bar, made and saved as the study's menu makes
    // it; none when the dialog does not open or refuses the save.
    std::optional<engine::Alert> save_above_zero_alert(std::uint64_t study_id) {
        App& app = *h.app;
        open_study_alert_dialog(app, study_id);
        if (!app.modal) return std::nullopt;
        auto* frame = dialog_state<AlertDialogFrame>(*app.modal);
        if (!frame || !frame->form) return std::nullopt;
        AlertDialog& d = *frame->form;
        d.op = engine::AlertOp::GreaterThan;
        d.compare_with_price = false;
        d.value = 0.0;
        d.value_typed = true;
        d.alert.freq = engine::AlertFreq::EveryTime;
        const bool ok = save_alert_dialog(store_write_for_tests(), app, d);
        app.modal.reset();
        if (!ok) return std::nullopt;
        return app.alerts.runtime.alerts.back().alert;
    }
    // The alert as the workspace holds it, as the background process reads it.
    std::optional<std::string> stored_row(std::int64_t id) {
        for (const engine::AlertEntry& e :
             engine::load_alert_runtime(store_write_for_tests(), h.app->workspace, {}).alerts)
            if (e.alert.id == id) return engine::alert_json(e.alert);
        return std::nullopt;
    }
};

TEST_F(AlertAfterReload, APlotAlertWatchesItsOwnScriptAndIsNotRewritten) {
    App& app = *h.app;
    ASSERT_TRUE(frames_until([&] { return app.active_slot.chart.bars.size() > 50; }));
    ASSERT_TRUE(add_chart_script(app, "minus.pine"));
    ASSERT_TRUE(add_chart_script(app, "plain.pine"));
    ASSERT_TRUE(frames_until([&] { return script_study("pine:minus.pine") && script_study("pine:plain.pine"); }));
    // The layout saved and loaded again: the studies are made anew, with new numbers.
    const auto reload = [&] {
        auto saved = read_layout(layout_state_to_json(layout_state_of_app(app)));
        ASSERT_TRUE(saved) << saved.error().message;
        apply_layout(store_write_for_tests(), app, std::move(*saved));
        ASSERT_TRUE(frames_until([&] { return script_study("pine:minus.pine") && script_study("pine:plain.pine"); }));
    };
    reload();
    const std::uint64_t minus_then = script_study("pine:minus.pine")->id;

    // "M greater than 0", as the dialog makes it from the study's menu: never
    // true of a plot that is -1 on every bar.
    const std::optional<engine::Alert> saved = save_above_zero_alert(minus_then);
    ASSERT_TRUE(saved);
    const engine::Alert made = *saved;
    ASSERT_TRUE(made.study_spec);
    EXPECT_EQ(made.study_spec->id, "pine:minus.pine");
    const auto row = stored_row(made.id);
    ASSERT_TRUE(row);

    // plain.pine moved before minus.pine and the layout loaded again: the
    // number minus.pine had is now plain.pine's.
    Chart& chart = app.active_slot.chart;
    const auto at = [&](std::string_view id) {
        return std::ranges::find_if(
            chart.studies, [&](const StudyEntry& s) { return s.instance.entry && s.instance.entry->id == id; });
    };
    std::iter_swap(at("pine:minus.pine"), at("pine:plain.pine"));
    ++chart.revision;
    reload();
    EXPECT_NE(script_study("pine:minus.pine")->id, minus_then) << "the reload hands out new running numbers";

    // Every study has run over the chart's bars: a pass that watched plain.pine's
    // close or the volume in its place fires at once.
    const auto alert = [&] { return app.alerts.runtime.alerts.back().alert; };
    for (int i = 0; i < 60; ++i) h.frames.app_frame(app);
    EXPECT_TRUE(std::ranges::none_of(app.alerts.runtime.log, [&](const engine::Fired& f) {
        return f.alert_id == made.id;
    })) << "the alert fired from another study";
    EXPECT_EQ(alert().fired, 0u);
    // What the window writes at a save and at exit.
    sync_alert_specs(store_write_for_tests(), alerts_context(app));
    EXPECT_EQ(stored_row(made.id), row) << "the stored alert was rewritten";
    EXPECT_EQ(alert().study_spec, made.study_spec);
    // And the chart serves it from its own script: -1.
    EXPECT_TRUE(frames_until([&] {
        const auto v = chart_alert_values(alert(), app.active_slot.chart, base::system_clock().now_ms());
        return v && v->a == -1.0;
    }));
}

// The chart's study of a plot alert that stops on an error gives the alert
// nothing: the Alerts list says why instead of "Active · ... · fired 0×".
TEST_F(AlertAfterReload, AnAlertWhoseChartStudyFailsSaysWhy) {
    App& app = *h.app;
    ASSERT_TRUE(frames_until([&] { return app.active_slot.chart.bars.size() > 50; }));
    ASSERT_TRUE(add_chart_script(app, "minus.pine"));
    ASSERT_TRUE(frames_until([&] { return script_study("pine:minus.pine") != nullptr; }));
    open_study_alert_dialog(app, script_study("pine:minus.pine")->id);
    ASSERT_TRUE(app.modal);
    auto* frame = dialog_state<AlertDialogFrame>(*app.modal);
    ASSERT_TRUE(frame && frame->form);
    ASSERT_TRUE(save_alert_dialog(store_write_for_tests(), app, *frame->form));
    app.modal.reset();
    const std::int64_t id = app.alerts.runtime.alerts.back().alert.id;
    for (int i = 0; i < 5; ++i) h.frames.app_frame(app);
    EXPECT_EQ(script::alert_study_error(app.alerts.runtime, id), "");

    const auto file = h.dir / "scripts" / "minus.pine";
    std::ofstream(file) << "//@version=5\nindicator(\"Minus\")\nif bar_index > 5\n    runtime.error(\"boom\")\n"
                           "plot(-1, \"M\")\n";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    ASSERT_TRUE(frames_until([&] {
        return script::alert_study_error(app.alerts.runtime, id).find("boom") != std::string::npos;
    })) << "the list's line says: "
        << script::alert_study_error(app.alerts.runtime, id);
}

// A plot alert follows its plot by the title it was made with when the
// script's plots are edited: a plot put before it, then its plot removed.
// It never watches the plot that took its place; once none has its title the
// list says so.
TEST_F(AlertAfterReload, APlotAlertFollowsItsPlotThroughAnEditOfTheScript) {
    App& app = *h.app;
    const auto file = h.dir / "scripts" / "two.pine";
    const auto write = [&](std::string_view plots) {
        std::ofstream(file) << "//@version=5\nindicator(\"Two\")\n" << plots;
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    };
    const auto plots_are = [&](std::vector<std::string> titles) {
        const StudyEntry* s = script_study("pine:two.pine");
        if (!s || s->instance.outputs.values.size() != titles.size()) return false;
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (s->instance.entry->plots[i].title != titles[i] || s->instance.outputs.values[i].empty()) return false;
        return true;
    };
    write("plot(-1, \"M\")\n");
    ASSERT_TRUE(frames_until([&] { return app.active_slot.chart.bars.size() > 50; }));
    ASSERT_TRUE(add_chart_script(app, "two.pine"));
    ASSERT_TRUE(frames_until([&] { return plots_are({"M"}); }));
    // "M greater than 0": never true of -1, at once true of the close.
    const std::optional<engine::Alert> saved = save_above_zero_alert(script_study("pine:two.pine")->id);
    ASSERT_TRUE(saved);
    const engine::Alert made = *saved;
    ASSERT_EQ(std::get<engine::condition::Plot>(made.condition).plot, 0u);
    const auto row = stored_row(made.id);
    const auto alert = [&] { return app.alerts.runtime.alerts.back().alert; };
    const auto fired = [&] {
        return std::ranges::any_of(app.alerts.runtime.log,
                                   [&](const engine::Fired& f) { return f.alert_id == made.id; });
    };

    write("plot(close, \"C\")\nplot(-1, \"M\")\n");
    ASSERT_TRUE(frames_until([&] { return plots_are({"C", "M"}); }));
    for (int i = 0; i < 30; ++i) h.frames.app_frame(app);
    EXPECT_FALSE(fired()) << "the alert watched the plot put before its own";
    EXPECT_EQ(script::alert_study_error(app.alerts.runtime, made.id), "");
    const auto v = chart_alert_values(alert(), app.active_slot.chart, base::system_clock().now_ms());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->a, -1.0);

    write("plot(close, \"C\")\n");
    ASSERT_TRUE(frames_until([&] { return plots_are({"C"}); }));
    ASSERT_TRUE(frames_until([&] {
        return script::alert_study_error(app.alerts.runtime, made.id) == engine::kAlertPlotMissing;
    })) << "the list's line says: "
        << script::alert_study_error(app.alerts.runtime, made.id);
    for (int i = 0; i < 30; ++i) h.frames.app_frame(app);
    EXPECT_FALSE(fired()) << "the alert watched the plot left in its place";
    EXPECT_FALSE(chart_alert_values(alert(), app.active_slot.chart, base::system_clock().now_ms()));
    // Nothing was guessed into the stored alert.
    sync_alert_specs(store_write_for_tests(), alerts_context(app));
    EXPECT_EQ(stored_row(made.id), row);
}

}  // namespace
}  // namespace orv::app
