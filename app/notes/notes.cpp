#include "app/notes/notes.hpp"

#include "app/ui/icons.hpp"
#include "base/clock.hpp"

namespace orv::app {

NoteTimes note_times_now() { return {base::system_clock().now_ms(), std::chrono::steady_clock::now()}; }

void post_note(NotesState& notes, char32_t icon, std::string_view title, std::string_view body,
               std::optional<std::string> action, bool popup, NoteTimes times) {
    Notice n{icon::text(icon), std::string(title), std::string(body), std::move(action), times.wall_ms};
    if (popup) notes.popups.push_back({n, times.now});
    notes.list.push_front(std::move(n));
    if (notes.list.size() > kMaxNotices) notes.list.pop_back();
    ++notes.unread;
}

}  // namespace orv::app
