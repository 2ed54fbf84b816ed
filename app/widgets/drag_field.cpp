#include "app/widgets/drag_field.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/format.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/inline_field.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"

namespace orv::app {

namespace {

// What is being typed into a field.
struct DragTyping {
    std::string text;
    double before = 0.0;      // the value when the typing began
    std::uint64_t drawn = 0;  // the memory frame the field was last drawn in
    bool refused = false;     // the text is no number of the field's kind
};

// The dragged value before rounding, so slow drags of whole fields still move.
struct DragCarry {
    double value = 0.0;
};

constexpr FontSpec kDragRefusedFont{FontFamily::Proportional, 11.5f};

double drag_held(double v, const DragRule& rule) {
    v = std::clamp(v, rule.lo, rule.hi);
    return rule.whole ? std::round(v) : v;
}

}  // namespace

std::optional<double> drag_typed_value(std::string_view text, const DragRule& rule) {
    const auto v = read_number_text(text, NumberTextRule{.kind = rule.whole ? NumberKind::Whole : NumberKind::Decimal});
    if (!v) return std::nullopt;
    return drag_held(*v, rule);
}

std::string drag_edit_text(double value) {
    std::string t = fmt::format("{:.6f}", value);
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}

bool drag_field_refusing(UiContext& ui, std::string_view key) {
    const auto* t = ui.memory().find<DragTyping>(widget_id(std::string(key) + "-typing"));
    return t && t->refused && t->drawn == ui.memory().frame();
}

bool drag_number_field(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect box,
                       std::string_view key, double& value, const DragRule& rule, const DragFieldLook& look) {
    const WidgetId id = widget_id(key);
    const WidgetId typing = widget_id(std::string(key) + "-typing");
    // A field that went away (its panel closed) starts afresh when it comes back.
    if (auto* t = ui.memory().find<DragTyping>(typing); t && t->drawn + 1 < ui.memory().frame())
        ui.memory().forget<DragTyping>(typing);
    if (auto* t = ui.memory().find<DragTyping>(typing)) {
        t->drawn = ui.memory().frame();
        const FieldEnd end = inline_text_field(ui, fonts, box, key, t->text, look.font);
        const double was = value;
        if (end == FieldEnd::Cancelled) {
            value = t->before;
            ui.memory().forget<DragTyping>(typing);
            return value != was;
        }
        // A number is taken as it is typed; while the text is refused the
        // value is the one the typing began from.
        const auto typed = drag_typed_value(t->text, rule);
        t->refused = !typed;
        value = typed ? *typed : t->before;
        if (!typed) {
            // Text that is no number stays in the field, which says so until it is one.
            painter.rect_stroke(box, palette[kDown], 3.0f, 1.0f);
            const std::string_view why = refused_number_text(rule.whole ? NumberKind::Whole : NumberKind::Decimal);
            if (look.refusal_line) painter.text({box.min.x, box.max.y + 2.0f}, kDragRefusedFont, palette[kDown], why);
            note_refused_number(ui);
        } else if (end == FieldEnd::Committed) {
            ui.memory().forget<DragTyping>(typing);
        }
        return value != was;
    }
    const Response r = interact(box, id, Sense::ClickAndDrag);
    if (r.hovered || r.dragged) set_cursor(Cursor::ResizeHorizontal);
    // A value wider than the box (a 13-digit number in a narrow range field)
    // is shortened inside it, never drawn over its neighbours; the pointer
    // over it reads it whole.
    const std::string shown =
        ellipsize_to_width(PainterTextMeasure(painter, look.font), std::max(0.0f, box.width() - 8.0f), look.text);
    if (!look.tooltip.empty()) hover_text(r, look.tooltip);
    else if (shown != look.text) hover_text(r, look.text);
    painter.rect_filled(box, palette[kSubtle], 6.0f);
    painter.rect_stroke(box, palette[kBorder], 6.0f, 1.0f);
    const Vec2 s = painter.text_size(look.font, shown);
    painter.text(centred_text_pos(box, s), look.font, palette[kStrongText], shown);
    if (r.clicked) {
        ui.memory().put(typing, DragTyping{drag_edit_text(value), value, ui.memory().frame()});
        ui.request_repaint();
        return false;
    }
    const DragCarry* carry = ui.memory().find<DragCarry>(id);
    const double from = r.dragged && carry ? carry->value : value;
    if (!r.dragged) {
        ui.memory().forget<DragCarry>(id);
        return false;
    }
    const double moved = std::clamp(from + double(r.drag_delta.x) * rule.per_px, rule.lo, rule.hi);
    ui.memory().put(id, DragCarry{moved});
    const double next = drag_held(moved, rule);
    if (next == value) return false;
    value = next;
    return true;
}

}  // namespace orv::app
