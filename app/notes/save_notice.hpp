// A workspace write the user must know about when it fails: each failure goes
// to the log and the trail, and the first of a run of failures of one kind
// becomes a notice; a success of that kind ends the run.
#pragma once

#include "core/db.hpp"

#include <string_view>

namespace orv::app {

struct NotesState;

// `what` completes "Couldn't save the ...": "watchlists", "drawings".
void note_save_failed(NotesState& notes, std::string_view what, std::string_view why);
void note_save_ok(NotesState& notes, std::string_view what);

// True while the last write of that kind failed.
bool save_failing(const NotesState& notes, std::string_view what);

// Either of the two by the write's result; true when it was saved.
bool note_save(NotesState& notes, std::string_view what, const core::StorageResult<void>& result);

}  // namespace orv::app
