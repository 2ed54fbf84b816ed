// Frame steps of features the program does not have yet: each keeps its place
// in the frame's order and does nothing.
#include "app/steps/steps.hpp"

namespace orv::app {

void agent_tools_step(App&, WindowFrame&) {}


}  // namespace orv::app
