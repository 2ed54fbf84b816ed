// The pieces every dialog body is built from, laid out top to bottom inside
// the dialog's frame: the header row, labelled form rows, drag values,
// drop-down lists, text lines and the buttons of the shared widget set.
#pragma once

#include "app/widgets/form_rows.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/number_text.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

class FontAtlas;
class UiContext;
class WidgetUi;

struct DialogEnv {
    UiContext& ui;
    FontAtlas& fonts;
    const ThemePalette& palette;
    // Where the shared widgets of `place_widget` paint; the window's draw list when none.
    Painter* painter = nullptr;
    // Whether a number field that refuses its text says why on a line under
    // it; a form that shows the reason in a place of its own turns it off, so
    // that the rows under the field stay where they are.
    bool refusal_line = true;
    // How much taller the dialog's frame may grow before its foot reaches the
    // window's bottom edge (negative: how much it must give back), as the
    // dialog host measured it: the frame keeps its top, so a part of the body
    // that can show less of itself fits it (`dialog_part_height`). Unbounded
    // outside a dialog.
    float room = std::numeric_limits<float>::infinity();
};

// A dialog's form rows have the settings rows' label column.
inline constexpr float kFormLabelWidth = kColourPairLabelWidth;
inline constexpr float kFormRowHeight = kFormRowLabelHeight;
inline constexpr std::string_view kCloseTooltip = "Close (Esc)";
inline constexpr std::string_view kClosedListGlyph = "\xEE\x84\xB6";  // U+E136
inline constexpr std::string_view kOpenListGlyph = "\xEE\x84\xBC";    // U+E13C
inline constexpr std::string_view kCloseGlyph = "\xEE\x93\xB6";       // U+E4F6
inline constexpr std::string_view kResetGlyph = "\xEE\x82\x9E";       // U+E09E counter-clockwise arrow
inline constexpr std::string_view kBinGlyph = "\xEE\x92\xA6";         // U+E4A6
inline constexpr std::string_view kStarGlyph = "\xEE\x91\xAA";        // U+E46A
inline constexpr std::string_view kSaveGlyph = "\xEE\x89\x88";        // U+E248
inline constexpr std::string_view kGearGlyph = "\xEE\x89\xB2";        // U+E272

// The title and the close button; a click on the button sets `close`.
void dialog_header(DialogEnv& env, std::string_view title, bool& close);
// 10 of space, a rule across the frame (the 22 margins included), 14 of space.
void dialog_rule(DialogEnv& env);

// Runs one widget of the shared set at the layout cursor and reserves the
// room it took; returns the widget's place.
Rect place_widget(DialogEnv& env, std::string_view id, const std::function<Rect(WidgetUi&)>& widget);

// Buttons: `action_button` at the layout cursor; true when clicked. A primary
// button is off while a number field of its window refuses its text, and
// Enter that ends the typing in a field of its dialog presses it while it is on.
bool dialog_button(DialogEnv& env, ActionKind kind, bool enabled, std::string_view label);
// Says that this frame's Enter did the dialog's own work (it added the
// highlighted search result), so that it presses no button.
void take_dialog_enter(UiContext& ui);
// The width `dialog_button` takes for the label.
float dialog_button_width(DialogEnv& env, std::string_view label);
// Moves to the right so that `width` of buttons ends at the content's right edge.
void push_right(float width);
void same_line(float spacing = 8.0f);

// The height of a part of a dialog's body that can show less of itself (a
// form that scrolls, a list of results): all of `wanted` while the frame fits
// the window under its kept top, as much less as the frame must give back,
// never below `least` (nor above `wanted`); with a `step`, in whole steps
// past `least` (rows of a list). `id` keeps the height it took.
float dialog_part_height(DialogEnv& env, std::string_view id, float wanted, float least, float step = 0.0f);

// Text at a size and colour, optionally wrapped to the content width.
void dialog_text(DialogEnv& env, FontSpec font, Rgba colour, std::string_view text, bool wrap = false);
// The text centred in a box of `box` points that takes the place of one item.
void dialog_text_in_box(DialogEnv& env, FontSpec font, Rgba colour, std::string_view text, Vec2 box);
void dialog_space(float points);
void dialog_group_heading(DialogEnv& env, std::string_view text, Rgba colour);
void dialog_section_label(DialogEnv& env, std::string_view text);
void dialog_separator(DialogEnv& env);
// A form field's label (`field_label`, in the weak text colour) on a line of
// its own, the field under it 2 closer than the usual spacing.
void dialog_field_label(DialogEnv& env, std::string_view text);
// A rule across the content's whole width with 6 of space above and below (`separator_line`).
void dialog_separator_line(DialogEnv& env);

// A form row's label cell (170 by 34); the control follows on the same line.
void form_label(DialogEnv& env, std::string_view label);
// A check box without a label.
bool dialog_check(DialogEnv& env, std::string_view id, bool& value, std::string_view label = {});

// Whether a typed value is held to a drag value's range (a drag always is).
enum class TypedValue : std::uint8_t { Clamped, AsTyped };
// A drag value: speed per point, inclusive range for dragging and, unless
// `typed` says otherwise, for typing,
// shown with at most `decimals` (none: whole numbers) between the prefix and
// the suffix. A click types into it; typed text that is no number of its kind
// stays in the field, which says so under itself and holds back the form's
// primary button until it is one (Escape gives the typing up).
bool drag_double(DialogEnv& env, std::string_view id, double& value, double speed, double min, double max, int decimals,
                 std::string_view suffix = {}, float width = 0.0f, std::string_view prefix = {},
                 TypedValue typed = TypedValue::Clamped);
// Under a number field just drawn whose text is refused: a red frame on it,
// the reason on a line below ("Enter a number."), and the hold on the form's
// primary button. `field` is the field's id.
void refuse_number_field(DialogEnv& env, std::string_view field, NumberKind kind);
// The integer form: edited through a float copy clamped and truncated back.
bool drag_int(DialogEnv& env, std::string_view id, std::int64_t& value, double speed, std::int64_t min,
              std::int64_t max, float width = 0.0f, std::string_view suffix = {}, std::string_view prefix = {});

// The width at which every one of `entries` shows whole beside the chevron, at least `least`.
float drop_down_fit_width(DialogEnv& env, std::span<const std::string> entries, float least = 0.0f);
// A drop-down list whose face shows `face` with the list chevron; the list is
// at most 320 high. Returns the chosen index when an entry was clicked. A face
// too long for `width` is cut with "…" before the chevron.
std::optional<std::size_t> drop_down(DialogEnv& env, std::string_view id, float width, std::string_view face,
                                     std::span<const std::string> entries, std::optional<std::size_t> current);

// A one-line text field; `focus` asks for the keyboard. Returns true when the
// text changed; `enter` is set when it lost focus by Enter.
bool dialog_text_field(std::string_view id, std::string_view hint, std::string& text, float width, bool focus,
                       bool* enter = nullptr, FontSpec* font = nullptr, FontAtlas* fonts = nullptr);

// The colour swatch that opens the colour picker; true when the colour changed.
bool dialog_colour_swatch(DialogEnv& env, std::string_view id, std::uint32_t& colour);
// A chart-settings row of two colours: the label in a column `label_width`
// wide, the enable switch when there is one (a check box without a label),
// then the two swatches, all shown whatever the switch says. Sets `changed`
// when any of them changed, and never clears it. The controls' ids start
// with `id`.
void colour_pair_row_body(DialogEnv& env, float label_width, std::string_view label, std::string_view id, bool* enable,
                          std::uint32_t& first, std::uint32_t& second, bool& changed);
// The same with the settings' 170-point label column; whether anything changed.
bool colour_pair_row(DialogEnv& env, std::string_view label, std::string_view id, bool* enable, std::uint32_t& first,
                     std::uint32_t& second);

}  // namespace orv::app
