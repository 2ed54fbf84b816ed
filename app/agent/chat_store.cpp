/*
 * Turns the chats and the panel's choices into one JSON document and back, and keeps that document
 * in a file under the workspace. Writing builds the JSON by hand, while reading goes through field
 * tables, so a key has to match on both sides. ChatStoreFiles runs one thread that loads the file
 * first and then writes whatever document was handed over last. The panel's side and that thread
 * meet only in the Shared record, under its mutex. A file that cannot be read is moved aside
 * before any save may take its place.
 */
#include "app/agent/chat_store.hpp"

#include "agent/agent_folders.hpp"
#include "app/agent/agent_defaults.hpp"

#include "app/agent/agent_names.hpp"
#include "app/agent/model_names.hpp"

#include "base/diag.hpp"
#include "base/json_read.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "base/unreadable.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <condition_variable>
#include <mutex>

namespace orv::app {

using nlohmann::json;
// Written with its keys in a fixed order.
using out_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChatStoreLogTag = "chats";
// A store is text the program wrote; far beyond this it is not ours.
constexpr std::size_t kChatStoreMaxBytes = std::size_t(1) << 30;
// The pause after a failed save doubles from the first value up to the last: 1, 2, 4, 8, 16, 32
// and then 60 seconds each time.
constexpr std::chrono::milliseconds kChatStoreFirstRetry{1000}, kChatStoreLastRetry{60000};

}  // namespace

// The document's pieces; a named namespace so that their short names meet
// no other file's in a batched build.
namespace chat_store_doc {

using namespace base::json;

// The spelling has to match kAgentNames, which the reader looks names up in; a name changed on one
// side only makes saved files unreadable.
std::string_view agent_name(agent::AgentKind k) { return k == agent::AgentKind::Codex ? "Codex" : "Claude"; }
// Matched on reading by kModeNames, under the same rule as the agent names.
std::string_view mode_name(ChatMode m) { return m == ChatMode::Auto ? "Auto" : "Manual"; }
// Used in both directions: writing indexes it with the AskState, and reading turns the index found
// back into an AskState. Its order must therefore be that of the enum.
constexpr std::string_view kAskStates[] = {"Waiting", "Allowed", "Denied", "Expired"};
// An absent text is written as null, so the key is there either way.
out_json optional_text(const std::optional<std::string>& s) { return s ? out_json(*s) : out_json(); }

out_json usage_json(const Usage& u) {
    out_json o = out_json::object();
    o["input"] = u.input;
    o["output"] = u.output;
    o["cache_read"] = u.cache_read;
    o["cache_write"] = u.cache_write;
    return o;
}
out_json windows_json(const std::vector<Window>& ws) {
    out_json a = out_json::array();
    for (const auto& w : ws) {
        out_json o = out_json::object();
        o["name"] = w.name;
        // A share that is not a finite number comes out of the JSON library as null, which is why
        // the reader of this key accepts null.
        o["used"] = w.used;
        o["resets"] = w.resets;
        a.push_back(std::move(o));
    }
    return a;
}
// Each model is a pair of id and display name without keys, so the order matters: read_models
// takes the first element as the id.
out_json models_json(const std::vector<agent::ModelChoice>& ms) {
    out_json a = out_json::array();
    for (const auto& m : ms) a.push_back(out_json::array({m.model_id, m.display_name}));
    return a;
}
// Writes an item as an object whose one key names its kind, such as {"User": "hello"}. The first
// three kinds hold their data directly, the others an object of fields; read_item relies on the
// same split. The last branch takes every kind not named before it, which today is the note alone,
// so a new kind needs a branch of its own here, a name in kItemNames and a case in read_item.
out_json item_json(const ChatItem& item) {
    return std::visit(
        [](const auto& i) -> out_json {
            using T = std::decay_t<decltype(i)>;
            out_json o = out_json::object();
            if constexpr (std::is_same_v<T, item::User>) o["User"] = i.text;
            else if constexpr (std::is_same_v<T, item::Attached>) o["Attached"] = i.paths;
            else if constexpr (std::is_same_v<T, item::Assistant>) o["Assistant"] = i.text;
            else if constexpr (std::is_same_v<T, item::Tool>) {
                out_json t = out_json::object();
                t["id"] = i.id;
                t["tool"] = i.tool;
                t["label"] = i.label;
                t["result"] = optional_text(i.result);
                t["error"] = i.error;
                o["Tool"] = std::move(t);
            } else if constexpr (std::is_same_v<T, item::Ask>) {
                out_json t = out_json::object();
                t["request"] = i.request;
                t["tool"] = i.tool;
                t["label"] = i.label;
                t["detail"] = i.detail;
                // Values received as the agent sent them, kept as they are.
                t["input"] = i.input;
                t["suggestions"] = i.suggestions;
                // An ask that is still open is stored as Waiting; it becomes Expired only when it
                // is read back.
                t["state"] = kAskStates[std::size_t(i.state)];
                o["Ask"] = std::move(t);
            } else {
                out_json t = out_json::object();
                t["text"] = i.text;
                t["error"] = i.error;
                o["Note"] = std::move(t);
            }
            return o;
        },
        item);
}

out_json chat_json(const Chat& c) {
    out_json o = out_json::object();
    o["id"] = c.id;
    o["agent"] = agent_name(c.agent);
    o["title"] = c.title;
    o["session"] = optional_text(c.session);
    o["created"] = c.created;
    o["updated"] = c.updated;
    o["mode"] = mode_name(c.mode);
    o["model"] = c.model;
    o["model_name"] = c.model_name;
    out_json items = out_json::array();
    for (const auto& i : c.items) items.push_back(item_json(i));
    o["items"] = std::move(items);
    o["usage"] = usage_json(c.usage);
    // Like the share of a window, a cost that is not finite is written as null and read as 0.
    o["cost"] = c.cost;
    o["context"] = c.context;
    o["account"] = optional_text(c.account);
    o["folder"] = c.folder ? out_json(c.folder->string()) : out_json();
    return o;
}

template <class V, class F>
out_json pairs_json(const std::map<agent::AgentKind, V>& m, F&& value) {
    // A map goes out as an array of pairs, for example [["Claude",7],["Codex",9]], because its
    // keys are enum values; read_agent_pairs is the counterpart.
    out_json a = out_json::array();
    for (const auto& [k, v] : m) a.push_back(out_json::array({out_json(agent_name(k)), value(v)}));
    return a;
}

fs::path chat_store_file_impl(const fs::path& workspace) { return workspace / "claude" / "chats.json"; }

// Lays the book and the choices flat in one object, with keys of both mixed; read_store sorts them
// back into the two. A key added here needs its entry in kSavedFields to come back.
std::string store_text(const ChatStoreDoc& doc) {
    const auto& b = doc.book;
    const auto& ch = doc.choices;
    out_json o = out_json::object();
    out_json chats = out_json::array();
    for (const auto& c : b.chats) chats.push_back(chat_json(c));
    o["chats"] = std::move(chats);
    o["active"] = b.active ? out_json(*b.active) : out_json();
    o["mode"] = mode_name(ch.mode);
    o["model"] = ch.model;
    o["limits"] = windows_json(b.limits);
    o["limits_at"] = b.limits_at;
    o["show_usage"] = ch.show_usage;
    o["mode_picked"] = ch.mode_picked;
    o["agent"] = ch.agent ? out_json(agent_name(*ch.agent)) : out_json();
    o["codex_model"] = ch.codex_model;
    o["codex_models"] = models_json(b.codex_models);
    o["claude_models"] = models_json(ch.claude_models);
    o["codex_limits"] = windows_json(b.codex_limits);
    o["last"] = pairs_json(ch.last, [](std::uint64_t id) { return out_json(id); });
    o["defaults"] = pairs_json(b.default_model, [](const std::string& m) { return out_json(m); });
    // Text that is not UTF-8 (a path, an agent's output) is written with
    // replacement characters rather than failing the whole save.
    return o.dump(-1, ' ', false, out_json::error_handler_t::replace);
}

// Reading goes through the strict reader every saved document uses: one
// record table per record, duplicate keys and stray bytes refused, and its
// messages ("invalid length 1, expected a tuple of size 2 at line 1 column 9").

template <class T>
using ReadFn = bool (*)(Reader&, T&);
// A field read by `read`; the document is written by `store_text`, not from these tables.
template <class T>
constexpr Field<T> read_field(std::string_view key, ReadFn<T> read, Need need = Need::Required) {
    // The empty slot is the one for a writer, which no table here has.
    return {key, read, nullptr, need};
}

// The index of the name found is cast straight to AgentKind, so the order must be that of the
// enum.
constexpr std::string_view kAgentNames[] = {"Claude", "Codex"};
// Also cast by index, to ChatMode, so Manual has to stay first.
constexpr std::string_view kModeNames[] = {"Manual", "Auto"};
// The index picks the case in read_item. The first three are the kinds that hold their data
// directly, which the comparison with 3 there depends on; a new name belongs at the end.
constexpr std::string_view kItemNames[] = {"User", "Attached", "Assistant", "Tool", "Ask", "Note"};

bool read_agent(Reader& r, agent::AgentKind& k) {
    std::size_t i = 0;
    // On an unknown name the target keeps its value and the failure ends the whole read.
    if (!read_unit_variant(r, kAgentNames, i)) return false;
    k = agent::AgentKind(i);
    return true;
}
bool read_mode(Reader& r, ChatMode& m) {
    std::size_t i = 0;
    if (!read_unit_variant(r, kModeNames, i)) return false;
    m = ChatMode(i);
    return true;
}
bool read_ask_state(Reader& r, AskState& s) {
    std::size_t i = 0;
    if (!read_unit_variant(r, kAskStates, i)) return false;
    s = AskState(i);
    return true;
}
// Any JSON value, kept as it came (an agent's tool input, its suggestions).
bool read_any(Reader& r, out_json& v) {
    std::string_view text;
    // Takes the raw text of the value first, because the strict reader has no tree of its own to
    // hand out; the JSON library then builds one from that text.
    if (!capture_value(r, text)) return false;
    // Parsing with exceptions off marks bad text as a discarded value, which the next line turns
    // into an error of the reader like any other.
    v = out_json::parse(text, nullptr, false);
    return !v.is_discarded() || r.fail("invalid value");
}

constexpr Field<Usage> kUsageFields[] = {
    read_field<Usage>(
        "input", +[](Reader& r, Usage& u) { return read_json(r, u.input); }),
    read_field<Usage>(
        "output", +[](Reader& r, Usage& u) { return read_json(r, u.output); }),
    read_field<Usage>(
        "cache_read", +[](Reader& r, Usage& u) { return read_json(r, u.cache_read); }),
    read_field<Usage>(
        "cache_write", +[](Reader& r, Usage& u) { return read_json(r, u.cache_write); }),
};
constexpr Record<Usage> kUsageRecord{"struct Usage", kUsageFields};

constexpr Field<Window> kWindowFields[] = {
    read_field<Window>(
        "name", +[](Reader& r, Window& w) { return read_json(r, w.name); }),
    // Written as null when it was not a number.
    read_field<Window>(
        "used", +[](Reader& r, Window& w) { return read_f64_or(r, w.used, 0.0); }),
    read_field<Window>(
        "resets", +[](Reader& r, Window& w) { return read_json(r, w.resets); }),
};
constexpr Record<Window> kWindowRecord{"struct Window", kWindowFields};

bool read_windows(Reader& r, std::vector<Window>& ws) {
    ws.clear();
    // The entry is added before it is filled, so a failing record leaves a half-read one behind.
    // That does no harm, since read_store then returns only the error.
    return read_array(r, [&](Reader& rr) { return read_record(rr, ws.emplace_back(), kWindowRecord); });
}
bool read_models(Reader& r, std::vector<agent::ModelChoice>& ms) {
    ms.clear();
    return read_array(r, [&](Reader& rr) {
        // Read as a plain pair, so an element that is not an array of two texts fails the read.
        std::pair<std::string, std::string> p;
        if (!read_json(rr, p)) return false;
        ms.push_back({std::move(p.first), std::move(p.second)});
        return true;
    });
}
// [agent, value] pairs: "a tuple of size 2" like every pair.
template <class V>
bool read_agent_pairs(Reader& r, std::vector<std::pair<agent::AgentKind, V>>& out) {
    out.clear();
    return read_array(r, [&](Reader& rr) {
        // The pair is walked by hand because its first element has to go through read_agent. The
        // value [] reports length 0 and ["Claude"] length 1, in the wording the reader uses for
        // other pairs.
        if (rr.peek() != '[') return rr.invalid_type("a tuple of size 2");
        if (!rr.enter_array()) return false;
        bool first = true, more = true;
        auto& p = out.emplace_back();
        if (!rr.next_element(first, more)) return false;
        // The closing bracket is consumed before the failure is raised, so the position in the
        // message lies behind the short pair.
        if (!more) return rr.end_array() && rr.fail("invalid length 0, expected a tuple of size 2");
        if (!read_agent(rr, p.first) || !rr.next_element(first, more)) return false;
        if (!more) return rr.end_array() && rr.fail("invalid length 1, expected a tuple of size 2");
        return read_json(rr, p.second) && rr.end_array();
    });
}

// Need::Default marks the keys a stored record may lack; the member then keeps its initial value.
// The other keys of a tool line must be there, or the whole store fails to read.
constexpr Field<item::Tool> kToolFields[] = {
    read_field<item::Tool>(
        "id", +[](Reader& r, item::Tool& t) { return read_json(r, t.id); }),
    read_field<item::Tool>(
        "tool", +[](Reader& r, item::Tool& t) { return read_json(r, t.tool); }, Need::Default),
    read_field<item::Tool>(
        "label", +[](Reader& r, item::Tool& t) { return read_json(r, t.label); }),
    read_field<item::Tool>(
        "result", +[](Reader& r, item::Tool& t) { return read_json(r, t.result); }, Need::Default),
    read_field<item::Tool>(
        "error", +[](Reader& r, item::Tool& t) { return read_json(r, t.error); }),
};
constexpr Record<item::Tool> kToolRecord{"struct variant Item::Tool", kToolFields};

constexpr Field<item::Ask> kAskFields[] = {
    read_field<item::Ask>(
        "request", +[](Reader& r, item::Ask& a) { return read_json(r, a.request); }),
    read_field<item::Ask>(
        "tool", +[](Reader& r, item::Ask& a) { return read_json(r, a.tool); }, Need::Default),
    read_field<item::Ask>(
        "label", +[](Reader& r, item::Ask& a) { return read_json(r, a.label); }),
    read_field<item::Ask>(
        "detail", +[](Reader& r, item::Ask& a) { return read_json(r, a.detail); }),
    read_field<item::Ask>(
        "input", +[](Reader& r, item::Ask& a) { return read_any(r, a.input); }),
    read_field<item::Ask>(
        "suggestions", +[](Reader& r, item::Ask& a) { return read_any(r, a.suggestions); }),
    read_field<item::Ask>(
        "state", +[](Reader& r, item::Ask& a) { return read_ask_state(r, a.state); }),
};
constexpr Record<item::Ask> kAskRecord{"struct variant Item::Ask", kAskFields};

constexpr Field<item::Note> kNoteFields[] = {
    read_field<item::Note>(
        "text", +[](Reader& r, item::Note& n) { return read_json(r, n.text); }),
    read_field<item::Note>(
        "error", +[](Reader& r, item::Note& n) { return read_json(r, n.error); }),
};
constexpr Record<item::Note> kNoteRecord{"struct variant Item::Note", kNoteFields};

// One transcript item: a one-key object {"Kind": data}; no kind is a bare name.
bool read_item(Reader& r, ChatItem& out) {
    VariantTag tag;
    if (!begin_variant(r, kItemNames, tag)) return false;
    // A bare name such as "User" carries no data and is refused; the word passed on only shapes
    // the message.
    if (!tag.object_form) return fail_unit_for_data(r, tag.index < 3 ? "newtype" : "struct");
    bool ok = false;
    switch (tag.index) {
        // Emplace switches the variant to the kind named in the file and returns the new object,
        // so the data is read straight into its place in the transcript.
        case 0: ok = read_json(r, out.emplace<item::User>().text); break;
        case 1: ok = read_json(r, out.emplace<item::Attached>().paths); break;
        case 2: ok = read_json(r, out.emplace<item::Assistant>().text); break;
        case 3: ok = read_record(r, out.emplace<item::Tool>(), kToolRecord); break;
        case 4: {
            auto& a = out.emplace<item::Ask>();
            ok = read_record(r, a, kAskRecord);
            // Nobody waits for an answer any more: the program that asked is gone.
            if (a.state == AskState::Waiting) a.state = AskState::Expired;
            break;
        }
        default: ok = read_record(r, out.emplace<item::Note>(), kNoteRecord); break;
    }
    // The surrounding object is closed only after its data was read, so the first error is the one
    // reported.
    return ok && end_variant(r);
}

bool read_optional_text(Reader& r, std::optional<std::string>& v) { return read_json(r, v); }

// One entry for each key that chat_json writes. A key added later has to be Need::Default, since a
// required one would make the stores already on disk unreadable.
constexpr Field<Chat> kChatFields[] = {
    read_field<Chat>(
        "id", +[](Reader& r, Chat& c) { return read_json(r, c.id); }),
    read_field<Chat>(
        "agent", +[](Reader& r, Chat& c) { return read_agent(r, c.agent); }, Need::Default),
    read_field<Chat>(
        "title", +[](Reader& r, Chat& c) { return read_json(r, c.title); }),
    read_field<Chat>(
        "session", +[](Reader& r, Chat& c) { return read_optional_text(r, c.session); }, Need::Optional),
    read_field<Chat>(
        "created", +[](Reader& r, Chat& c) { return read_json(r, c.created); }),
    read_field<Chat>(
        "updated", +[](Reader& r, Chat& c) { return read_json(r, c.updated); }),
    // A chat keeps the mode it was stored with; one without asks.
    read_field<Chat>(
        "mode", +[](Reader& r, Chat& c) { return read_mode(r, c.mode); }, Need::Default),
    read_field<Chat>(
        "model", +[](Reader& r, Chat& c) { return read_json(r, c.model); }),
    read_field<Chat>(
        "model_name", +[](Reader& r, Chat& c) { return read_json(r, c.model_name); }, Need::Default),
    read_field<Chat>(
        "items",
        +[](Reader& r, Chat& c) {
            c.items.clear();
            return read_array(r, [&](Reader& rr) { return read_item(rr, c.items.emplace_back()); });
        }),
    read_field<Chat>(
        "usage", +[](Reader& r, Chat& c) { return read_record(r, c.usage, kUsageRecord); }),
    read_field<Chat>(
        "cost", +[](Reader& r, Chat& c) { return read_f64_or(r, c.cost, 0.0); }),
    read_field<Chat>(
        "context", +[](Reader& r, Chat& c) { return read_json(r, c.context); }),
    read_field<Chat>(
        "account", +[](Reader& r, Chat& c) { return read_optional_text(r, c.account); }, Need::Default),
    read_field<Chat>(
        "folder",
        +[](Reader& r, Chat& c) {
            // Read as text that may be null; null leaves the chat without a folder.
            std::optional<std::string> f;
            if (!read_json(r, f)) return false;
            if (f) c.folder = fs::path(*f);
            return true;
        },
        Need::Default),
};
constexpr Record<Chat> kChatRecord{"struct Chat", kChatFields};

// The file's record as it stands, before it is installed in the store.
struct Saved {
    // The initial values here are what a store without the key ends up with.
    std::vector<Chat> chats;
    std::optional<std::uint64_t> active;
    ChatMode mode = ChatMode::Manual;
    std::string model;
    std::vector<Window> limits;
    std::int64_t limits_at = 0;
    // While mode_picked is false the stored mode is not used; read_store then falls back to
    // Manual.
    bool show_usage = false, mode_picked = false;
    std::optional<agent::AgentKind> agent;
    std::string codex_model;
    std::vector<agent::ModelChoice> codex_models, claude_models;
    std::vector<Window> codex_limits;
    // Kept as a list in file order, not as a map, so that read_store decides which of two pairs
    // for one agent counts.
    std::vector<std::pair<agent::AgentKind, std::uint64_t>> last;
    std::vector<std::pair<agent::AgentKind, std::string>> defaults;
};

constexpr Field<Saved> kSavedFields[] = {
    read_field<Saved>(
        "chats",
        +[](Reader& r, Saved& s) {
            s.chats.clear();
            return read_array(r, [&](Reader& rr) { return read_record(rr, s.chats.emplace_back(), kChatRecord); });
        }),
    read_field<Saved>(
        "active", +[](Reader& r, Saved& s) { return read_json(r, s.active); }, Need::Optional),
    // Stores of earlier versions may lack these two: asking, and the program's own model.
    read_field<Saved>(
        "mode", +[](Reader& r, Saved& s) { return read_mode(r, s.mode); }, Need::Default),
    read_field<Saved>(
        "model", +[](Reader& r, Saved& s) { return read_json(r, s.model); }, Need::Default),
    read_field<Saved>(
        "limits", +[](Reader& r, Saved& s) { return read_windows(r, s.limits); }, Need::Default),
    read_field<Saved>(
        "limits_at", +[](Reader& r, Saved& s) { return read_json(r, s.limits_at); }, Need::Default),
    read_field<Saved>(
        "show_usage", +[](Reader& r, Saved& s) { return read_json(r, s.show_usage); }, Need::Default),
    read_field<Saved>(
        "mode_picked", +[](Reader& r, Saved& s) { return read_json(r, s.mode_picked); }, Need::Default),
    read_field<Saved>(
        "agent",
        +[](Reader& r, Saved& s) {
            // The flag tells whether a null was there, while a false return means that reading
            // itself failed. A null leaves the agent unset, as if none had been chosen.
            bool was_null = false;
            if (!r.take_null(was_null)) return false;
            if (was_null) return true;
            return read_agent(r, s.agent.emplace());
        },
        Need::Default),
    read_field<Saved>(
        "codex_model", +[](Reader& r, Saved& s) { return read_json(r, s.codex_model); }, Need::Default),
    read_field<Saved>(
        "codex_models", +[](Reader& r, Saved& s) { return read_models(r, s.codex_models); }, Need::Default),
    read_field<Saved>(
        "claude_models", +[](Reader& r, Saved& s) { return read_models(r, s.claude_models); }, Need::Default),
    read_field<Saved>(
        "codex_limits", +[](Reader& r, Saved& s) { return read_windows(r, s.codex_limits); }, Need::Default),
    read_field<Saved>(
        "last", +[](Reader& r, Saved& s) { return read_agent_pairs(r, s.last); }, Need::Default),
    read_field<Saved>(
        "defaults", +[](Reader& r, Saved& s) { return read_agent_pairs(r, s.defaults); }, Need::Default),
};
constexpr Record<Saved> kSavedRecord{"struct Saved", kSavedFields};

// All or nothing: one bad field anywhere returns the reader's message and no document, and
// load_chat_store then sets the file aside. After a successful read the values are put in order,
// so that the rest of the program need not check them again.
base::Result<ChatStoreDoc> read_store(std::string_view bytes) {
    auto saved = read_document<Saved>(bytes, [](Reader& r, Saved& s) { return read_record(r, s, kSavedRecord); });
    if (!saved) return base::fail(saved.error().message);
    Saved& f = *saved;
    ChatStoreDoc doc;
    auto& b = doc.book;
    auto& ch = doc.choices;
    b.chats = std::move(f.chats);
    for (auto& c : b.chats) {
        // A message beyond what one keeps (written before there was a limit) is cut on reading.
        for (auto& i : c.items) {
            if (auto* a = std::get_if<item::Assistant>(&i)) agent::cap_message_text(a->text);
            else if (auto* u = std::get_if<item::User>(&i)) agent::cap_message_text(u->text);
        }
        // Short aliases of Claude models read as their full ids.
        if (c.agent == agent::AgentKind::Claude) c.model = match_known_model(c.model);
    }
    // An open chat that is not in the list is dropped: with chats 3 and 5 and an active 7, nothing
    // is open. The lookup further down relies on this and uses the result of find without a test.
    if (f.active && b.find(*f.active)) b.active = f.active;
    ch.mode_picked = f.mode_picked;
    // A stored Auto counts only together with mode_picked. This is the mode in the choices; each
    // chat keeps the mode of its own record.
    ch.mode = ch.mode_picked ? f.mode : ChatMode::Manual;
    // This is the choice for Claude, so aliases are resolved as for its chats; the Codex choice is
    // kept apart and stays unchanged.
    ch.model = match_known_model(f.model);
    b.limits = std::move(f.limits);
    b.limits_at = f.limits_at;
    ch.show_usage = f.show_usage;
    ch.agent = f.agent;
    ch.codex_model = std::move(f.codex_model);
    b.codex_models = std::move(f.codex_models);
    ch.claude_models = std::move(f.claude_models);
    b.codex_limits = std::move(f.codex_limits);
    // A later pair for the same agent wins.
    for (auto& [k, id] : f.last) ch.last[k] = id;
    // The value is moved out of the list, which is not used again.
    for (auto& [k, m] : f.defaults) b.default_model[k] = std::move(m);
    // The open chat belongs to the chosen agent.
    if (ch.agent && b.active && b.find(*b.active)->agent != *ch.agent) {
        // Example: Codex is chosen while the active chat 3 is one of Claude's. Chat 3 is closed,
        // and the chat noted in last for Codex is opened, provided it is still in the list;
        // otherwise no chat is open.
        b.active.reset();
        if (auto it = ch.last.find(*ch.agent); it != ch.last.end() && b.find(it->second)) b.active = it->second;
    }
    return doc;
}

}  // namespace chat_store_doc

// These three give the functions of the named namespace their outside names; the work is done
// there.
fs::path chat_store_file(const fs::path& workspace) { return chat_store_doc::chat_store_file_impl(workspace); }
std::string chat_store_text(const ChatStoreDoc& doc) { return chat_store_doc::store_text(doc); }
base::Result<ChatStoreDoc> read_chat_store_text(std::string_view bytes) { return chat_store_doc::read_store(bytes); }

// Ends in one of four ways. A missing or blank file gives an empty document without a notice, and
// a readable one gives its chats. An unreadable one is moved aside, with a notice, and new chats
// may be saved in its place. If even the move fails, writable turns false, so that no save
// replaces the only copy.
ChatStoreLoad load_chat_store(const fs::path& workspace) {
    ChatStoreLoad out;
    const fs::path file = chat_store_file(workspace);
    auto read = base::read_own_file(workspace, file, kChatStoreMaxBytes);
    std::optional<std::string> bytes;
    std::string error;
    if (read) {
        // An empty file is what a crash between create and write leaves: nothing to keep.
        if (read->find_first_not_of(" \t\r\n") == std::string::npos) return out;
        auto doc = read_chat_store_text(*read);
        if (doc) {
            out.doc = std::move(*doc);
            return out;
        }
        error = doc.error().message;
    } else {
        // No file yet is the normal first start and not worth a notice; every other read error
        // goes on to the move below.
        if (read.error().kind == base::FileReadError::Kind::Missing) return out;
        error = read.error().text;
    }
    // Keep what did not read where no save goes, under the first free name
    // (whatever stood there is moved whole, a link as a link).
    fs::path aside = file;
    aside.replace_filename(base::set_aside_key(file.filename().string()));
    // A name that cannot be looked at counts as taken, so that nothing unknown is chosen as a
    // target.
    const auto taken = [&](const fs::path& p) {
        auto there = base::look_at_own_file(workspace, p);
        return !there || there->kind != base::OwnEntry::Kind::Missing;
    };
    // The plain name is tried first, then the same with -2, -3 and so on; the upper bound makes
    // sure that the loop ends.
    for (int n = 2; taken(aside) && n < 1000; ++n)
        aside.replace_filename(base::set_aside_key(file.filename().string()) + "-" + std::to_string(n));
    // Only the file name is handed over, as the file stays in its folder.
    if (auto moved = base::move_own_file(workspace, file, aside.filename().string()); !moved) {
        base::write_log_line(kChatStoreLogTag, fmt::format("{} couldn't be read ({}) nor moved aside ({})",
                                                           file.string(), error, moved.error()));
        out.notice = "Your saved chats couldn't be read (" + error + "). They stay in " + file.string() +
                     " and new chats are not saved until it is moved away.";
        // The writer thread reads this flag and drops the documents it is given while it is false.
        out.writable = false;
        return out;
    }
    base::write_log_line(kChatStoreLogTag, fmt::format("{} couldn't be read ({}); it is kept as {}", file.string(),
                                                       error, aside.string()));
    out.notice = "Your saved chats couldn't be read (" + error + "). The file is kept as " + aside.string() + ".";
    return out;
}

base::Result<void> write_chat_store(const fs::path& workspace, std::string_view text) {
    base::WriteOptions options;
    // The name is fixed, so two writers at once would meet on the same temporary file.
    // ChatStoreFiles writes from its one thread only.
    options.temp_name = "chats.json.tmp";
    const fs::path file = chat_store_file(workspace);
    if (auto written = base::write_own_file(workspace, file, text, options); !written)
        return base::fail("couldn't save " + file.string() + ": " + written.error());
    return {};
}

// What the owner and the writer thread share. The mutex guards all of it except the thread itself,
// which only the owner starts and joins.
struct ChatStoreFiles::Shared {
    std::mutex m;
    std::condition_variable cv;
    // Filled once by the thread and moved out by take_loaded.
    std::optional<ChatStoreLoad> loaded;
    // Stays true after the result was taken, so flush can still tell that loading is over.
    bool load_done = false;
    // Holds one document, not a queue: each is the complete store, so a newer one simply replaces
    // one not yet written.
    std::optional<ChatStoreDoc> pending;
    // True while a document has left pending but is not on disk yet; without it flush would report
    // such a document as done.
    bool writing = false;
    // Set by each failed write and cleared when take_failure reports it.
    bool failed = false;
    bool stop = false;
    bool writable = true;
    base::NamedThread thread;
};

ChatStoreFiles::ChatStoreFiles(fs::path workspace, std::map<agent::AgentKind, std::string> accounts,
                               agent::EnvLookup env)
    : file_(chat_store_file(workspace)), shared_(std::make_shared<Shared>()) {
    // The thread holds a plain pointer to the shared record, which stays valid because the
    // destructor joins the thread before the record is released.
    shared_->thread = base::NamedThread("chat-store", [s = shared_.get(), workspace = std::move(workspace),
                                                       accounts = std::move(accounts), env = std::move(env)] {
        // The chosen folders are set before the default models are looked up, since those come
        // from the settings of the agents' programs.
        for (const auto& [kind, folder] : accounts) agent::set_agent_config_dir(kind, folder);
        auto load = load_chat_store(workspace);
        load.agent_models = agent_default_models(env);
        // The lock is taken only now, so a frame that asks take_loaded does not wait for the disk
        // meanwhile.
        std::unique_lock lock(s->m);
        s->writable = load.writable;
        s->loaded = std::move(load);
        s->load_done = true;
        s->cv.notify_all();
        auto retry = kChatStoreFirstRetry;
        for (;;) {
            s->cv.wait(lock, [&] { return s->stop || s->pending; });
            // Pending is tested rather than stop, so a document handed over just before the end is
            // still written; the thread leaves here once nothing is left.
            if (!s->pending) return;
            ChatStoreDoc doc = std::move(*s->pending);
            // Moving from an optional leaves it engaged, so it has to be cleared, or the same turn
            // would come again with an empty document.
            s->pending.reset();
            if (!s->writable) continue;
            // Set under the same lock that cleared pending, so flush never sees a moment in which
            // both say idle.
            s->writing = true;
            // Building the text and writing the file run without the lock, so save returns at once
            // even while the disk is slow.
            lock.unlock();
            auto written = write_chat_store(workspace, chat_store_text(doc));
            if (!written)
                base::write_log_line(kChatStoreLogTag, "The chats couldn't be saved: " + written.error().message);
            lock.lock();
            s->writing = false;
            // Wakes a waiting flush, which cannot look before this thread lets go of the lock; by
            // then a failed document is back in pending.
            s->cv.notify_all();
            if (written) {
                retry = kChatStoreFirstRetry;
                continue;
            }
            // Tried again later, unless a newer document comes first.
            s->failed = true;
            // A document that came during the write is newer and stays; only if there is none does
            // the failed one go back.
            if (!s->pending) s->pending = std::move(doc);
            // When the store is closing, one failed try is the last, so that a broken disk cannot
            // hold up the exit.
            if (s->stop) return;
            // Only stop cuts the pause short. A document saved meanwhile takes the place in
            // pending and is written when the pause is over.
            s->cv.wait_for(lock, retry, [&] { return s->stop; });
            retry = std::min(retry * 2, kChatStoreLastRetry);
            if (s->stop) return;
        }
    });
}

ChatStoreFiles::~ChatStoreFiles() {
    {
        std::lock_guard lock(shared_->m);
        shared_->stop = true;
        shared_->cv.notify_all();
    }
    // Joined after the lock is released, since the thread needs the mutex to see stop. The join
    // lasts until a write under way has ended.
    shared_->thread.join();
}

// Gives the result of loading exactly once: nothing while the thread still reads, then the load,
// then nothing again.
std::optional<ChatStoreLoad> ChatStoreFiles::take_loaded() {
    std::lock_guard lock(shared_->m);
    if (taken_ || !shared_->load_done) return std::nullopt;
    taken_ = true;
    return std::move(shared_->loaded);
}

// True once the result has been taken, not as soon as the thread has read the file, so the chats
// are not used before they are installed.
bool ChatStoreFiles::loaded() const { return taken_; }

// Takes the whole document by value and leaves the writing to the thread; a failure shows up later
// through take_failure.
void ChatStoreFiles::save(ChatStoreDoc doc) {
    std::lock_guard lock(shared_->m);
    shared_->pending = std::move(doc);
    shared_->cv.notify_all();
}

bool ChatStoreFiles::take_failure() {
    std::lock_guard lock(shared_->m);
    // Read and cleared in one step, so each report covers the failures since the last one.
    return std::exchange(shared_->failed, false);
}

// Waits until loading is over and no document is pending or being written, and returns false if
// the limit passes first. While writes keep failing the document goes back to pending, so the wait
// runs out.
bool ChatStoreFiles::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->m);
    return shared_->cv.wait_for(lock, limit,
                                [&] { return shared_->load_done && !shared_->pending && !shared_->writing; });
}

}  // namespace orv::app
