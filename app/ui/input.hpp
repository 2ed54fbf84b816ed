// How a widget learns what the user does with it: one call per widget gives
// its response (hover, press, click, drag) for a rectangle under a widget id,
// plus the pointer's look and hover texts. Panels never call the toolkit's
// input functions themselves.
#pragma once

#include "app/ui/painter.hpp"
#include "app/ui/memory.hpp"
#include "app/ui/context.hpp"

#include <string_view>

namespace orv::app {

enum class Sense : std::uint8_t { Hover, Click, Drag, ClickAndDrag };
enum class Cursor : std::uint8_t { Default, PointingHand, ResizeHorizontal, ResizeVertical, Text, Grab };

struct Response {
    WidgetId id = 0;
    Rect rect{};
    bool hovered = false;
    bool held = false;      // the primary button is down on it
    bool clicked = false;   // a primary click or the keyboard's activation
    bool by_enter = false;  // the activation came from Enter on the keyboard's focus
    bool secondary_clicked = false;
    bool double_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_delta{};  // pointer movement this frame while dragged
};

// An id within the current window's id scope.
WidgetId widget_id(std::string_view text);
WidgetId widget_id(std::string_view text, int index);

// Registers the rectangle as a widget of this frame and reads its interaction.
// A disabled widget can be hovered but never pressed. Under the pointer the
// first widget added takes it, unless it lets later ones overlap it (the
// toolkit's SetNextItemAllowOverlap before this call, or a zone below).
Response interact(Rect rect, WidgetId id, Sense sense, bool enabled = true);
// The next `interact` lets widgets added after it over its rectangle take
// the pointer there (a row under its own check box and buttons).
void let_next_widget_be_overlapped();
// Marks `zone` of the current window for a widget added later in the frame
// that is drawn over what lies there (a scroll area's handle over its rows):
// the widgets added before it there let it take the pointer.
void yield_to_later_widget(Rect zone);

// What the painter draws and where widgets respond, clipped together to `r`
// (inside whatever clip is set already) until end() or the scope's end. Both
// are then back as they were: the window's own clip is restored from what it
// was, not taken from the draw list's stack, so a painter clip around this
// scope cannot leave the rest of the window unclickable. The one way to clip
// a region that holds widgets (the view of a scrolled list, a pane).
class ClipScope {
public:
    ClipScope(Painter& painter, Rect r);
    ~ClipScope() { end(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    // Ends the clip before the scope does (a scroll handle painted after it); once only.
    void end();

private:
    Painter* painter_ = nullptr;
    void* window_ = nullptr;  // the toolkit window whose clip is restored
    Rect window_clip_{};
};

// The pointer's look for this frame.
void set_cursor(Cursor cursor);
// The hover text of a widget, when the response is hovered and the text is not
// empty: it waits for the pointer to rest on the widget a moment, and never
// shows while one of our pop-ups is open (it would cover the pop-up's rows).
void hover_text(const Response& response, std::string_view text);
inline constexpr double kHoverTextDelay = 0.45;  // seconds of still hover
// Marks the window being drawn as one of our pop-ups: its own hover texts
// show while it is open.
void mark_popup_window();
// The frame's shared widget context, for the helpers above that are called
// without it; the window loop sets it at each frame's start.
void use_ui_context(UiContext& ui);

Vec2 pointer_position();
// Where the primary button was last pressed (the start of a drag).
Vec2 press_position();
// Whether the primary button went down in this frame, whatever it was over.
bool primary_pressed_now();
// Whether any pointer button went down in this frame.
bool any_button_pressed_now();
// Whether a pop-up of the toolkit itself (a combo list, a dialog's menu) is open.
bool toolkit_popup_open();
// Whether the pointer is over the window at a known place.
bool pointer_known();
// This frame's scroll in points (about 50 per wheel notch; up and left are positive).
Vec2 scroll_delta();
// Whether Alt alone (no Ctrl, Shift or Command) is held.
bool alt_only_held();
bool shift_held();
// Physical pixels per interface point.
float pixels_per_point();
// The seconds of the interface's clock for this frame.
double input_time();

}  // namespace orv::app
