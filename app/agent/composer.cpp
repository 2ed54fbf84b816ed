#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "app/agent/agent_panel_state.hpp"
#include "app/agent/model_names.hpp"
#include "app/agent/pasted_files.hpp"
#include "app/agent/transcript.hpp"
#include "app/shell/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace orv::app {

namespace {

int agent_composer_lines(std::string_view text) {
    if (text.empty()) return 0;
    int n = 1 + int(std::count(text.begin(), text.end(), '\n'));
    if (text.back() == '\n') --n;
    return n;
}

bool composer_pill(PanelEnv& env, Rect r, std::string_view id, std::string_view label, std::string_view tip) {
    const Response resp = interact(r, widget_id(id), Sense::Click);
    env.painter.rect_stroke(r, env.palette[kBorder], 12.0f, 1.0f);
    agent_hover_fill(env.painter, env.palette, resp, 12.0f);
    env.painter.text({r.min.x + 10.0f, r.center().y - 8.0f}, kApSmallFont, env.palette[kWeakText], label);
    hover_text(resp, tip);
    return resp.clicked;
}

struct MenuRow {
    std::string label, detail;
    bool selected = false;
};

// A menu opening upwards from `anchor`; a choice or a click elsewhere closes it.
template <class Pick>
void composer_menu(PanelEnv& env, Rect anchor, float right, const std::vector<MenuRow>& rows, Pick&& pick, AgentPanelState& ps) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    constexpr float kRow = 40.0f;
    const float h = kRow * float(rows.size()) + 8.0f;
    const float left = std::min(anchor.min.x, right - 240.0f);
    const Rect menu{{left, anchor.min.y - 6.0f - h}, {left + 240.0f, anchor.min.y - 6.0f}};
    p.shadow(menu, 10.0f, 18.0f, premultiplied(pal.dark ? 0x00000060 : 0x00000020));
    p.rect_filled(menu, pal[kFloating], 10.0f);
    p.rect_stroke(menu, pal[kBorder], 10.0f, 1.0f);
    bool inside = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Rect row{{menu.min.x + 4.0f, menu.min.y + 4.0f + kRow * float(i)}, {menu.max.x - 4.0f, menu.min.y + 4.0f + kRow * float(i + 1)}};
        const Response resp = interact(row, widget_id("agent-menu-row", int(i)), Sense::Click);
        inside = inside || resp.hovered;
        agent_hover_fill(p, pal, resp, 7.0f);
        p.text({row.min.x + 10.0f, row.min.y + 4.0f}, kApBodyFont, pal[kStrongText], rows[i].label);
        p.text({row.min.x + 10.0f, row.min.y + 21.0f}, {FontFamily::Proportional, 11.0f}, pal[kFaintText],
               agent_fit_text(env, {FontFamily::Proportional, 11.0f}, rows[i].detail, row.width() - 40.0f));
        if (rows[i].selected) p.text({row.max.x - 24.0f, row.min.y + 11.0f}, kApSmallFont, pal[kAccent], icon::text(icon::kImportDone));
        if (resp.clicked) {
            pick(i);
            ps.open_menu.reset();
        }
    }
    if (!inside && !anchor.contains(pointer_position()) && primary_pressed_now()) ps.open_menu.reset();
}

// The composer: attachments, the text (Enter sends, Shift+Enter starts a
// line), the mode pill, the usage and the send or stop button.

}  // namespace

void agent_composer_view(App& app, PanelEnv& env, Rect frame, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    auto& book = panel_agents(app).book;
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind agent = *ps.choices.agent;
    Chat* chat = open_agent_chat(app);
    const bool busy = chat && chat->busy;
    ImGuiIO& io = ImGui::GetIO();
    const bool focused = ImGui::GetActiveID() == ImGui::GetID("##agent-composer");
    p.shadow(frame, 18.0f, 22.0f, premultiplied(pal.dark ? 0x00000046 : 0x00000016));
    p.rect_filled(frame, pal[pal.dark ? kFloating : kRaised], 18.0f);
    p.rect_stroke(frame, focused ? fade(agent_colour(agent, pal), agent == agent::AgentKind::Claude ? 0.6f : 0.45f) : pal[kBorder], 18.0f, 1.0f);
    float y = frame.min.y + 10.0f;
    const float x = frame.min.x + 12.0f, inner = frame.width() - 20.0f;
    // Attachment chips, each with its remove button.
    for (std::size_t k = 0; k < book.composer.attachments.size(); ++k) {
        const std::string& path = book.composer.attachments[k];
        const auto slash = path.find_last_of("/\\");
        const std::string name = agent_fit_text(env, kApSmallFont, slash == std::string::npos ? path : path.substr(slash + 1), 150.0f);
        const Rect chip{{x, y}, {x + std::min(agent_text_width(env, kApSmallFont, name) + 56.0f, inner), y + 28.0f}};
        p.rect_filled(chip, pal[kRaised], 8.0f);
        p.rect_stroke(chip, fade(pal[kBorder], 0.8f), 8.0f, 1.0f);
        p.text({chip.min.x + 8.0f, chip.min.y + 6.0f}, {FontFamily::Proportional, 14.0f}, pal[kWeakText], icon::text(icon::kFilePlus));
        p.text({chip.min.x + 28.0f, chip.min.y + 7.0f}, kApSmallFont, pal[kStrongText], name);
        const Rect xr{{chip.max.x - 22.0f, chip.min.y + 5.0f}, {chip.max.x - 4.0f, chip.min.y + 23.0f}};
        const Response xresp = interact(xr, widget_id("agent-chip-x", int(k)), Sense::Click);
        p.text({xr.min.x + 3.0f, xr.min.y + 2.0f}, {FontFamily::Proportional, 11.5f}, pal[xresp.hovered ? kStrongText : kFaintText], icon::text(icon::kX));
        hover_text(xresp, "Remove");
        if (xresp.clicked) act.remove_attachment = k;
        y += 34.0f;
    }
    // Files pasted as a list of paths are attached, not typed.
    const bool paste_keys = (io.KeyCtrl || io.KeySuper) && ImGui::IsKeyPressed(ImGuiKey_V, false);
    if (focused && paste_keys) {
        if (const char* clip = ImGui::GetClipboardText()) {
            if (auto files = pasted_files_on_disk(clip)) {
                for (auto& f : *files)
                    if (std::ranges::find(book.composer.attachments, f) == book.composer.attachments.end())
                        book.composer.attachments.push_back(std::move(f));
                ImGui::SetClipboardText("");  // the field's own paste then adds nothing
                ps.restore_clipboard = std::string(clip);
            }
        }
    }
    const int lines = std::clamp(agent_composer_lines(book.composer.text), 2, 8);
    const float field_h = float(lines) * kApComposerLine + 8.0f;
    ImGui::SetCursorScreenPos({x - 4.0f, y});
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0);
    std::string& text = book.composer.text;
    const bool entered = multiline_text_field("##agent-composer", text, inner, field_h, true);
    ImGui::PopStyleColor(3);
    if (text.empty() && !focused)
        p.text({x + 4.0f, y + 4.0f}, kApBodyFont, pal[kFaintText], busy ? "Add a message for after this turn" : "Ask " + std::string(agent_short_name(agent)) + "…");
    if (ps.focus_composer) {
        ImGui::SetKeyboardFocusHere(-1);
        ps.focus_composer = false;
    }
    if (entered) act.send = true;
    y += field_h + 6.0f;
    // The bottom row: mode, usage, send or stop.
    const Rect bottom{{x, y}, {frame.max.x - 8.0f, y + 28.0f}};
    const ChatMode mode = chat ? chat->mode : ps.choices.mode;
    const std::string mode_label = mode == ChatMode::Auto ? "Auto" : "Ask first";
    const Rect pill{{bottom.min.x, bottom.min.y + 2.0f}, {bottom.min.x + agent_text_width(env, kApSmallFont, mode_label) + 20.0f, bottom.max.y - 2.0f}};
    if (composer_pill(env, pill, "agent-mode", mode_label,
                      mode == ChatMode::Auto ? "The agent acts without asking" : "The agent asks before it acts"))
        ps.open_menu = ps.open_menu == "mode" ? std::nullopt : std::optional<std::string>("mode");
    const bool codex = agent == agent::AgentKind::Codex;
    const auto& models = codex ? book.codex_models : ps.choices.claude_models;
    const std::string model = chat ? chat->model : codex ? ps.choices.codex_model : ps.choices.model;
    const std::string model_label = agent_model_label(codex, models, model);
    const Rect model_pill{{pill.max.x + 6.0f, pill.min.y},
                          {pill.max.x + 26.0f + agent_text_width(env, kApSmallFont, model_label), pill.max.y}};
    if (composer_pill(env, model_pill, "agent-model", model_label, "The model the agent uses"))
        ps.open_menu = ps.open_menu == "model" ? std::nullopt : std::optional<std::string>("model");
    if (ps.pending_menu) {
        if (*ps.pending_menu == "mode" || *ps.pending_menu == "model" || *ps.pending_menu == "usage") ps.open_menu = ps.pending_menu;
        ps.pending_menu.reset();
    }
    // The chat's usage and the account's tightest limit; a click shows them all.
    const Rect usage_r{{model_pill.max.x + 6.0f, bottom.min.y}, {bottom.max.x - 34.0f, bottom.max.y}};
    const auto& windows = agent == agent::AgentKind::Codex ? book.codex_limits : book.limits;
    const bool has_usage = chat && (chat->context || chat->cost > 0.0 || chat->usage.input || chat->usage.output);
    if (has_usage || !windows.empty()) {
        const Response ur = interact(usage_r, widget_id("agent-usage"), Sense::Click);
        agent_hover_fill(p, pal, ur, 10.0f);
        if (has_usage) {
            std::string usage = agent_tokens_text(chat->context) + " tokens";
            if (chat->cost > 0.0) usage += " · $" + base::fixed_number(chat->cost, 2);
            p.text({usage_r.min.x + 4.0f, pill.center().y - 7.0f}, kApSmallFont, pal[kFaintText],
                   agent_fit_text(env, kApSmallFont, usage, usage_r.width() - 8.0f));
        }
        if (!windows.empty() && !has_usage) {
            const Window& w = *std::ranges::max_element(windows, {}, &Window::used);
            const std::string lim = w.name + " " + std::to_string(int(std::lround(w.used * 100.0))) + "% used";
            p.text({usage_r.min.x + 4.0f, pill.center().y - 7.0f}, kApSmallFont, pal[kFaintText], lim);
        }
        hover_text(ur, "Usage");
        if (ur.clicked) ps.open_menu = ps.open_menu == "usage" ? std::nullopt : std::optional<std::string>("usage");
    }
    const Rect send{{bottom.max.x - 28.0f, bottom.min.y}, {bottom.max.x, bottom.max.y}};
    const Response sr = interact(send, widget_id("agent-send"), Sense::Click);
    const bool can_send = !base::trim(text).empty() || !book.composer.attachments.empty();
    if (busy && !can_send) {
        p.circle_filled(send.center(), 14.0f, sr.hovered ? mix(pal[kStrongText], pal[kBackground], 0.2f) : pal[kStrongText]);
        p.rect_filled({{send.center().x - 4.5f, send.center().y - 4.5f}, {send.center().x + 4.5f, send.center().y + 4.5f}}, pal[kBackground], 1.5f);
        hover_text(sr, "Stop");
        if (sr.clicked) act.stop = true;
    } else {
        const Rgba fill = can_send ? agent_colour(agent, pal) : fade(pal[kStrongText], 0.2f);
        p.circle_filled(send.center(), 14.0f, fill);
        const std::string g = icon::text(icon::kArrowLineUp);
        const Vec2 gs = p.text_size(kApIconFont, g);
        p.text({send.center().x - gs.x * 0.5f, send.center().y - gs.y * 0.5f}, kApIconFont, pal[kBackground], g);
        hover_text(sr, busy ? "Send after this turn" : "Send");
        if (sr.clicked && can_send) act.send = true;
    }
    if (sr.hovered) set_cursor(Cursor::PointingHand);
    if (ps.open_menu == "usage") {
        std::vector<MenuRow> rows;
        if (chat) {
            rows.push_back({"Context: " + agent_tokens_text(chat->context) + " tokens",
                            "in " + agent_tokens_text(chat->usage.input) + " · out " + agent_tokens_text(chat->usage.output) +
                                " · cache " + agent_tokens_text(chat->usage.cache_read + chat->usage.cache_write),
                            false});
            if (chat->cost > 0.0) rows.push_back({"Cost: $" + base::fixed_number(chat->cost, 2), "this chat, as the agent reported it", false});
        }
        for (const auto& w : windows)
            rows.push_back({w.name + ": " + std::to_string(int(std::lround(w.used * 100.0))) + "% used",
                            w.resets > 0 ? "resets " + chat_local_date(w.resets * 1000) : std::string(), false});
        if (rows.empty()) rows.push_back({"No usage yet", "", false});
        composer_menu(env, usage_r, frame.max.x, rows, [](std::size_t) {}, ps);
    }
    if (ps.open_menu == "mode")
        composer_menu(env, pill, frame.max.x, {{"Ask first", "Asks before it edits files or runs commands", mode == ChatMode::Manual},
                                  {"Auto", "Acts without asking", mode == ChatMode::Auto}},
                      [&](std::size_t i) { act.pick_mode = i == 0 ? ChatMode::Manual : ChatMode::Auto; }, ps);
    if (ps.open_menu == "model") {
        std::vector<agent::ModelChoice> offered{{"", "Default"}};
        const auto& list = !models.empty() || codex ? models : std::vector<agent::ModelChoice>(known_claude_models().begin() + 1, known_claude_models().end());
        offered.insert(offered.end(), list.begin(), list.end());
        std::vector<MenuRow> rows;
        for (const auto& m : offered) rows.push_back({agent_model_label(codex, models, m.model_id), m.model_id, m.model_id == model});
        composer_menu(env, model_pill, frame.max.x, rows, [&](std::size_t i) { act.pick_model = offered[i].model_id; }, ps);
    }
}

float agent_composer_height(App& app, float width) {
    auto& book = panel_agents(app).book;
    const int lines = std::clamp(agent_composer_lines(book.composer.text), 2, 8);
    (void)width;
    return float(lines) * kApComposerLine + 8.0f + 10.0f + 6.0f + 28.0f + 8.0f + 34.0f * float(book.composer.attachments.size());
}


}  // namespace orv::app
