// Staged still content, carried out once the active chart holds enough bars.
#include "app/app.hpp"
#include "app/later.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/shell/shell_actions.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

namespace {

// The measure overlay, finished, from the low of one bar to the high of a later one.
void stage_measure_overlay(App& app, std::size_t from_bar, std::size_t to_bar) {
    Chart& chart = app.active_slot.chart;
    if (to_bar >= chart.bars.size() || from_bar > to_bar) return;
    Measurement& m = app.active_slot.ui.measure;
    m.t1 = chart.bars[from_bar].time;
    m.p1 = chart.bars[from_bar].low;
    m.t2 = chart.bars[to_bar].time;
    m.p2 = chart.bars[to_bar].high;
    m.phase = Measurement::Phase::Finished;
}

}  // namespace

void still_content_step(App& app, WindowFrame&) {
    const std::size_t n = app.active_slot.chart.bars.size();
    if (n > 100 && app.still.prompt) {
        std::string prompt = std::move(*app.still.prompt);
        app.still.prompt.reset();
        stage_agent_prompt(app, std::move(prompt));
    }
    if (n > 100 && app.still.script) {
        const std::string path = std::move(*app.still.script);
        app.still.script.reset();
        add_chart_script(app, path);
    }
    if (app.still.replay && n >= 1201) {
        app.still.replay = false;
        toggle_chart_replay(app);
        start_replay_at(app, n - 1161);
    }
    if (app.still.measure && n >= 81) {
        app.still.measure = false;
        stage_measure_overlay(app, n - 40, n - 8);
    }
}

}  // namespace orv::app
