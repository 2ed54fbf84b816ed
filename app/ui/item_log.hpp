// What a frame offered the pointer, item by item, for tests that check the
// window as a user meets it: every widget the toolkit registered, with its
// id, rectangle, window and the two clips in force (where it is drawn and
// where it responds), and a label to find it by; and every text our painter
// wrote, with its box and clip. The toolkit reports items through its test
// hooks, which it calls only while a log is started, and the painter asks
// the same switch, so the log costs nothing in the program itself.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct LoggedItem {
    WidgetId id = 0;
    Rect rect{};
    std::string window;          // the name of the toolkit window it lies in
    Rect window_clip{};          // where widgets of the window respond at the moment it was added
    Rect draw_clip{};            // where the window's draw list paints at that moment
    std::string key;             // the text our widget id was made from ("bt-tab#2"), or the hidden
                                 // name of a toolkit widget that shows no label ("alert-value")
    std::string label;           // the visible text its widget reported, or the toolkit's own label
    bool allow_overlap = false;  // later items over it may take the pointer from it
    bool child_place = false;    // where a child window lies in its parent: never hovered itself
};

struct LoggedText {
    std::string text;
    Rect rect{};                    // the box of its line
    Rect clip{};                    // what of it is shown
    const void* surface = nullptr;  // the draw list it was painted into, over what came before
    std::string window;             // the name of the toolkit window that owns the list, if one does
    bool window_scrolls_x = false, window_scrolls_y = false;  // painted into a window that scrolls so
    std::uint32_t order = 0;                                  // its place among the texts and fills of the frame
    std::uint8_t alpha = 255;                                 // its colour's opacity
    Rgba colour{};                                            // its colour
};

// A fill that hides what it is painted over (nearly opaque).
struct LoggedFill {
    Rect rect{};  // within its clip
    const void* surface = nullptr;
    std::uint32_t order = 0;
    Rgba colour{};
};

// A region whose content is longer than the region along `vertical` (or not),
// so that what lies at its edges is cut by design.
struct LoggedScroll {
    Rect view{};
    bool vertical = true;
};

// Starts or stops recording the frames of the current toolkit context.
void start_item_log();
void stop_item_log();
// The items of the latest frame that added any, in the order they were added.
const std::vector<LoggedItem>& logged_items();
// The texts painted in the frame of those items, in painting order.
const std::vector<LoggedText>& logged_texts();
// The nearly opaque fills of that frame, in painting order.
const std::vector<LoggedFill>& logged_fills();
void note_painted_fill(const void* surface, Rect rect, Rgba colour);
// The regions that scrolled their content in that frame.
const std::vector<LoggedScroll>& logged_scrolls();
void note_scroll_view(Rect view, bool vertical);
// Whether the current toolkit context keeps a log now: labels that cost a text
// to make are noted only then.
bool item_log_on();
// Called by the painter for a visible text while a log is on.
void note_painted_text(const void* surface, const char* window, Rect rect, Rect clip, std::string_view text,
                       Rgba colour);

// Called by the id helper and the widgets: the text an id was made from,
// and the visible label of the widget registered under an id. Nothing is
// kept unless a log is started.
void note_item_key(WidgetId id, std::string_view key);
void note_item_label(WidgetId id, std::string_view label);

}  // namespace orv::app
