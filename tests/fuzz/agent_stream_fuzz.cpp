// libFuzzer target: any bytes as the output of an agent program, read the
// way the program reads it (line by line within the line bound, invalid
// UTF-8 replaced), the first byte picking Claude Code's stream-JSON lines or
// the Codex app server's messages. Every event is then applied to a chat as
// the frame's pump does, and every tool call among them is answered through
// the tool server, whose handlers here read the arguments each tool's schema
// names with the agent's own argument readers. Nothing may crash, hang or
// run away; what the agent sends is never trusted.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/agent_state.hpp"
#include "agent/claude_reader.hpp"
#include "agent/codex_client.hpp"
#include "agent/json_fields.hpp"
#include "agent/line_writer.hpp"
#include "agent/session_pump.hpp"
#include "agent/stream_decoder.hpp"
#include "agent/tool_result.hpp"
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/catalogue.hpp"
#include "agent/tools/indicator_listing.hpp"
#include "agent/tools/results.hpp"
#include "platform/child_process.hpp"
#include "tests/support/store_write.hpp"

namespace {

using namespace orv;
using nlohmann::json;

constexpr std::uint64_t kChat = 7;

// Reads every argument the tool's schema names, as the window's handlers do.
agent::ToolOutcome read_arguments(const json& schema, const json& args) {
    static const std::vector<series::Bar> bars{{1'700'000'000'000LL, 100, 101, 99, 100.5, 1000},
                                               {1'700'003'600'000LL, 100.5, 102, 100, 101.5, 1200}};
    json read = json::object();
    const json& properties = agent::detail::member(agent::detail::member(schema, "inputSchema"), "properties");
    if (!properties.is_object()) return agent::tool_text_result("{}");
    for (const auto& [key, property] : properties.items()) {
        const std::string type = agent::detail::text_of(agent::detail::member(property, "type"));
        if (type == "string") {
            read[key] = {agent::arg_string(args, key), agent::arg_str_raw(args, key),
                         agent::loose_key(agent::arg_str(args, key))};
            if (auto t = agent::parse_tool_time(agent::detail::member(args, key))) read[key].push_back(*t);
        } else if (type == "integer" || type == "number") {
            if (auto v = agent::arg_f64(args, key)) read[key] = agent::whole_number(*v);
            if (auto n = agent::arg_count(args, key)) read[key] = *n;
        } else if (type == "boolean") {
            if (auto b = agent::arg_flag(args, key)) read[key] = *b;
        } else if (type == "array") {
            read[key] = agent::arg_text_list(args, key);
        }
    }
    const std::string name = agent::detail::text_of(agent::detail::member(schema, "name"));
    if (name == "get_bars") read["csv"] = agent::bars_csv(bars, agent::bars_request(args), 2);
    if (name == "list_indicators") read["list"] = agent::list_indicators_text(agent::arg_str(args, "query"));
    return agent::tool_text_result(agent::json_pretty(read));
}

class FuzzHost final : public agent::AgentHost {
public:
    FuzzHost() {
        for (const json& tool : agent::tool_catalogue())
            tools_[agent::detail::text_of(agent::detail::member(tool, "name"))] =
                [tool](core::StoreWrite, agent::AgentState&, const agent::ReplyAddress&, const json& args) {
                    return read_arguments(tool, args);
                };
    }
    std::optional<std::filesystem::path> agent_program(agent::AgentKind) override { return std::nullopt; }
    std::optional<std::string> env(std::string_view) override { return std::nullopt; }
    std::filesystem::path scripts_dir() override { return "/nonexistent/scripts"; }
    std::filesystem::path workspace_dir() override { return "/nonexistent"; }
    std::string config_dir(agent::AgentKind) override { return {}; }
    agent::ChartContext chart_context() override { return {}; }
    agent::Repaint repaint() override { return {}; }
    std::int64_t now_ms() override { return 1'700'000'000'000LL; }
    std::chrono::steady_clock::time_point mono() override { return std::chrono::steady_clock::now(); }
    const agent::ToolTable& tools() override { return tools_; }
    // The whole history is there, so no call waits for more.
    agent::ChartHistory chart_history() override { return {true, 0, 2, true, false}; }
    void request_older_history() override {}
    void repaint_after(std::chrono::milliseconds) override {}
    void save_chats(agent::ChatBook&) override {}
    void forget_sign_in(agent::AgentKind) override {}

private:
    agent::ToolTable tools_;
};

// The input as the agent's output pipe: a file read to its end.
platform::UniqueFd output_of(std::string_view bytes) {
    const int fd = ::memfd_create("agent-output", MFD_CLOEXEC);
    if (fd < 0) return platform::UniqueFd();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return platform::UniqueFd(fd);
}

// Where the Codex client's answers go: nowhere, by a writer thread of its own.
agent::LineWriter& codex_writer() {
    static auto* writer =
        new agent::LineWriter(platform::UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)), "fuzz-codex-in");
    return *writer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool codex = data[0] & 1;
    platform::UniqueFd out = output_of(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!out) return 0;

    static FuzzHost host;
    agent::AgentState state;
    agent::Chat chat;
    chat.id = kChat;
    chat.agent = codex ? agent::AgentKind::Codex : agent::AgentKind::Claude;
    chat.busy = true;
    state.book.chats.push_back(std::move(chat));
    state.book.active = kChat;

    agent::CodexClientState codex_state;
    platform::LineReader reader(out.get(), agent::kMaxAgentLine);
    std::string line;
    std::vector<agent::AgentEvent> decoded;
    std::vector<std::pair<std::uint64_t, agent::AgentEvent>> drained;
    for (;;) {
        const auto r = reader.next(line);
        if (r.status != platform::LineReader::Status::Line) break;
        if (r.cut) continue;
        decoded.clear();
        if (codex) {
            const json message = agent::detail::parse_agent_line(line);
            if (message.is_discarded()) continue;
            decoded = agent::codex_handle_message(message, codex_writer(), codex_state, line);
        } else {
            agent::decode_stream_line(line, decoded);
        }
        for (auto& e : decoded) drained.emplace_back(kChat, std::move(e));
    }
    drained.emplace_back(kChat, agent::event::Exited{"fuzz"});
    agent::handle_agent_events(store_write_for_tests(), state, host, drained);
    return 0;
}
