#include "app/notes/save_notice.hpp"

#include "app/notes/notes.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

void note_save_failed(NotesState& notes, std::string_view what, std::string_view why) {
    const std::string line = "couldn't save " + std::string(what) + ": " + std::string(why);
    base::note_action(line);
    (void)base::write_log_line("WORKSPACE", line);
    // Autosaves retry every few seconds: one notice per run, not one per attempt.
    if (std::ranges::find(notes.failing_saves, what) != notes.failing_saves.end()) return;
    notes.failing_saves.emplace_back(what);
    if (why.ends_with('.')) why.remove_suffix(1);
    post_note(notes, icon::kWarningCircle, "Couldn't save the " + std::string(what),
              std::string(why) + ". What you see stays as it is; saving is tried again at the next change.",
              std::nullopt, true);
}

void note_save_ok(NotesState& notes, std::string_view what) { std::erase(notes.failing_saves, what); }

bool save_failing(const NotesState& notes, std::string_view what) {
    return std::ranges::find(notes.failing_saves, what) != notes.failing_saves.end();
}

bool note_save(NotesState& notes, std::string_view what, const core::StorageResult<void>& result) {
    if (result) {
        note_save_ok(notes, what);
        return true;
    }
    note_save_failed(notes, what, result.error().text());
    return false;
}

}  // namespace orv::app
