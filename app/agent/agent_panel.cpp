/*
 * Runs the agent panel frame by frame: the views draw the present state and collect clicks in an
 * AgentPanelActions, which apply_agent_panel_actions carries out after drawing. Chats live in the
 * shared ChatBook, the panel's own state in AgentPanelState, and book.changed is set when chats or
 * choices change. Script listings and settings files are read on worker threads, whose answers are
 * polled through channels. chat_store_ready has to return true before the book is used, because
 * loading replaces it. The stage functions bring the panel into a given state without a click.
 */
#include "app/agent/agent_panel.hpp"

#include "app/agent/agent_names.hpp"
#include "app/agent/panel_parts.hpp"

#include "agent/agent_folders.hpp"
#include "agent/chat_actions.hpp"
#include "agent/turns.hpp"
#include "app/agent/agent_accounts.hpp"
#include "app/agent/agent_defaults.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/attach_files.hpp"
#include "app/agent/faded_painter.hpp"
#include "app/agent/model_names.hpp"
#include "app/agent/model_probes.hpp"
#include "app/agent/transcript.hpp"
#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/notes/save_notice.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <imgui.h>

#include <cmath>
#include "data/json.hpp"

namespace orv::app {

namespace {

// The script names answers link to, listed on a worker a few seconds apart.
void refresh_script_names(const AgentContext& cx, AgentPanelState& ps, double now) {
    constexpr double kScriptNamesSeconds = 3.0;
    // One listing runs at a time: while a receiver is held, the call only polls it. Both an answer
    // and a worker that ended without one restart the wait, so a failing worker is not started
    // again each frame.
    if (ps.script_names_rx) {
        if (auto names = ps.script_names_rx->try_recv()) {
            ps.script_names = std::move(*names);
            ps.script_names_rx.reset();
            ps.script_names_at = now;
        } else if (ps.script_names_rx->disconnected()) {
            ps.script_names_rx.reset();
            ps.script_names_at = now;
        }
        return;
    }
    // The second test covers a clock that went back: with the last listing at 50 and now at 10,
    // the difference of -40 alone would hold off a new listing until 53.
    if (now - ps.script_names_at < kScriptNamesSeconds && now >= ps.script_names_at) return;
    auto [tx, rx] = base::make_channel<std::vector<std::string>>();
    ps.script_names_rx = std::move(rx);
    // The worker is detached, so it owns its sender and a folder of its own and captures neither
    // cx nor ps.
    base::NamedThread("agent-script-names", [tx = std::move(tx), folder = cx.scripts_folder()]() mutable {
        tx.send(core::list_scripts_tree(folder).files);
        wake_window();
    }).detach();
}

// Carries out what the transcript reported for this frame. Its indices refer to the queue and the
// items as drawn, so they are checked against the present sizes before use.
void apply_transcript_actions(const AgentContext& cx, Chat& chat, const TranscriptActions& t, AgentPanelRequests& out) {
    auto& ps = cx.panel;
    auto& state = cx.agents;
    if (t.toggle_result) {
        const auto key = std::make_pair(chat.id, *t.toggle_result);
        // The erase reports 0 when the key was not there, and only then is it inserted, so each
        // call flips the state.
        if (!ps.unfolded_results.erase(key)) ps.unfolded_results.insert(key);
    }
    if (t.toggle_group) ps.group_expansion[{chat.id, t.toggle_group->first}] = t.toggle_group->second;
    if (t.remove_queued && *t.remove_queued < chat.queue.size())
        chat.queue.erase(chat.queue.begin() + std::ptrdiff_t(*t.remove_queued));
    if (t.copy) ImGui::SetClipboardText(t.copy->c_str());
    // An attached file is shown in its folder, never opened with a program.
    if (t.reveal) (void)reveal_in_explorer(*t.reveal);
    // The script is not opened here; the request goes back to the caller of agent_panel_ui.
    if (t.open_script) out.show_script = *t.open_script;
    if (t.answer && t.answer->item < chat.items.size()) {
        const auto* ask = std::get_if<item::Ask>(&chat.items[t.answer->item]);
        if (ask && ask->state == AskState::Waiting) {
            // The id is copied because `ask` points into the chat's items, which answer_permission
            // can reach through `state`. For the same reason the card is looked up again after the
            // call.
            const std::string request = ask->request;
            if (!answer_permission(state, chat.id, request, t.answer->allow, t.answer->for_chat)) {
                // Nothing reached the agent: the card says so instead of an answer.
                auto& a = std::get<item::Ask>(chat.items[t.answer->item]);
                if (a.state == AskState::Waiting) a.state = AskState::Expired;
                // Adding an item may move the others in memory, so this comes after the last use
                // of the reference `a`.
                chat.items.push_back(item::Note{std::string(kNoAnswerSent), true});
                state.book.changed = true;
            }
        }
    }
}

// The folders the user chose for the agents in earlier runs.
std::map<agent::AgentKind, std::string> stored_agent_accounts(const AgentContext& cx) {
    std::map<agent::AgentKind, std::string> out;
    for (const auto kind : {agent::AgentKind::Claude, agent::AgentKind::Codex}) {
        auto stored = core::get_setting(cx.workspace, agent_account_key(kind));
        // The result has two layers. An empty outer one ends the search for this agent; an empty
        // inner one means the key holds nothing, and the lower-case key gets its turn.
        if (stored && !*stored) stored = core::get_setting(cx.workspace, agent_account_key_lower(kind));
        if (stored && *stored) out[kind] = std::move(**stored);
    }
    return out;
}

// The folder chosen in the agent menu put in effect for the panel's agent.
void choose_agent_account(core::StoreWrite can_write, const AgentContext& cx, const std::string& chosen) {
    // An agent must be chosen before this is called, since the optional is read unchecked;
    // apply_agent_panel_actions tests it first.
    auto& ps = cx.panel;
    auto& book = cx.agents.book;
    const agent::AgentKind agent = *ps.choices.agent;
    // Worked out before the folder is set, because it compares the choice with the folder still in
    // effect. Afterwards the two could no longer be told apart.
    const AccountChange change =
        account_change(agent, agent::agent_config_dir(agent).string(), chosen, open_agent_chat(cx));
    if (!change.changed) return;
    agent::set_agent_config_dir(agent, chosen);
    const std::string folder = agent::agent_config_dir(agent).string();
    // The folder holds for this run even when the workspace cannot keep it.
    (void)note_save(cx.notes, kAgentAccountWhat,
                    core::put_setting(can_write, cx.workspace, agent_account_key(agent), folder));
    // Another account: sign-in, default model, models and limits are asked again.
    ps.sign_in.erase(agent);
    // Dropping the receiver as well keeps a check begun for the old folder from delivering its
    // answer as the new folder's.
    ps.sign_in_rx.erase(agent);
    ps.login.reset();  // a sign-in under way was for the other folder
    ps.login_error.reset();
    book.default_model.erase(agent);
    // The new folder's settings file is read off the interface thread; until
    // it answers the pill names no default.
    ps.agent_models.erase(agent);
    auto [tx, rx] = base::make_channel<std::optional<std::string>>();
    // An earlier receiver is replaced, so after two quick changes only the later worker's answer
    // is taken.
    ps.agent_model_rx.insert_or_assign(agent, std::move(rx));
    base::NamedThread("agent-default-model", [tx = std::move(tx), agent]() mutable {
        tx.send(agent_folder_default_model(agent, agent::process_environment()));
        wake_window();
    }).detach();
    // Only the lists of the agent whose folder changed are emptied; the other agent's account is
    // still the same.
    if (agent == agent::AgentKind::Codex) {
        book.codex_models.clear();
        book.codex_limits.clear();
    } else {
        book.limits.clear();
        ps.choices.claude_models.clear();
    }
    forget_model_probe(ps, agent);
    // This comes after the new folder is in effect, because new_agent_chat copies that folder into
    // the chat it makes. In the other case the open chat stays and just takes the folder.
    if (change.chat == AccountChange::ChatStep::SetAccount) open_agent_chat(cx)->account = folder;
    else if (change.chat == AccountChange::ChatStep::NewChat) (void)new_agent_chat(cx);
    book.changed = true;
}

}  // namespace

// Gives how far the transition has come, from 0 to 1, and also ends it: once the time is up the
// kind becomes Idle, and later calls return 1 at once.
float panel_transition_progress(PanelTransition& t, double now) {
    if (t.kind == PanelTransition::Kind::Idle) return 1.0f;
    // A clock that reads earlier than the start counts as 0, so the progress is never negative.
    const double d = std::max((now - t.start) / kPanelTransitionSeconds, 0.0);
    if (d >= 1.0) {
        t.kind = PanelTransition::Kind::Idle;
        return 1.0f;
    }
    return float(d);
}

// Asks the sources in order: the model read from the settings file, the one kept in the book, then
// for Codex the first model of its list. choose_agent_account empties all of these for its agent,
// so the former account's default does not linger.
std::optional<std::string> agent_panel_lookup(const AgentPanelState& ps, const ChatBook& book, agent::AgentKind agent) {
    if (auto it = ps.agent_models.find(agent); it != ps.agent_models.end()) return it->second;
    if (auto it = book.default_model.find(agent); it != book.default_model.end() && !it->second.empty())
        return it->second;
    if (agent == agent::AgentKind::Codex && !book.codex_models.empty()) return book.codex_models.front().model_id;
    return std::nullopt;
}

// Called every frame and by the stage functions. While it returns false the caller must leave the
// book alone, since what it puts there, the composer aside, would be lost when the loaded book
// takes its place.
bool chat_store_ready(const AgentContext& cx) {
    auto& ps = cx.panel;
    if (!ps.files) ps.files = std::make_unique<ChatStoreFiles>(cx.workspace.dir, stored_agent_accounts(cx));
    if (!ps.files->loaded()) {
        auto loaded = ps.files->take_loaded();
        if (!loaded) return false;
        auto& book = cx.agents.book;
        Composer staged = std::move(book.composer);  // a prompt staged before the chats were read
        book = std::move(loaded->doc.book);
        book.composer = std::move(staged);
        // What was just read from the store needs no saving, so the mark is cleared after the book
        // is replaced.
        book.changed = false;
        ps.choices = std::move(loaded->doc.choices);
        ps.store_notice = std::move(loaded->notice);
        ps.agent_models = std::move(loaded->agent_models);
    }
    // Asked on every call once the chats are loaded, so a save that fails later in the run is
    // noticed too.
    if (ps.files->take_failure())
        ps.store_notice = "Your chats couldn't be saved; the panel keeps trying. The log has the reason.";
    return true;
}

void save_agent_chats(AgentPanelState& ps, const ChatBook& book) {
    // Chats change only once the store was read, through the panel.
    if (!ps.files || !ps.files->loaded()) return;
    // The copy is put together member by member, so a new member of the book is saved only if it
    // is added here. The composer's unsent text is left out.
    ChatStoreDoc doc;
    doc.book.chats.reserve(book.chats.size());
    for (const auto& c : book.chats) {
        doc.book.chats.push_back(c);
        // Prompts still waiting are not saved. Only the copy loses them; the live chat keeps its
        // queue.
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

// Opens a fresh chat for the chosen agent, Claude if none is chosen, and returns its id. An open
// chat of that agent that is still empty is returned instead, so repeated calls do not pile up
// empty chats.
std::uint64_t new_agent_chat(const AgentContext& cx) {
    auto& ps = cx.panel;
    auto& book = cx.agents.book;
    const agent::AgentKind agent = ps.choices.agent.value_or(agent::AgentKind::Claude);
    if (Chat* open = open_agent_chat(cx); open && open->items.empty() && open->agent == agent) return open->id;
    std::uint64_t id = 1;
    // One above the highest id in use: chats 3 and 7 give 8, an empty book gives 1. This leaves 0
    // free to mean no chat.
    for (const auto& c : book.chats) id = std::max(id, c.id + 1);
    Chat c;
    c.id = id;
    c.agent = agent;
    c.title = std::string(kNewChatText);
    c.created = c.updated = base::system_clock().now_ms();
    c.mode = ps.choices.mode;
    c.model = agent == agent::AgentKind::Codex ? ps.choices.codex_model : ps.choices.model;
    // The chat keeps the folder it began with, so a later change of account need not move a chat
    // that has messages.
    c.account = agent::agent_config_dir(agent).string();
    book.chats.push_back(std::move(c));
    book.active = id;
    // Remembered per agent, so that switching back to this agent opens this chat again.
    ps.choices.last[agent] = id;
    book.changed = true;
    return id;
}

// Moves the composer's prompt into the open chat's queue and starts a turn if none is running.
void submit_agent_message(const AgentContext& cx) {
    auto& state = cx.agents;
    auto& book = state.book;
    std::string text(base::trim(book.composer.text));
    // Attachments alone are enough to send; only a prompt with neither text nor files is ignored.
    if (text.empty() && book.composer.attachments.empty()) return;
    Chat* chat = open_agent_chat(cx);
    // A prompt never goes to a chat of the other agent. The chat is looked up only after
    // new_agent_chat returns, because adding one may move the chats in memory.
    if (!chat || chat->agent != cx.panel.choices.agent.value_or(agent::AgentKind::Claude))
        chat = book.find(new_agent_chat(cx));
    chat->queue.push_back({std::move(text), std::move(book.composer.attachments)});
    book.composer = {};
    book.changed = true;
    // During a running turn the prompt just waits in the queue, and no second turn is started
    // beside the first.
    if (chat->busy) return;
    auto host = cx.make_host();
    send_queued_turn(state, *host, chat->id);
}

void stage_agent_menu(AgentPanelState& ps, std::string menu) { ps.pending_menu = std::move(menu); }

bool stage_agent_history(const AgentContext& cx) {
    if (!chat_store_ready(cx)) return false;
    auto& ps = cx.panel;
    // Without an agent agent_panel_ui shows the picker, even when the history is marked open.
    if (!ps.choices.agent) ps.choices.agent = agent::AgentKind::Claude;
    ps.history_open = true;
    return true;
}

// Adds three finished chats to the history, aged 20 minutes, 3 days and 12 days, so that the list
// has several dates to show. Chats already in the book stay, and the open chat is not changed.
// False means the store is still loading.
bool stage_agent_history_chats(const AgentContext& cx) {
    if (!chat_store_ready(cx)) return false;
    auto& ps = cx.panel;
    if (!ps.choices.agent) ps.choices.agent = agent::AgentKind::Claude;
    auto& book = cx.agents.book;
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t now = base::system_clock().now_ms();
    struct Sample {
        agent::AgentKind agent;
        const char* title;
        const char* question;
        const char* answer;
        std::int64_t ago;
    };
    const Sample samples[] = {
        {agent::AgentKind::Claude, "RSI divergence on the daily chart", "Is there an RSI divergence on this chart?",
         "## Bearish divergence on **BTCUSDT**\nPrice made a higher high while RSI made a lower one.", 20 * 60'000},
        {agent::AgentKind::Codex, "Backtest the moving-average cross", "Backtest a 20/50 moving-average cross on ETH.",
         "The cross made `14` trades with a profit factor of **1.42**.\n\n```pine\n//@version=5\n```", 3 * kDay},
        {agent::AgentKind::Claude, "Screen for breakouts", "Which large caps broke their 52-week high today?",
         "Seven of them did; NVDA and AVGO on the highest volume.", 12 * kDay},
    };
    std::uint64_t id = 1;
    // The samples count on from the highest id, so they cannot clash with chats already there.
    for (const auto& c : book.chats) id = std::max(id, c.id + 1);
    for (const Sample& s : samples) {
        Chat c;
        c.id = id++;
        c.agent = s.agent;
        c.title = s.title;
        // Just after midnight the "today" sample would fall on yesterday.
        const std::int64_t ago = s.ago < kDay && chat_history_group(now - s.ago, now) != "Today" ? 0 : s.ago;
        // At 00:10 the 20-minute sample would date from 23:50 the day before, so its age becomes 0
        // and it carries the present time.
        c.created = c.updated = now - ago;
        c.items = {item::User{s.question}, item::Assistant{s.answer}};
        book.chats.push_back(std::move(c));
    }
    book.changed = true;
    ps.history_open = true;
    return true;
}

bool stage_agent_new_chat(const AgentContext& cx) {
    if (!chat_store_ready(cx)) return false;
    auto& ps = cx.panel;
    if (!ps.choices.agent) ps.choices.agent = agent::AgentKind::Claude;
    // An open history is drawn in place of the chat, so it has to close for the new chat to be
    // seen.
    ps.history_open = false;
    (void)new_agent_chat(cx);
    return true;
}

bool stage_agent_model(const AgentContext& cx, std::string_view model) {
    if (!chat_store_ready(cx)) return false;
    // This is the model for new Claude chats; a chat that exists keeps its own, and Codex chats
    // take theirs from codex_model.
    cx.panel.choices.model = match_known_model(model);
    cx.agents.book.changed = true;
    return true;
}

// Takes the same path as a click in the panel, so the agent's last chat is opened as well. No
// transition plays, because agent_panel_ui starts that only for picks made in its own frame.
bool stage_agent_switch(core::StoreWrite can_write, const AgentContext& cx, agent::AgentKind agent) {
    if (!chat_store_ready(cx)) return false;
    AgentPanelActions act;
    act.pick_agent = agent;
    apply_agent_panel_actions(can_write, cx, act);
    return true;
}

bool stage_agent_sample_chat(const AgentContext& cx) {
    if (!chat_store_ready(cx)) return false;
    auto& ps = cx.panel;
    if (!ps.choices.agent) ps.choices.agent = agent::AgentKind::Claude;
    // new_agent_chat hands back the id of a chat in the book, so the result of the search is used
    // without a test.
    Chat& chat = *cx.agents.book.find(new_agent_chat(cx));
    chat.title = "RSI divergence on the daily chart";
    chat.context = 18'400;
    chat.cost = 0.07;
    chat.items = {
        item::User{"Is there an RSI divergence on this chart? Write me an indicator that marks them."},
        item::Tool{"t1", "mcp__orvantis__get_chart", "Looked at the chart", std::string("BTCUSDT 1D, 1,200 bars"),
                   false},
        item::Tool{"t2", "mcp__orvantis__get_bars", "Read the chart's bars", std::string("time,open,high,low,close"),
                   false},
        item::Assistant{
            "Yes: price made a **higher high** while RSI made a lower one.\n\n"
            "| Swing | Close | RSI |\n|---|---|---|\n| Mar 12 | 71,250 | 78.4 |\n| Apr 02 | 73,100 | 69.9 |\n\n"
            "Here is an indicator that marks them:\n\n```pine\n//@version=5\nindicator(\"RSI divergence\")\n"
            "r = ta.rsi(close, 14)\nbear = high > ta.highest(high, 20)[1] and r < ta.highest(r, 20)[1]\n"
            "plotshape(bear, style=shape.triangledown, color=color.red)\n```"},
        item::Ask{
            "sample", "Write", "Create rsi_divergence.pine",
            "+ //@version=5\n+ indicator(\"RSI divergence\")\n+ r = ta.rsi(close, 14)", nlohmann::json::object(),
            nlohmann::json::parse(
                R"([{"type":"addRules","rules":[{"toolName":"Write","ruleContent":"rsi_divergence.pine"}],"behavior":"allow"}])"),
            AskState::Waiting},
    };
    // The waiting permission card belongs to a turn under way. While the chat is busy, a prompt is
    // queued rather than sent, and picking a model leaves this chat alone.
    chat.busy = true;
    // The account's limits as the program reports them, for the usage ring.
    auto& book = cx.agents.book;
    // Limits already known are kept; the sample figures only fill an empty list.
    if (book.limits.empty()) book.limits = {{"five_hour", 0.42, 0}, {"seven_day", 0.18, 0}};
    return true;
}

namespace {

// The chat of `agent` that changed last (the later one in the store on equal times).
std::optional<std::uint64_t> latest_chat_of(const ChatBook& book, agent::AgentKind agent) {
    const Chat* latest = nullptr;
    for (const auto& c : book.chats)
        if (c.agent == agent && (!latest || c.updated >= latest->updated)) latest = &c;
    return latest ? std::optional(latest->id) : std::nullopt;
}

}  // namespace

// Carries out one frame's clicks, and the order counts. The agent comes first, so that an account
// or a new chat picked along with it belongs to that agent. Mode and model come before sending, so
// that the message goes out with them.
void apply_agent_panel_actions(core::StoreWrite can_write, const AgentContext& cx, const AgentPanelActions& a) {
    auto& ps = cx.panel;
    auto& state = cx.agents;
    auto& book = state.book;
    if (a.pick_agent && a.pick_agent != ps.choices.agent) {
        ps.choices.agent = *a.pick_agent;
        // Cleared first, so no chat is open when the agent has no last chat or that chat is no
        // longer in the book.
        book.active.reset();
        if (auto it = ps.choices.last.find(*a.pick_agent); it != ps.choices.last.end() && book.find(it->second))
            book.active = it->second;
        ps.history_open = false;
        ps.renaming.reset();
        book.changed = true;
    }
    if (a.pick_account && ps.choices.agent) choose_agent_account(can_write, cx, *a.pick_account);
    if (a.new_chat) {
        ps.history_open = false;
        new_agent_chat(cx);
        ps.focus_composer = true;
    }
    if (a.open_history) {
        ps.history_open = true;
        ps.search_text.clear();
    }
    if (a.close_history) ps.history_open = false;
    // An id that is no longer in the book is ignored, which also makes the second search below
    // sure to succeed.
    if (a.open_chat && book.find(*a.open_chat)) {
        book.active = *a.open_chat;
        ps.choices.last[book.find(*a.open_chat)->agent] = *a.open_chat;
        ps.history_open = false;
        book.changed = true;
    }
    if (a.delete_chat) {
        const std::uint64_t id = *a.delete_chat;
        state.sessions.erase(id);  // its program ends with it
        std::erase_if(book.chats, [id](const Chat& c) { return c.id == id; });
        // Only when the open chat itself goes does another take its place: the same agent's
        // latest, or none if it has no other.
        if (book.active == id) book.active = latest_chat_of(book, ps.choices.agent.value_or(agent::AgentKind::Claude));
        // Ids are handed out again once the highest chat is gone, so an entry left behind could
        // later lead to a different chat.
        for (auto it = ps.choices.last.begin(); it != ps.choices.last.end();)
            it = it->second == id ? ps.choices.last.erase(it) : std::next(it);
        // Only the open chat's layouts are kept. With no chat open, 0 matches none, as new ids
        // begin at 1.
        ps.layouts.keep_only(book.active.value_or(0));
        book.changed = true;
    }
    if (a.start_rename)
        if (Chat* c = open_agent_chat(cx)) {
            ps.renaming = c->id;
            ps.rename_text = c->title;
        }
    if (a.rename_chat)
        if (Chat* c = book.find(*a.rename_chat)) {
            ps.renaming = c->id;
            ps.rename_text = c->title;
        }
    // Cancelling comes before the new name is taken, so if both arrive in one frame the title
    // stays as it was.
    if (a.cancel_rename) ps.renaming.reset();
    if (a.rename) {
        if (Chat* c = ps.renaming ? book.find(*ps.renaming) : nullptr) {
            const std::string t(base::trim(*a.rename));
            // A blank or unchanged name leaves the title alone and causes no save, but the editing
            // ends in either case.
            if (!t.empty() && t != c->title) {
                c->title = t;
                book.changed = true;
            }
        }
        ps.renaming.reset();
    }
    if (a.check_again) {
        if (ps.choices.agent) {
            // Forgets where the program was found and whether it is signed in. A check under way
            // is dropped too, so that its older answer is not taken for the new one.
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
        // The mode serves new chats and the open one alike, and unlike a model it is passed on
        // even while a turn is running.
        if (Chat* c = open_agent_chat(cx)) set_chat_mode(state, c->id, *a.pick_mode);
        book.changed = true;
    }
    if (a.pick_model) {
        (ps.choices.agent == agent::AgentKind::Codex ? ps.choices.codex_model : ps.choices.model) = *a.pick_model;
        // A running turn keeps its model; an idle chat starts its next turn with the new one.
        if (Chat* c = open_agent_chat(cx); c && !c->busy && c->model != *a.pick_model) {
            c->model = *a.pick_model;
            // The session was begun with the former model, so it is dropped and not used for the
            // next turn. Picking the same model again keeps it.
            state.sessions.erase(c->id);
        }
        book.changed = true;
    }
    if (a.send) {
        submit_agent_message(cx);
        ps.focus_composer = true;
    }
    if (a.stop)
        if (Chat* c = open_agent_chat(cx)) stop_chat_turn(state, c->id);
}

namespace {

// The picked card shrinking into the header's mark while the other card
// slides down and fades out.
void picker_transition_overlay(const AgentPanelState& ps, Painter& p, const ThemePalette& pal, Rect area, float d) {
    // Slow at both ends and fast in between: a progress of 0.25 gives 0.06, 0.5 gives 0.5 and 0.75
    // gives 0.94. It moves the card and the mark.
    const float aw = d < 0.5f ? 4.0f * d * d * d : 1.0f - std::pow(2.0f - 2.0f * d, 3.0f) / 2.0f;
    // The cards' strength falls to 0 by 0.55 of the way, halfway there being already down to
    // 0.125, so the mark travels the last stretch alone.
    const float z = std::pow(1.0f - std::min(d / 0.55f, 1.0f), 3.0f);
    // The other card slides quickly at first: at half time it has gone 24.5 of its 28 pixels.
    const float slide = (1.0f - std::pow(1.0f - d, 3.0f)) * 28.0f;
    auto lerp_rect = [](Rect a, Rect b, float t) {
        return Rect{{a.min.x + (b.min.x - a.min.x) * t, a.min.y + (b.min.y - a.min.y) * t},
                    {a.max.x + (b.max.x - a.max.x) * t, a.max.y + (b.max.y - a.max.y) * t}};
    };
    const auto& t = ps.transition;
    for (const auto& c : ps.picker_cards) {
        // The picked card is left out here, because it is drawn below on its way to the header.
        if (c.agent == t.agent) continue;
        const Rect r{{c.card.min.x, c.card.min.y + slide}, {c.card.max.x, c.card.max.y + slide}};
        p.rect_filled(r, fade(pal[kRaised], z), 14.0f);
        p.rect_stroke(r, fade(pal[kBorder], z), 14.0f, 1.0f);
    }
    // Until the header has noted where its mark is, an 18-pixel square near the panel's top left
    // corner serves as the target.
    const Rect target =
        ps.header_mark_rect.value_or(Rect{{area.min.x, area.min.y + 6.0f}, {area.min.x + 18.0f, area.min.y + 24.0f}});
    // The card ends 6 pixels outside the mark on each side, so an 18-pixel mark gets a 30-pixel
    // frame.
    const Rect grown{{target.min.x - 6.0f, target.min.y - 6.0f}, {target.max.x + 6.0f, target.max.y + 6.0f}};
    const Rect card = lerp_rect(t.card, grown, aw);
    const Rgba colour = agent_colour(t.agent, pal);
    // The corners shrink with the card, from a radius of 14 to 9, in whole pixels.
    p.rect_filled(card, fade(pal[kRaised], z), std::round(14.0f - 5.0f * aw));
    p.rect_stroke(card, fade(colour, 0.7f * z), std::round(14.0f - 5.0f * aw), 1.0f);
    const Rect mark = lerp_rect(t.mark, target, aw);
    // The circle begins at 8/11 of its box and ends filling it: in a box 22 wide the radius is 8
    // at the start. Its colour does not fade, so it stays in sight when the cards are gone.
    p.circle_filled(mark.center(),
                    std::min(mark.width(), mark.height()) * 0.5f * (8.0f / 11.0f + (1.0f - 8.0f / 11.0f) * aw), colour);
}

}  // namespace

// Draws one frame of the panel and applies the clicks at the end, so that all views of a frame see
// the same state. What the panel cannot do itself is returned to the caller.
AgentPanelRequests agent_panel_ui(core::StoreWrite can_write, const AgentContext& cx, PanelEnv& env, Rect area) {
    AgentPanelRequests out;
    auto& ps = cx.panel;
    auto& p = env.painter;
    const auto& pal = env.palette;
    if (ps.restore_clipboard) {
        ImGui::SetClipboardText(ps.restore_clipboard->c_str());
        ps.restore_clipboard.reset();
    }
    if (!chat_store_ready(cx)) {
        p.text({area.min.x + 16.0f, area.min.y + 16.0f}, kApSmallFont, pal[kFaintText], "Loading chats…");
        // No input may come while the chats load, so a repaint is asked for to poll the store
        // again.
        env.ui.request_repaint_after(0.1);
        return out;
    }
    auto& book = cx.agents.book;
    // The dialog's and the clipboard's answers; asked again shortly while awaited.
    if (take_attach_answers(ps, book.composer.attachments, env.now)) env.ui.request_repaint_after(0.2);
    if (take_model_probes(cx)) env.ui.request_repaint_after(0.2);
    for (auto it = ps.agent_model_rx.begin(); it != ps.agent_model_rx.end();) {
        auto model = it->second.try_recv();
        // A receiver stays while its worker may still answer, and is removed after an answer or
        // when the worker ended without one.
        if (!model && !it->second.disconnected()) {
            ++it;
            continue;
        }
        // An answer that names no model adds no entry, so agent_panel_lookup goes on to its next
        // source.
        if (model && *model) ps.agent_models[it->first] = std::move(**model);
        it = ps.agent_model_rx.erase(it);
    }
    AgentPanelActions act;
    ClipScope clip_area(p, area);
    const float d = panel_transition_progress(ps.transition, env.now);
    if (d < 1.0f) env.ui.request_repaint();
    // One of three views is drawn: the picker while no agent is chosen, then the history if open,
    // else the chat.
    if (!ps.choices.agent) {
        agent_picker_view(cx, env, area, act);
    } else if (ps.history_open) {
        chat_history_view(cx, env, area, act);
    } else {
        const Rect header{area.min, {area.max.x, area.min.y + kApHeaderHeight}};
        const Rect agent_switch = chat_header_view(cx, env, header, act);
        float y = header.max.y + 6.0f;
        p.line({area.min.x, y}, {area.max.x, y}, fade(pal[kBorder], 0.6f), 1.0f);
        y += 6.0f;
        // After an agent switch the view below slides up and fades in, from a quarter of the way on.
        const float e = 1.0f - std::pow(1.0f - std::clamp((d - 0.25f) / 0.75f, 0.0f, 1.0f), 3.0f);
        // The offset shrinks from 16 pixels to 0 in steps of 1/32: a progress of 0.625 makes e
        // 0.875 and leaves 2 pixels. Without a transition it is 0.
        y += std::round((1.0f - e) * 16.0f * 32.0f) / 32.0f;
        FadedPainter faded(p, e);
        // Only what is drawn through this environment fades in; the header and the agent menu use
        // `env` and keep their full strength.
        PanelEnv body_env{env.ui, env.fonts, faded, env.palette, env.now};
        if (ps.store_notice) {
            const Rect note{{area.min.x + 8.0f, y}, {area.max.x - 8.0f, y}};
            std::vector<TextRun> runs;
            // The text is laid out before anything is painted, because the box behind it needs its
            // height and has to be drawn first.
            const float h = wrap_pieces(faded, {{*ps.store_notice, kApSmallFont, RunColour::Strong}},
                                        {note.min.x + 8.0f, y + 6.0f}, note.width() - 36.0f, 18.0f, runs);
            const Rect box{{note.min.x, y}, {note.max.x, y + h + 12.0f}};
            faded.rect_filled(box, fade(pal[kWarning], 0.15f), 8.0f);
            for (const auto& r : runs) faded.text(r.pos, r.font, pal[kStrongText], r.text);
            if (agent_glyph_button(body_env,
                                   {{box.max.x - 26.0f, box.min.y + 4.0f}, {box.max.x - 4.0f, box.min.y + 26.0f}},
                                   "agent-notice-x", icon::kX, "Dismiss"))
                ps.store_notice.reset();
            y = box.max.y + 6.0f;
        }
        const Rect body{{area.min.x, y}, area.max};
        const agent::AgentKind agent = *ps.choices.agent;
        const auto& program = agent_cli_location(cx.panel, agent);
        // The chat is reached in stages: the program must be found, then the sign-in gate must let
        // it through. Until then the help or the gate has the body to itself.
        if (!program) {
            agent_install_help(cx, body_env, body, act);
        } else if (agent_sign_in_gate(cx, body_env, body, *program, act)) {
            // Files dropped onto the window while the pointer is over the panel are the panel's.
            if (!cx.dropped_files.empty() && area.contains(pointer_position())) {
                add_attachments(book.composer.attachments, dropped_regular_files(cx.dropped_files));
                // The files are emptied once taken, so they are not attached a second time.
                cx.dropped_files.clear();
            }
            // The composer sits at the bottom and grows with its content, so it is measured first
            // and the transcript gets the space left above it.
            const float ch = agent_composer_height(cx, body.width());
            const Rect composer{{body.min.x + 6.0f, body.max.y - ch - 6.0f}, {body.max.x - 6.0f, body.max.y - 6.0f}};
            Rect transcript{{body.min.x + 6.0f, body.min.y}, {body.max.x - 2.0f, composer.min.y - 10.0f}};
            // The sign-in check gave no answer: said whether or not the chat has messages.
            const SignInStatus& sign_in = ps.sign_in[agent];
            // An unknown answer without a message is not mentioned.
            const bool unsure = sign_in.answer == SignInAnswer::Unknown && !sign_in.message.empty();
            if (Chat* chat = open_agent_chat(cx); chat && !chat->items.empty()) {
                if (unsure)
                    transcript.min.y +=
                        agent_paragraph(body_env, {transcript.min.x + 10.0f, transcript.min.y + 4.0f},
                                        transcript.width() - 20.0f, sign_in.message, kApSmallFont, pal[kFaintText]) +
                        8.0f;
                TranscriptActions t;
                refresh_script_names(cx, ps, env.now);
                TranscriptInputs in{chat, &ps.unfolded_results, &ps.group_expansion, env.now, &ps.script_names};
                // Under an open menu the transcript takes no clicks, but stays in sight.
                ImGui::BeginDisabled(ps.open_menu.has_value());
                transcript_section(env.ui, faded, pal, transcript, in, ps.layouts, t);
                ImGui::EndDisabled();
                // Applied only after the transcript is drawn, since it may add items to the chat
                // or take prompts from the queue that the drawing reads.
                apply_transcript_actions(cx, *chat, t, out);
            } else {
                const std::string hello = "What shall we look at?";
                const Vec2 s = faded.text_size({FontFamily::Semibold, 16.0f}, hello);
                faded.text({transcript.center().x - s.x * 0.5f, transcript.center().y - 20.0f},
                           {FontFamily::Semibold, 16.0f}, pal[kWeakText], hello);
                if (unsure)
                    agent_paragraph(body_env, {transcript.min.x + 16.0f, transcript.center().y + 8.0f},
                                    transcript.width() - 32.0f, sign_in.message, kApSmallFont, pal[kFaintText]);
            }
            agent_composer_view(cx, body_env, composer, act);
        }
        // Drawn after the body so that it lies on top of it; the picker's overlay follows and
        // covers both.
        if (ps.open_menu == kAgentMenu) agent_menu_view(cx, env, agent_switch, act);
        if (ps.transition.kind == PanelTransition::Kind::FromPicker && d < 1.0f)
            picker_transition_overlay(ps, p, pal, area, d);
    }
    clip_area.end();
    // Kept for comparison, so that picking the agent already chosen starts no transition.
    const std::optional<agent::AgentKind> before = ps.choices.agent;
    apply_agent_panel_actions(can_write, cx, act);
    if (act.pick_agent && ps.choices.agent != before) {
        ps.picker_started.reset();
        // A pick that came with a card's place lets the card shrink into the header from there;
        // any other pick only fades the new view in, and its rectangles stay empty.
        ps.transition = {act.picked_card ? PanelTransition::Kind::FromPicker : PanelTransition::Kind::Fade, env.now,
                         act.picked_card ? act.picked_card->first : Rect{},
                         act.picked_card ? act.picked_card->second : Rect{}, *act.pick_agent};
        env.ui.request_repaint();
    }
    return out;
}

}  // namespace orv::app
