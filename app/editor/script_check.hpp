// The check on save of a script that is not on the chart: the chart's own
// compile of the saved text, off the interface thread, whose error the
// PROBLEMS tab shows as it shows a chart script's.
#pragma once

#include "app/editor/editor_context.hpp"

namespace orv::app {

// Starts the check of a saved document (not for Python, which only its run
// checks, nor for a script on the chart, whose record tells its problems).
void start_editor_check(const EditorContext& cx, EditorDoc& doc);
// Once a frame: takes the checks that have ended.
void take_editor_checks(const EditorContext& cx);

}  // namespace orv::app
