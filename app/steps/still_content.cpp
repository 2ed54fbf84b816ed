// Staged still content, carried out once the active chart holds enough bars.
#include "app/app.hpp"
#include "app/later.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/shell/shell_actions.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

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
        show_measure(app, n - 40, n - 8);
    }
}

}  // namespace orv::app
