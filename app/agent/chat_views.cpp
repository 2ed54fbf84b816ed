#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "agent/agent_folders.hpp"
#include "app/agent/agent_accounts.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/transcript.hpp"
#include "app/main/window.hpp"
#include "app/motion.hpp"
#include "app/shell/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"
#include "platform/open.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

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
    // The cards slide in one after the other and rise a little under the pointer.
    auto& ps = agent_panel(app);
    if (!ps.picker_started) ps.picker_started = env.now;
    const double since = env.now - *ps.picker_started;
    ps.picker_cards.clear();
    int i = 0;
    for (agent::AgentKind k : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        const float pi = float(std::clamp((since - (0.08 + 0.07 * i)) / 0.42, 0.0, 1.0));
        if (pi < 1.0f) env.ui.request_repaint();
        const float e = 1.0f - std::pow(1.0f - pi, 3.0f);
        const Rect slot{{area.min.x + 12.0f, y}, {area.max.x - 12.0f, y + 64.0f}};
        const Response resp = interact(slot, widget_id("agent-pick", int(k)), Sense::Click);
        const float h = animate_value(env.ui, widget_id("agent-pick-hover", int(k)), resp.hovered ? 1.0f : 0.0f, 0.12f);
        const float dy = 12.0f * (1.0f - e) - 1.5f * h;
        const Rect card{{slot.min.x, slot.min.y + dy}, {slot.max.x, slot.max.y + dy}};
        const Rgba colour = agent_colour(k, pal);
        p.rect_filled(card, fade(mix(pal[kRaised], pal[kFloating], h), e), 14.0f);
        p.rect_stroke(card, fade(mix(pal[kBorder], fade(colour, 0.7f), h), e), 14.0f, 1.0f);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        const Vec2 disc{card.min.x + 37.0f, card.center().y};
        p.circle_filled(disc, 21.0f, fade(colour, (k == agent::AgentKind::Claude ? 0.14f : 0.08f) * e));
        const Rect mark{{disc.x - 11.0f, disc.y - 11.0f}, {disc.x + 11.0f, disc.y + 11.0f}};
        p.circle_filled(disc, 8.0f, fade(colour, e));
        const FontSpec name_font{FontFamily::Semibold, 14.5f};
        const std::string_view name = agent_short_name(k);
        p.text({card.min.x + 70.0f, card.center().y - p.text_size(name_font, name).y * 0.5f}, name_font, fade(pal[kStrongText], e), name);
        if (!agent_cli_location(app, k)) {
            const FontSpec f{FontFamily::Proportional, 11.5f};
            const Vec2 ts = p.text_size(f, kNotInstalledText);
            p.text({card.max.x - 16.0f - ts.x, card.center().y - ts.y * 0.5f}, f, fade(pal[kFaintText], e), kNotInstalledText);
        } else {
            const FontSpec f{FontFamily::Proportional, 14.0f};
            const std::string g = icon::text(icon::kCaretRight);
            const Vec2 gs = p.text_size(f, g);
            p.text({card.max.x - 18.0f + 3.0f * h - gs.x * 0.5f, card.center().y - gs.y * 0.5f}, f,
                   fade(mix(pal[kFaintText], pal[kStrongText], h), e), g);
        }
        ps.picker_cards.push_back({card, mark, k});
        if (resp.clicked) {
            act.pick_agent = k;
            act.picked_card = std::pair{card, mark};
        }
        y += 74.0f;
        ++i;
    }
}

namespace {

constexpr float kHistoryGroupHeight = 22.0f;  // a date group's title above its first chat
constexpr float kHistoryRowHeight = 48.0f;

// One entry of the history: a chat, under its date group's title when it starts one.
struct HistoryEntry {
    std::size_t chat = 0;  // in the book
    std::string_view group;  // empty unless the chat starts a group
    float top = 0.0f;
};

// The history laid out for the chats, the search and the minute: made again
// only when one of them changes, so a frame paints the entries in view only.
// Every change to the chats marks the book changed until the pump saves it,
// so the book's place, its length and its last save tell when to lay out again.
struct HistoryLayout {
    const Chat* chats = nullptr;
    std::size_t count = 0;
    std::chrono::steady_clock::time_point saved{};
    std::string query;
    agent::AgentKind agent = agent::AgentKind::Claude;
    std::int64_t minute = 0;
    std::vector<HistoryEntry> entries;
    float height = 0.0f;
};

const HistoryLayout& history_layout(UiMemory& memory, const agent::AgentState& state, agent::AgentKind agent,
                                    const std::string& query, std::int64_t now_ms) {
    const WidgetId id = widget_id("agent-history-layout");
    const std::vector<Chat>& chats = state.book.chats;
    const std::int64_t minute = now_ms / 60'000;
    if (const HistoryLayout* kept = memory.find<HistoryLayout>(id);
        kept && !state.book.changed && kept->chats == chats.data() && kept->count == chats.size() &&
        kept->saved == state.last_save && kept->agent == agent && kept->query == query && kept->minute == minute)
        return *kept;
    std::vector<std::size_t> shown;
    for (std::size_t k = 0; k < chats.size(); ++k) {
        const Chat& c = chats[k];
        if (c.agent != agent || c.items.empty()) continue;
        bool match = query.empty() || base::to_lower(c.title).find(query) != std::string::npos;
        for (std::size_t i = 0; !match && i < c.items.size(); ++i) {
            if (const auto* u = std::get_if<item::User>(&c.items[i])) match = base::to_lower(u->text).find(query) != std::string::npos;
            else if (const auto* a = std::get_if<item::Assistant>(&c.items[i])) match = base::to_lower(a->text).find(query) != std::string::npos;
        }
        if (match) shown.push_back(k);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::size_t a, std::size_t b) { return chats[a].updated > chats[b].updated; });
    HistoryLayout layout{.chats = chats.data(), .count = chats.size(), .saved = state.last_save, .query = query,
                         .agent = agent, .minute = minute, .entries = {}, .height = 0.0f};
    layout.entries.reserve(shown.size());
    std::string_view group;
    float y = 0.0f;
    for (std::size_t k : shown) {
        HistoryEntry e{.chat = k, .group = {}, .top = y};
        // Newest first, so each date group starts once.
        if (const std::string_view g = chat_history_group(chats[k].updated, now_ms); g != group) {
            group = e.group = g;
            y += kHistoryGroupHeight;
        }
        y += kHistoryRowHeight;
        layout.entries.push_back(e);
    }
    layout.height = y;
    return memory.put(id, std::move(layout));
}

}  // namespace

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
    const std::int64_t now_ms = wall_clock_ms();
    const auto& chats = panel_agents(app).book.chats;
    const HistoryLayout& layout = history_layout(env.ui.memory(), panel_agents(app), agent, query, now_ms);
    const Rect list{{area.min.x, area.min.y + 72.0f}, area.max};
    // The wheel moves a history longer than the panel.
    const WidgetId scroll_id = widget_id("agent-history-scroll");
    float scroll = 0.0f;
    if (const float* kept = env.ui.memory().find<float>(scroll_id)) scroll = *kept;
    if (pointer_known() && list.contains(pointer_position())) scroll -= scroll_delta().y * 40.0f;
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, layout.height - list.height()));
    env.ui.memory().put(scroll_id, scroll);
    ClipScope clip_list(p, list);
    if (layout.entries.empty())
        p.text({area.min.x + 16.0f, list.min.y + 8.0f}, kApSmallFont, pal[kFaintText], query.empty() ? "No chats yet" : "No chats match");
    // The first entry that reaches into view.
    auto e = std::ranges::upper_bound(layout.entries, scroll, {}, &HistoryEntry::top);
    if (e != layout.entries.begin()) --e;
    for (; e != layout.entries.end(); ++e) {
        float y = list.min.y - scroll + e->top;
        if (y > area.max.y) break;
        const Chat* c = &chats[e->chat];
        if (!e->group.empty()) {
            y += 6.0f;
            p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 11.0f}, pal[kFaintText], e->group);
            y += 16.0f;
        }
        const Rect row{{area.min.x + 6.0f, y}, {area.max.x - 6.0f, y + 44.0f}};
        if (ps.confirm_delete == c->id) {
            p.rect_filled(row, fade(pal[kDown], 0.12f), 8.0f);
            p.text({row.min.x + 10.0f, row.min.y + 13.0f}, kApBodyFont, pal[kStrongText], kDeleteChatQuestion);
            if (agent_text_button(env, {{row.max.x - 142.0f, row.min.y + 8.0f}, {row.max.x - 76.0f, row.max.y - 8.0f}}, "agent-del-yes", "Delete", true))
                act.delete_chat = c->id;
            if (agent_text_button(env, {{row.max.x - 70.0f, row.min.y + 8.0f}, {row.max.x - 6.0f, row.max.y - 8.0f}}, "agent-del-no", "Cancel", false))
                act.cancel_delete = true;
            continue;
        }
        const Rect trash{{row.max.x - 32.0f, row.min.y + 8.0f}, {row.max.x - 4.0f, row.min.y + 36.0f}};
        const Response resp = interact({row.min, {trash.min.x - 2.0f, row.max.y}}, widget_id("agent-chat-row", int(c->id)), Sense::Click);
        if (resp.hovered || ps.confirm_delete == c->id) p.rect_filled(row, fade(pal[kStrongText], pal.dark ? 0.075f : 0.06f), 8.0f);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        const bool open = panel_agents(app).book.active == c->id;
        p.text({row.min.x + 10.0f, row.min.y + 5.0f}, open ? kApTitleFont : kApBodyFont, pal[kStrongText],
               agent_fit_text(env, kApBodyFont, c->title, row.width() - 56.0f));
        p.text({row.min.x + 10.0f, row.min.y + 24.0f}, kApSmallFont, pal[kFaintText], chat_history_time(c->updated, now_ms));
        if (agent_glyph_button(env, trash, "agent-trash-" + std::to_string(c->id), icon::kTrash, "Delete chat")) act.ask_delete = c->id;
        if (resp.clicked) act.open_chat = c->id;
    }
    clip_list.end();
}

// The header: the agent (a click opens the agent menu), the chat's title (a
// double click renames it), then the history and new-chat buttons.
Rect chat_header_view(App& app, PanelEnv& env, Rect row, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind agent = *ps.choices.agent;
    const Rect agent_r{{row.min.x + 4.0f, row.min.y + 2.0f},
                       {row.min.x + 42.0f + agent_text_width(env, kApTitleFont, agent_short_name(agent)), row.max.y - 2.0f}};
    const Response ar = interact(agent_r, widget_id("agent-switch"), Sense::Click);
    const bool menu_open = ps.open_menu == kAgentMenu;
    if (menu_open) p.rect_filled(agent_r, soft_tint(pal[kStrongText], pal.dark), 6.0f);
    else agent_hover_fill(p, pal, ar, 6.0f);
    const Vec2 mark{agent_r.min.x + 10.0f, agent_r.center().y};
    p.circle_filled(mark, 5.0f, agent_colour(agent, pal));
    ps.header_mark_rect = Rect{{mark.x - 5.0f, mark.y - 5.0f}, {mark.x + 5.0f, mark.y + 5.0f}};
    p.text({agent_r.min.x + 20.0f, agent_r.center().y - 9.0f}, kApTitleFont, pal[kStrongText], agent_short_name(agent));
    {
        const FontSpec f{FontFamily::Proportional, 10.5f};
        const std::string caret = icon::text(icon::kCaretDown);
        const Vec2 cs = p.text_size(f, caret);
        p.text({agent_r.max.x - 9.0f - cs.x * 0.5f, agent_r.center().y + 1.0f - cs.y * 0.5f}, f,
               pal[ar.hovered || menu_open ? kWeakText : kFaintText], caret);
    }
    if (ar.clicked) ps.open_menu = menu_open ? std::nullopt : std::optional<std::string>(kAgentMenu);
    if (ps.pending_menu == kAgentMenu) {
        ps.open_menu = kAgentMenu;
        ps.pending_menu.reset();
    }

    const Rect plus{{row.max.x - 30.0f, row.min.y + 2.0f}, {row.max.x - 2.0f, row.max.y - 2.0f}};
    const Rect list{{plus.min.x - 30.0f, plus.min.y}, {plus.min.x - 2.0f, plus.max.y}};
    if (agent_glyph_button(env, plus, "agent-new", icon::kPlus, kNewChatText)) act.new_chat = true;
    if (agent_glyph_button(env, list, "agent-history", icon::kListBullets, "Chats")) act.open_history = true;

    Chat* chat = open_agent_chat(app);
    const Rect title{{agent_r.max.x + 8.0f, row.min.y}, {list.min.x - 6.0f, row.max.y}};
    if (!chat || title.width() < 20.0f) return agent_r;
    if (ps.renaming == chat->id) {
        ImGui::SetCursorScreenPos({title.min.x, title.min.y + 4.0f});
        text_field("##agent-rename", "Chat name", ps.rename_text, title.width(), 256);
        focus_field_when_appearing(env.ui, widget_id("agent-rename-field"));
        if (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter) || ImGui::IsItemDeactivatedAfterEdit())
            act.rename = ps.rename_text;
        else if (ImGui::IsKeyPressed(ImGuiKey_Escape))
            act.rename = chat->title;
        return agent_r;
    }
    if (chat->items.empty()) return agent_r;
    const Response tr = interact(title, widget_id("agent-title"), Sense::Click);
    const std::string shown = agent_fit_text(env, kApBodyFont, chat->title, title.width() - 8.0f);
    p.text({title.min.x, title.center().y - 8.0f}, kApBodyFont, pal[tr.hovered ? kStrongText : kWeakText], shown);
    hover_text(tr, "Double-click to rename");
    if (tr.double_clicked) act.start_rename = true;
    return agent_r;
}

// The agent menu under the header's switch: both agents with their install
// state, then the folders the current agent can be started with, as chips.
void agent_menu_view(App& app, PanelEnv& env, Rect anchor, AgentPanelActions& act) {
    auto& ps = agent_panel(app);
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind current = *ps.choices.agent;
    constexpr float kWidth = 200.0f, kRow = 40.0f, kChipHeight = 26.0f, kPad = 4.0f;
    const FontSpec chip_font = text_style_font(TextStyle::Body);
    // Listed when the menu opens: the home folder is not read every frame.
    if (!ps.menu_folders || ps.menu_folders->first != current) ps.menu_folders = {current, config_dir_candidates(current)};
    const auto& folders = ps.menu_folders->second;
    const float left = anchor.min.x, top = anchor.max.y + 6.0f;
    float rows_end = top + kPad + 2.0f * kRow + 2.0f;
    // The chips flow left to right and wrap.
    struct Chip {
        Rect r;
        std::string label;
    };
    std::vector<Chip> chips;
    float bottom = rows_end + kPad;
    if (folders.size() >= 2) {
        float x = left + 8.0f, y = rows_end + 13.0f;
        for (const auto& f : folders) {
            std::string label = icon::text(kUserCircleGlyph) + "  " + f.label;
            // The chip's text, then room for the check mark of the chosen one.
            const float w = std::min(agent_text_width(env, chip_font, label) + 36.0f, kWidth - 16.0f);
            if (x + w > left + kWidth - 8.0f && x > left + 8.0f) {
                x = left + 8.0f;
                y += kChipHeight + 6.0f;
            }
            chips.push_back({{{x, y}, {x + w, y + kChipHeight}}, std::move(label)});
            x += w + 6.0f;
        }
        bottom = y + kChipHeight + 8.0f;
    }
    const Rect menu{{left, top}, {left + kWidth, bottom}};
    p.shadow(menu, 10.0f, 18.0f, premultiplied(pal.dark ? 0x00000060 : 0x00000020));
    p.rect_filled(menu, pal[kFloating], 10.0f);
    p.rect_stroke(menu, pal[kBorder], 10.0f, 1.0f);
    bool done = false;
    int i = 0;
    for (agent::AgentKind k : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        const Rect row{{menu.min.x + kPad, top + kPad + (kRow + 2.0f) * float(i)}, {menu.max.x - kPad, top + kPad + (kRow + 2.0f) * float(i) + kRow}};
        const Response resp = interact(row, widget_id("agent-menu-agent", int(k)), Sense::Click);
        if (resp.hovered) agent_hover_fill(p, pal, resp, 8.0f);
        else if (k == current) p.rect_filled(row, fade(soft_tint(pal[kStrongText], pal.dark), 0.6f), 8.0f);
        const Rgba colour = agent_colour(k, pal);
        const Vec2 tile{row.min.x + 22.0f, row.center().y};
        p.circle_filled(tile, 15.0f, fade(colour, k == agent::AgentKind::Claude ? 0.14f : 0.08f));
        p.circle_filled(tile, 6.0f, colour);
        const FontSpec name_font{FontFamily::Medium, 13.0f};
        const std::string_view name = agent_short_name(k);
        p.text({row.min.x + 46.0f, row.center().y - p.text_size(name_font, name).y * 0.5f}, name_font, pal[kStrongText], name);
        if (k == current) {
            const FontSpec f{FontFamily::Proportional, 13.0f};
            const std::string g = icon::text(icon::kCheck);
            const Vec2 gs = p.text_size(f, g);
            p.text({row.max.x - 12.0f - gs.x, row.center().y - gs.y * 0.5f}, f, pal[kStrongText], g);
        } else if (!agent_cli_location(app, k)) {
            const FontSpec f{FontFamily::Proportional, 11.5f};
            const Vec2 ts = p.text_size(f, kNotInstalledText);
            p.text({row.max.x - 12.0f - ts.x, row.center().y - ts.y * 0.5f}, f, pal[kFaintText], kNotInstalledText);
        }
        if (resp.clicked) {
            act.pick_agent = k;
            done = true;
        }
        ++i;
    }
    if (!chips.empty()) {
        p.line({menu.min.x + 8.0f, rows_end + 6.0f}, {menu.max.x - 8.0f, rows_end + 6.0f}, pal[kBorder], 1.0f);
        const std::string in_effect = agent::agent_config_dir(current).string();
        for (std::size_t c = 0; c < chips.size(); ++c) {
            const Response resp = interact(chips[c].r, widget_id("agent-menu-folder", int(c)), Sense::Click);
            const bool selected = folders[c].path == in_effect;
            paint_choice_chip(p, pal, chips[c].r, selected, agent_fit_text(env, chip_font, chips[c].label, chips[c].r.width() - 36.0f),
                              resp.hovered ? 1.0f : 0.0f);
            if (resp.hovered) set_cursor(Cursor::PointingHand);
            const auto resolved = agent::agent_default_config_dir(current, folders[c].path);
            hover_text(resp, resolved ? resolved->string() : std::string());
            if (resp.clicked) {
                act.pick_account = folders[c].path;
                done = true;
            }
        }
    }
    const bool outside = !menu.contains(pointer_position()) && !anchor.contains(pointer_position()) && primary_pressed_now();
    if (done || outside || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        ps.open_menu.reset();
        ps.menu_folders.reset();
    }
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
            rx = ps.sign_in_rx.emplace(agent, agent_auth_status(agent, program, agent::agent_config_dir(agent).string(), [] { wake_window(); }))
                     .first;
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
            auto started = agent::start_sign_in(agent, program, agent::agent_config_dir(agent).string(), [] { wake_window(); });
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


}  // namespace orv::app
