// A symbol's drawings in the workspace: every chart showing the symbol shows
// the same list, kept as one JSON array per symbol in the `drawings` table
// and in the workspace's in-memory map of stored texts.
#pragma once

#include "app/workspace_writer.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <string>

namespace orv::app {

class App;

// Puts the stored list of the active chart's symbol on the chart (an empty
// list when there is none) and marks it as saved: the newest text handed to
// the workspace writer, else a refused one, else the stored one. Records that don't read are
// kept for the next write and the user is told once; a row that doesn't read
// at all is held, never written, until `keep_held_drawings_aside` sets it aside.
void drawings_store_read(App& app);

// Keeps the text of each row `drawings_store_read` held in the workspace
// settings; a row kept is written again from then on, one that couldn't be
// stays held. The user is told either way, once.
void keep_held_drawings_aside(core::StoreWrite can_write, App& app);

// Hands the active chart's list to the workspace writer when it changed since
// it was last read or written, then to the layout's other charts of the same
// symbol. Unless `forced`, a write waits while a drawing is selected until
// 2 s have passed since the last layout save.
void drawings_store_write(core::StoreWrite can_write, App& app, bool forced);
void drawings_store_write(core::StoreWrite can_write, App& app, bool forced, std::chrono::steady_clock::time_point now);

// The writer's outcome: a written text becomes the stored one; the newest
// refused one is kept and retried 5 s later, and the user is told.
void drawings_store_written(App& app, const RowWritten& written, std::chrono::steady_clock::time_point now);

// Tries the refused writes again once their retry time has come (always when `forced`).
void drawings_store_retry(core::StoreWrite can_write, App& app, bool forced, std::chrono::steady_clock::time_point now);

// What could not be written, for the user at exit; empty when everything was.
std::string drawings_left_unsaved(const App& app);

}  // namespace orv::app
