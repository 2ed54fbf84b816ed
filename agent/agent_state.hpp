// What the application keeps for its agents (chats, running sessions, tool
// calls still waiting for data) and what it offers them in return: the host
// is the application's side, given to the agent code each frame.
#pragma once

#include "agent/agent_session.hpp"
#include "agent/chats.hpp"

#include "core/store_write.hpp"

#include "data/json.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::agent {

// Where the answer of one tool call goes.
struct ReplyAddress {
    std::uint64_t chat_id = 0;
    std::string call_key;
    nlohmann::json id;
};

// A tool's answer, or nothing when the call was parked for a later frame.
using ToolOutcome = std::optional<nlohmann::json>;

// A call that waits for older bars of the active chart, then runs again.
struct ChartHistoryWait {
    std::string tool;
    nlohmann::json args;
    std::int64_t needed_ms = 0;
    std::optional<std::size_t> bar_count;
};

// A call that waits for some other data: `poll` answers once the data is
// there, and must answer (with what there is) when `timed_out` is set. It is
// handed the right to write by the run that polls it, as a handler is.
struct DataWait {
    std::chrono::seconds limit{0};
    std::function<std::optional<nlohmann::json>(core::StoreWrite can_write, bool timed_out)> poll;
};

struct PendingToolCall {
    ReplyAddress to;
    std::chrono::steady_clock::time_point stored;
    std::variant<ChartHistoryWait, DataWait> kind;
};

struct AgentState {
    ChatBook book;
    SessionTable sessions;
    std::vector<PendingToolCall> pending;
    std::chrono::steady_clock::time_point last_save{};
};

// The active chart as the context block describes it. Every text here may
// come from outside (symbol data, script errors, paths).
struct ChartContext {
    std::string symbol, description, timeframe, chart_type;
    std::optional<double> last_close;
    std::optional<int> precision;
    double tick_size = 0.0;
    std::vector<std::string> studies;
    std::optional<std::string> editor_path;
};

struct ChartHistory {
    bool has_bars = false;
    std::int64_t first_time = 0;
    std::size_t bar_count = 0;
    bool whole_history = false;
    bool replaying = false;
};

// A tool's handler edits what the user's own actions edit, so it writes the
// workspace: the run that calls it (the frame's step) hands it the right, and
// nothing that keeps the table keeps one.
using ToolHandler = std::function<ToolOutcome(core::StoreWrite can_write, AgentState&, const ReplyAddress&,
                                              const nlohmann::json& args)>;
using ToolTable = std::map<std::string, ToolHandler, std::less<>>;

class AgentHost {
public:
    virtual ~AgentHost() = default;

    virtual std::optional<std::filesystem::path> agent_program(AgentKind kind) = 0;
    virtual std::optional<std::string> env(std::string_view name) = 0;
    virtual std::filesystem::path scripts_dir() = 0;
    virtual std::filesystem::path workspace_dir() = 0;
    virtual std::string config_dir(AgentKind kind) = 0;
    virtual ChartContext chart_context() = 0;
    virtual Repaint repaint() = 0;
    virtual std::int64_t now_ms() = 0;
    virtual std::chrono::steady_clock::time_point mono() = 0;

    virtual const ToolTable& tools() = 0;
    virtual ChartHistory chart_history() = 0;
    virtual void request_older_history() = 0;
    virtual void repaint_after(std::chrono::milliseconds delay) = 0;
    virtual void save_chats(ChatBook& book) = 0;
    virtual void forget_sign_in(AgentKind kind) = 0;
};

}  // namespace orv::agent
