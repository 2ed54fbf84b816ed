// A symbol's drawings in the workspace: every chart showing the symbol shows
// the same list, kept as one JSON array per symbol in the `drawings` table
// and in the workspace's in-memory map of stored texts.
#pragma once

#include <chrono>
#include <string>

namespace orv::app {

class App;

// Puts the stored list of the active chart's symbol on the chart (an empty
// list when there is none) and marks it as saved. Records that don't read are
// kept for the next write and the user is told once; a row that doesn't read
// at all is set aside in the workspace settings before anything replaces it.
void drawings_store_read(App& app);

// Writes the active chart's list when it changed since it was last read or
// written, then hands it to the layout's other charts of the same symbol.
// Unless `forced`, a write waits while a drawing is selected until 2 s have
// passed since the last layout save. A refused write is kept and retried.
void drawings_store_write(App& app, bool forced);
void drawings_store_write(App& app, bool forced, std::chrono::steady_clock::time_point now);

// Tries the refused writes again once their retry time has come (always when `forced`).
void drawings_store_retry(App& app, bool forced, std::chrono::steady_clock::time_point now);

// What could not be written, for the user at exit; empty when everything was.
std::string drawings_left_unsaved(const App& app);

}  // namespace orv::app
