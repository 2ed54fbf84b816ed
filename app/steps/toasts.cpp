/*
 * Ages, expires and draws two stacks of short-lived cards from the lists in NotesState, alert
 * toasts growing down from the top and notice pop-ups growing up from the bottom. toasts_step runs
 * once a frame: it drops expired cards first, draws the newest ones through card(), then removes a
 * clicked card and carries out its action if it has one. The expiry, opacity and repaint functions
 * all measure age with card_age against one `now`, so a card's fade, its end and the next wake-up
 * agree. New cards are expected at the back of each list, and the drawing counts from there.
 */
#include "app/steps/toasts.hpp"

#include "app/arrangement_text.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/panels.hpp"
#include "app/side/notice_rows.hpp"
#include "app/steps/steps.hpp"
#include "app/window/window.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace orv::app {

// A card may be stamped after the frame took its `now`; counting it as age 0 keeps the opacity and
// the waits from working with a negative age.
double card_age(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then) {
    if (then > now) return 0.0;
    return std::chrono::duration<double>(now - then).count();
}

// The ratio stays above 1 until the fade begins and is clamped to full opacity: at age 7.7 of 8 s
// it is 0.3 / 0.6, so the card is half faded.
float alert_toast_opacity(double age) {
    return static_cast<float>(std::clamp((kAlertToastSeconds - age) / kAlertToastFade, 0.0, 1.0));
}
float note_popup_opacity(double age) {
    return static_cast<float>(std::clamp((kNotePopupSeconds - age) / kNotePopupFade, 0.0, 1.0));
}

// The limit itself counts as expired, which is also the age where the opacity reaches 0, so no
// invisible card is left to take clicks.
bool expire_note_popups(NotesState& notes, std::chrono::steady_clock::time_point now) {
    std::erase_if(notes.popups, [&](const NotePopup& p) { return card_age(now, p.queued) >= kNotePopupSeconds; });
    return !notes.popups.empty();
}

void expire_alert_toasts(NotesState& notes, std::chrono::steady_clock::time_point now) {
    std::erase_if(notes.toasts, [&](const AlertToast& t) { return card_age(now, t.raised) >= kAlertToastSeconds; });
}

namespace {

// Seconds until a card of `age` looks different: its fade's start, else its
// fade's next step, else its end.
double card_wait(double age, double life, double fade) {
    // With a life of 8 s and a fade of 0.6 s, age 5 waits 2.4 s for the fade to start, age 7.5
    // waits one step of 0.1 s, and age 7.95 waits only the 0.05 s left.
    if (age < life - fade) return life - fade - age;
    return std::clamp(life - age, 0.0, kCardFadeStep);
}

}  // namespace

std::optional<double> cards_next_change(const NotesState& notes, std::chrono::steady_clock::time_point now) {
    std::optional<double> out;
    // Keeps the shortest wait so far; the first one is compared with itself, as `out` is still
    // empty.
    const auto take = [&](double wait) { out = std::min(out.value_or(wait), wait); };
    // Walks the same newest cards that toasts_step draws. Older ones beyond the limit are not on
    // screen, so their ages must not cause a repaint.
    for (std::size_t n = 0; n < kShownToasts && n < notes.toasts.size(); ++n)
        take(card_wait(card_age(now, notes.toasts[notes.toasts.size() - 1 - n].raised), kAlertToastSeconds,
                       kAlertToastFade));
    for (std::size_t n = 0; n < kShownPopups && n < notes.popups.size(); ++n)
        take(card_wait(card_age(now, notes.popups[notes.popups.size() - 1 - n].queued), kNotePopupSeconds,
                       kNotePopupFade));
    return out;
}

float toast_left(float window_right, std::optional<float> sidebar_width) {
    return window_right - kIconRailWidth - sidebar_width.value_or(0.0f) - 14.0f - kToastWidth;
}

namespace {

// One card: the header row (icon, title and when it happened, at the right
// as the notifications list has it) and the body. Returns its height and
// whether it was clicked.
std::pair<float, bool> card(const std::string& name, Vec2 at, bool anchor_bottom, float opacity, FontAtlas& fonts,
                            const ThemePalette& p, std::string_view icon_text, std::string_view title,
                            std::string_view body, std::string_view when) {
    // The pivot decides which edge `at.y` names: the top edge for toasts, the bottom edge for
    // pop-ups, so a tall pop-up grows upwards. The height of 0 below lets the window fit its
    // content.
    ImGui::SetNextWindowPos({at.x, at.y}, ImGuiCond_Always, {0.0f, anchor_bottom ? 1.0f : 0.0f});
    ImGui::SetNextWindowSize({kToastWidth, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {14.0f, 10.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(p[kFloating]));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui_colour(p[kBorder]));
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PushFont(fonts.get("proportional", 15.0f));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(to_imgui_colour(p[kAccent])), "%.*s", int(icon_text.size()),
                       icon_text.data());
    ImGui::PopFont();
    ImGui::SameLine();
    // Right limit of the title, in window coordinates. Without a time it is 286; a time 40 points
    // wide moves it to 286 - 40 - 8 = 238, so the title wraps before reaching the time.
    float title_right = kToastWidth - 14.0f;
    if (!when.empty()) {
        ImGuiPainter painter(ImGui::GetWindowDrawList(), fonts);
        constexpr FontSpec kWhenFont{FontFamily::Proportional, 11.5f};
        const Vec2 size = painter.text_size(kWhenFont, when);
        // The height of one title line, used to centre the smaller time text on the first line
        // even when the title wraps.
        const float line_h = painter.text_size(FontSpec{FontFamily::Semibold, 13.0f}, "Ag").y;
        title_right -= size.x + 8.0f;
        const ImVec2 row = ImGui::GetCursorScreenPos();
        // The painter writes straight to the draw list, where the pushed ImGui alpha has no
        // effect, so the opacity is applied to the colour by hand.
        painter.text({ImGui::GetWindowPos().x + kToastWidth - 14.0f - size.x, row.y + (line_h - size.y) * 0.5f},
                     kWhenFont, fade(p[kFaintText], opacity), when);
    }
    // The title wraps as the body does: a long alert name grew the card past
    // the window's edge, where it could not be read.
    ImGui::PushFont(fonts.get("semibold", 13.0f));
    ImGui::PushTextWrapPos(title_right);
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    if (!body.empty()) {
        ImGui::PushFont(fonts.get("proportional", 12.5f));
        ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_colour(p[kWeakText]));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kToastWidth - 28.0f);
        ImGui::TextUnformatted(body.data(), body.data() + body.size());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    // Hover and size belong to the current window, so both are read before End.
    const bool clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    const float height = ImGui::GetWindowSize().y;
    ImGui::End();
    // These counts must match the two colours and four style variables pushed before Begin.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
    return {height, clicked};
}

}  // namespace

void toasts_step(NotesState& notes, const ThemeState& theme, const Arrangement& a, WindowFrame& frame) {
    const auto now = std::chrono::steady_clock::now();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float right = vp->WorkPos.x + vp->WorkSize.x, top = vp->WorkPos.y, bottom = vp->WorkPos.y + vp->WorkSize.y;
    const ThemePalette& p = theme.theme;
    post_reveal_failures(notes);
    // Faded cards leave their lists; while some are shown a repaint comes
    // without input when they next look different (a fade, an end), so each
    // goes on time and a card that only stands draws no frame.
    expire_alert_toasts(notes, now);
    (void)expire_note_popups(notes, now);
    // The destructor asks for the repaint on every way out, including the early return when there
    // are no pop-ups, and after clicked cards have been erased, so the wait covers only the cards
    // that remain.
    struct RepaintWhenCardsChange {
        NotesState& notes;
        WindowFrame& frame;
        std::chrono::steady_clock::time_point now;
        ~RepaintWhenCardsChange() {
            if (const auto wait = cards_next_change(notes, now)) frame.ui.request_repaint_after(*wait);
        }
    } repaint{notes, frame, now};

    // The sidebar's width counts only while a widget is open; otherwise the cards sit beside the
    // icon rail.
    const float left = toast_left(right, a.widget ? std::optional<float>(a.widget_w) : std::nullopt);
    float y = top + 56.0f;
    // The click is remembered by index and the card erased after the loop, since erasing inside it
    // would shift the list and invalidate the reference `t`.
    std::optional<std::size_t> clicked_toast;
    for (std::size_t n = 0; n < kShownToasts && n < notes.toasts.size(); ++n) {
        const std::size_t i = notes.toasts.size() - 1 - n;
        const AlertToast& t = notes.toasts[i];
        // ImGui tells windows apart by name, so the index and the id together keep cards apart.
        const std::string name = "##toast" + std::to_string(i) + "-" + std::to_string(t.id);
        auto [h, clicked] = card(name, {left, y}, false, alert_toast_opacity(card_age(now, t.raised)), frame.fonts, p,
                                 icon::text(icon::kWarningCircle), t.title, t.message, notice_time_text(t.fired_ms));
        if (clicked) clicked_toast = i;
        y += h + 8.0f;
    }
    if (clicked_toast) notes.toasts.erase(notes.toasts.begin() + std::ptrdiff_t(*clicked_toast));

    if (notes.popups.empty()) return;
    // Here y is a card's bottom edge. The newest pop-up stands 120 points above the window's
    // bottom and each older one goes above it with a gap of 8.
    y = bottom - 120.0f;
    std::optional<std::size_t> clicked_note;
    for (std::size_t n = 0; n < kShownPopups && n < notes.popups.size(); ++n) {
        const std::size_t i = notes.popups.size() - 1 - n;
        const NotePopup& pop = notes.popups[i];
        const std::string name = "##note-toast" + std::to_string(i) + "-" + std::to_string(pop.note.time_ms);
        auto [h, clicked] = card(name, {left, y}, true, note_popup_opacity(card_age(now, pop.queued)), frame.fonts, p,
                                 pop.note.icon, pop.note.title, pop.note.body, notice_time_text(pop.note.time_ms));
        if (clicked) clicked_note = i;
        y -= h + 8.0f;
    }
    if (clicked_note) {
        // The action is copied out first because the erase destroys the pop-up that holds it. The
        // reveal comes last, when no reference or index into the list is in use any more.
        const std::optional<std::string> action = notes.popups[*clicked_note].note.action;
        notes.popups.erase(notes.popups.begin() + std::ptrdiff_t(*clicked_note));
        if (action) reveal_with_notice(notes, *action);
    }
}

}  // namespace orv::app
