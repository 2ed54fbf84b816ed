// What a frame offered the pointer, item by item, for tests that check the
// window as a user meets it: every widget the toolkit registered, with its
// id, rectangle, window and the two clips in force (where it is drawn and
// where it responds), and a label to find it by. The toolkit reports items
// through its test hooks, which it calls only while a log is started, so the
// log costs nothing in the program itself.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct LoggedItem {
    WidgetId id = 0;
    Rect rect{};
    std::string window;   // the name of the toolkit window it lies in
    Rect window_clip{};   // where widgets of the window respond at the moment it was added
    Rect draw_clip{};     // where the window's draw list paints at that moment
    std::string key;      // the text our widget id was made from ("bt-tab#2"), or the hidden
                          // name of a toolkit widget that shows no label ("alert-value")
    std::string label;    // the visible text its widget reported, or the toolkit's own label
};

// Starts or stops recording the frames of the current toolkit context.
void start_item_log();
void stop_item_log();
// The items of the latest frame that added any, in the order they were added.
const std::vector<LoggedItem>& logged_items();

// Whether a log is being recorded: labels that cost a text to make are noted only then.
bool item_log_running();

// Called by the id helper and the widgets: the text an id was made from,
// and the visible label of the widget registered under an id. Nothing is
// kept unless a log is started.
void note_item_key(WidgetId id, std::string_view key);
void note_item_label(WidgetId id, std::string_view label);

}  // namespace orv::app
