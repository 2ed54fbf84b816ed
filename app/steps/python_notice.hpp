// The frame's side of the one-time Python safety notice: the rule is
// scripting's (scripting/python_notice.hpp); this opens the dialog it calls for.
#pragma once

namespace orv::app {

class App;

// Opens the notice at the first quiet moment after Python scripts appear.
void check_python_notice(App& app);

}  // namespace orv::app
