// The strategy tester over every chart of the layout.
#include "app/app.hpp"
#include "app/chart_slots.hpp"
#include "app/steps/steps.hpp"
#include "base/clock.hpp"

namespace orv::app {

void strategy_tester_step(App& app, WindowFrame&) { run_strategy_testers(app, base::system_clock().now_ms()); }

}  // namespace orv::app
