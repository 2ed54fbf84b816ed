// A symbol's drawings in the workspace: every chart showing the symbol shows
// the same list, kept as one JSON array per symbol in the `drawings` table
// and in the workspace's in-memory map of stored texts.
#pragma once

#include <chrono>

namespace orv::app {

class App;

// Puts the stored list of the active chart's symbol on the chart (an empty
// list when there is none or it doesn't read) and marks it as saved.
void drawings_store_read(App& app);

// Writes the active chart's list when it changed since it was last read or
// written, then hands it to the layout's other charts of the same symbol.
// Unless `forced`, a write waits while a drawing is selected until 2 s have
// passed since the last layout save.
void drawings_store_write(App& app, bool forced);
void drawings_store_write(App& app, bool forced, std::chrono::steady_clock::time_point now);

}  // namespace orv::app
