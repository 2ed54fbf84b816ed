#include "agent/events.hpp"

namespace orv::agent {

namespace {

nlohmann::json usage_json(const Usage& u) {
    return {{"input", u.input}, {"output", u.output}, {"cache_read", u.cache_read}, {"cache_write", u.cache_write}};
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (the fuzz build's clang).
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string describe(const AgentEvent& e) {
    using nlohmann::json;
    auto line = [](std::string_view name, const json& fields) {
        return std::string(name) +
               (fields.is_null() ? "" : " " + fields.dump(-1, ' ', false, json::error_handler_t::replace));
    };
    return std::visit(
        Overload{
            [&](const event::SessionStarted& v) {
                return line("SessionStarted", {{"session_id", v.session_id}, {"model", v.model}});
            },
            [&](const event::MessageStarted&) { return line("MessageStarted", nullptr); },
            [&](const event::TextDelta& v) {
                return line("TextDelta", {{"text", v.text}});
            },
            [&](const event::Thinking&) { return line("Thinking", nullptr); },
            [&](const event::ToolStarted& v) {
                return line("ToolStarted", {{"id", v.id}, {"name", v.name}, {"input", v.input}});
            },
            [&](const event::ToolFinished& v) {
                return line("ToolFinished", {{"id", v.id}, {"text", v.text}, {"is_error", v.is_error}});
            },
            [&](const event::UsageUpdate& v) { return line("UsageUpdate", usage_json(v.usage)); },
            [&](const event::TurnEnded& v) {
                return line("TurnEnded",
                            {{"note", v.note}, {"usage", usage_json(v.usage)}, {"cost", v.cost}, {"failed", v.failed}});
            },
            [&](const event::Limits& v) {
                json windows = json::array();
                for (const auto& w : v.windows)
                    windows.push_back({{"name", w.name}, {"used", w.used}, {"resets", w.resets}});
                return line("Limits", {{"windows", windows}});
            },
            [&](const event::Models& v) {
                json models = json::array();
                for (const auto& m : v.models) models.push_back({{"id", m.model_id}, {"label", m.display_name}});
                return line("Models", {{"models", models}});
            },
            [&](const event::PermissionAsk& v) {
                return line("PermissionAsk", {{"call_key", v.call_key},
                                              {"tool", v.tool},
                                              {"reason", v.reason},
                                              {"input", v.input},
                                              {"suggestions", v.suggestions}});
            },
            [&](const event::McpRequest& v) {
                return line("McpRequest", {{"call_key", v.call_key}, {"message", v.message}});
            },
            [&](const event::AskCancelled& v) {
                return line("AskCancelled", {{"call_key", v.call_key}});
            },
            [&](const event::Unreadable& v) {
                json fields = {{"call_key", v.call_key}, {"question", v.question}, {"rpc_id", v.rpc_id}};
                if (v.too_long) fields.update({{"too_long", true}, {"request", v.request}});
                if (v.stuck) fields["stuck"] = true;
                return line("Unreadable", fields);
            },
            [&](const event::Exited& v) {
                return line("Exited", {{"stderr_tail", v.stderr_tail}});
            },
        },
        e);
}

}  // namespace orv::agent
