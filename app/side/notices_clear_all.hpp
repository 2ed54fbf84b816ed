// The "Clear all" button at the right end of the Notifications widget's
// header, shown only while there is a notice to clear.
#pragma once

#include "app/widgets/bar_widgets.hpp"

namespace orv::app {

struct NotesState;

// Lays the button out from the header row's right end; a click empties the
// notices. True when it cleared them.
bool notices_clear_all(WidgetEnv& env, RowCursor& header, NotesState& notes);

}  // namespace orv::app
