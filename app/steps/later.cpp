// Frame steps of features the program does not have yet: each keeps its place
// in the frame's order and does nothing.
#include "app/steps/steps.hpp"

namespace orv::app {

void funding_rates_step(App&, WindowFrame&) {}
void background_charts_step(App&, WindowFrame&) {}
void strategy_lab_step(App&, WindowFrame&) {}


}  // namespace orv::app
