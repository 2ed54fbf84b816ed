/*
 * Bridges the program's own widgets and Dear ImGui so that both can share one dialog layout.
 * Custom widgets are painted at ImGui's cursor and then reserved as a dummy item, while text,
 * number and list fields are ImGui items with adjusted behaviour. State that must outlive a frame,
 * such as a number being typed, a part's last height or an Enter already used, lives in the UI
 * memory under an id. The calls work on the current ImGui window, so they belong between its begin
 * and end, in the order the items should appear.
 */
#include "app/widgets/dialog_ui.hpp"

#include "app/widgets/exact_entry.hpp"
#include "app/widgets/form_rows.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/ui/input.hpp"
#include "app/ui/item_log.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/widget_ui.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace orv::app {

namespace {

ImVec2 cursor_screen() { return ImGui::GetCursorScreenPos(); }

constexpr FontSpec kDropDownChevronFont{FontFamily::Proportional, 12.0f};

// ImGui hides everything from "##" on but still hashes it, so the field gets an identity without a
// visible label.
std::string imgui_id(std::string_view id) { return "##" + std::string(id); }

// Each call needs its own ImGui::PopFont once the text is measured or drawn.
void push_font(DialogEnv& env, FontSpec font) { ImGui::PushFont(env.fonts.get(font)); }

}  // namespace

// Runs a widget at ImGui's cursor and then tells ImGui how much space it took. The callback
// returns the widget's rectangle; one that returns an empty rectangle at its cursor still gets its
// height reserved, because the lower of the rectangle's bottom and the cursor counts.
Rect place_widget(DialogEnv& env, std::string_view id, const std::function<Rect(WidgetUi&)>& widget) {
    const ImVec2 start = cursor_screen();
    const float avail = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGuiPainter screen(ImGui::GetWindowDrawList(), env.fonts);
    Painter& painter = env.painter ? *env.painter : screen;
    // The 4000 points are a generous limit for laying out downwards; the space reserved is worked
    // out after the widget has run.
    WidgetUi w(env.ui, painter, Rect{{start.x, start.y}, {start.x + avail, start.y + 4000.0f}}, widget_id(id));
    const ImDrawList* list = ImGui::GetWindowDrawList();
    // The draw list's clip rectangle is passed on so that the widget knows which part of a
    // scrolled window can be seen.
    w.set_clip(Rect{{list->GetClipRectMin().x, list->GetClipRectMin().y},
                    {list->GetClipRectMax().x, list->GetClipRectMax().y}});
    const Rect r = widget(w);
    const float right = std::max(r.max.x, start.x + 1.0f);
    const float bottom = std::max(r.max.y, w.cursor().y);
    // Back to the start first: the dummy must cover the painted area for ImGui to place the next
    // item below it and count it in the content size. Both sides are at least 1 point.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({right - start.x, std::max(1.0f, bottom - start.y)});
    return r;
}

void dialog_header(DialogEnv& env, std::string_view title, bool& close) {
    // At least as tall as the 28-point button, and taller when the frame height is.
    const float height = ImGui::GetFrameHeight() > 28.0f ? ImGui::GetFrameHeight() : 28.0f;
    const ImVec2 start = cursor_screen();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    const FontSpec font{FontFamily::Semibold, 17.0f};
    const Vec2 size = painter.text_size(font, title);
    const float button_x = start.x + width - 28.0f;
    // A long title is cut 6 points before the close button instead of running under it.
    painter.push_clip(Rect{{start.x, start.y}, {button_x - 6.0f, start.y + height}});
    painter.text({start.x, start.y + (height - size.y) * 0.5f}, font, env.palette[kStrongText], title);
    painter.pop_clip();
    WidgetUi w(env.ui, painter,
               Rect{{button_x, start.y + (height - 28.0f) * 0.5f}, {start.x + width, start.y + height}},
               widget_id("dialog-header"));
    // No stop of Tab's walk (Escape closes): the first Tab press lands on the form's first field.
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    // The flag is raised here but not lowered, so a close asked for elsewhere in the frame
    // survives.
    if (icon_button(w, env.palette, kCloseGlyph, kCloseTooltip, false, 28.0f).clicked) close = true;
    ImGui::PopItemFlag();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({width, height});
}

void dialog_rule(DialogEnv& env) {
    dialog_space(10.0f);
    const ImVec2 p = cursor_screen();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The line reaches 22 points beyond the content on both sides. Passing false replaces the
    // current clip rectangle instead of intersecting with it, otherwise the ends would be cut off.
    list->PushClipRect({p.x - 22.0f, p.y - 1.0f}, {p.x + width + 22.0f, p.y + 2.0f}, false);
    painter.rect_filled(Rect{{p.x - 22.0f, p.y}, {p.x + width + 22.0f, p.y + 1.0f}}, env.palette[kBorder], 0.0f);
    list->PopClipRect();
    ImGui::Dummy({width, 1.0f});
    dialog_space(14.0f);
}

namespace {

// The frame whose Enter a dialog's body took for its own work.
struct DialogEnterTaken {
    std::uint64_t frame = 0;
};
// One fixed key for the whole UI: whichever body takes the Enter, every primary button drawn in
// that frame sees it.
constexpr WidgetId kDialogEnterTaken = 0x7B30'0001;

// Whether Enter ended the typing in a one-line text or number field of the
// window being drawn, in this frame: the field held the keys in the frame
// before and let them go. A field that keeps them (a multi-line text takes
// Enter as a new line) does not count, nor an Enter while a list is open.
bool enter_ended_typing(DialogEnv& env) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!ImGui::IsKeyPressed(ImGuiKey_Enter, false) && !ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)) return false;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return false;
    // The body has used this frame's Enter already, so it must not press the default button as
    // well.
    if (const DialogEnterTaken* t = env.ui.memory().find<DialogEnterTaken>(kDialogEnterTaken);
        t && t->frame == env.ui.memory().frame())
        return false;
    // Root windows are compared, so a field inside a child region of the dialog counts too. The
    // text state's id must match the item that was active, which rules out an active item that was
    // not a text field.
    const ImGuiWindow* was = g.ActiveIdPreviousFrameWindow;
    return g.ActiveIdPreviousFrame != 0 && g.ActiveId == 0 && g.InputTextState.ID == g.ActiveIdPreviousFrame && was &&
           g.CurrentWindow && was->RootWindow == g.CurrentWindow->RootWindow;
}

}  // namespace

// Stores the frame number instead of a flag, so the mark lapses by itself in the next frame. It
// has to be called before the dialog's primary button is drawn, as that is where it is read.
void take_dialog_enter(UiContext& ui) { ui.memory().put(kDialogEnterTaken, DialogEnterTaken{ui.memory().frame()}); }

// Fits a part to the room left in the dialog, working from the height it had last time. With 300
// wanted, 200 shown last and 40 of room, it gets 240; with a least height of 100 and steps of 24
// that becomes 100 + 5 * 24 = 220. Negative room shrinks it in the same way. Without an earlier
// height or a finite room it starts from the wanted height.
float dialog_part_height(DialogEnv& env, std::string_view id, float wanted, float least, float step) {
    struct DialogPartShown {
        float height = 0.0f;
    };
    const WidgetId key = widget_id(id, 0x70617274);
    const DialogPartShown* last = env.ui.memory().find<DialogPartShown>(key);
    float h = wanted;
    // The room is measured on the frame that showed the last height.
    if (last && std::isfinite(env.room)) h = std::min(wanted, last->height + env.room);
    // A part that wants less than the least height is not stretched up to it.
    least = std::min(least, wanted);
    h = std::max(h, least);
    // The small addition keeps a height that float rounding left just under a whole step from
    // losing that step.
    if (step > 0.0f) h = least + std::floor((h - least) / step + 0.001f) * step;
    // The height after limits and steps is kept, because the next room is measured against what
    // was really shown.
    env.ui.memory().put(key, DialogPartShown{h});
    return h;
}

bool dialog_button(DialogEnv& env, ActionKind kind, bool enabled, std::string_view label) {
    // A refused number blocks the primary action, by click and by Enter; buttons of other kinds
    // stay usable.
    if (kind == ActionKind::Primary && number_refused(env.ui)) enabled = false;
    bool clicked = false;
    place_widget(env, label, [&](WidgetUi& w) {
        const Response r = action_button(w, env.palette, label, kind, enabled, {}, label);
        clicked = r.clicked && enabled;
        return r.rect;
    });
    // Enter in a field takes the form's default action, as its button does.
    if (kind == ActionKind::Primary && enabled && enter_ended_typing(env)) clicked = true;
    return clicked;
}

// 14 points on each side of the label and at least 72 in all: a 60-point label gives 88, a
// 40-point one 72.
float dialog_button_width(DialogEnv& env, std::string_view label) {
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    return std::max(painter.text_size(kButtonFont, label).x + 28.0f, 72.0f);
}

void push_right(float width) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Rounded down to 1/32 of a point, so rounding cannot push the item past the right edge. When
    // there is no spare room the cursor stays where it is.
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::floor((avail - width) * 32.0f) / 32.0f);
}

void same_line(float spacing) {
    // ImGui puts the next item at the top of the line; a control that a form
    // row lowered to its middle keeps its neighbour at its own height.
    const float item_top = ImGui::GetItemRectMin().y;
    ImGui::SameLine(0.0f, spacing);
    const ImVec2 at = cursor_screen();
    // Applies when the last item began below the top of the line by less than a form row. A larger
    // offset is left alone, since it did not come from centring in a row.
    if (item_top > at.y && item_top < at.y + kFormRowHeight) ImGui::SetCursorScreenPos({at.x, item_top});
}

void dialog_text(DialogEnv& env, FontSpec font, Rgba colour, std::string_view text, bool wrap) {
    push_font(env, font);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_colour(colour));
    // A wrap position of 0 means the right edge of the window's content.
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    // The end pointer is needed because a string view may lack a terminator, and the unformatted
    // call leaves percent signs alone.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    // The toolkit paints it: told to the item log as our painter's texts are.
    if (colour.a > 0 && !text.empty() && item_log_on()) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImDrawList* list = ImGui::GetWindowDrawList();
        // ImGui packs a clip rectangle as left, top, right, bottom, so z and w are the lower right
        // corner.
        const ImVec4 clip = list->_CmdHeader.ClipRect;
        note_painted_text(list, list->_OwnerName, {{a.x, a.y}, {b.x, b.y}}, {{clip.x, clip.y}, {clip.z, clip.w}}, text,
                          colour);
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void dialog_text_in_box(DialogEnv& env, FontSpec font, Rgba colour, std::string_view text, Vec2 box) {
    const ImVec2 at = cursor_screen();
    // The box is reserved first and the text goes straight to the draw list, so the layout depends
    // on the box alone. Text larger than the box sticks out equally on opposite sides.
    ImGui::Dummy({box.x, box.y});
    push_font(env, font);
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    ImGui::GetWindowDrawList()->AddText({at.x + (box.x - size.x) * 0.5f, at.y + (box.y - size.y) * 0.5f},
                                        to_imgui_colour(colour), text.data(), text.data() + text.size());
    ImGui::PopFont();
}

// ImGui adds its item spacing after the dummy, so that much is taken off first: with a spacing of
// 8, asking for 10 makes a dummy of 2 and moves the cursor by 10. Asking for less than the spacing
// still moves it by the whole spacing.
void dialog_space(float points) { ImGui::Dummy({1.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)}); }

void dialog_group_heading(DialogEnv& env, std::string_view text, Rgba colour) {
    place_widget(env, text, [&](WidgetUi& w) {
        group_heading(w, colour, text);
        return Rect{w.cursor(), w.cursor()};
    });
}

void dialog_section_label(DialogEnv& env, std::string_view text) {
    place_widget(env, text, [&](WidgetUi& w) {
        section_label(w, env.palette, text);
        return Rect{w.cursor(), w.cursor()};
    });
}

void dialog_separator(DialogEnv& env) {
    const ImVec2 p = cursor_screen();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    painter.rect_filled(Rect{{p.x + 4.0f, p.y + 4.0f}, {p.x + width - 4.0f, p.y + 5.0f}}, env.palette[kBorder], 0.0f);
    // The 9 points are the 1-point line with 4 above and 4 below it.
    ImGui::Dummy({width, 9.0f});
}

void dialog_field_label(DialogEnv& env, std::string_view text) {
    place_widget(env, text, [&](WidgetUi& w) {
        field_label(w, env.palette[kWeakText], text);
        return Rect{w.cursor(), w.cursor()};
    });
    // The label's own pull: the toolkit's row spacing ends below the label's text.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 2.0f);
}

void dialog_separator_line(DialogEnv& env) {
    place_widget(env, "separator", [&](WidgetUi& w) {
        separator_line(w, env.palette[kBorder]);
        return Rect{w.cursor(), w.cursor()};
    });
}

namespace {

// Paints the label by hand, reserves its cell and leaves the cursor on the same line, lowered to
// centre a control of ImGui's frame height. In a row 8 points taller than the frame that is 4
// points down, the offset same_line later preserves.
void form_label_of_width(DialogEnv& env, std::string_view label, float width) {
    const ImVec2 p = cursor_screen();
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    paint_form_row_label(painter, env.palette, Rect{{p.x, p.y}, {p.x + width, p.y + kFormRowHeight}}, label);
    ImGui::Dummy({width, kFormRowHeight});
    ImGui::SameLine(0.0f, 0.0f);
    // Controls sit in the middle of the row's height.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kFormRowHeight - ImGui::GetFrameHeight()) * 0.5f);
}

}  // namespace

void form_label(DialogEnv& env, std::string_view label) { form_label_of_width(env, label, kFormLabelWidth); }

bool dialog_check(DialogEnv& env, std::string_view id, bool& value, std::string_view label) {
    bool changed = false;
    place_widget(env, id, [&](WidgetUi& w) {
        const ChangeResponse r = check_box(w, env.palette, value, label, id);
        changed = r.changed;
        return r.rect;
    });
    return changed;
}

namespace {

// What is being typed into a drag value: kept until it is a number of the
// field's kind, given up with Escape, or the field goes away.
struct NumberTyping {
    std::string text;
    double before = 0.0;      // the value when the typing began
    std::uint64_t drawn = 0;  // the memory frame the field was last drawn in
};

// Lets ImGui type straight into a std::string. The resize may move the characters, so the buffer
// pointer has to be set again, or ImGui would go on writing to the old storage. The text length
// leaves out the terminator, which std::string keeps itself.
int keep_typed_text(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(std::size_t(data->BufTextLen));
    data->Buf = text->data();
    return 0;
}

}  // namespace

// Works in two modes under one ImGui id. Without a typing record it is a drag field; once ImGui
// opens its text input, the text moves into a record, and from the next frame a plain input field
// with the same label carries on with the focus. The record goes when the text ends as a number,
// on Escape, or when the field was not drawn for a frame.
bool drag_double(DialogEnv& env, std::string_view id, double& value, double speed, double min, double max, int decimals,
                 std::string_view suffix, float width, std::string_view prefix, TypedValue typed) {
    const std::string label = imgui_id(id);
    const ImGuiID item = ImGui::GetID(label.c_str());
    const NumberTextRule rule{decimals > 0 ? NumberKind::Decimal : NumberKind::Whole, prefix, suffix, false};
    const bool clamped = typed == TypedValue::Clamped;
    // Typed numbers are limited on every edit while the text is left as typed. In a range of 10 to
    // 500, typing 250 passes through 10, 25 and 250.
    const auto held = [&](double v) {
        if (clamped) v = std::clamp(v, min, max);
        return rule.kind == NumberKind::Whole ? std::round(v) : v;
    };
    NumberTyping* typing = env.ui.memory().find<NumberTyping>(item);
    const std::uint64_t frame = env.ui.memory().frame();
    // A field that went away (its dialog closed) starts afresh when it comes back.
    if (typing && typing->drawn + 1 < frame) {
        env.ui.memory().forget<NumberTyping>(item);
        typing = nullptr;
    }
    if (typing) typing->drawn = frame;
    if (!typing) {
        ImGui::SetNextItemWidth(width > 0.0f ? width : -1.0f);
        // A value that is not finite is shown as the minimum; the caller's value is left alone
        // until the field changes it.
        double v = std::isfinite(value) ? value : min;
        // At most `decimals`: trailing zeros are not shown.
        int shown = 0;
        const int most = std::clamp(decimals, 0, 9);
        // Adds decimals until the scaled value is whole: 1.25 fails at scale 1 and 10 and passes
        // at 100, so two are shown. The tolerance grows with the number, as the rounding error of
        // a double does.
        for (double scale = 1.0;
             shown < most && std::fabs(v * scale - std::round(v * scale)) > 1e-9 * std::max(1.0, std::fabs(v * scale));
             scale *= 10.0)
            ++shown;
        std::string format;
        // The text becomes a printf format, so a percent sign in the prefix or suffix must be
        // doubled to be shown as one.
        for (char c : prefix) format += c == '%' ? std::string("%%") : std::string(1, c);
        format += "%." + std::to_string(shown) + "f";
        for (char c : suffix) format += c == '%' ? std::string("%%") : std::string(1, c);
        // One click puts the caret in the field for typing; a drag still changes the value.
        ImGuiIO& io = ImGui::GetIO();
        // This is a setting of the whole ImGui context, so it is switched on for this one field
        // and put back straight after.
        const bool click_types = std::exchange(io.ConfigDragClickToInputText, true);
        const bool changed =
            ImGui::DragScalar(label.c_str(), ImGuiDataType_Double, &v, float(speed), &min, &max, format.c_str(),
                              // Whole numbers drag in whole steps; others keep every digit.
                              (clamped ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None) |
                                  (most > 0 ? ImGuiSliderFlags_NoRoundToFormat : ImGuiSliderFlags_None));
        io.ConfigDragClickToInputText = click_types;
        // What the field reads, as whoever looks for it finds it.
        note_item_label(item, std::string(prefix) + fmt::format("{:.{}f}", v, shown) + std::string(suffix));
        // The toolkit's own typing would take any number the text begins
        // with ("4.1" of "4.1.5"): from the next frame on the text is ours.
        if (ImGui::TempInputIsActive(item)) {
            const ImGuiInputTextState* state = ImGui::GetInputTextState(item);
            const bool begun = state && state->InitialTextA.Data;
            // Keeps the untouched value for Escape and for refused text. Returning here leaves out
            // whatever the drag field made of v in this frame.
            env.ui.memory().put(
                item, NumberTyping{begun ? std::string(state->InitialTextA.Data) : std::string(), value, frame});
            return false;
        }
        if (changed) value = clamped ? std::clamp(v, min, max) : v;
        return changed;
    }
    // The group makes the input and a possible refusal line one item, so a neighbour on the same
    // line is placed beside both.
    ImGui::BeginGroup();
    ImGui::SetNextItemWidth(width > 0.0f ? width : -1.0f);
    // The size passed counts the terminator, hence the capacity plus one; longer text goes through
    // the resize callback.
    const bool edited = ImGui::InputText(label.c_str(), typing->text.data(), typing->text.capacity() + 1,
                                         ImGuiInputTextFlags_CallbackResize, keep_typed_text, &typing->text);
    // Both questions are about the last item, so they must come before the refusal line adds
    // another. Escape also deactivates the field, and the key tells giving up from leaving.
    const bool gave_up = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    const bool ended = ImGui::IsItemDeactivated();
    const auto number = read_number_text(typing->text, rule);
    // Comparing with the value at entry reports real changes: an edit that reads as the same
    // number gives false, and Escape gives true if it restores a different one.
    const double was = value;
    if (gave_up) {
        value = typing->before;
        env.ui.memory().forget<NumberTyping>(item);
    } else {
        // While the text is refused the value is the one the typing began from.
        if (edited) value = number ? held(*number) : typing->before;
        if (!number) refuse_number_field(env, id, rule.kind);  // the text stays until it is a number
        else if (ended) {
            // Without the record the next frame shows the drag field again, with the value
            // formatted afresh.
            env.ui.memory().forget<NumberTyping>(item);
        }
    }
    ImGui::EndGroup();
    return value != was;
}

// Must directly follow the field it marks, because the outline is drawn around ImGui's last item.
void refuse_number_field(DialogEnv& env, std::string_view field, NumberKind kind) {
    const Rgba colour = env.palette[kDown];
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), to_imgui_colour(colour),
                                        ImGui::GetStyle().FrameRounding);
    // Noted before the early return, so a dialog without a refusal line registers the refused
    // number as well.
    note_refused_number(env.ui);
    if (!env.refusal_line) return;
    // The reason is an item of its own, so that whoever looks for it finds it by its words.
    const std::string_view why = refused_number_text(kind);
    push_font(env, {FontFamily::Proportional, 12.0f});
    const ImVec2 at = cursor_screen();
    const ImVec2 size = ImGui::CalcTextSize(why.data(), why.data() + why.size());
    const ImRect box(at, {at.x + size.x, at.y + size.y});
    // ItemSize moves the layout on even when ItemAdd reports the line as clipped, so the dialog
    // does not change height while it scrolls.
    ImGui::ItemSize(box);
    const ImGuiID id = ImGui::GetID((std::string(field) + "-refused").c_str());
    if (ImGui::ItemAdd(box, id)) {
        note_item_label(id, why);
        ImGui::GetWindowDrawList()->AddText(at, to_imgui_colour(colour), why.data(), why.data() + why.size());
    }
    ImGui::PopFont();
}

bool drag_int(DialogEnv& env, std::string_view id, std::int64_t& value, double speed, std::int64_t min,
              std::int64_t max, float width, std::string_view suffix, std::string_view prefix) {
    // The number travels as a double, which holds whole numbers exactly up to 2^53. Zero decimals
    // select the whole-number rule in drag_double.
    double copy = double(value);
    const bool changed = drag_double(env, id, copy, speed, double(min), double(max), 0, suffix, width, prefix);
    if (changed) value = std::clamp(static_cast<std::int64_t>(std::trunc(copy)), min, max);
    return changed;
}

namespace {

// The gap between a drop-down's face text and its chevron.
constexpr float kDropDownChevronGap = 4.0f;

float drop_down_chevron_width(DialogEnv& env) {
    push_font(env, kDropDownChevronFont);
    // The wider of the two glyphs is taken, so the space kept for the chevron fits either one.
    const float w =
        std::max(ImGui::CalcTextSize(kClosedListGlyph.data(), kClosedListGlyph.data() + kClosedListGlyph.size()).x,
                 ImGui::CalcTextSize(kOpenListGlyph.data(), kOpenListGlyph.data() + kOpenListGlyph.size()).x);
    ImGui::PopFont();
    return w;
}

}  // namespace

// Adds up the same parts drop_down lays out: with a padding of 8, a widest entry of 80 and a
// chevron of 10 it is 8 + 80 + 4 + 10 + 8 = 110. Entries are measured in the current font, so the
// one used for the list must be active here.
float drop_down_fit_width(DialogEnv& env, std::span<const std::string> entries, float least) {
    float widest = 0.0f;
    for (const std::string& e : entries) widest = std::max(widest, ImGui::CalcTextSize(e.c_str()).x);
    const float pad = ImGui::GetStyle().FramePadding.x;
    return std::max(least, std::ceil(pad + widest + kDropDownChevronGap + drop_down_chevron_width(env) + pad));
}

std::optional<std::size_t> drop_down(DialogEnv& env, std::string_view id, float width, std::string_view face,
                                     std::span<const std::string> entries, std::optional<std::size_t> current) {
    std::optional<std::size_t> chosen;
    const std::string popup = imgui_id(id);
    const bool open = ImGui::IsPopupOpen(popup.c_str());
    const std::string text(face);
    // The face text and the chevron at its right edge are painted on the
    // dialog's own layer, so that they stay put whether the list is open or
    // not; the text stops short of the chevron.
    ImDrawList* face_layer = ImGui::GetWindowDrawList();
    const ImVec2 face_at = cursor_screen();
    const float face_height = ImGui::GetFrameHeight();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImU32 face_colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::SetNextItemWidth(width);
    // The list is at least as wide as the field and may grow to 160 points if the field is
    // narrower; beyond a height of 320 it scrolls.
    ImGui::SetNextWindowSizeConstraints({width, 0.0f}, {std::max(width, 160.0f), 320.0f});
    note_item_key(ImGui::GetID(popup.c_str()), id);
    // The preview is empty and the arrow is off because the face is painted below.
    const bool listed =
        ImGui::BeginCombo(popup.c_str(), "", ImGuiComboFlags_NoArrowButton | ImGuiComboFlags_HeightLarge);
    if (listed) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The index goes into the id, so two entries with the same text remain separate items.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(entries[i].c_str(), current && *current == i)) chosen = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    const float chevron_w = drop_down_chevron_width(env);
    const float chevron_x = face_at.x + width - pad.x - chevron_w;
    const ImVec2 text_min{face_at.x + pad.x, face_at.y + pad.y};
    const ImVec2 text_max{chevron_x - kDropDownChevronGap, face_at.y + face_height - pad.y};
    // A field too narrow for any text still gets its chevron.
    if (text_max.x > text_min.x)
        ImGui::RenderTextEllipsis(face_layer, text_min, text_max, text_max.x, text_max.x, text.c_str(),
                                  text.c_str() + text.size(), nullptr);
    const std::string_view glyph = open ? kOpenListGlyph : kClosedListGlyph;
    push_font(env, kDropDownChevronFont);
    const ImVec2 size = ImGui::CalcTextSize(glyph.data(), glyph.data() + glyph.size());
    face_layer->AddText({chevron_x + (chevron_w - size.x), face_at.y + (face_height - size.y) * 0.5f}, face_colour,
                        glyph.data(), glyph.data() + glyph.size());
    ImGui::PopFont();
    return chosen;
}

bool dialog_text_field(std::string_view id, std::string_view hint, std::string& text, float width, bool focus,
                       bool* enter, FontSpec* font, FontAtlas* fonts) {
    if (font && fonts) ImGui::PushFont(fonts->get(*font));
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width > 0.0f ? width : -1.0f);
    std::string buffer = text;
    // ImGui edits a fixed buffer here, so there must be spare bytes to type into. It is rebuilt
    // from the text in every frame, which renews that room as the text grows.
    buffer.resize(std::max<std::size_t>(text.size() + 256, 256));
    const std::string hint_text(hint);
    const bool changed_now =
        ImGui::InputTextWithHint(imgui_id(id).c_str(), hint_text.c_str(), buffer.data(), buffer.size());
    // Reading up to the first terminator drops the unused padding, which would otherwise make the
    // text differ in every frame.
    const std::string now(buffer.c_str());
    const bool changed = now != text;
    text = now;
    // Written on every call, so the caller sees true just in the frame where Enter ended the
    // typing. It asks about the last item and so has to follow the input directly.
    if (enter)
        *enter = ImGui::IsItemDeactivated() &&
                 (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter));
    if (font && fonts) ImGui::PopFont();
    (void)changed_now;
    return changed;
}

bool dialog_colour_swatch(DialogEnv& env, std::string_view id, std::uint32_t& colour) {
    const std::string popup = imgui_id(std::string(id) + "-picker");
    const ImVec2 p = cursor_screen();
    const Rect r{{p.x, p.y}, {p.x + 28.0f, p.y + 22.0f}};
    // The button's name is the same for every swatch, so the pop-up's id is pushed to keep them
    // apart. It is popped before OpenPopup, because opening and beginning the pop-up must happen
    // at the same id level to match.
    ImGui::PushID(popup.c_str());
    const bool clicked = ImGui::InvisibleButton("swatch", {28.0f, 22.0f});
    ImGui::PopID();
    ImGuiPainter painter(ImGui::GetWindowDrawList(), env.fonts);
    color_preview(painter, env.palette, r, colour, 5);
    click_staged_menu(env.ui, "swatch", r);
    if (clicked) ImGui::OpenPopup(popup.c_str());
    bool changed = false;
    if (ImGui::BeginPopup(popup.c_str())) {
        const ImVec2 q = cursor_screen();
        ImGuiPainter inner(ImGui::GetWindowDrawList(), env.fonts);
        WidgetUi w(env.ui, inner, Rect{{q.x, q.y}, {q.x + 232.0f, q.y + 4000.0f}}, widget_id(popup));
        changed = color_gradient_picker(w, env.palette, colour);
        ImGui::SetCursorScreenPos(q);
        // The picker paints without ImGui knowing, so its used height is reserved here; the pop-up
        // sizes itself by it and the exact entry lands below.
        ImGui::Dummy({232.0f, std::max(1.0f, w.cursor().y - q.y)});
        // The entry stands on the left of the "or" so that it is drawn in every frame, including
        // those where the picker has already changed the colour.
        changed = color_exact_entry(env, popup, colour) || changed;
        ImGui::EndPopup();
    }
    return changed;
}

// Sets `changed` to true but does not clear it, so a caller can gather several rows in one flag.
// The suffixes on the id keep the check box and the two swatches distinct, and a null `enable`
// leaves the check box out.
void colour_pair_row_body(DialogEnv& env, float label_width, std::string_view label, std::string_view id, bool* enable,
                          std::uint32_t& first, std::uint32_t& second, bool& changed) {
    form_label_of_width(env, label, label_width);
    if (enable) {
        if (dialog_check(env, std::string(id) + "-show", *enable)) changed = true;
        same_line();
    }
    if (dialog_colour_swatch(env, std::string(id) + "-a", first)) changed = true;
    same_line(6.0f);
    if (dialog_colour_swatch(env, std::string(id) + "-b", second)) changed = true;
}

bool colour_pair_row(DialogEnv& env, std::string_view label, std::string_view id, bool* enable, std::uint32_t& first,
                     std::uint32_t& second) {
    bool changed = false;
    colour_pair_row_body(env, kColourPairLabelWidth, label, id, enable, first, second, changed);
    return changed;
}

}  // namespace orv::app
