/*
 * Turns views of models, chats, drawings, scripts and plots into the plain lists and JSON values
 * that the agent features use. Each function makes one pass in input order, skips entries that do
 * not qualify and returns a new list, so nothing is shared between calls.
 */
#include "app/widgets/agent_lists.hpp"

#include <cmath>

#include "app/chart/mod/drawing.hpp"
#include "base/json_value.hpp"
#include "base/text.hpp"

namespace orv::app {

std::vector<ModelChoice> model_choice_list(const std::vector<base::json::Value>& entries) {
    std::vector<ModelChoice> out;
    for (const auto& e : entries) {
        if (!e.is_object()) continue;
        const auto* id = e.find("id");
        if (!id || !id->is_string() || id->as_string().empty()) continue;
        const auto* name = e.find("displayName");
        // The name falls back to the id when it is missing or not text; an empty text name is kept
        // as it is.
        out.push_back({id->as_string(), name && name->is_string() ? name->as_string() : id->as_string()});
    }
    return out;
}

// An empty transcript is ruled out first, so such a chat stays hidden even when its title matches.
bool chat_matches(const ChatView& chat, std::string_view query) {
    if (chat.items.empty()) return false;
    if (query.empty()) return true;
    // Only the chat's text is lowered here. A query passed as "Gold" would miss the title "Gold",
    // since it is compared with "gold".
    if (base::to_lower(chat.title).find(query) != std::string::npos) return true;
    for (const auto& item : chat.items) {
        if (item.kind != ChatItemKind::User && item.kind != ChatItemKind::Assistant) continue;
        if (base::to_lower(item.text).find(query) != std::string::npos) return true;
    }
    return false;
}

// Returns positions rather than copies, so they hold only while `chats` keeps its order.
std::vector<std::size_t> filter_chats(const std::vector<ChatView>& chats, std::string_view query) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < chats.size(); ++i)
        if (chat_matches(chats[i], query)) out.push_back(i);
    return out;
}

std::vector<std::uint64_t> added_drawing_ids(const std::vector<Drawing>& added) {
    std::vector<std::uint64_t> out;
    out.reserve(added.size());
    for (const auto& d : added) out.push_back(d.id);
    return out;
}

std::vector<std::string> uppercase_symbol_list(const std::vector<std::string>& symbols) {
    std::vector<std::string> out;
    out.reserve(symbols.size());
    for (const auto& s : symbols) out.push_back(base::to_upper(s));
    return out;
}

std::vector<base::json::Value> script_error_entries(const std::vector<ScriptRunView>& scripts) {
    std::vector<base::json::Value> out;
    for (const auto& s : scripts) {
        // The error is dereferenced below, so this test must come first.
        if (s.runs_on_chart || !s.error) continue;
        auto v = base::json::Value::object();
        v.set("script_file", s.file);
        v.set("error", *s.error);
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<base::json::Value> screener_error_entries(const std::vector<ScreenerRowView>& rows) {
    std::vector<base::json::Value> out;
    for (const auto& r : rows) {
        if (!r.error) continue;
        auto v = base::json::Value::object();
        v.set("symbol", r.symbol);
        v.set("error", *r.error);
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<std::pair<std::string, base::json::Value>> plot_value_entries(
    const std::vector<std::string>& titles, const std::vector<std::vector<double>>& series, std::int64_t bar,
    int decimals) {
    std::vector<std::pair<std::string, base::json::Value>> out;
    if (bar < 1) return out;
    // At least two places are shown: 0 becomes 2, while 5 stays 5.
    const int places = decimals < 2 ? 2 : decimals;
    for (std::size_t i = 0; i < titles.size() && i < series.size(); ++i) {
        // `bar` is at least 1 here, so the cast cannot wrap. With five values, bar 5 reads index 4
        // and bar 6 leaves the plot out.
        if (series[i].size() < static_cast<std::size_t>(bar)) continue;
        const double v = series[i][static_cast<std::size_t>(bar - 1)];
        // JSON has no NaN or infinity, so those become null and the plot keeps its entry.
        out.emplace_back(titles[i], std::isfinite(v) ? base::json::Value(base::fixed_number(v, places))
                                                     : base::json::Value(nullptr));
    }
    return out;
}

}  // namespace orv::app
