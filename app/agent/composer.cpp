// The agent panel's composer: the message field, its attachments and the pills under it.
#include "agent/agent_folders.hpp"
#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "app/agent/agent_panel_state.hpp"
#include "app/agent/attach_files.hpp"
#include "app/agent/model_names.hpp"
#include "app/agent/model_probes.hpp"
#include "app/agent/send_controls.hpp"
#include "app/window/window.hpp"
#include "app/motion.hpp"
#include "app/agent/pasted_files.hpp"
#include "app/agent/transcript.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"
#include "core/workspace.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// Counts the lines that set the field's height by newlines alone. A trailing newline adds nothing:
// "a\nb" and "a\nb\n" both give 2, and "\n" gives 1. Both callers clamp the result to 2 to 8.
int agent_composer_lines(std::string_view text) {
    if (text.empty()) return 0;
    int n = 1 + int(std::count(text.begin(), text.end(), '\n'));
    if (text.back() == '\n') --n;
    return n;
}

// A borderless pill: an optional glyph, a label and a caret; lit under the pointer.
Response composer_pill(PanelEnv& env, Vec2 at, float row_h, std::string_view id, char32_t glyph, std::string_view label,
                       bool caret, bool enabled = true) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    // The width comes from the same function fit_composer_row measures with. If the two differed,
    // a row judged to fit could still overflow.
    const float w = composer_pill_width(env.painter, glyph != 0, label, caret);
    // The pill is 26 high and centred in the row, so a 30 high row leaves 2 above and 2 below.
    const Rect r{{at.x, at.y + (row_h - 26.0f) * 0.5f}, {at.x + w, at.y + (row_h + 26.0f) * 0.5f}};
    const Response resp = interact(r, widget_id(id), Sense::Click, enabled);
    Rgba colour = pal[kFaintText];
    if (enabled) {
        colour = pal[resp.hovered ? kStrongText : kWeakText];
        if (resp.hovered) {
            p.rect_filled(r, soft_tint(pal[kStrongText], pal.dark), 8.0f);
            set_cursor(Cursor::PointingHand);
        }
    }
    float x = r.min.x + 10.0f;
    const float cy = r.center().y;
    if (glyph) {
        const std::string g = icon::text(glyph);
        p.text({x, cy - p.text_size({FontFamily::Proportional, 13.0f}, g).y * 0.5f}, {FontFamily::Proportional, 13.0f},
               colour, g);
        // This 18 is the amount composer_pill_width adds for a glyph; change both together.
        x += 18.0f;
    }
    p.text({x, cy - p.text_size(kPillLabelFont, label).y * 0.5f}, kPillLabelFont, colour, label);
    // The caret is placed back from the right edge, inside the 14 that composer_pill_width
    // reserves, so the label's length can't push it out.
    if (caret) {
        const std::string g = icon::text(icon::kCaretDown);
        const Vec2 gs = p.text_size({FontFamily::Proportional, 10.5f}, g);
        p.text({r.max.x - 10.0f - gs.x, cy - gs.y * 0.5f}, {FontFamily::Proportional, 10.5f}, pal[kFaintText], g);
    }
    return resp;
}

// One entry of composer_menu. The label sits on top, the detail below it in small type, shortened
// to fit, and the selected row gets a tick at its right end.
struct MenuRow {
    std::string label, detail;
    bool selected = false;
};

// A menu opening upwards from `anchor`; a choice or a click elsewhere closes it.
// `field` is the message box's own window, which lies above the panel's:
// the menu opens a hole in it so the rows over the box take the pointer.
template <class Pick>
void composer_menu(PanelEnv& env, Rect anchor, float right, const std::vector<MenuRow>& rows, Pick&& pick,
                   AgentPanelState& ps, ImGuiWindow* field) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    constexpr float kRow = 40.0f;
    // Rows of 40 plus 4 of padding at top and bottom: two rows give 88.
    const float h = kRow * float(rows.size()) + 8.0f;
    // The menu starts at the anchor's left edge unless its 240 width would pass `right`. With the
    // anchor at 300 and `right` at 500 it moves left to 260.
    const float left = std::min(anchor.min.x, right - 240.0f);
    const Rect menu{{left, anchor.min.y - 6.0f - h}, {left + 240.0f, anchor.min.y - 6.0f}};
    // ImGui keeps a single hole per window, clears it when the window begins a new frame, and
    // asserts if a second is set before that. A hole that is already there is therefore left
    // alone.
    if (field && field->HitTestHoleSize.x == 0)
        ImGui::SetWindowHitTestHole(field, {menu.min.x, menu.min.y}, {menu.width(), menu.height()});
    p.shadow(menu, 10.0f, 18.0f, color_from_rgba_word(pal.dark ? 0x00000060 : 0x00000020));
    p.rect_filled(menu, pal[kFloating], 10.0f);
    p.rect_stroke(menu, pal[kBorder], 10.0f, 1.0f);
    // Set by hovering a row, not the menu's rectangle, so a press on the 4 pixel padding counts as
    // outside and closes the menu.
    bool inside = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Rect row{{menu.min.x + 4.0f, menu.min.y + 4.0f + kRow * float(i)},
                       {menu.max.x - 4.0f, menu.min.y + 4.0f + kRow * float(i + 1)}};
        const Response resp = interact(row, widget_id("agent-menu-row", int(i)), Sense::Click);
        inside = inside || resp.hovered;
        agent_hover_fill(p, pal, resp, 7.0f);
        p.text({row.min.x + 10.0f, row.min.y + 4.0f}, kApBodyFont, pal[kStrongText], rows[i].label);
        p.text({row.min.x + 10.0f, row.min.y + 21.0f}, {FontFamily::Proportional, 11.0f}, pal[kFaintText],
               agent_fit_text(env, {FontFamily::Proportional, 11.0f}, rows[i].detail, row.width() - 40.0f));
        if (rows[i].selected)
            p.text({row.max.x - 24.0f, row.min.y + 11.0f}, kApSmallFont, pal[kAccent], icon::text(icon::kImportDone));
        // The callback gets the row's index, so callers must keep their own data in the same order
        // as `rows`. Resetting open_menu afterwards means the menu isn't drawn on the next frame.
        if (resp.clicked) {
            pick(i);
            ps.open_menu.reset();
        }
    }
    // The anchor is excluded because its pill toggles the menu itself, and that toggle has to find
    // the menu still open in order to close it.
    if (!inside && !anchor.contains(pointer_position()) && primary_pressed_now()) ps.open_menu.reset();
}

// The usage popup over the ring: each limit window with its bar and reset
// time, then the open chat's figures; a click elsewhere closes it.
void usage_popup(PanelEnv& env, Rect anchor, float right, agent::AgentKind agent,
                 const std::vector<agent::Window>& windows, const std::vector<UsageRow>& figures, AgentPanelState& ps) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    constexpr float kPadX = 8.0f, kPadY = 6.0f, kRow = 18.0f, kSpace = 4.0f, kBar = 4.0f, kResetLine = 14.0f;
    constexpr FontSpec kValueFont{FontFamily::Proportional, 12.5f};
    constexpr FontSpec kResetFont{FontFamily::Proportional, 11.0f};
    const std::int64_t now_ms = wall_clock_ms();
    std::vector<std::string> resets;
    // One entry per window, empty where there is no reset time, so that resets[i] always belongs
    // to windows[i] in the drawing loop.
    for (const auto& w : windows) resets.push_back(w.resets >= 1 ? limit_reset_time(w.resets, now_ms) : std::string());
    // Heights first, so the popup opens upwards from the ring.
    float h = 0.0f;
    // These sums must mirror the drawing below step by step, or the content will run past the box
    // or leave a gap. One window with a reset time takes 18 + 4 + 4 + 4 + 14 = 44; two of them
    // take 44 + 4 + 6 + 44 = 98.
    if (windows.empty()) h += 16.0f;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i) h += 6.0f;
        h += kRow + kSpace + kBar + (windows[i].resets >= 1 ? kSpace + kResetLine : 0.0f);
        if (i + 1 < windows.size()) h += kSpace;
    }
    // A gap of 8, the 1 pixel rule and a gap of 6, then 22 per figure less the space after the
    // last one. Three figures add 15 + 66 - 4 = 77.
    if (!figures.empty()) h += 8.0f + 1.0f + 6.0f + float(figures.size()) * (kRow + kSpace) - kSpace;
    const float width = kUsageViewWidth;
    const float left = std::min(anchor.min.x, right - width);
    const Rect box{{left, anchor.min.y - 6.0f - h - 2 * kPadY}, {left + width, anchor.min.y - 6.0f}};
    p.shadow(box, 10.0f, 18.0f, color_from_rgba_word(pal.dark ? 0x00000060 : 0x00000020));
    p.rect_filled(box, pal[kFloating], 10.0f);
    p.rect_stroke(box, pal[kBorder], 10.0f, 1.0f);
    const float x0 = box.min.x + kPadX, x1 = box.max.x - kPadX;
    float y = box.min.y + kPadY;
    // Draws a label at the left and a value flush right at the current y, then moves y down by one
    // row. Calls therefore have to come in display order, and the caller adds the space that
    // follows.
    auto row = [&](std::string_view label, std::string_view value, Rgba label_colour) {
        p.text({x0, y + (kRow - kValueFont.size) * 0.5f}, kValueFont, label_colour, label);
        const float vw = p.text_size(kValueFont, value).x;
        p.text({x1 - vw, y + (kRow - kValueFont.size) * 0.5f}, kValueFont, pal[kStrongText], value);
        y += kRow;
    };
    if (windows.empty()) p.text({x0, y}, {FontFamily::Proportional, 12.0f}, pal[kFaintText], kUsageEmptyText);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto& w = windows[i];
        if (i) y += 6.0f;
        // A NaN or infinite share is shown as 0, since clamping can't turn a NaN into a usable bar
        // width.
        const double used = std::isfinite(w.used) ? w.used : 0.0;
        row(agent::limit_window_label(w.name), base::fixed_number(used * 100.0, 0) + "%", pal[kStrongText]);
        y += kSpace;
        const Rect bar{{x0, y}, {x1, y + kBar}};
        p.rect_filled(bar, pal[kBorder], 2.0f);
        // The bar is clamped but the printed figure isn't: a share of 1.2 reads 120% over a full
        // bar. From 0.85 upwards the bar takes the warning colour instead of the agent's.
        const float fill = bar.width() * float(std::clamp(used, 0.0, 1.0));
        if (fill > 0.0f)
            p.rect_filled({bar.min, {bar.min.x + fill, bar.max.y}},
                          used >= 0.85 ? pal[kWarning] : agent_colour(agent, pal), 2.0f);
        y += kBar;
        if (w.resets >= 1) {
            y += kSpace;
            p.text({x0, y}, kResetFont, pal[kFaintText], "Resets " + resets[i]);
            y += kResetLine;
        }
        if (i + 1 < windows.size()) y += kSpace;
    }
    if (!figures.empty()) {
        y += 8.0f;
        p.line({x0, y + 0.5f}, {x1, y + 0.5f}, pal[kBorder], 1.0f);
        y += 1.0f + 6.0f;
        for (const auto& f : figures) {
            row(f.label, f.value, pal[kWeakText]);
            y += kSpace;
        }
    }
    // Unlike composer_menu, this tests the entire box, so a press on its padding keeps it open.
    // The ring is left out because its own click toggles the popup.
    if (!box.contains(pointer_position()) && !anchor.contains(pointer_position()) && primary_pressed_now())
        ps.open_menu.reset();
}

// The composer: attachments, the text (Enter sends, Shift+Enter starts a
// line), the mode pill, the usage and the send or stop button.

}  // namespace

float composer_pill_width(Painter& p, bool glyph, std::string_view label, bool caret) {
    // A pill without a label starts from 16 instead of text plus 20. Glyph and caret alone give 16
    // + 18 + 14 = 48.
    const float base = label.empty() ? 16.0f : p.text_size(kPillLabelFont, label).x + 20.0f;
    return base + (glyph ? 18.0f : 0.0f) + (caret ? 14.0f : 0.0f);
}

// Shrinks the two pills in steps, measuring again before each one: first the mode label goes, then
// the model label is shortened, then it goes too. A label that is dropped comes back empty, and
// the caller reads that as a cue to show a glyph or a tooltip.
ComposerRowFit fit_composer_row(Painter& p, float room, std::string_view mode_label, std::string_view model_label) {
    ComposerRowFit out{std::string(mode_label), std::string(model_label), true};
    // Reads the labels by reference, so each call measures their current state. The model pill
    // gains a glyph once its label is empty, just as the view draws it, and 4 is the gap between
    // the pills.
    auto width = [&] {
        return composer_pill_width(p, true, out.mode_label, true) +
               composer_pill_width(p, out.model_label.empty(), out.model_label, true) + 4.0f;
    };
    if (width() > room) out.mode_label.clear();
    if (width() > room) {
        // A label with a space keeps its first word. Otherwise one with at least two dashes loses
        // the part before the first: "alpha-2-mini" becomes "2-mini", while "alpha-2" stays whole.
        const auto space = out.model_label.find(' ');
        const auto dash = out.model_label.find('-');
        if (space != std::string::npos) out.model_label.resize(space);
        else if (dash != std::string::npos && out.model_label.find('-', dash + 1) != std::string::npos)
            out.model_label.erase(0, dash + 1);
    }
    if (width() > room) out.model_label.clear();
    // False when even two bare pills are too wide, that is when room is under 48 + 48 + 4 = 100.
    // The view then moves the usage figures into the model pill's tooltip.
    out.fits = width() <= room;
    return out;
}

std::vector<agent::ModelChoice> model_menu_list(bool codex, const std::vector<agent::ModelChoice>& models,
                                                const std::optional<std::string>& program_default) {
    std::vector<agent::ModelChoice> out;
    // The row with an empty id stands for no explicit choice. It is offered when the program's
    // default is unknown; a known default is listed under its own name instead.
    if (!program_default) out.push_back({"", "Default"});
    // A Codex list is used as it is, even when empty. For Claude an empty list falls back to the
    // built-in models without their first entry, so that built-in list must hold at least one.
    if (codex || !models.empty()) out.insert(out.end(), models.begin(), models.end());
    else out.insert(out.end(), known_claude_models().begin() + 1, known_claude_models().end());
    for (auto& m : out)
        if (m.display_name.empty()) m.display_name = agent_model_label(codex, {}, m.model_id);
    // A default that the list lacks is put at the front, so the menu has a row to tick for it. One
    // that is already listed is not repeated.
    if (program_default && std::ranges::none_of(out, [&](const auto& m) { return m.model_id == *program_default; }))
        out.insert(out.begin(), {*program_default, agent_model_label(codex, models, *program_default)});
    return out;
}

// Lays out from top to bottom with y as the running position; every vertical step has to match
// agent_composer_height. Sending, stopping, removing an attachment and picking a mode or model are
// reported through `act`, while menus, notices and the text itself change in place.
void agent_composer_view(const AgentContext& cx, PanelEnv& env, Rect frame, AgentPanelActions& act) {
    auto& ps = cx.panel;
    auto& book = cx.agents.book;
    auto& p = env.painter;
    const auto& pal = env.palette;
    // Dereferenced without a check, so an agent must have been chosen before this view is drawn.
    const agent::AgentKind agent = *ps.choices.agent;
    // Null when no chat is open. The mode and model shown below then come from the panel's choices
    // instead of the chat.
    Chat* chat = open_agent_chat(cx);
    const bool busy = chat && chat->busy;
    ImGuiIO& io = ImGui::GetIO();
    // Read before the field is drawn, so it reflects the state left by the previous frame. The
    // string must equal the field's label and be hashed under the same ImGui id stack, or focus is
    // never detected.
    const bool focused = ImGui::GetActiveID() == ImGui::GetID("##agent-composer");
    p.shadow(frame, 18.0f, 22.0f, color_from_rgba_word(pal.dark ? 0x00000046 : 0x00000016));
    p.rect_filled(frame, pal[pal.dark ? kFloating : kRaised], 18.0f);
    // The outline takes the agent's colour as the field gains the keyboard, and gives it back as it loses it.
    const float f = animate_value(env.ui, widget_id("agent-composer-focus"), focused ? 1.0f : 0.0f, 0.22f);
    p.rect_stroke(
        frame, mix(pal[kBorder], fade(agent_colour(agent, pal), agent == agent::AgentKind::Claude ? 0.6f : 0.45f), f),
        18.0f, 1.0f);
    float y = frame.min.y + 10.0f;
    const float x = frame.min.x + 12.0f, inner = frame.width() - 20.0f;
    // A failed dialog or paste says why for a few seconds.
    if (ps.composer_notice && env.now - ps.composer_notice->second > kComposerNoticeSeconds) ps.composer_notice.reset();
    if (ps.composer_notice) {
        p.text({x, y}, kApSmallFont, pal[kWarning],
               agent_fit_text(env, kApSmallFont, ps.composer_notice->first, inner));
        // Without a scheduled repaint an idle window might not draw again, and the expired notice
        // would stay on screen.
        env.ui.request_repaint_after(kComposerNoticeSeconds);
        y += 20.0f;
    }
    // Attachment chips, each with its remove button.
    for (std::size_t k = 0; k < book.composer.attachments.size(); ++k) {
        const std::string& path = book.composer.attachments[k];
        // Both separators are accepted, so Windows and Unix paths are each cut to the file name. A
        // path without either is shown whole.
        const auto slash = path.find_last_of("/\\");
        const std::string name =
            agent_fit_text(env, kApSmallFont, slash == std::string::npos ? path : path.substr(slash + 1), 150.0f);
        // The 56 around the name is 28 for the icon at the left and 28 for the remove button at
        // the right. The chip never gets wider than the composer's inner width.
        const Rect chip{{x, y}, {x + std::min(agent_text_width(env, kApSmallFont, name) + 56.0f, inner), y + 28.0f}};
        p.rect_filled(chip, pal[kRaised], 8.0f);
        p.rect_stroke(chip, fade(pal[kBorder], 0.8f), 8.0f, 1.0f);
        p.text({chip.min.x + 8.0f, chip.min.y + 6.0f}, {FontFamily::Proportional, 14.0f}, pal[kWeakText],
               icon::text(attachment_icon(path)));
        p.text({chip.min.x + 28.0f, chip.min.y + 7.0f}, kApSmallFont, pal[kStrongText], name);
        const Rect xr{{chip.max.x - 22.0f, chip.min.y + 5.0f}, {chip.max.x - 4.0f, chip.min.y + 23.0f}};
        const Response xresp = interact(xr, widget_id("agent-chip-x", int(k)), Sense::Click);
        p.text({xr.min.x + 3.0f, xr.min.y + 2.0f}, {FontFamily::Proportional, 11.5f},
               pal[xresp.hovered ? kStrongText : kFaintText], icon::text(icon::kX));
        hover_text(xresp, "Remove");
        // Records the index rather than erasing here, because the loop is still walking this
        // vector.
        if (xresp.clicked) act.remove_attachment = k;
        y += 34.0f;
    }
    // Files pasted as a list of paths are attached, not typed; a paste
    // without text may be a picture, which the desktop's helper reads.
    const bool paste_keys = (io.KeyCtrl || io.KeySuper) && ImGui::IsKeyPressed(ImGuiKey_V, false);
    // Has to run before the field below is drawn, because the field acts on the same key press
    // within this frame.
    if (focused && paste_keys) {
        const char* clip = ImGui::GetClipboardText();
        if (!clip || !*clip) {
            start_clipboard_image(ps, desktop_clipboard_image(cx.workspace.dir, pasted_images_folder(cx.workspace.dir)),
                                  &wake_window);
        } else if (auto files = pasted_files_on_disk(clip)) {
            add_attachments(book.composer.attachments, std::move(*files));
            ImGui::SetClipboardText("");  // the field's own paste then adds nothing
            ps.restore_clipboard = std::string(clip);
        }
    }
    // The field stays between two and eight lines high: one line of text still gets two, and
    // twelve get eight. agent_composer_height uses the same limits, and the two must change
    // together.
    const int lines = std::clamp(agent_composer_lines(book.composer.text), 2, 8);
    const float field_h = float(lines) * kApComposerLine + 8.0f;
    ImGui::SetCursorScreenPos({x - 4.0f, y});
    // Clear frame colours let the rounded composer show through behind the field. The three pushes
    // are matched by PopStyleColor(3).
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0);
    std::string& text = book.composer.text;
    const bool entered = multiline_text_field("##agent-composer", text, inner, field_h, true);
    // The multiline field lives in a child window, and right after it is drawn that child is the
    // last in the list. Any child window begun in between would be taken for the field, and the
    // menus would open their hole in the wrong place.
    const auto& children = ImGui::GetCurrentWindow()->DC.ChildWindows;
    ImGuiWindow* const field_window = children.empty() ? nullptr : children.back();
    ImGui::PopStyleColor(3);
    if (text.empty() && !focused)
        p.text({x + 4.0f, y + 4.0f}, kApBodyFont, pal[kFaintText],
               busy ? "Add a message for after this turn" : "Ask " + std::string(agent_short_name(agent)) + "…");
    // The offset -1 means the item just submitted, so no other ImGui item may come between the
    // field and this call. The flag is cleared so that focus is requested once.
    if (ps.focus_composer) {
        ImGui::SetKeyboardFocusHere(-1);
        ps.focus_composer = false;
    }
    if (entered) act.send = true;
    y += field_h + 6.0f;
    // The control row: files, mode, model; the ring and the send button at the right.
    const Rect bottom{{x - 4.0f, y}, {frame.max.x - 8.0f, y + kComposerRowHeight}};
    float px = bottom.min.x;
    const Response files =
        composer_pill(env, {px, bottom.min.y}, kComposerRowHeight, "agent-add-files", icon::kPaperclip, "", false);
    hover_text(files, "Add files");
    if (files.clicked) start_files_pick(ps, desktop_files_chooser(), &wake_window);
    px = files.rect.max.x + 4.0f;
    const ChatMode mode = chat ? chat->mode : ps.choices.mode;
    const bool codex = agent == agent::AgentKind::Codex;
    const auto& models = codex ? book.codex_models : ps.choices.claude_models;
    // An open chat's own model wins even when it is empty; the panel's choice for the current
    // agent applies when there is no chat.
    const std::string model = chat ? chat->model : codex ? ps.choices.codex_model : ps.choices.model;
    const std::optional<std::string> fallback = agent_panel_lookup(ps, book, agent);
    // The label names the explicit model first, then the default found by the lookup, and reads
    // "Default" when neither is known.
    const std::string full_label = !model.empty() ? agent_model_label(codex, models, model)
                                   : fallback     ? agent_model_label(codex, models, *fallback)
                                                  : std::string("Default");
    // The room is what remains after the files pill, less the reserve kept for the controls at the
    // right.
    const ComposerRowFit fit = fit_composer_row(p, bottom.max.x - px - kComposerRowReserve,
                                                mode == ChatMode::Auto ? "Auto" : "Ask first", full_label);
    const char32_t mode_glyph = mode == ChatMode::Auto ? kLightningGlyph : kHandPalmGlyph;
    const Response mode_resp =
        composer_pill(env, {px, bottom.min.y}, kComposerRowHeight, "agent-mode", mode_glyph, fit.mode_label, true);
    hover_text(mode_resp, fit.mode_label.empty() ? (mode == ChatMode::Auto ? "Auto" : "Ask first") : "");
    // A second click on the pill closes its menu. open_menu holds a single name, so opening one
    // menu replaces whichever was open.
    if (mode_resp.clicked) ps.open_menu = ps.open_menu == "mode" ? std::nullopt : std::optional<std::string>("mode");
    px = mode_resp.rect.max.x + 4.0f;
    const Response model_resp =
        composer_pill(env, {px, bottom.min.y}, kComposerRowHeight, "agent-model",
                      fit.model_label.empty() ? kCpuGlyph : char32_t(0), fit.model_label, true, !busy);
    {
        // The full name goes into the tooltip when the pill has lost its label or the row doesn't
        // fit. In the latter case each usage window adds a line of its own.
        std::string tip = fit.model_label.empty() || !fit.fits ? full_label : std::string();
        const auto& windows = codex ? book.codex_limits : book.limits;
        if (!fit.fits)
            for (const auto& w : windows) tip += "\n" + usage_ring_tooltip({w});
        hover_text(model_resp, tip);
    }
    if (model_resp.clicked && !busy)
        ps.open_menu = ps.open_menu == "model" ? std::nullopt : std::optional<std::string>("model");
    // A menu requested by name is opened here, after the pill clicks, so the request wins over
    // them, and before the menus are drawn, so it appears in this frame. An unknown name is
    // dropped without touching the open menu.
    if (ps.pending_menu) {
        if (*ps.pending_menu == "mode" || *ps.pending_menu == "model" || *ps.pending_menu == "usage")
            ps.open_menu = ps.pending_menu;
        ps.pending_menu.reset();
    }
    model_menu_probes(cx, agent, ps.open_menu == "model");
    const auto& windows = codex ? book.codex_limits : book.limits;
    const SendControlsResult sc = send_controls(
        p, pal, bottom, agent, send_button_state(text, !book.composer.attachments.empty(), busy), windows, fit.fits);
    if (sc.send) act.send = true;
    if (sc.stop) act.stop = true;
    if (sc.ring_clicked) ps.open_menu = ps.open_menu == "usage" ? std::nullopt : std::optional<std::string>("usage");
    // If no ring was drawn, the popup is anchored to the last 30 pixels of the row, so it can
    // still open through pending_menu.
    const Rect usage_r = sc.ring.width() > 0.0f ? sc.ring : Rect{{bottom.max.x - 30.0f, bottom.min.y}, bottom.max};
    // The popup and menus come after the rest of the composer, so they are painted over the field
    // and the control row.
    if (ps.open_menu == "usage") {
        const std::vector<UsageRow> figures =
            chat ? chat_usage_rows(*chat,
                                   chat->model.empty() ? std::string() : agent_model_label(codex, models, chat->model))
                 : std::vector<UsageRow>{};
        usage_popup(env, usage_r, frame.max.x, agent, windows, figures, ps);
    }
    // The callback maps row 0 to Manual and anything else to Auto, so the order of these two rows
    // matters.
    if (ps.open_menu == "mode")
        composer_menu(
            env, mode_resp.rect, frame.max.x,
            {{"Ask first", "Asks before it edits files or runs commands", mode == ChatMode::Manual},
             {"Auto", "Acts without asking", mode == ChatMode::Auto}},
            [&](std::size_t i) { act.pick_mode = i == 0 ? ChatMode::Manual : ChatMode::Auto; }, ps, field_window);
    if (ps.open_menu == "model") {
        const std::vector<agent::ModelChoice> offered = model_menu_list(codex, models, fallback);
        // With neither a chosen model nor a known default this is empty, which matches the empty
        // id of the "Default" row and ticks it.
        const std::string current = !model.empty() ? model : fallback.value_or(std::string());
        std::vector<MenuRow> rows;
        // Rows are built in the order of `offered`, since the callback uses the row index to look
        // up the model id there.
        for (const auto& m : offered) rows.push_back({m.display_name, m.model_id, m.model_id == current});
        composer_menu(
            env, model_resp.rect, frame.max.x, rows, [&](std::size_t i) { act.pick_model = offered[i].model_id; }, ps,
            field_window);
    }
}

// Gives the height agent_composer_view will use, so a change to any vertical step there must be
// repeated here.
float agent_composer_height(const AgentContext& cx, float width) {
    auto& book = cx.agents.book;
    const int lines = std::clamp(agent_composer_lines(book.composer.text), 2, 8);
    (void)width;
    const float notice = cx.panel.composer_notice ? 20.0f : 0.0f;
    // In order: the field and its 8, the top margin of 10, the gap of 6, the control row, the
    // bottom margin of 8, the notice, and 34 per attachment. Two attachments and a notice add 20 +
    // 68 = 88.
    return float(lines) * kApComposerLine + 8.0f + 10.0f + 6.0f + kComposerRowHeight + 8.0f + notice +
           34.0f * float(book.composer.attachments.size());
}

}  // namespace orv::app
