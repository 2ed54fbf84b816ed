// Showing a folder in the file manager when the user asked for it: a failure
// goes to the trail (as every desktop call's does) and becomes a notice, since
// nothing else on screen would tell that the folder never opened.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orv::app {

struct NotesState;
struct RevealFailures;

// The notice's body: the folder and the reason, as one sentence.
std::string reveal_failure_text(const std::filesystem::path& path, std::string_view why);
// Posts the failure once: not again while the same pop-up still shows.
void note_reveal_failed(NotesState& notes, std::string_view body);
// Shows `path` (folder / "." for a folder itself); a failure becomes a notice.
void reveal_with_notice(NotesState& notes, const std::filesystem::path& path);
// The same from any thread: a failure waits in `late` for post_reveal_failures.
void reveal_from_worker(const std::shared_ptr<RevealFailures>& late, const std::filesystem::path& path);
// Once a frame: the failures other threads reported, as notices.
void post_reveal_failures(NotesState& notes);

}  // namespace orv::app
