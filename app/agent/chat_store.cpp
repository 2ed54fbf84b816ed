#include "app/agent/chat_store.hpp"

#include "agent/agent_folders.hpp"
#include "app/agent/agent_defaults.hpp"

#include "app/agent/agent_names.hpp"
#include "app/agent/model_names.hpp"

#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "base/unreadable.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <fstream>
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
constexpr std::chrono::milliseconds kChatStoreFirstRetry{1000}, kChatStoreLastRetry{60000};

}  // namespace

// The document's pieces; a named namespace so that their short names meet
// no other file's in a batched build.
namespace chat_store_doc {

struct BadStore {
    std::string what;
};

[[noreturn]] void bad(std::string what) { throw BadStore{std::move(what)}; }

const json& need(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) bad(fmt::format("\"{}\" is missing", key));
    return *it;
}
const json* opt(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : &*it;
}
std::string text(const json& v, const char* what) {
    if (!v.is_string()) bad(fmt::format("\"{}\" is not a text", what));
    return v.get<std::string>();
}
std::uint64_t count(const json& v, const char* what) {
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
        bad(fmt::format("\"{}\" is not a whole number of 0 or more", what));
    return v.get<std::uint64_t>();
}
std::int64_t whole(const json& v, const char* what) {
    if (!v.is_number_integer()) bad(fmt::format("\"{}\" is not a whole number", what));
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) bad(fmt::format("\"{}\" is too large", what));
    return v.get<std::int64_t>();
}
bool flag(const json& v, const char* what) {
    if (!v.is_boolean()) bad(fmt::format("\"{}\" is not true or false", what));
    return v.get<bool>();
}
double number(const json& v, const char* what) {
    if (!v.is_number()) bad(fmt::format("\"{}\" is not a number", what));
    return v.get<double>();
}
const json& array(const json& v, const char* what) {
    if (!v.is_array()) bad(fmt::format("\"{}\" is not a list", what));
    return v;
}

std::string_view agent_name(agent::AgentKind k) { return k == agent::AgentKind::Codex ? "Codex" : "Claude"; }
agent::AgentKind read_agent(const json& v) {
    const std::string s = text(v, "agent");
    if (s == "Claude") return agent::AgentKind::Claude;
    if (s == "Codex") return agent::AgentKind::Codex;
    bad("unknown agent \"" + s + "\"");
}
std::string_view mode_name(ChatMode m) { return m == ChatMode::Auto ? "Auto" : "Manual"; }
ChatMode read_mode(const json& v) {
    const std::string s = text(v, "mode");
    if (s == "Manual") return ChatMode::Manual;
    if (s == "Auto") return ChatMode::Auto;
    bad("unknown mode \"" + s + "\"");
}
constexpr std::string_view kAskStates[] = {"Waiting", "Allowed", "Denied", "Expired"};
AskState read_ask_state(const json& v) {
    const std::string s = text(v, "state");
    for (std::size_t i = 0; i < std::size(kAskStates); ++i)
        if (s == kAskStates[i]) return AskState(i);
    bad("unknown question state \"" + s + "\"");
}

out_json optional_text(const std::optional<std::string>& s) { return s ? out_json(*s) : out_json(); }

out_json usage_json(const Usage& u) {
    out_json o = out_json::object();
    o["input"] = u.input;
    o["output"] = u.output;
    o["cache_read"] = u.cache_read;
    o["cache_write"] = u.cache_write;
    return o;
}
Usage read_usage(const json& o) {
    if (!o.is_object()) bad("a usage is not an object");
    return {count(need(o, "input"), "input"), count(need(o, "output"), "output"),
            count(need(o, "cache_read"), "cache_read"), count(need(o, "cache_write"), "cache_write")};
}

out_json windows_json(const std::vector<Window>& ws) {
    out_json a = out_json::array();
    for (const auto& w : ws) {
        out_json o = out_json::object();
        o["name"] = w.name;
        o["used"] = w.used;
        o["resets"] = w.resets;
        a.push_back(std::move(o));
    }
    return a;
}
std::vector<Window> read_windows(const json* v) {
    std::vector<Window> out;
    if (!v) return out;
    for (const auto& o : array(*v, "limits")) {
        if (!o.is_object()) bad("a limit is not an object");
        out.push_back({text(need(o, "name"), "name"), number(need(o, "used"), "used"), whole(need(o, "resets"), "resets")});
    }
    return out;
}

out_json models_json(const std::vector<agent::ModelChoice>& ms) {
    out_json a = out_json::array();
    for (const auto& m : ms) a.push_back(out_json::array({m.model_id, m.display_name}));
    return a;
}
std::vector<agent::ModelChoice> read_models(const json* v) {
    std::vector<agent::ModelChoice> out;
    if (!v) return out;
    for (const auto& p : array(*v, "models")) {
        if (!p.is_array() || p.size() != 2) bad("a model is not a pair");
        out.push_back({text(p[0], "model"), text(p[1], "model name")});
    }
    return out;
}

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
                t["input"] = out_json::parse(i.input.dump(-1, ' ', false, json::error_handler_t::replace));
                t["suggestions"] = out_json::parse(i.suggestions.dump(-1, ' ', false, json::error_handler_t::replace));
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

ChatItem read_item(const json& o) {
    if (!o.is_object() || o.size() != 1) bad("an item is not an object of one kind");
    // The object's own iterator: the items() view's element dies with its statement.
    const auto first = o.begin();
    const std::string& kind = first.key();
    const json& v = first.value();
    if (kind == "User") return item::User{text(v, "User")};
    if (kind == "Assistant") return item::Assistant{text(v, "Assistant")};
    if (kind == "Attached") {
        item::Attached a;
        for (const auto& p : array(v, "Attached")) a.paths.push_back(text(p, "Attached"));
        return a;
    }
    if (!v.is_object()) bad("the item \"" + kind + "\" is not an object");
    if (kind == "Tool") {
        item::Tool t;
        t.id = text(need(v, "id"), "id");
        if (auto* tool = opt(v, "tool")) t.tool = text(*tool, "tool");
        t.label = text(need(v, "label"), "label");
        if (auto* r = opt(v, "result")) t.result = text(*r, "result");
        t.error = flag(need(v, "error"), "error");
        return t;
    }
    if (kind == "Ask") {
        item::Ask a;
        a.request = text(need(v, "request"), "request");
        if (auto* tool = opt(v, "tool")) a.tool = text(*tool, "tool");
        a.label = text(need(v, "label"), "label");
        a.detail = text(need(v, "detail"), "detail");
        a.input = need(v, "input");
        a.suggestions = need(v, "suggestions");
        a.state = read_ask_state(need(v, "state"));
        // Nobody waits for an answer any more: the program that asked is gone.
        if (a.state == AskState::Waiting) a.state = AskState::Expired;
        return a;
    }
    if (kind == "Note") return item::Note{text(need(v, "text"), "text"), flag(need(v, "error"), "error")};
    bad("unknown item kind \"" + kind + "\"");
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
    o["cost"] = c.cost;
    o["context"] = c.context;
    o["account"] = optional_text(c.account);
    o["folder"] = c.folder ? out_json(c.folder->string()) : out_json();
    return o;
}

Chat read_chat(const json& o) {
    if (!o.is_object()) bad("a chat is not an object");
    Chat c;
    c.id = count(need(o, "id"), "id");
    if (auto* a = opt(o, "agent")) c.agent = read_agent(*a);
    c.title = text(need(o, "title"), "title");
    if (auto* s = opt(o, "session")) c.session = text(*s, "session");
    c.created = whole(need(o, "created"), "created");
    c.updated = whole(need(o, "updated"), "updated");
    // A chat keeps the mode it was stored with; one without asks.
    if (auto* m = opt(o, "mode")) c.mode = read_mode(*m);
    c.model = text(need(o, "model"), "model");
    if (auto* n = opt(o, "model_name")) c.model_name = text(*n, "model_name");
    for (const auto& i : array(need(o, "items"), "items")) c.items.push_back(read_item(i));
    c.usage = read_usage(need(o, "usage"));
    c.cost = number(need(o, "cost"), "cost");
    c.context = count(need(o, "context"), "context");
    if (auto* a = opt(o, "account")) c.account = text(*a, "account");
    if (auto* f = opt(o, "folder")) c.folder = fs::path(text(*f, "folder"));
    return c;
}

template <class V, class F>
out_json pairs_json(const std::map<agent::AgentKind, V>& m, F&& value) {
    out_json a = out_json::array();
    for (const auto& [k, v] : m) a.push_back(out_json::array({out_json(agent_name(k)), value(v)}));
    return a;
}

fs::path chat_store_file_impl(const fs::path& workspace) { return workspace / "claude" / "chats.json"; }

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

base::Result<ChatStoreDoc> read_store(std::string_view bytes) {
    try {
        const json o = json::parse(bytes);
        if (!o.is_object()) bad("the store is not an object");
        ChatStoreDoc doc;
        auto& b = doc.book;
        auto& ch = doc.choices;
        for (const auto& c : array(need(o, "chats"), "chats")) b.chats.push_back(read_chat(c));
        if (auto* a = opt(o, "active")) {
            const auto id = count(*a, "active");
            if (b.find(id)) b.active = id;
        }
        if (auto* m = opt(o, "mode")) ch.mode = read_mode(*m);
        if (auto* p = opt(o, "mode_picked")) ch.mode_picked = flag(*p, "mode_picked");
        if (!ch.mode_picked) ch.mode = ChatMode::Manual;
        // Short aliases of Claude models read as their full ids.
        if (auto* m = opt(o, "model")) ch.model = match_known_model(text(*m, "model"));
        for (auto& c : b.chats)
            if (c.agent == agent::AgentKind::Claude) c.model = match_known_model(c.model);
        b.limits = read_windows(opt(o, "limits"));
        if (auto* t = opt(o, "limits_at")) b.limits_at = whole(*t, "limits_at");
        if (auto* s = opt(o, "show_usage")) ch.show_usage = flag(*s, "show_usage");
        if (auto* a = opt(o, "agent")) ch.agent = read_agent(*a);
        if (auto* m = opt(o, "codex_model")) ch.codex_model = text(*m, "codex_model");
        b.codex_models = read_models(opt(o, "codex_models"));
        ch.claude_models = read_models(opt(o, "claude_models"));
        b.codex_limits = read_windows(opt(o, "codex_limits"));
        if (auto* last = opt(o, "last"))
            for (const auto& p : array(*last, "last")) {
                if (!p.is_array() || p.size() != 2) bad("an entry of \"last\" is not a pair");
                ch.last[read_agent(p[0])] = count(p[1], "last");
            }
        if (auto* defaults = opt(o, "defaults"))
            for (const auto& p : array(*defaults, "defaults")) {
                if (!p.is_array() || p.size() != 2) bad("an entry of \"defaults\" is not a pair");
                b.default_model[read_agent(p[0])] = text(p[1], "defaults");
            }
        // The open chat belongs to the chosen agent.
        if (ch.agent && b.active && b.find(*b.active)->agent != *ch.agent) {
            b.active.reset();
            if (auto it = ch.last.find(*ch.agent); it != ch.last.end() && b.find(it->second)) b.active = it->second;
        }
        return doc;
    } catch (const BadStore& e) {
        return base::fail(e.what);
    } catch (const json::exception& e) {
        return base::fail(e.what());
    }
}

}  // namespace chat_store_doc

fs::path chat_store_file(const fs::path& workspace) { return chat_store_doc::chat_store_file_impl(workspace); }
std::string chat_store_text(const ChatStoreDoc& doc) { return chat_store_doc::store_text(doc); }
base::Result<ChatStoreDoc> read_chat_store_text(std::string_view bytes) { return chat_store_doc::read_store(bytes); }

ChatStoreLoad load_chat_store(const fs::path& file) {
    ChatStoreLoad out;
    auto read = base::read_regular_file(file, kChatStoreMaxBytes);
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
        if (read.error().kind == base::FileReadError::Kind::Missing) return out;
        error = read.error().text;
    }
    // Keep what did not read where no save goes, under the first free name.
    fs::path aside = file;
    aside.replace_filename(base::set_aside_key(file.filename().string()));
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n)
        aside.replace_filename(base::set_aside_key(file.filename().string()) + "-" + std::to_string(n));
    fs::rename(file, aside, ec);
    if (ec) {
        base::write_log_line(kChatStoreLogTag, fmt::format("{} couldn't be read ({}) nor moved aside ({})", file.string(), error, ec.message()));
        out.notice = "Your saved chats couldn't be read (" + error + "). They stay in " + file.string() +
                     " and new chats are not saved until it is moved away.";
        out.writable = false;
        return out;
    }
    base::write_log_line(kChatStoreLogTag, fmt::format("{} couldn't be read ({}); it is kept as {}", file.string(), error, aside.string()));
    out.notice = "Your saved chats couldn't be read (" + error + "). The file is kept as " + aside.string() + ".";
    return out;
}

base::Result<void> write_chat_store(const fs::path& file, std::string_view text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return base::fail("couldn't create " + tmp.string());
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return base::fail("couldn't write " + tmp.string());
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) return base::fail("couldn't replace " + file.string() + ": " + ec.message());
    return {};
}

struct ChatStoreFiles::Shared {
    std::mutex m;
    std::condition_variable cv;
    std::optional<ChatStoreLoad> loaded;
    bool load_done = false;
    std::optional<ChatStoreDoc> pending;
    bool writing = false;
    bool failed = false;
    bool stop = false;
    bool writable = true;
    base::NamedThread thread;
};

ChatStoreFiles::ChatStoreFiles(fs::path file, std::map<agent::AgentKind, std::string> accounts, agent::EnvLookup env)
    : file_(std::move(file)), shared_(std::make_shared<Shared>()) {
    shared_->thread = base::NamedThread("chat-store", [s = shared_.get(), file = file_, accounts = std::move(accounts),
                                                       env = std::move(env)] {
        for (const auto& [kind, folder] : accounts) agent::set_agent_config_dir(kind, folder);
        auto load = load_chat_store(file);
        load.agent_models = agent_default_models(env);
        std::unique_lock lock(s->m);
        s->writable = load.writable;
        s->loaded = std::move(load);
        s->load_done = true;
        s->cv.notify_all();
        auto retry = kChatStoreFirstRetry;
        for (;;) {
            s->cv.wait(lock, [&] { return s->stop || s->pending; });
            if (!s->pending) return;
            ChatStoreDoc doc = std::move(*s->pending);
            s->pending.reset();
            if (!s->writable) continue;
            s->writing = true;
            lock.unlock();
            auto written = write_chat_store(file, chat_store_text(doc));
            if (!written) base::write_log_line(kChatStoreLogTag, "The chats couldn't be saved: " + written.error().message);
            lock.lock();
            s->writing = false;
            s->cv.notify_all();
            if (written) {
                retry = kChatStoreFirstRetry;
                continue;
            }
            // Tried again later, unless a newer document comes first.
            s->failed = true;
            if (!s->pending) s->pending = std::move(doc);
            if (s->stop) return;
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
    shared_->thread.join();
}

std::optional<ChatStoreLoad> ChatStoreFiles::take_loaded() {
    std::lock_guard lock(shared_->m);
    if (taken_ || !shared_->load_done) return std::nullopt;
    taken_ = true;
    return std::move(shared_->loaded);
}

bool ChatStoreFiles::loaded() const { return taken_; }

void ChatStoreFiles::save(ChatStoreDoc doc) {
    std::lock_guard lock(shared_->m);
    shared_->pending = std::move(doc);
    shared_->cv.notify_all();
}

bool ChatStoreFiles::take_failure() {
    std::lock_guard lock(shared_->m);
    return std::exchange(shared_->failed, false);
}

bool ChatStoreFiles::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->m);
    return shared_->cv.wait_for(lock, limit, [&] { return shared_->load_done && !shared_->pending && !shared_->writing; });
}

}  // namespace orv::app
