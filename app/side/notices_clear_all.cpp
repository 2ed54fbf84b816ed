#include "app/side/notices_clear_all.hpp"

#include "app/notes/notes_state.hpp"

namespace orv::app {

namespace {
constexpr std::string_view kClearAll = "Clear all";
}  // namespace

bool notices_clear_all(WidgetEnv& env, RowCursor& header, NotesState& notes) {
    if (notes.list.empty()) return false;
    const Vec2 size = pill_button_size(env.painter, kClearAll);
    const Rect r = header.take(size.x, size.y);
    if (!pill_button(env, r, widget_id("notices-clear-all"), kClearAll, false).clicked) return false;
    notes.list.clear();
    notes.unread = 0;
    return true;
}

}  // namespace orv::app
