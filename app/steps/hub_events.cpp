// Every data-hub event waiting, handed to the charts and panels that own it.
#include "app/app.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void hub_events_step(App& app, WindowFrame&) { app.dispatch_hub_events(); }

}  // namespace orv::app
