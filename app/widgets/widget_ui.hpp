// The surface our own widgets are laid out on: a painter, the frame's context
// and a cursor that hands out rectangles top to bottom (or left to right in a
// row), so a widget only says how big it is and gets its place.
#pragma once

#include "app/ui/item_log.hpp"
#include "app/ui/context.hpp"
#include "app/ui/painter.hpp"

#include <limits>
#include <string_view>

namespace orv::app {

// An id made from another id and a text, for the animations and parts of a widget.
WidgetId derived_id(WidgetId base, std::string_view salt);

class WidgetUi {
public:
    WidgetUi(UiContext& ctx, Painter& painter, Rect area, WidgetId scope);

    UiContext& ctx() { return ctx_; }
    Painter& painter() { return painter_; }

    // The id of a widget of this surface named by `text`.
    WidgetId id(std::string_view text) const {
        const WidgetId made = derived_id(scope_, text);
        note_item_key(made, text);
        return made;
    }
    WidgetId scope() const { return scope_; }

    // The next widget's place, of exactly `size`; the cursor moves past it.
    Rect allocate(Vec2 size);
    void add_space(float points);
    // Width left on the current line (the whole width outside a row).
    float available_width() const;
    Vec2 cursor() const { return cursor_; }

    // Widgets placed left to right until end_row; the row is `height` high
    // and its items are vertically centred in it.
    void begin_row(float height);
    void end_row();
    // Room the current row needs below it (a field's note under itself):
    // the next widget starts that much lower. Outside a row, plain space.
    void room_below_row(float points);
    bool in_row() const { return in_row_; }

    void set_clip(Rect clip) { clip_ = clip; }
    Rect clip() const { return clip_; }
    Rect clipped(Rect r) const;
    bool visible(Rect r) const;

    // Gap between widgets (and items of a row).
    float spacing = 6.0f;
    // The height of a row of controls.
    float interaction_height = 24.0f;

private:
    UiContext& ctx_;
    Painter& painter_;
    Rect area_;
    WidgetId scope_;
    Vec2 cursor_;
    Rect clip_{{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
               {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}};
    bool in_row_ = false;
    float row_top_ = 0.0f;
    float row_height_ = 0.0f;
    float row_below_ = 0.0f;
    bool row_first_ = true;
    bool first_ = true;
};

// The point at which text of `size` is centred in `r`.
inline Vec2 centred_text_pos(Rect r, Vec2 size) { return {r.center().x - size.x * 0.5f, r.center().y - size.y * 0.5f}; }

}  // namespace orv::app
