#include "app/notes/reveal_notice.hpp"

#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/notes/notes.hpp"
#include "app/ui/icons.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kRevealFailedTitle = "Couldn't open the folder";

}  // namespace

std::string reveal_failure_text(const std::filesystem::path& path, std::string_view why) {
    // The folder the file manager was asked for: "dir/." and "dir/file" both name "dir".
    std::filesystem::path shown = path.filename() == "." || !path.has_filename() ? path.parent_path() : path;
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.remove_suffix(1);
    return fmt::format("{}: {}.", shown.string(), why.empty() ? std::string_view("no reason given") : why);
}

void note_reveal_failed(NotesState& notes, std::string_view body) {
    // A second click on a menu entry that cannot work must not stack the same pop-up.
    const bool showing = std::ranges::any_of(
        notes.popups, [&](const NotePopup& p) { return p.note.title == kRevealFailedTitle && p.note.body == body; });
    if (showing) return;
    // No action: showing the folder is what just failed.
    post_note(notes, icon::kWarningCircle, kRevealFailedTitle, body, std::nullopt, true);
}

void reveal_with_notice(NotesState& notes, const std::filesystem::path& path) {
    if (auto r = reveal_in_explorer(path); !r) note_reveal_failed(notes, reveal_failure_text(path, r.error()));
}

void reveal_from_worker(const std::shared_ptr<RevealFailures>& late, const std::filesystem::path& path) {
    auto r = reveal_in_explorer(path);
    if (r || !late) return;
    {
        std::lock_guard lock(late->mutex);
        late->waiting.push_back(reveal_failure_text(path, r.error()));
    }
    wake_window();
}

void post_reveal_failures(NotesState& notes) {
    if (!notes.late_reveals) return;
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(notes.late_reveals->mutex);
        waiting.swap(notes.late_reveals->waiting);
    }
    for (const auto& body : waiting) note_reveal_failed(notes, body);
}

}  // namespace orv::app
