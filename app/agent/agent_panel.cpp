#include "app/agent/agent_panel.hpp"

#include "app/agent/agent_names.hpp"

#include "agent/chat_actions.hpp"
#include "agent/turns.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/model_names.hpp"
#include "app/agent/pasted_files.hpp"
#include "app/agent/transcript.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/format.hpp"
#include "app/app.hpp"
#include "app/main/desktop.hpp"
#include "app/main/window.hpp"
#include "app/shell/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/text_field.hpp"
#include "platform/open.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>
#include <imgui_internal.h>

#include <algorithm>
#include <ctime>

namespace orv::app {


namespace {

constexpr FontSpec kApTitleFont{FontFamily::Semibold, 13.5f};
constexpr FontSpec kApBodyFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kApSmallFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kApIconFont{FontFamily::Proportional, 16.0f};
constexpr float kApHeaderHeight = 32.0f;
constexpr float kApComposerLine = 18.5f;

std::string_view agent_short_name(agent::AgentKind k) { return k == agent::AgentKind::Codex ? "Codex" : "Claude"; }

AgentState& panel_agents(App& app) { return app_agents(app).state; }

Chat* open_agent_chat(App& app) {
    auto& book = panel_agents(app).book;
    return book.active ? book.find(*book.active) : nullptr;
}

const std::optional<std::filesystem::path>& agent_cli_location(App& app, agent::AgentKind kind) {
    auto& cache = agent_panel(app).cli_locations;
    auto it = cache.find(kind);
    if (it == cache.end()) it = cache.emplace(kind, agent::find_agent_cli(kind, agent::process_environment())).first;
    return it->second;
}

bool agent_hover_fill(Painter& p, const ThemePalette& pal, const Response& r, float rounding) {
    if (r.hovered) {
        p.rect_filled(r.rect, fade(pal[kStrongText], pal.dark ? 0.075f : 0.06f), rounding);
        set_cursor(Cursor::PointingHand);
    }
    return r.clicked;
}

bool agent_glyph_button(PanelEnv& env, Rect r, std::string_view id, char32_t glyph, std::string_view tip) {
    const Response resp = interact(r, widget_id(id), Sense::Click);
    agent_hover_fill(env.painter, env.palette, resp, 6.0f);
    const std::string g = icon::text(glyph);
    const Vec2 s = env.painter.text_size(kApIconFont, g);
    env.painter.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, kApIconFont,
                     env.palette[resp.hovered ? kStrongText : kWeakText], g);
    hover_text(resp, tip);
    return resp.clicked;
}

bool agent_text_button(PanelEnv& env, Rect r, std::string_view id, std::string_view label, bool primary) {
    const Response resp = interact(r, widget_id(id), Sense::Click);
    const auto& pal = env.palette;
    if (primary) env.painter.rect_filled(r, resp.hovered ? mix(pal[kAccent], pal[kStrongText], 0.1f) : pal[kAccent], 7.0f);
    else {
        env.painter.rect_stroke(r, pal[kBorder], 7.0f, 1.0f);
        agent_hover_fill(env.painter, pal, resp, 7.0f);
    }
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    const Vec2 s = env.painter.text_size(kApBodyFont, label);
    env.painter.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, kApBodyFont, pal[primary ? kOnAccent : kStrongText], label);
    return resp.clicked;
}

float agent_text_width(PanelEnv& env, FontSpec f, std::string_view t) { return env.painter.text_size(f, t).x; }

std::string agent_fit_text(PanelEnv& env, FontSpec f, std::string_view t, float width) {
    return ellipsize_to_width(PainterTextMeasure(env.painter, f), width, t);
}

// Several lines of text wrapped at `width`; returns the height used.
float agent_paragraph(PanelEnv& env, Vec2 at, float width, std::string_view text, FontSpec font, Rgba colour) {
    std::vector<TextRun> runs;
    const float h = wrap_pieces(env.painter, {{text, font, RunColour::Strong}}, at, width, font.size + 6.0f, runs);
    for (const auto& r : runs) env.painter.text(r.pos, r.font, colour, r.text);
    return h;
}

std::string chat_local_date(std::int64_t ms) {
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

std::string agent_tokens_text(std::uint64_t n) {
    if (n >= 1'000'000) return base::fixed_number(double(n) / 1e6, 1) + "M";
    if (n >= 1'000) return base::fixed_number(double(n) / 1e3, 1) + "k";
    return std::to_string(n);
}

// The agent picker: shown until an agent is chosen.
void agent_picker_view(App& app, PanelEnv& env, Rect area, AgentPanelActions& act) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    float y = area.min.y + 24.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 16.0f}, pal[kStrongText], "Choose your agent");
    y += 28.0f;
    y += agent_paragraph(env, {area.min.x + 16.0f, y}, area.width() - 32.0f,
                   "The agent works the application for you: it reads the chart, writes and checks scripts and runs "
                   "backtests. It runs on your computer with your own account.",
                   kApSmallFont, pal[kWeakText]);
    y += 12.0f;
    for (agent::AgentKind k : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        const Rect card{{area.min.x + 12.0f, y}, {area.max.x - 12.0f, y + 64.0f}};
        const Response resp = interact(card, widget_id("agent-pick", int(k)), Sense::Click);
        p.rect_filled(card, pal[pal.dark ? kFloating : kRaised], 12.0f);
        p.rect_stroke(card, resp.hovered ? agent_colour(k, pal) : pal[kBorder], 12.0f, 1.0f);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        p.circle_filled({card.min.x + 24.0f, card.center().y}, 8.0f, agent_colour(k, pal));
        p.text({card.min.x + 44.0f, card.min.y + 14.0f}, kApTitleFont, pal[kStrongText], agent_short_name(k));
        const bool installed = agent_cli_location(app, k).has_value();
        p.text({card.min.x + 44.0f, card.min.y + 34.0f}, kApSmallFont, pal[kFaintText],
               installed ? std::string(display_name(k)) : std::string(kNotInstalledText));
        if (resp.clicked) act.pick_agent = k;
        y += 74.0f;
    }
}

// The chats of the agent, newest first, with a search and a delete that asks.
void chat_history_view(App& app, PanelEnv& env, Rect area, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind agent = *ps.choices.agent;
    if (agent_glyph_button(env, {{area.min.x + 4.0f, area.min.y + 2.0f}, {area.min.x + 32.0f, area.min.y + 30.0f}}, "agent-back",
                     icon::kArrowLeft, "Back"))
        act.close_history = true;
    p.text({area.min.x + 40.0f, area.min.y + 8.0f}, kApTitleFont, pal[kStrongText], "Chats");
    ImGui::SetCursorScreenPos({area.min.x + 8.0f, area.min.y + 38.0f});
    text_field("##agent-search", "Search chats", ps.search_text, area.width() - 16.0f, 512);
    focus_field_when_appearing(env.ui, widget_id("agent-search-field"));
    const std::string query = base::to_lower(base::trim(ps.search_text));
    std::vector<const Chat*> shown;
    for (const auto& c : panel_agents(app).book.chats) {
        if (c.agent != agent || c.items.empty()) continue;
        bool match = query.empty() || base::to_lower(c.title).find(query) != std::string::npos;
        for (std::size_t i = 0; !match && i < c.items.size(); ++i) {
            if (const auto* u = std::get_if<item::User>(&c.items[i])) match = base::to_lower(u->text).find(query) != std::string::npos;
            else if (const auto* a = std::get_if<item::Assistant>(&c.items[i])) match = base::to_lower(a->text).find(query) != std::string::npos;
        }
        if (match) shown.push_back(&c);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Chat* a, const Chat* b) { return a->updated > b->updated; });
    float y = area.min.y + 72.0f;
    const Rect list{{area.min.x, y}, area.max};
    push_interaction_clip(list);
    p.push_clip(list);
    if (shown.empty())
        p.text({area.min.x + 16.0f, y + 8.0f}, kApSmallFont, pal[kFaintText], query.empty() ? "No chats yet" : "No chats match");
    for (const Chat* c : shown) {
        if (y > area.max.y) break;
        const Rect row{{area.min.x + 6.0f, y}, {area.max.x - 6.0f, y + 44.0f}};
        if (ps.confirm_delete == c->id) {
            p.rect_filled(row, fade(pal[kDown], 0.12f), 8.0f);
            p.text({row.min.x + 10.0f, row.min.y + 13.0f}, kApBodyFont, pal[kStrongText], kDeleteChatQuestion);
            if (agent_text_button(env, {{row.max.x - 142.0f, row.min.y + 8.0f}, {row.max.x - 76.0f, row.max.y - 8.0f}}, "agent-del-yes", "Delete", true))
                act.delete_chat = c->id;
            if (agent_text_button(env, {{row.max.x - 70.0f, row.min.y + 8.0f}, {row.max.x - 6.0f, row.max.y - 8.0f}}, "agent-del-no", "Cancel", false))
                act.cancel_delete = true;
            y += 48.0f;
            continue;
        }
        const Rect trash{{row.max.x - 32.0f, row.min.y + 8.0f}, {row.max.x - 4.0f, row.min.y + 36.0f}};
        const Response resp = interact({row.min, {trash.min.x - 2.0f, row.max.y}}, widget_id("agent-chat-row", int(c->id)), Sense::Click);
        if (resp.hovered || ps.confirm_delete == c->id) p.rect_filled(row, fade(pal[kStrongText], pal.dark ? 0.075f : 0.06f), 8.0f);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        const bool open = panel_agents(app).book.active == c->id;
        p.text({row.min.x + 10.0f, row.min.y + 5.0f}, open ? kApTitleFont : kApBodyFont, pal[kStrongText],
               agent_fit_text(env, kApBodyFont, c->title, row.width() - 56.0f));
        p.text({row.min.x + 10.0f, row.min.y + 24.0f}, kApSmallFont, pal[kFaintText], chat_local_date(c->updated));
        if (agent_glyph_button(env, trash, "agent-trash-" + std::to_string(c->id), icon::kTrash, "Delete chat")) act.ask_delete = c->id;
        if (resp.clicked) act.open_chat = c->id;
        y += 48.0f;
    }
    p.pop_clip();
    pop_interaction_clip();
}

// The header: the agent (a click switches), the chat's title (a double click
// renames it), then the history and new-chat buttons.
void chat_header_view(App& app, PanelEnv& env, Rect row, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind agent = *ps.choices.agent;
    const Rect agent_r{{row.min.x + 4.0f, row.min.y + 2.0f}, {row.min.x + 28.0f + agent_text_width(env, kApTitleFont, agent_short_name(agent)), row.max.y - 2.0f}};
    const Response ar = interact(agent_r, widget_id("agent-switch"), Sense::Click);
    agent_hover_fill(p, pal, ar, 6.0f);
    p.circle_filled({agent_r.min.x + 10.0f, agent_r.center().y}, 5.0f, agent_colour(agent, pal));
    p.text({agent_r.min.x + 20.0f, agent_r.center().y - 9.0f}, kApTitleFont, pal[kStrongText], agent_short_name(agent));
    hover_text(ar, agent == agent::AgentKind::Claude ? "Switch to Codex" : "Switch to Claude");
    if (ar.clicked) act.pick_agent = agent == agent::AgentKind::Claude ? agent::AgentKind::Codex : agent::AgentKind::Claude;

    const Rect plus{{row.max.x - 30.0f, row.min.y + 2.0f}, {row.max.x - 2.0f, row.max.y - 2.0f}};
    const Rect list{{plus.min.x - 30.0f, plus.min.y}, {plus.min.x - 2.0f, plus.max.y}};
    if (agent_glyph_button(env, plus, "agent-new", icon::kPlus, kNewChatText)) act.new_chat = true;
    if (agent_glyph_button(env, list, "agent-history", icon::kListBullets, "Chats")) act.open_history = true;

    Chat* chat = open_agent_chat(app);
    const Rect title{{agent_r.max.x + 8.0f, row.min.y}, {list.min.x - 6.0f, row.max.y}};
    if (!chat || title.width() < 20.0f) return;
    if (ps.renaming == chat->id) {
        ImGui::SetCursorScreenPos({title.min.x, title.min.y + 4.0f});
        text_field("##agent-rename", "Chat name", ps.rename_text, title.width(), 256);
        focus_field_when_appearing(env.ui, widget_id("agent-rename-field"));
        if (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter) || ImGui::IsItemDeactivatedAfterEdit())
            act.rename = ps.rename_text;
        else if (ImGui::IsKeyPressed(ImGuiKey_Escape))
            act.rename = chat->title;
        return;
    }
    if (chat->items.empty()) return;
    const Response tr = interact(title, widget_id("agent-title"), Sense::Click);
    const std::string shown = agent_fit_text(env, kApBodyFont, chat->title, title.width() - 8.0f);
    p.text({title.min.x, title.center().y - 8.0f}, kApBodyFont, pal[tr.hovered ? kStrongText : kWeakText], shown);
    hover_text(tr, "Double-click to rename");
    if (tr.double_clicked) act.start_rename = true;
}

// Install help: the program was not found.
void agent_install_help(App& app, PanelEnv& env, Rect area, AgentPanelActions& act) {
    const agent::AgentKind agent = *agent_panel(app).choices.agent;
    auto& p = env.painter;
    const auto& pal = env.palette;
    float y = area.min.y + 48.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 15.0f}, pal[kStrongText],
           std::string(display_name(agent)) + " · " + std::string(kNotInstalledText));
    y += 28.0f;
    const std::string how = agent == agent::AgentKind::Claude
                                ? "Install Claude Code with \"npm install -g @anthropic-ai/claude-code\", sign in once by running "
                                  "\"claude\" in a terminal, then check again."
                                : "Install Codex with \"npm install -g @openai/codex\", sign in once by running \"codex login\" "
                                  "in a terminal, then check again.";
    y += agent_paragraph(env, {area.min.x + 16.0f, y}, area.width() - 32.0f, how, kApSmallFont, pal[kWeakText]);
    y += 12.0f;
    if (agent_text_button(env, {{area.min.x + 16.0f, y}, {area.min.x + 136.0f, y + 30.0f}}, "agent-check", kCheckAgainText, true))
        act.check_again = true;
}

// False while the sign-in check runs or says the agent is signed out; the
// view it drew stands in for the chat.
bool agent_sign_in_gate(App& app, PanelEnv& env, Rect area, const std::filesystem::path& program, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    const agent::AgentKind agent = *ps.choices.agent;
    auto& p = env.painter;
    const auto& pal = env.palette;
    if (!ps.sign_in.contains(agent)) {
        auto rx = ps.sign_in_rx.find(agent);
        if (rx == ps.sign_in_rx.end())
            rx = ps.sign_in_rx.emplace(agent, agent_auth_status(agent, program, "", [] { wake_window(); })).first;
        if (auto status = rx->second.try_recv()) {
            ps.sign_in[agent] = *status;
            ps.sign_in_rx.erase(rx);
        } else {
            p.text({area.min.x + 16.0f, area.min.y + 48.0f}, kApSmallFont, pal[kFaintText], "Checking sign-in…");
            env.ui.request_repaint_after(0.2);
            return false;
        }
    }
    const SignInStatus& st = ps.sign_in[agent];
    if (st.answer != SignInAnswer::SignedOut) return true;
    float y = area.min.y + 48.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 15.0f}, pal[kStrongText], "Sign in to " + std::string(display_name(agent)));
    y += 28.0f;
    const float x = area.min.x + 16.0f, w = area.width() - 32.0f;
    if (ps.login && agent::poll_sign_in(*ps.login)) {
        // The sign-in command ended: ask the program again.
        ps.login.reset();
        act.check_again = true;
    }
    if (!ps.login) {
        y += agent_paragraph(env, {x, y}, w,
                             "Sign in with your " + std::string(display_name(agent)) +
                                 " account. The sign-in runs the program's own command and opens its page in your browser.",
                             kApSmallFont, pal[kWeakText]);
        y += 12.0f;
        if (ps.login_error) y += agent_paragraph(env, {x, y}, w, *ps.login_error, kApSmallFont, pal[kDown]) + 8.0f;
        if (agent_text_button(env, {{x, y}, {x + 100.0f, y + 30.0f}}, "agent-sign-in", "Sign in", true)) {
            auto started = agent::start_sign_in(agent, program, "", [] { wake_window(); });
            if (started) {
                ps.login = std::make_unique<agent::LoginSession>(std::move(*started));
                ps.login_error.reset();
            } else {
                ps.login_error = "Couldn't start the sign-in: " + started.error();
            }
        }
        if (agent_text_button(env, {{x + 108.0f, y}, {x + 228.0f, y + 30.0f}}, "agent-check-sign-in", kCheckAgainText, false))
            act.check_again = true;
        return false;
    }
    env.ui.request_repaint_after(0.2);
    if (!ps.login->link) {
        p.text({x, y}, kApSmallFont, pal[kFaintText], "Starting the sign-in…");
        return false;
    }
    y += agent_paragraph(env, {x, y}, w, "Open this page, sign in, and paste the code it shows here:", kApSmallFont, pal[kWeakText]);
    y += 4.0f + agent_paragraph(env, {x, y}, w, *ps.login->link, {FontFamily::Monospace, 11.0f}, pal[kStrongText]);
    y += 8.0f;
    if (agent_text_button(env, {{x, y}, {x + 110.0f, y + 30.0f}}, "agent-open-link", "Open page", false))
        if (platform::is_web_link(*ps.login->link)) (void)platform::open_link(*ps.login->link);
    y += 40.0f;
    ImGui::SetCursorScreenPos({x, y});
    text_field("##agent-login-code", "Code", ps.login->code, w - 100.0f, 512);
    const bool sent = ps.login->code_sent;
    if (agent_text_button(env, {{x + w - 92.0f, y}, {x + w, y + 26.0f}}, "agent-send-code", sent ? "Sent" : "Send code", !sent))
        agent::submit_login_code(*ps.login);
    return false;
}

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
        if (*ps.pending_menu == "mode" || *ps.pending_menu == "model") ps.open_menu = ps.pending_menu;
        ps.pending_menu.reset();
    }
    const Rect pill_end = model_pill;
    if (chat && (chat->context || chat->cost > 0.0)) {
        std::string usage = agent_tokens_text(chat->context) + " tokens";
        if (chat->cost > 0.0) usage += " · $" + base::fixed_number(chat->cost, 2);
        p.text({pill_end.max.x + 10.0f, pill.center().y - 7.0f}, kApSmallFont, pal[kFaintText], usage);
    }
    const auto& windows = agent == agent::AgentKind::Codex ? book.codex_limits : book.limits;
    if (!windows.empty()) {
        const Window& w = *std::ranges::max_element(windows, {}, &Window::used);
        const std::string lim = w.name + " " + std::to_string(int(std::lround(w.used * 100.0))) + "%";
        p.text({bottom.max.x - 40.0f - agent_text_width(env, kApSmallFont, lim), pill.center().y - 7.0f}, kApSmallFont, pal[kFaintText], lim);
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

void apply_transcript_actions(App& app, Chat& chat, const TranscriptActions& t) {
    auto& ps = agent_panel(app);
    auto& state = panel_agents(app);
    if (t.toggle_result) {
        const auto key = std::make_pair(chat.id, *t.toggle_result);
        if (!ps.unfolded_results.erase(key)) ps.unfolded_results.insert(key);
    }
    if (t.remove_queued && *t.remove_queued < chat.queue.size()) chat.queue.erase(chat.queue.begin() + std::ptrdiff_t(*t.remove_queued));
    if (t.copy) ImGui::SetClipboardText(t.copy->c_str());
    // An attached file is shown in its folder, never opened with a program.
    if (t.reveal) (void)reveal_in_explorer(*t.reveal);
    if (t.answer && t.answer->item < chat.items.size()) {
        const auto* ask = std::get_if<item::Ask>(&chat.items[t.answer->item]);
        if (ask && ask->state == AskState::Waiting) {
            const std::string request = ask->request;
            if (!answer_permission(state, chat.id, request, t.answer->allow, t.answer->for_chat)) {
                // Nothing reached the agent: the card says so instead of an answer.
                auto& a = std::get<item::Ask>(chat.items[t.answer->item]);
                if (a.state == AskState::Waiting) a.state = AskState::Expired;
                chat.items.push_back(item::Note{std::string(kNoAnswerSent), true});
                state.book.changed = true;
            }
        }
    }
}

}  // namespace

AgentPanelState& agent_panel(App& app) {
    if (!app.agent_panel_state) app.agent_panel_state = std::make_shared<AgentPanelState>();
    return *app.agent_panel_state;
}

bool chat_store_ready(App& app) {
    auto& ps = agent_panel(app);
    if (!ps.files) ps.files = std::make_unique<ChatStoreFiles>(chat_store_file(app.workspace.dir));
    if (!ps.files->loaded()) {
        auto loaded = ps.files->take_loaded();
        if (!loaded) return false;
        auto& book = panel_agents(app).book;
        Composer staged = std::move(book.composer);  // a prompt staged before the chats were read
        book = std::move(loaded->doc.book);
        book.composer = std::move(staged);
        book.changed = false;
        ps.choices = std::move(loaded->doc.choices);
        ps.store_notice = std::move(loaded->notice);
    }
    if (ps.files->take_failure()) ps.store_notice = "Your chats couldn't be saved; the panel keeps trying. The log has the reason.";
    return true;
}

void save_agent_chats(App& app, const ChatBook& book) {
    auto& ps = agent_panel(app);
    // Chats change only once the store was read, through the panel.
    if (!ps.files || !ps.files->loaded()) return;
    ChatStoreDoc doc;
    doc.book.chats.reserve(book.chats.size());
    for (const auto& c : book.chats) {
        doc.book.chats.push_back(c);
        doc.book.chats.back().queue.clear();
    }
    doc.book.active = book.active;
    doc.book.default_model = book.default_model;
    doc.book.limits = book.limits;
    doc.book.codex_limits = book.codex_limits;
    doc.book.limits_at = book.limits_at;
    doc.book.codex_models = book.codex_models;
    doc.choices = ps.choices;
    ps.files->save(std::move(doc));
}

std::uint64_t new_agent_chat(App& app) {
    auto& ps = agent_panel(app);
    auto& book = panel_agents(app).book;
    const agent::AgentKind agent = ps.choices.agent.value_or(agent::AgentKind::Claude);
    if (Chat* open = open_agent_chat(app); open && open->items.empty() && open->agent == agent) return open->id;
    std::uint64_t id = 1;
    for (const auto& c : book.chats) id = std::max(id, c.id + 1);
    Chat c;
    c.id = id;
    c.agent = agent;
    c.title = std::string(kNewChatText);
    c.created = c.updated = base::system_clock().now_ms();
    c.mode = ps.choices.mode;
    c.model = agent == agent::AgentKind::Codex ? ps.choices.codex_model : ps.choices.model;
    book.chats.push_back(std::move(c));
    book.active = id;
    ps.choices.last[agent] = id;
    book.changed = true;
    return id;
}

void submit_agent_message(App& app) {
    auto& state = panel_agents(app);
    auto& book = state.book;
    std::string text(base::trim(book.composer.text));
    if (text.empty() && book.composer.attachments.empty()) return;
    Chat* chat = open_agent_chat(app);
    if (!chat || chat->agent != agent_panel(app).choices.agent.value_or(agent::AgentKind::Claude)) chat = book.find(new_agent_chat(app));
    chat->queue.push_back({std::move(text), std::move(book.composer.attachments)});
    book.composer = {};
    book.changed = true;
    if (chat->busy) return;
    auto host = make_agent_host(app, nullptr);
    send_queued_turn(state, *host, chat->id);
}

void stage_agent_menu(App& app, std::string menu) { agent_panel(app).pending_menu = std::move(menu); }

bool stage_agent_sample_chat(App& app) {
    if (!chat_store_ready(app)) return false;
    auto& ps = agent_panel(app);
    if (!ps.choices.agent) ps.choices.agent = agent::AgentKind::Claude;
    Chat& chat = *panel_agents(app).book.find(new_agent_chat(app));
    chat.title = "RSI divergence on the daily chart";
    chat.context = 18'400;
    chat.cost = 0.07;
    chat.items = {
        item::User{"Is there an RSI divergence on this chart? Write me an indicator that marks them."},
        item::Tool{"t1", "mcp__orvantis__get_chart", "Looked at the chart", std::string("BTCUSDT 1D, 1,200 bars"), false},
        item::Tool{"t2", "mcp__orvantis__get_bars", "Read the chart's bars", std::string("time,open,high,low,close"), false},
        item::Assistant{"Yes: price made a **higher high** while RSI made a lower one.\n\n"
                        "| Swing | Close | RSI |\n|---|---|---|\n| Mar 12 | 71,250 | 78.4 |\n| Apr 02 | 73,100 | 69.9 |\n\n"
                        "Here is an indicator that marks them:\n\n```pine\n//@version=5\nindicator(\"RSI divergence\")\n"
                        "r = ta.rsi(close, 14)\nbear = high > ta.highest(high, 20)[1] and r < ta.highest(r, 20)[1]\n"
                        "plotshape(bear, style=shape.triangledown, color=color.red)\n```"},
        item::Ask{"sample", "Write", "Edit rsi_divergence.pine", "+ //@version=5\n+ indicator(\"RSI divergence\")\n+ r = ta.rsi(close, 14)",
                  nlohmann::json::object(),
                  nlohmann::json::parse(R"([{"type":"addRules","rules":[{"toolName":"Write","ruleContent":"rsi_divergence.pine"}],"behavior":"allow"}])"),
                  AskState::Waiting},
    };
    chat.busy = true;
    return true;
}

void apply_agent_panel_actions(App& app, const AgentPanelActions& a) {
    auto& ps = agent_panel(app);
    auto& state = panel_agents(app);
    auto& book = state.book;
    if (a.pick_agent && a.pick_agent != ps.choices.agent) {
        ps.choices.agent = *a.pick_agent;
        book.active.reset();
        if (auto it = ps.choices.last.find(*a.pick_agent); it != ps.choices.last.end() && book.find(it->second))
            book.active = it->second;
        ps.history_open = false;
        book.changed = true;
    }
    if (a.new_chat) {
        ps.history_open = false;
        new_agent_chat(app);
        ps.focus_composer = true;
    }
    if (a.open_history) {
        ps.history_open = true;
        ps.search_text.clear();
        ps.confirm_delete.reset();
    }
    if (a.close_history) ps.history_open = false;
    if (a.open_chat && book.find(*a.open_chat)) {
        book.active = *a.open_chat;
        ps.choices.last[book.find(*a.open_chat)->agent] = *a.open_chat;
        ps.history_open = false;
        book.changed = true;
    }
    if (a.ask_delete) ps.confirm_delete = *a.ask_delete;
    if (a.cancel_delete) ps.confirm_delete.reset();
    if (a.delete_chat) {
        const std::uint64_t id = *a.delete_chat;
        state.sessions.erase(id);  // its program ends with it
        std::erase_if(book.chats, [id](const Chat& c) { return c.id == id; });
        if (book.active == id) book.active.reset();
        for (auto it = ps.choices.last.begin(); it != ps.choices.last.end();)
            it = it->second == id ? ps.choices.last.erase(it) : std::next(it);
        ps.confirm_delete.reset();
        ps.layouts.keep_only(book.active.value_or(0));
        book.changed = true;
    }
    if (a.start_rename)
        if (Chat* c = open_agent_chat(app)) {
            ps.renaming = c->id;
            ps.rename_text = c->title;
        }
    if (a.rename) {
        if (Chat* c = ps.renaming ? book.find(*ps.renaming) : nullptr) {
            const std::string t(base::trim(*a.rename));
            if (!t.empty() && t != c->title) {
                c->title = t;
                book.changed = true;
            }
        }
        ps.renaming.reset();
    }
    if (a.check_again) {
        if (ps.choices.agent) {
            ps.cli_locations.erase(*ps.choices.agent);
            ps.sign_in.erase(*ps.choices.agent);
            ps.sign_in_rx.erase(*ps.choices.agent);
        }
    }
    if (a.remove_attachment && *a.remove_attachment < book.composer.attachments.size())
        book.composer.attachments.erase(book.composer.attachments.begin() + std::ptrdiff_t(*a.remove_attachment));
    if (a.pick_mode) {
        ps.choices.mode = *a.pick_mode;
        ps.choices.mode_picked = true;
        if (Chat* c = open_agent_chat(app)) set_chat_mode(state, c->id, *a.pick_mode);
        book.changed = true;
    }
    if (a.pick_model) {
        (ps.choices.agent == agent::AgentKind::Codex ? ps.choices.codex_model : ps.choices.model) = *a.pick_model;
        // A running turn keeps its model; an idle chat starts its next turn with the new one.
        if (Chat* c = open_agent_chat(app); c && !c->busy && c->model != *a.pick_model) {
            c->model = *a.pick_model;
            state.sessions.erase(c->id);
        }
        book.changed = true;
    }
    if (a.send) {
        submit_agent_message(app);
        ps.focus_composer = true;
    }
    if (a.stop)
        if (Chat* c = open_agent_chat(app)) stop_chat_turn(state, c->id);
}

void agent_panel_ui(App& app, PanelEnv& env, Rect area) {
    auto& ps = agent_panel(app);
    auto& p = env.painter;
    const auto& pal = env.palette;
    if (ps.restore_clipboard) {
        ImGui::SetClipboardText(ps.restore_clipboard->c_str());
        ps.restore_clipboard.reset();
    }
    if (!chat_store_ready(app)) {
        p.text({area.min.x + 16.0f, area.min.y + 16.0f}, kApSmallFont, pal[kFaintText], "Loading chats…");
        env.ui.request_repaint_after(0.1);
        return;
    }
    AgentPanelActions act;
    p.push_clip(area);
    if (!ps.choices.agent) {
        agent_picker_view(app, env, area, act);
    } else if (ps.history_open) {
        chat_history_view(app, env, area, act);
    } else {
        const Rect header{area.min, {area.max.x, area.min.y + kApHeaderHeight}};
        chat_header_view(app, env, header, act);
        float y = header.max.y + 6.0f;
        p.line({area.min.x, y}, {area.max.x, y}, fade(pal[kBorder], 0.6f), 1.0f);
        y += 6.0f;
        if (ps.store_notice) {
            const Rect note{{area.min.x + 8.0f, y}, {area.max.x - 8.0f, y}};
            std::vector<TextRun> runs;
            const float h = wrap_pieces(p, {{*ps.store_notice, kApSmallFont, RunColour::Strong}}, {note.min.x + 8.0f, y + 6.0f},
                                        note.width() - 36.0f, 18.0f, runs);
            const Rect box{{note.min.x, y}, {note.max.x, y + h + 12.0f}};
            p.rect_filled(box, fade(pal[kWarning], 0.15f), 8.0f);
            for (const auto& r : runs) p.text(r.pos, r.font, pal[kStrongText], r.text);
            if (agent_glyph_button(env, {{box.max.x - 26.0f, box.min.y + 4.0f}, {box.max.x - 4.0f, box.min.y + 26.0f}}, "agent-notice-x",
                             icon::kX, "Dismiss"))
                ps.store_notice.reset();
            y = box.max.y + 6.0f;
        }
        const Rect body{{area.min.x, y}, area.max};
        const agent::AgentKind agent = *ps.choices.agent;
        const auto& program = agent_cli_location(app, agent);
        if (!program) {
            agent_install_help(app, env, body, act);
        } else if (agent_sign_in_gate(app, env, body, *program, act)) {
            const float ch = agent_composer_height(app, body.width());
            const Rect composer{{body.min.x + 6.0f, body.max.y - ch - 6.0f}, {body.max.x - 6.0f, body.max.y - 6.0f}};
            const Rect transcript{{body.min.x + 6.0f, body.min.y}, {body.max.x - 2.0f, composer.min.y - 10.0f}};
            if (Chat* chat = open_agent_chat(app); chat && !chat->items.empty()) {
                TranscriptActions t;
                TranscriptInputs in{chat, &ps.unfolded_results, env.now};
                // Under an open menu the transcript takes no clicks.
                if (ps.open_menu) push_interaction_clip({});
                transcript_section(env.ui, p, pal, transcript, in, ps.layouts, t);
                if (ps.open_menu) pop_interaction_clip();
                apply_transcript_actions(app, *chat, t);
            } else {
                const std::string hello = "What shall we look at?";
                const Vec2 s = p.text_size({FontFamily::Semibold, 16.0f}, hello);
                p.text({transcript.center().x - s.x * 0.5f, transcript.center().y - 20.0f}, {FontFamily::Semibold, 16.0f},
                       pal[kWeakText], hello);
                if (ps.sign_in[agent].answer == SignInAnswer::Unknown && !ps.sign_in[agent].message.empty())
                    agent_paragraph(env, {transcript.min.x + 16.0f, transcript.center().y + 8.0f}, transcript.width() - 32.0f,
                              ps.sign_in[agent].message, kApSmallFont, pal[kFaintText]);
            }
            agent_composer_view(app, env, composer, act);
        }
    }
    p.pop_clip();
    apply_agent_panel_actions(app, act);
}

}  // namespace orv::app
