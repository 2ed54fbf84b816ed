// The agent panel's views around a chat: choosing an agent, signing in, the chat list, header and menu.
#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "agent/agent_folders.hpp"
#include "app/agent/agent_accounts.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/transcript.hpp"
#include "app/window/window.hpp"
#include "app/motion.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/ui/style.hpp"
#include "app/agent/agent_lists.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"
#include "platform/open.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

// Draws the panel views around a chat afresh each frame: the agent picker, the chat history, the
// header, the agent menu, the install help and the sign-in gate. Requests that concern chats or
// the choice of agent leave through AgentPanelActions and are not carried out here, while view
// state such as the open menu, the rename in progress, cached folders and the sign-in session
// stays in cx.panel between frames. The history view takes its rows from a cached layout, and the
// history rows and the header share one rename field. The header, menu, install help and sign-in
// gate dereference the chosen agent, so one must be picked before they are called.
void agent_picker_view(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act) {
    auto& p = env.painter;
    const auto& pal = env.palette;
    float y = area.min.y + 24.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 16.0f}, pal[kStrongText], "Choose your agent");
    y += 28.0f;
    y += agent_paragraph(
        env, {area.min.x + 16.0f, y}, area.width() - 32.0f,
        "The agent works the application for you: it reads the chart, writes and checks scripts and runs "
        "backtests. It runs on your computer with your own account.",
        kApSmallFont, pal[kWeakText]);
    y += 12.0f;
    // The cards slide in one after the other and rise a little under the pointer.
    auto& ps = cx.panel;
    // The first frame fixes the start time and later frames measure from it, so the entrance plays
    // once and replays only if picker_started is cleared.
    if (!ps.picker_started) ps.picker_started = env.now;
    const double since = env.now - *ps.picker_started;
    // Rebuilt each frame, so the list holds the cards where this frame painted them, including the
    // slide and the hover lift.
    ps.picker_cards.clear();
    int i = 0;
    for (agent::AgentKind k : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        // Card i starts after 0.08 + 0.07 * i seconds and takes 0.42 seconds: the first runs from
        // 0.08 to 0.50, the second from 0.15 to 0.57. At 0.29 seconds the first is at 0.5 and the
        // second at about 0.33. The clamp holds a card at 0 before its turn and at 1 afterwards.
        const float pi = float(std::clamp((since - (0.08 + 0.07 * i)) / 0.42, 0.0, 1.0));
        // Without this request the slide would stall whenever no input brings a new frame; it
        // stops once the card has arrived.
        if (pi < 1.0f) env.ui.request_repaint();
        // Cubic ease-out: fast at first, then settling. Half the time gives 1 - 0.5^3 = 0.875 of
        // the way.
        const float e = 1.0f - std::pow(1.0f - pi, 3.0f);
        const Rect slot{{area.min.x + 12.0f, y}, {area.max.x - 12.0f, y + 64.0f}};
        // The fixed slot takes the pointer, not the moving card. If the lifted card were tested, a
        // pointer on its lower edge would lose it as it rises, and the hover would flicker.
        const Response resp = interact(slot, widget_id("agent-pick", int(k)), Sense::Click);
        const float h = animate_value(env.ui, widget_id("agent-pick-hover", int(k)), resp.hovered ? 1.0f : 0.0f, 0.12f);
        // Starts 12 pt low and reaches 0 as e goes to 1; a full hover then lifts the card by 1.5
        // pt. Only the painting moves, the layout below does not.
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
        p.text({card.min.x + 70.0f, card.center().y - p.text_size(name_font, name).y * 0.5f}, name_font,
               fade(pal[kStrongText], e), name);
        if (!agent_cli_location(cx.panel, k)) {
            const FontSpec f{FontFamily::Proportional, 11.5f};
            const Vec2 ts = p.text_size(f, kNotInstalledText);
            p.text({card.max.x - 16.0f - ts.x, card.center().y - ts.y * 0.5f}, f, fade(pal[kFaintText], e),
                   kNotInstalledText);
        } else {
            const FontSpec f{FontFamily::Proportional, 14.0f};
            const std::string g = icon::text(icon::kCaretRight);
            const Vec2 gs = p.text_size(f, g);
            p.text({card.max.x - 18.0f + 3.0f * h - gs.x * 0.5f, card.center().y - gs.y * 0.5f}, f,
                   fade(mix(pal[kFaintText], pal[kStrongText], h), e), g);
        }
        ps.picker_cards.push_back({card, mark, k});
        // The rectangles handed over are the ones just painted, so whatever follows the pick can
        // start from the card and mark the user saw.
        if (resp.clicked) {
            act.pick_agent = k;
            act.picked_card = std::pair{card, mark};
        }
        // 64 pt of card and a 10 pt gap.
        y += 74.0f;
        ++i;
    }
}

namespace {

// A history row's states and requests; the row draws itself and its buttons.
struct HistoryRowOut {
    // All false unless something on the row was clicked this frame; a click over the buttons never
    // sets open.
    bool open = false, remove = false, rename = false;
};

// One chat of the history list, `row` 58 pt high: the agent's mark, the title
// with the last-change time (or, under the pointer, Rename and Delete), and
// the last message's first line.
HistoryRowOut chat_history_row(const AgentContext& cx, PanelEnv& env, const Chat& chat, Rect row, Rect view,
                               std::int64_t now_ms, AgentPanelActions& act) {
    auto& ps = cx.panel;
    auto& p = env.painter;
    const auto& pal = env.palette;
    // Widget ids are built from the chat's id, not its place in the list, so hover and press state
    // stay with the chat when the order or the search changes.
    const std::string key = std::to_string(chat.id);
    const bool active = cx.agents.book.active == chat.id;
    const bool renaming = ps.renaming == chat.id;
    // Worked out from the raw pointer because it decides whether the buttons are registered at
    // all, before any response exists. The view is tested too: a row scrolled partly out of sight
    // would otherwise react to a pointer over the search field above the list.
    const bool hovered = pointer_known() && row.contains(pointer_position()) && view.contains(pointer_position());
    const bool buttons = hovered && !renaming;
    HistoryRowOut out;
    // The buttons sit on the row: registered first, they and not the row take a press over them.
    const Rect rename_r{{row.max.x - 61.0f, row.center().y - 13.0f}, {row.max.x - 35.0f, row.center().y + 13.0f}};
    const Rect delete_r{{row.max.x - 33.0f, row.center().y - 13.0f}, {row.max.x - 7.0f, row.center().y + 13.0f}};
    // Empty when the buttons are not shown; the tests further down rely on that to neither paint
    // nor report them.
    std::optional<Response> rename_b, delete_b;
    if (buttons) {
        rename_b = interact(rename_r, widget_id("agent-chat-rename-" + key), Sense::Click);
        delete_b = interact(delete_r, widget_id("agent-chat-delete-" + key), Sense::Click);
    }
    // While renaming, the field alone takes the row's clicks.
    const Response r = renaming ? Response{} : interact(row, widget_id("agent-chat-row-" + key), Sense::Click);
    const Rgba hover_tint = fade(pal[kStrongText], pal.dark ? 0.075f : 0.06f);
    if (active) p.rect_filled(row, open_chat_row_fill(pal), 8.0f);
    else if (hovered || renaming) p.rect_filled(row, hover_tint, 8.0f);
    // The agent's mark: a disc in its colour, as in the header.
    p.circle_filled({row.min.x + 20.0f, row.min.y + 19.0f}, 5.0f, agent_colour(chat.agent, pal));
    const float text_x = row.min.x + 34.0f;
    // With the buttons shown the text ends 4 pt before Rename, whose left edge is at row.max.x -
    // 61. In a row from 0 to 300 the text runs from 34 to 235 under the pointer, and may reach 288
    // otherwise.
    const float limit = buttons ? row.max.x - 65.0f : row.max.x - 12.0f;
    const FontSpec time_font{FontFamily::Proportional, 11.0f};
    const std::string time = chat_history_time(chat.updated, now_ms);
    const Vec2 time_size = p.text_size(time_font, time);
    if (renaming) {
        chat_rename_field(cx, env, {{row.min.x + 28.0f, row.min.y + 4.0f}, {row.max.x - 6.0f, row.min.y + 34.0f}}, act);
    } else {
        const FontSpec title_font{FontFamily::Medium, 13.0f};
        // The time shares the title's line, so the title gives up its width and an 8 pt gap. The
        // preview sits on the line below and needs no such room. Under the pointer the buttons
        // replace the time, and limit already leaves space for them.
        const float reserved = buttons ? 0.0f : time_size.x + 8.0f;
        const std::string title = agent_fit_text(env, title_font, chat.title, limit - text_x - reserved);
        p.text({text_x, row.min.y + 19.0f - p.text_size(title_font, title).y * 0.5f}, title_font, pal[kStrongText],
               title);
        if (!buttons) p.text({row.max.x - 12.0f - time_size.x, row.min.y + 12.0f}, time_font, pal[kFaintText], time);
    }
    const std::string preview = agent_fit_text(env, kApSmallFont, chat_preview_text(chat), limit - text_x);
    p.text({text_x, row.min.y + 42.0f - p.text_size(kApSmallFont, preview).y * 0.5f}, kApSmallFont, pal[kWeakText],
           preview);
    // Paints a button whose response was taken earlier. Registration has to precede the row's,
    // while painting has to follow the row's fill, or the fill would cover the glyphs.
    const auto button = [&](const Response& b, Rect square, char32_t glyph, std::string_view tip) {
        if (b.hovered) {
            p.rect_filled(square, hover_tint, 6.0f);
            set_cursor(Cursor::PointingHand);
        }
        const FontSpec f{FontFamily::Proportional, 14.0f};
        const std::string g = icon::text(glyph);
        const Vec2 gs = p.text_size(f, g);
        p.text({square.center().x - gs.x * 0.5f, square.center().y - gs.y * 0.5f}, f,
               pal[b.hovered ? kStrongText : kWeakText], g);
        hover_text(b, tip);
        return b.clicked;
    };
    if (rename_b && button(*rename_b, rename_r, icon::kPencilSimple, "Rename")) out.rename = true;
    if (delete_b && button(*delete_b, delete_r, icon::kTrash, "Delete chat")) out.remove = true;
    // A second guard beside the registration order: even if the row reports a click at this spot,
    // a press on Rename or Delete does not open the chat as well.
    const bool over_buttons =
        buttons && (rename_r.contains(pointer_position()) || delete_r.contains(pointer_position()));
    if (r.hovered) set_cursor(Cursor::PointingHand);
    if (r.clicked && !over_buttons) out.open = true;
    return out;
}

// Where the history list's rows go: each date group's heading before its
// first row, then the rows, 58 pt each. Matched, sorted and laid out again
// only when the chats, the search or the minute change, so a frame with a
// thousand chats paints only the rows in view. Every change to the chats marks
// the book changed until the pump saves it, so the book's place, its length
// and its last save tell when to lay out again.
struct HistoryLayout {
    struct Entry {
        // Points into the book's own vector and dangles once that vector reallocates or shrinks,
        // so a kept layout must pass the checks in history_layout before its entries are read.
        const Chat* chat = nullptr;
        std::string_view group;  // the heading above this row, empty when none
        float top = 0.0f;        // from the list's top
    };
    const Chat* chats = nullptr;
    std::size_t count = 0;
    std::chrono::steady_clock::time_point saved{};
    std::string query;
    // Part of the key because the date groups depend on the current time: a panel left open past
    // midnight regroups within a minute even if no chat changes.
    std::int64_t minute = 0;
    std::vector<Entry> entries;
    float height = 0.0f;
};
// The gap of 2 pt follows each row, so rows of one group lie 60 pt apart. history_layout and
// chat_history_view both compute with these numbers; a row height that differs from what
// chat_history_row paints would misplace its text.
constexpr float kHistoryRowHeight = 58.0f, kHistorySpacing = 2.0f, kHistoryHeading = 14.0f;
constexpr FontSpec kHistoryGroupFont{FontFamily::Semibold, 11.0f};

// Returns the layout kept in the UI memory, rebuilding it first if its key no longer matches. A
// rebuild copies the message text of each chat for the search, which is why it must not happen on
// ordinary frames. The result borrows from state.book.chats, so use it within the frame and before
// the chats are altered.
const HistoryLayout& history_layout(UiMemory& memory, const agent::AgentState& state, const std::string& query,
                                    std::int64_t now_ms) {
    const WidgetId id = widget_id("agent-history-layout");
    const std::vector<Chat>& chats = state.book.chats;
    const std::int64_t minute = now_ms / 60'000;
    // Address and count catch chats added, removed or moved, but an edited title changes neither;
    // that is what changed and last_save are for. While changed is set the layout is rebuilt each
    // frame, and the new save time forces one more rebuild after the save, so no layout from
    // before the edit survives.
    if (const HistoryLayout* kept = memory.find<HistoryLayout>(id);
        kept && !state.book.changed && kept->chats == chats.data() && kept->count == chats.size() &&
        kept->saved == state.last_save && kept->query == query && kept->minute == minute)
        return *kept;
    std::vector<const Chat*> shown;
    for (const auto& c : chats) {
        ChatView view{c.title, {}};
        // Only what the user and the assistant wrote is passed on as searchable text. Other items
        // become empty notes, which keeps the item count and order but means their contents cannot
        // be found by a search.
        for (const auto& i : c.items) {
            if (const auto* u = std::get_if<item::User>(&i)) view.items.push_back({ChatItemKind::User, u->text});
            else if (const auto* a = std::get_if<item::Assistant>(&i))
                view.items.push_back({ChatItemKind::Assistant, a->text});
            else view.items.push_back({ChatItemKind::Note, {}});
        }
        if (chat_matches(view, query)) shown.push_back(&c);
    }
    // Stable, so chats with the same time keep their order in the book and do not swap places
    // between rebuilds.
    std::stable_sort(shown.begin(), shown.end(), [](const Chat* a, const Chat* b) { return a->updated > b->updated; });
    HistoryLayout out{.chats = chats.data(),
                      .count = chats.size(),
                      .saved = state.last_save,
                      .query = query,
                      .minute = minute,
                      .entries = {},
                      .height = 0.0f};
    out.entries.reserve(shown.size());
    float y = 0.0f;
    // Starts empty, so the first row's group differs from it and gets a heading.
    std::string_view previous;
    for (const Chat* c : shown) {
        HistoryLayout::Entry e{c, {}, 0.0f};
        // Newest first, so each date group starts once.
        if (const std::string_view g = chat_history_group(c->updated, now_ms); g != previous) {
            e.group = previous = g;
            // A heading takes 24 pt: 6 above it, 14 for itself and 2 + 2 below. With two chats in
            // the first group and one in the second, the rows start at 24, 84 and 144 + 24 = 168,
            // and the total height is 228. chat_history_view finds the heading again by
            // subtracting the last 18 pt from the row's top, so both places must change together.
            y += 6.0f + kHistoryHeading + kHistorySpacing + 2.0f;
        }
        e.top = y;
        out.entries.push_back(e);
        y += kHistoryRowHeight + kHistorySpacing;
    }
    out.height = y;
    return memory.put(id, std::move(out));
}

}  // namespace

// The chats of both agents, newest first, in date groups, with a search; a row
// opens its chat, renames it or deletes it.
void chat_history_view(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act) {
    auto& ps = cx.panel;
    auto& p = env.painter;
    if (agent_glyph_button(env, {{area.min.x + 4.0f, area.min.y + 2.0f}, {area.min.x + 32.0f, area.min.y + 30.0f}},
                           "agent-back", icon::kCaretLeft, "Back"))
        act.close_history = true;
    {
        const FontSpec f{FontFamily::Semibold, 14.0f};
        p.text({area.min.x + 36.0f, area.min.y + 16.0f - p.text_size(f, "Chats").y * 0.5f}, f, env.palette[kStrongText],
               "Chats");
    }
    if (agent_glyph_button(env, {{area.max.x - 32.0f, area.min.y + 2.0f}, {area.max.x - 4.0f, area.min.y + 30.0f}},
                           "agent-history-new", icon::kNotePencil, kNewChatText))
        act.new_chat = true;
    ImGui::SetCursorScreenPos({area.min.x + 8.0f, area.min.y + 38.0f});
    text_field("##agent-search", "Search chats", ps.search_text, area.width() - 16.0f, 512);
    focus_field_when_appearing(env.ui, widget_id("agent-search-field"));
    // Lowered once here, and the lowered text is also the layout's key, so typing the same word in
    // another case does not cause a rebuild.
    const std::string query = base::to_lower(ps.search_text);
    const std::int64_t now_ms = wall_clock_ms();
    // Fetched after the search field has run, so a letter typed in this frame already filters the
    // rows painted in it.
    const HistoryLayout& layout = history_layout(env.ui.memory(), cx.agents, query, now_ms);
    // The back and new-chat buttons and the search field take the top 72 pt; the rest scrolls.
    const Rect view{{area.min.x, area.min.y + 72.0f}, area.max};
    if (layout.entries.empty()) {
        // Nothing to list: the user has no chats yet, or the search finds none.
        const auto centred = [&](float y, FontSpec f, Rgba colour, std::string_view text) {
            const Vec2 size = p.text_size(f, text);
            p.text({area.center().x - size.x * 0.5f, y}, f, colour, text);
            return y + size.y;
        };
        float y = view.min.y + 30.0f;
        y = centred(y, {FontFamily::Proportional, 30.0f}, env.palette[kFaintText], icon::text(icon::kChatsCircle)) +
            4.0f;
        y = centred(y, {FontFamily::Semibold, 13.5f}, env.palette[kStrongText],
                    query.empty() ? kNoChatsText : kNothingFoundText);
        centred(y + 2.0f, kApBodyFont, env.palette[kWeakText],
                query.empty() ? kNoChatsNoteText : kNothingFoundNoteText);
        return;
    }
    ScrollView scroll =
        scroll_area(env.ui, widget_id("agent-history-scroll"), view, layout.height + 8.0f, ScrollAxis::Vertical);
    ClipScope clip_list(p, view);
    // From the row just above the view (its group heading may reach in) to the first below it.
    auto first = std::ranges::upper_bound(layout.entries, scroll.offset, {}, &HistoryLayout::Entry::top);
    // The search lands on the first row that starts below the offset, but the row before it may
    // still reach into view. With rows at 24, 84 and 168 and an offset of 100 it finds 168;
    // stepping back gives the row from 84 to 142, which is partly visible. At the very top there
    // is nothing to step back to.
    if (first != layout.entries.begin()) --first;
    for (auto it = first; it != layout.entries.end(); ++it) {
        const auto& e = *it;
        const float top = view.min.y - scroll.offset + e.top;
        // Tests where a heading would begin, not the row itself, because a heading can show at the
        // bottom edge while its row is still below it. Tops only grow, so nothing after this point
        // can be visible. For a row without a heading the loop merely ends up to 18 pt later.
        if (top - kHistorySpacing - 2.0f - kHistoryHeading >= view.max.y) break;
        if (!e.group.empty()) {
            const float heading = top - kHistorySpacing - 2.0f - kHistoryHeading;
            if (heading < view.max.y && heading + kHistoryHeading > view.min.y)
                p.text({area.min.x + 16.0f, heading}, kHistoryGroupFont, env.palette[kFaintText], e.group);
        }
        const Rect row{{area.min.x + 6.0f, top}, {area.max.x - 6.0f, top + kHistoryRowHeight}};
        // Reached by a row whose heading is in view while it is not, and by the extra row taken
        // above the view. Skipping it keeps widgets outside the view from being registered.
        if (row.max.y <= view.min.y || row.min.y >= view.max.y) continue;
        const HistoryRowOut out = chat_history_row(cx, env, *e.chat, row, view, now_ms, act);
        if (out.open) {
            // The list mixes both agents' chats, so opening one that belongs to the other agent
            // also asks for that agent to be picked; otherwise the panel would stay on the agent
            // in use.
            act.open_chat = e.chat->id;
            if (e.chat->agent != ps.choices.agent) act.pick_agent = e.chat->agent;
        }
        if (out.remove) act.delete_chat = e.chat->id;
        if (out.rename) act.rename_chat = e.chat->id;
    }
    // Ended by hand so that the clip covers the rows alone and not the scroll handle painted next.
    clip_list.end();
    scroll_handle_drag(env.ui, scroll);
    paint_scroll_handle(p, env.palette, scroll, 0.6f);
}

// The field that renames a chat, for the header and the history rows alike.
void chat_rename_field(const AgentContext& cx, PanelEnv& env, Rect r, AgentPanelActions& act) {
    auto& ps = cx.panel;
    // Nothing to draw unless a rename is under way; this also makes the dereference below valid.
    if (!ps.renaming) return;
    const std::string key = std::to_string(*ps.renaming);
    ImGui::SetCursorScreenPos({r.min.x, r.center().y - ImGui::GetFrameHeight() * 0.5f});
    // The deactivation test below asks ImGui about the last item submitted, which must still be
    // this field. Another item placed in between would make Enter or a click elsewhere go
    // unnoticed. The chat's id in the label gives each chat a field of its own, so editing state
    // does not pass from one chat to the next.
    text_field(("##agent-rename-" + key).c_str(), "Chat name", ps.rename_text, r.width());
    focus_field_when_appearing(env.ui, widget_id("agent-rename-field-" + key));
    // Escape keeps the old title; Enter or a click elsewhere keeps the new one.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) act.cancel_rename = true;
    else if (ImGui::IsItemDeactivated()) act.rename = ps.rename_text;
}

// The header: the agent (a click opens the agent menu), the chat's title (a
// double click renames it), then the history and new-chat buttons.
Rect chat_header_view(const AgentContext& cx, PanelEnv& env, Rect row, AgentPanelActions& act) {
    auto& ps = cx.panel;
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind agent = *ps.choices.agent;
    const Rect agent_r{
        {row.min.x + 4.0f, row.min.y + 2.0f},
        {row.min.x + 42.0f + agent_text_width(env, kApTitleFont, agent_short_name(agent)), row.max.y - 2.0f}};
    const Response ar = interact(agent_r, widget_id("agent-switch"), Sense::Click);
    const bool menu_open = ps.open_menu == kAgentMenu;
    if (menu_open) p.rect_filled(agent_r, soft_tint(pal[kStrongText], pal.dark), 6.0f);
    else agent_hover_fill(p, pal, ar, 6.0f);
    const Vec2 mark{agent_r.min.x + 10.0f, agent_r.center().y};
    p.circle_filled(mark, 5.0f, agent_colour(agent, pal));
    // Kept in the panel state for use outside this function: the square around the disc as painted
    // this frame.
    ps.header_mark_rect = Rect{{mark.x - 5.0f, mark.y - 5.0f}, {mark.x + 5.0f, mark.y + 5.0f}};
    p.text({agent_r.min.x + 20.0f, agent_r.center().y - 9.0f}, kApTitleFont, pal[kStrongText], agent_short_name(agent));
    {
        const FontSpec f{FontFamily::Proportional, 10.5f};
        const std::string caret = icon::text(icon::kCaretDown);
        const Vec2 cs = p.text_size(f, caret);
        p.text({agent_r.max.x - 9.0f - cs.x * 0.5f, agent_r.center().y + 1.0f - cs.y * 0.5f}, f,
               pal[ar.hovered || menu_open ? kWeakText : kFaintText], caret);
    }
    // menu_open was read before the click, so a click on the switch closes an open menu and opens
    // a closed one. agent_menu_view leaves presses on its anchor alone for this to work.
    if (ar.clicked) ps.open_menu = menu_open ? std::nullopt : std::optional<std::string>(kAgentMenu);
    // A request to open the menu made elsewhere is honoured once and cleared. It comes after the
    // click, so it wins over a toggle in the same frame.
    if (ps.pending_menu == kAgentMenu) {
        ps.open_menu = kAgentMenu;
        ps.pending_menu.reset();
    }

    const Rect plus{{row.max.x - 30.0f, row.min.y + 2.0f}, {row.max.x - 2.0f, row.max.y - 2.0f}};
    // Both buttons are 28 pt wide with a 2 pt gap: from the row's right edge, New chat covers 30
    // to 2 and the history button 60 to 32.
    const Rect list{{plus.min.x - 30.0f, plus.min.y}, {plus.min.x - 2.0f, plus.max.y}};
    if (agent_glyph_button(env, plus, "agent-new", icon::kPlus, kNewChatText)) act.new_chat = true;
    if (agent_glyph_button(env, list, "agent-history", icon::kListBullets, "Chats")) act.open_history = true;

    Chat* chat = open_agent_chat(cx);
    const Rect title{{agent_r.max.x + 8.0f, row.min.y}, {list.min.x - 6.0f, row.max.y}};
    // The title gets what is left between the switch and the buttons; under 20 pt it is left out,
    // since no useful text would fit. The switch's rectangle is returned on this path as on the
    // others, because it does not depend on the title.
    if (!chat || title.width() < 20.0f) return agent_r;
    // Checked before the test for items, so a rename already started on an empty chat still gets
    // its field.
    if (ps.renaming == chat->id) {
        chat_rename_field(cx, env, title, act);
        return agent_r;
    }
    // A chat without messages shows no title, and so cannot be renamed by double click here.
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
void agent_menu_view(const AgentContext& cx, PanelEnv& env, Rect anchor, AgentPanelActions& act) {
    auto& ps = cx.panel;
    auto& p = env.painter;
    const auto& pal = env.palette;
    const agent::AgentKind current = *ps.choices.agent;
    constexpr float kWidth = 200.0f, kRow = 40.0f, kChipHeight = 26.0f, kPad = 4.0f;
    const FontSpec chip_font = text_style_font(TextStyle::Body);
    // Listed when the menu opens: the home folder is not read every frame.
    if (!ps.menu_folders || ps.menu_folders->first != current)
        ps.menu_folders = {current, config_dir_candidates(current)};
    // Refers into ps.menu_folders, and the chips below read it again by index. The cache may
    // therefore be cleared only at the end of this function.
    const auto& folders = ps.menu_folders->second;
    const float left = anchor.min.x, top = anchor.max.y + 6.0f;
    // Two agent rows and the gap between them: 4 + 80 + 2 = 86 pt below the menu's top. Another
    // agent in the loop below would need this sum changed.
    float rows_end = top + kPad + 2.0f * kRow + 2.0f;
    // The chips flow left to right and wrap.
    struct Chip {
        Rect r;
        std::string label;
    };
    std::vector<Chip> chips;
    float bottom = rows_end + kPad;
    // With a single folder there is nothing to choose, so the menu ends under the agent rows, at
    // 90 pt.
    if (folders.size() >= 2) {
        float x = left + 8.0f, y = rows_end + 13.0f;
        for (const auto& f : folders) {
            std::string label = icon::text(kUserCircleGlyph) + "  " + f.label;
            // The chip's text, then room for the check mark of the chosen one.
            const float w = std::min(agent_text_width(env, chip_font, label) + 36.0f, kWidth - 16.0f);
            // Wraps when the chip would pass the right margin. With left at 0 and chips 90 pt
            // wide, the first covers 8 to 98; the second would run from 104 to 194, past 192, and
            // starts a new line at 8. The second condition keeps a chip that is already first on
            // its line from leaving an empty line above it.
            if (x + w > left + kWidth - 8.0f && x > left + 8.0f) {
                x = left + 8.0f;
                y += kChipHeight + 6.0f;
            }
            chips.push_back({{{x, y}, {x + w, y + kChipHeight}}, std::move(label)});
            x += w + 6.0f;
        }
        bottom = y + kChipHeight + 8.0f;
    }
    // The chips are laid out before anything is painted because the shadow and background need the
    // final height and must lie beneath them.
    const Rect menu{{left, top}, {left + kWidth, bottom}};
    p.shadow(menu, 10.0f, 18.0f, color_from_rgba_word(pal.dark ? 0x00000060 : 0x00000020));
    p.rect_filled(menu, pal[kFloating], 10.0f);
    p.rect_stroke(menu, pal[kBorder], 10.0f, 1.0f);
    bool done = false;
    int i = 0;
    for (agent::AgentKind k : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        const Rect row{{menu.min.x + kPad, top + kPad + (kRow + 2.0f) * float(i)},
                       {menu.max.x - kPad, top + kPad + (kRow + 2.0f) * float(i) + kRow}};
        const Response resp = interact(row, widget_id("agent-menu-agent", int(k)), Sense::Click);
        if (resp.hovered) agent_hover_fill(p, pal, resp, 8.0f);
        else if (k == current) p.rect_filled(row, fade(soft_tint(pal[kStrongText], pal.dark), 0.6f), 8.0f);
        const Rgba colour = agent_colour(k, pal);
        const Vec2 tile{row.min.x + 22.0f, row.center().y};
        p.circle_filled(tile, 15.0f, fade(colour, k == agent::AgentKind::Claude ? 0.14f : 0.08f));
        p.circle_filled(tile, 6.0f, colour);
        const FontSpec name_font{FontFamily::Medium, 13.0f};
        const std::string_view name = agent_short_name(k);
        p.text({row.min.x + 46.0f, row.center().y - p.text_size(name_font, name).y * 0.5f}, name_font, pal[kStrongText],
               name);
        // Tested first, so the agent in use shows its check mark even when its program is not
        // found.
        if (k == current) {
            const FontSpec f{FontFamily::Proportional, 13.0f};
            const std::string g = icon::text(icon::kCheck);
            const Vec2 gs = p.text_size(f, g);
            p.text({row.max.x - 12.0f - gs.x, row.center().y - gs.y * 0.5f}, f, pal[kStrongText], g);
        } else if (!agent_cli_location(cx.panel, k)) {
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
            // A plain text comparison: a folder spelled differently from the one in effect does
            // not show as selected.
            const bool selected = folders[c].path == in_effect;
            // The 36 pt taken off here are those added when the chip was measured, so a label is
            // cut only if its chip hit the 184 pt cap. Changing one number without the other would
            // clip short labels.
            paint_choice_chip(p, pal, chips[c].r, selected,
                              agent_fit_text(env, chip_font, chips[c].label, chips[c].r.width() - 36.0f),
                              resp.hovered ? 1.0f : 0.0f);
            if (resp.hovered) set_cursor(Cursor::PointingHand);
            // The tip shows the folder the choice leads to; the click below passes on the path as
            // listed, not this resolved one.
            const auto resolved = agent::agent_default_config_dir(current, folders[c].path);
            hover_text(resp, resolved ? resolved->string() : std::string());
            if (resp.clicked) {
                act.pick_account = folders[c].path;
                done = true;
            }
        }
    }
    // A press on the anchor does not count as outside. If it did, the press would close the menu
    // here and the click that follows would open it again in the header.
    const bool outside =
        !menu.contains(pointer_position()) && !anchor.contains(pointer_position()) && primary_pressed_now();
    if (done || outside || ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        ps.open_menu.reset();
        // Dropped with the menu so that the next opening lists the folders afresh and finds ones
        // added meanwhile.
        ps.menu_folders.reset();
    }
}

// Install help: the program was not found.
void agent_install_help(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act) {
    const agent::AgentKind agent = *cx.panel.choices.agent;
    auto& p = env.painter;
    const auto& pal = env.palette;
    float y = area.min.y + 48.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 15.0f}, pal[kStrongText],
           std::string(display_name(agent)) + " · " + std::string(kNotInstalledText));
    y += 28.0f;
    const std::string how =
        agent == agent::AgentKind::Claude
            ? "Install Claude Code with \"npm install -g @anthropic-ai/claude-code\", sign in once by running "
              "\"claude\" in a terminal, then check again."
            : "Install Codex with \"npm install -g @openai/codex\", sign in once by running \"codex login\" "
              "in a terminal, then check again.";
    y += agent_paragraph(env, {area.min.x + 16.0f, y}, area.width() - 32.0f, how, kApSmallFont, pal[kWeakText]);
    y += 12.0f;
    if (agent_text_button(env, {{area.min.x + 16.0f, y}, {area.min.x + 136.0f, y + 30.0f}}, "agent-check",
                          kCheckAgainText, true))
        act.check_again = true;
}

// False while the sign-in check runs or says the agent is signed out; the
// view it drew stands in for the chat.
bool agent_sign_in_gate(const AgentContext& cx, PanelEnv& env, Rect area, const std::filesystem::path& program,
                        AgentPanelActions& act) {
    auto& ps = cx.panel;
    const agent::AgentKind agent = *ps.choices.agent;
    auto& p = env.painter;
    const auto& pal = env.palette;
    // An answer is kept per agent and used on later frames, so the program is not run again until
    // the entry is removed from sign_in.
    if (!ps.sign_in.contains(agent)) {
        auto rx = ps.sign_in_rx.find(agent);
        // The pending check is kept per agent, so one is started and later frames wait on it;
        // without the map each frame would launch another. The callback wakes the window, since an
        // idle panel may have no frame coming to pick up the answer.
        if (rx == ps.sign_in_rx.end())
            rx = ps.sign_in_rx
                     .emplace(agent, agent_auth_status(agent, program, agent::agent_config_dir(agent).string(),
                                                       [] { wake_window(); }))
                     .first;
        // Does not block the frame. The answer is stored before the receiver is erased, and rx
        // must not be used after that; the next frames find the entry in sign_in and skip this
        // block.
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
    // Only a clear signed-out answer holds the chat back. Any other answer lets the user through,
    // so a check that could not tell does not lock anyone out.
    if (st.answer != SignInAnswer::SignedOut) return true;
    float y = area.min.y + 48.0f;
    p.text({area.min.x + 16.0f, y}, {FontFamily::Semibold, 15.0f}, pal[kStrongText],
           "Sign in to " + std::string(display_name(agent)));
    y += 28.0f;
    const float x = area.min.x + 16.0f, w = area.width() - 32.0f;
    // Polled each frame while a session exists. When it ends, for whatever reason, it is dropped
    // and the sign-in text below is drawn in the same frame; the command's end is not taken as
    // success, only a new check can open the gate.
    if (ps.login && agent::poll_sign_in(*ps.login)) {
        // The sign-in command ended: ask the program again.
        ps.login.reset();
        act.check_again = true;
    }
    if (!ps.login) {
        y += agent_paragraph(
            env, {x, y}, w,
            "Sign in with your " + std::string(display_name(agent)) +
                " account. The sign-in runs the program's own command and opens its page in your browser.",
            kApSmallFont, pal[kWeakText]);
        y += 12.0f;
        // The error of the last failed start stays visible until a start succeeds.
        if (ps.login_error) y += agent_paragraph(env, {x, y}, w, *ps.login_error, kApSmallFont, pal[kDown]) + 8.0f;
        if (agent_text_button(env, {{x, y}, {x + 100.0f, y + 30.0f}}, "agent-sign-in", "Sign in", true)) {
            // Starting gives either a session, which moves into the panel state and is shown from
            // the next frame on, or an error text for the paragraph above the button.
            auto started =
                agent::start_sign_in(agent, program, agent::agent_config_dir(agent).string(), [] { wake_window(); });
            if (started) {
                ps.login = std::make_unique<agent::LoginSession>(std::move(*started));
                ps.login_error.reset();
            } else {
                ps.login_error = "Couldn't start the sign-in: " + started.error();
            }
        }
        // Also serves a user who has signed in by another way, such as in a terminal: it asks for
        // a new check without starting a session.
        if (agent_text_button(env, {{x + 108.0f, y}, {x + 228.0f, y + 30.0f}}, "agent-check-sign-in", kCheckAgainText,
                              false))
            act.check_again = true;
        return false;
    }
    // Keeps frames coming about five times a second while the command runs, so its progress is
    // polled even when the user touches nothing.
    env.ui.request_repaint_after(0.2);
    // The code below dereferences the link, so this return has to stay ahead of it.
    if (!ps.login->link) {
        p.text({x, y}, kApSmallFont, pal[kFaintText], "Starting the sign-in…");
        return false;
    }
    y += agent_paragraph(env, {x, y}, w, "Open this page, sign in, and paste the code it shows here:", kApSmallFont,
                         pal[kWeakText]);
    y += 4.0f + agent_paragraph(env, {x, y}, w, *ps.login->link, {FontFamily::Monospace, 11.0f}, pal[kStrongText]);
    y += 8.0f;
    // The address is tested to be a web link before it goes to the system, and anything else is
    // ignored. A failed opening is not reported; the address stays painted above the button.
    if (agent_text_button(env, {{x, y}, {x + 110.0f, y + 30.0f}}, "agent-open-link", "Open page", false))
        if (platform::is_web_link(*ps.login->link)) (void)platform::open_link(*ps.login->link);
    y += 40.0f;
    ImGui::SetCursorScreenPos({x, y});
    // Edits the session's own code text, so what was typed lives as long as the session and is
    // gone once it is reset.
    text_field("##agent-login-code", "Code", ps.login->code, w - 100.0f, 512);
    const bool sent = ps.login->code_sent;
    if (agent_text_button(env, {{x + w - 92.0f, y}, {x + w, y + 26.0f}}, "agent-send-code", sent ? "Sent" : "Send code",
                          !sent))
        agent::submit_login_code(*ps.login);
    return false;
}

}  // namespace orv::app
