// Picking among values and toggling flags: full-width choice rows with a
// check mark, radio options and the animated check box.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv::app {

// A response that also says whether the widget changed its bound variable.
struct ChangeResponse : Response {
    bool changed = false;
};

inline constexpr std::string_view kCheckGlyph = "\xEE\x86\x82";  // U+E182 check mark

Response choice_chip(WidgetUi& ui, const ThemePalette& palette, bool selected, std::string_view label);
// A radio option in two steps, so that its look follows the variable after this frame's click.
Response choice_option_place(WidgetUi& ui, std::string_view label);
void choice_option_show(WidgetUi& ui, const ThemePalette& palette, const Response& r, std::string_view label,
                        bool is_current);
// `id_salt` names the box when its label does not (several label-less boxes on one surface).
ChangeResponse check_box(WidgetUi& ui, const ThemePalette& palette, bool& flag, std::string_view label,
                         std::string_view id_salt = {});

// Binds a chip to a variable and one candidate: choosing it assigns the
// candidate (when different) and reports the change.
template <class T>
ChangeResponse choice_value(WidgetUi& ui, const ThemePalette& palette, T& current, T value, std::string_view label) {
    ChangeResponse r{choice_chip(ui, palette, current == value, label)};
    if (r.clicked && !(current == value)) {
        current = std::move(value);
        r.changed = true;
    }
    return r;
}

// Selected only while the variable holds exactly this value.
template <class E>
ChangeResponse choice_value(WidgetUi& ui, const ThemePalette& palette, std::optional<E>& current, E value,
                            std::string_view label) {
    const bool selected = current.has_value() && *current == value;
    ChangeResponse r{choice_chip(ui, palette, selected, label)};
    if (r.clicked && !selected) {
        current = value;
        r.changed = true;
    }
    return r;
}

// A radio option with the same assignment rule.
template <class T>
ChangeResponse choice_option(WidgetUi& ui, const ThemePalette& palette, T& current, T value, std::string_view label) {
    ChangeResponse r{choice_option_place(ui, label)};
    if (r.clicked && !(current == value)) {
        current = value;
        r.changed = true;
    }
    choice_option_show(ui, palette, r, label, current == value);
    return r;
}

// The chip's shown label: its first row, ending in "…" when more rows follow.
std::string chip_label_row(std::string_view label);

void paint_choice_chip(Painter& painter, const ThemePalette& palette, Rect rect, bool selected, std::string_view label,
                       float h);
// s: selection amount, h: hover amount.
void paint_choice_option(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, float s,
                         float h);
// c: checked amount, h: hover amount.
void paint_check_box(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, float c,
                     float h);

}  // namespace orv::app
