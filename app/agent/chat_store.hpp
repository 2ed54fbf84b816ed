// The agent chats on disk: one JSON document, chats.json in the workspace's
// "claude" folder, read once per run and rewritten whole through a temporary
// file by a writer thread, so a long chat never stalls a frame.
#pragma once

#include "agent/chats.hpp"
#include "agent/programs.hpp"
#include "base/error.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// The panel's choices kept beside the chats.
struct ChatChoices {
    agent::ChatMode mode = agent::ChatMode::Manual;  // asking, until the user picks
    bool mode_picked = false;
    bool show_usage = false;
    std::optional<agent::AgentKind> agent;
    std::string model, codex_model;  // "" is the program's own default
    std::vector<agent::ModelChoice> claude_models;
    std::map<agent::AgentKind, std::uint64_t> last;  // the chat each agent had open
    friend bool operator==(const ChatChoices&, const ChatChoices&) = default;
};

// Everything the file holds.
struct ChatStoreDoc {
    agent::ChatBook book;  // chats, active, defaults, limits, Codex models
    ChatChoices choices;
};

std::filesystem::path chat_store_file(const std::filesystem::path& workspace);

// The document as written: compact, keys in a fixed order.
std::string chat_store_text(const ChatStoreDoc& doc);
// Reads a document; a waiting question comes back expired, and every chat
// keeps the permission mode it was stored with.
base::Result<ChatStoreDoc> read_chat_store_text(std::string_view text);

// What loading found.
struct ChatStoreLoad {
    ChatStoreDoc doc;
    // Set when a file was there but could not be read: what the user is told.
    std::optional<std::string> notice;
    // False when that file could not be moved aside: saving would replace it.
    bool writable = true;
    // The model each agent program names in its own settings; never stored.
    std::map<agent::AgentKind, std::string> agent_models;
};
// Reads the workspace's chat store (base::read_own_file: the "claude" folder
// and the file are the program's own, never a link); a file that does not
// read is moved aside (chats.json.bad, then .bad-2, ...) so that no save
// replaces it, logged, and named in `notice`.
ChatStoreLoad load_chat_store(const std::filesystem::path& workspace);

// Writes `text` as the workspace's chat store, through "chats.json.tmp" (or
// another free name) beside it and a rename (base::write_own_file).
base::Result<void> write_chat_store(const std::filesystem::path& workspace, std::string_view text);

// Loads the store off the interface thread and writes it there: the latest
// document handed over wins, a failed write is logged and reported back so
// the caller keeps its changes marked unsaved.
class ChatStoreFiles {
public:
    // `accounts`: the configuration folder the user chose for an agent (the
    // workspace setting), put in effect before the agents' own settings are
    // read with the store; `env` finds those settings.
    explicit ChatStoreFiles(std::filesystem::path workspace, std::map<agent::AgentKind, std::string> accounts = {},
                            agent::EnvLookup env = agent::process_environment());
    ~ChatStoreFiles();  // finishes the write under way and the one waiting
    ChatStoreFiles(const ChatStoreFiles&) = delete;
    ChatStoreFiles& operator=(const ChatStoreFiles&) = delete;

    // The loaded store once it is there (once); nothing while it is being read.
    std::optional<ChatStoreLoad> take_loaded();
    bool loaded() const;

    // Hands a document to the writer; never waits for the disk.
    void save(ChatStoreDoc doc);
    // True once since the last call when a write failed.
    bool take_failure();
    // Waits until every document handed over has been written (tests, shutdown).
    bool flush(std::chrono::milliseconds limit);

    const std::filesystem::path& file() const { return file_; }

private:
    struct Shared;
    std::filesystem::path file_;
    std::shared_ptr<Shared> shared_;
    bool taken_ = false;
};

}  // namespace orv::app
