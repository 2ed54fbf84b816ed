#include "agent/session_pump.hpp"

#include "agent/json_fields.hpp"
#include "agent/tools/results.hpp"
#include "agent/tools/server.hpp"
#include "agent/turns.hpp"
#include "base/text.hpp"

#include <algorithm>

namespace orv::agent {

using nlohmann::json;

namespace {

// While a turn streams, the chats are still saved, at most this often.
constexpr auto kBusySaveInterval = std::chrono::seconds(5);

std::string text_member(const json& input, const char* key) { return detail::text_of(detail::member(input, key)); }

// The first `keep` lines, each after `prefix`, then how many were left out.
std::string first_lines(std::string_view text, std::size_t keep, std::string_view prefix, std::string_view joiner) {
    // A last line feed ends the last line; it starts no empty one.
    const auto lines = base::text_lines(text);
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < keep; ++i) {
        if (i) out += joiner;
        out += prefix;
        out += lines[i];
    }
    if (lines.size() > keep) out += std::string(joiner) + "… " + std::to_string(lines.size() - keep) + " more lines";
    return out;
}

std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (unsigned char)c >= 0x80;
}

void expire_asks(Chat& chat) {
    for (auto& i : chat.items)
        if (auto* ask = std::get_if<item::Ask>(&i); ask && ask->state == AskState::Waiting)
            ask->state = AskState::Expired;
}

}  // namespace

bool contains_word(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool left = at == 0 || !is_word_char(text[at - 1]);
        const bool right = at + word.size() >= text.size() || !is_word_char(text[at + word.size()]);
        if (left && right) return true;
    }
    return false;
}

std::string permission_detail(std::string_view tool, const json& input, std::string_view reason) {
    if (auto diff = text_member(input, "diff"); !diff.empty()) return diff;
    if (tool == "Bash" || tool == "PowerShell") return text_member(input, "command");
    if (tool == "Edit") {
        const auto old_part = first_lines(text_member(input, "old_string"), 12, "- ", "\n");
        const auto new_part = first_lines(text_member(input, "new_string"), 12, "+ ", "\n");
        return trim_end(old_part + "\n" + new_part);
    }
    if (tool == "Write") return first_lines(text_member(input, "content"), 14, "", "\n");
    if (tool == "WebFetch") return text_member(input, "url");
    if (!reason.empty()) return std::string(reason);
    return json_pretty(input);
}

std::string agent_stopped_note(AgentKind kind, std::string_view tail) {
    const std::string agent(display_name(kind));
    const std::string lower = base::to_lower(tail);
    for (std::string_view w : {"login", "log in", "auth", "api key"})
        if (contains_word(lower, w))
            return agent + " isn't signed in. Run " + std::string(program_name(kind)) +
                   " in a terminal once to sign in, then try again.";
    if (!tail.empty()) return agent + " stopped: " + std::string(tail);
    return agent + " stopped unexpectedly. Send your message again to pick up where it left off.";
}

void apply_agent_event(AgentState& state, AgentHost& host, Chat& chat, AgentEvent ev) {
    auto& items = chat.items;
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, event::SessionStarted>) {
                chat.session = e.session_id;
                chat.model_name = e.model;
                if (chat.model.empty() && !e.model.empty()) state.book.default_model[chat.agent] = e.model;
            } else if constexpr (std::is_same_v<T, event::MessageStarted>) {
                auto* last = items.empty() ? nullptr : std::get_if<item::Assistant>(&items.back());
                if (!last || !last->text.empty()) items.push_back(item::Assistant{});
            } else if constexpr (std::is_same_v<T, event::TextDelta>) {
                auto* last = items.empty() ? nullptr : std::get_if<item::Assistant>(&items.back());
                if (!last) last = &std::get<item::Assistant>(items.emplace_back(item::Assistant{}));
                append_message_text(last->text, e.text);
            } else if constexpr (std::is_same_v<T, event::ToolStarted>) {
                if (auto label = tool_activity_text(e.name, e.input, false))
                    items.push_back(item::Tool{e.id, e.name, std::move(*label), std::nullopt, false});
            } else if constexpr (std::is_same_v<T, event::ToolFinished>) {
                for (auto it = items.rbegin(); it != items.rend(); ++it)
                    if (auto* t = std::get_if<item::Tool>(&*it); t && t->id == e.id) {
                        t->result = std::move(e.text);
                        t->error = e.is_error;
                        break;
                    }
            } else if constexpr (std::is_same_v<T, event::UsageUpdate>) {
                chat.context = e.usage.input + e.usage.cache_read + e.usage.cache_write;
            } else if constexpr (std::is_same_v<T, event::TurnEnded>) {
                chat.usage.input += e.usage.input;
                chat.usage.output += e.usage.output;
                chat.usage.cache_read += e.usage.cache_read;
                chat.usage.cache_write += e.usage.cache_write;
                chat.cost += e.cost;
                chat.busy = false;
                chat.updated = host.now_ms();
                if (e.failed) items.push_back(item::Note{std::move(e.note), true});
                expire_asks(chat);
                drop_empty_notes(items);
            } else if constexpr (std::is_same_v<T, event::PermissionAsk>) {
                auto label = tool_activity_text(e.tool, e.input, true).value_or(e.tool);
                auto detail = permission_detail(e.tool, e.input, e.reason);
                items.emplace_back(item::Ask{e.call_key, e.tool, std::move(label), std::move(detail),
                                             std::move(e.input), std::move(e.suggestions), AskState::Waiting});
            } else if constexpr (std::is_same_v<T, event::AskCancelled>) {
                for (auto& i : items)
                    if (auto* ask = std::get_if<item::Ask>(&i);
                        ask && ask->request == e.call_key && ask->state == AskState::Waiting)
                        ask->state = AskState::Expired;
            } else if constexpr (std::is_same_v<T, event::Unreadable>) {
                // A burst of such lines leaves one note.
                std::string note(!e.too_long  ? (e.question ? kUnreadableQuestionNote : kUnreadableCallNote)
                                 : e.stuck    ? kTooLongUnansweredNote
                                 : !e.request ? kTooLongMessageNote
                                 : e.question ? kTooLongQuestionNote
                                              : kTooLongCallNote);
                const auto* last = items.empty() ? nullptr : std::get_if<item::Note>(&items.back());
                if (!last || last->text != note) items.push_back(item::Note{std::move(note), true});
                if (e.stuck) {
                    // Nothing waits for an answer that will not come: the turn ends here.
                    chat.busy = false;
                    chat.updated = host.now_ms();
                    expire_asks(chat);
                }
            } else if constexpr (std::is_same_v<T, event::Exited>) {
                if (chat.busy) items.push_back(item::Note{agent_stopped_note(chat.agent, e.stderr_tail), true});
                chat.busy = false;
                expire_asks(chat);
                drop_empty_notes(items);
            }
        },
        ev);
    state.book.changed = true;
}

namespace {

bool holds_question(const Chat& chat, const std::string& key) {
    if (key.empty()) return false;
    for (const auto& i : chat.items)
        if (const auto* ask = std::get_if<item::Ask>(&i); ask && ask->request == key) return true;
    return false;
}

}  // namespace

void handle_agent_events(core::StoreWrite can_write, AgentState& state, AgentHost& host,
                         std::vector<std::pair<std::uint64_t, AgentEvent>>& drained) {
    for (auto& [id, ev] : drained) {
        if (auto* mcp = std::get_if<event::McpRequest>(&ev)) {
            answer_tool_request(can_write, state, host, id, *mcp);
            continue;
        }
        if (auto* dropped = std::get_if<event::Unreadable>(&ev)) {
            // An id read from a cut line may be another request's: one the chat
            // asks the user is left to the user's answer.
            if (const Chat* asking = state.book.find(id); asking && holds_question(*asking, dropped->call_key))
                dropped->call_key.clear();
            if (auto it = state.sessions.find(id); it != state.sessions.end()) answer_unreadable(it->second, *dropped);
        }
        // A question whose id was answered already (from a line cut at the bound) is not asked again.
        if (auto* ask = std::get_if<event::PermissionAsk>(&ev))
            if (auto it = state.sessions.find(id);
                it != state.sessions.end() && already_answered(it->second, ask->call_key))
                continue;
        if (auto* limits = std::get_if<event::Limits>(&ev)) {
            const Chat* chat = state.book.find(id);
            (chat && chat->agent == AgentKind::Codex ? state.book.codex_limits : state.book.limits) =
                std::move(limits->windows);
            state.book.limits_at = host.now_ms();
            state.book.changed = true;
            continue;
        }
        if (auto* models = std::get_if<event::Models>(&ev)) {
            state.book.codex_models = std::move(models->models);
            state.book.changed = true;
            continue;
        }
        Chat* chat = state.book.find(id);
        if (!chat) continue;
        const bool is_exit = std::holds_alternative<event::Exited>(ev);
        const bool turn_ended = std::holds_alternative<event::TurnEnded>(ev);
        apply_agent_event(state, host, *chat, std::move(ev));
        if (is_exit) {
            merge_queued_messages(state, id);
            state.sessions.erase(id);
            host.forget_sign_in(chat->agent);
        } else if (turn_ended) {
            send_queued_turn(state, host, id);
        }
    }
}

void agent_session_pump(core::StoreWrite can_write, AgentState& state, AgentHost& host) {
    if (!state.pending.empty()) resume_pending_calls(can_write, state, host);
    const auto now = host.mono();
    auto save = [&] {
        if (!state.book.changed) return;
        // A busy chat does not hold back saving the others; it is saved
        // with them, at most every few seconds while it streams.
        if (state.book.any_busy() && now - state.last_save < kBusySaveInterval) return;
        host.save_chats(state.book);
        state.book.changed = false;
        state.last_save = now;
    };
    if (state.sessions.empty()) {
        save();
        return;
    }
    std::vector<std::pair<std::uint64_t, AgentEvent>> drained;
    for (auto& [id, session] : state.sessions)
        while (auto e = session.events().try_recv()) drained.emplace_back(id, std::move(*e));
    handle_agent_events(can_write, state, host, drained);
    std::erase_if(state.sessions, [&](const auto& entry) {
        if (state.book.active == entry.first) return false;
        const Chat* chat = state.book.find(entry.first);
        return !(chat && chat->busy);
    });
    save();
}

}  // namespace orv::agent
