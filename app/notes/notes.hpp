// Posting an in-app notice: into the notices list, and as a pop-up when asked.
#pragma once

#include "app/notes/notes_state.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct NoteTimes {
    std::int64_t wall_ms = 0;
    std::chrono::steady_clock::time_point now{};
};
NoteTimes note_times_now();

void post_note(NotesState& notes, char32_t icon, std::string_view title, std::string_view body,
               std::optional<std::string> action, bool popup, NoteTimes times = note_times_now());

}  // namespace orv::app
