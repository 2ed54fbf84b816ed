// What the agent's custom_index tool reads and answers about the custom
// indices: the weighting texts, the refusal for a name no index has, whether
// an index's figures are ready, and its board as JSON.
#pragma once

#include "agent/tool_result.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/indices/index_metrics.hpp"

#include <chrono>
#include <optional>
#include <string_view>

namespace orv::app {

struct AgentToolContext;

// How long a call waits for an index's member data before it answers with
// what there is.
inline constexpr auto kIndexDataLimit = std::chrono::seconds(90);

// "free_float", "Market cap", "equal weight"... read loosely; none for any other text.
std::optional<engine::indices::Weighting> parse_index_weighting(std::string_view text);
// The refusal for a name that designates no index.
nlohmann::json no_custom_indices_text(const AgentToolContext& cx, std::string_view name);
// The fourteen metrics by label, as the board writes them; null where missing.
nlohmann::json index_metrics_json(const engine::indices::MetricMap& values);
// Whether the board of the index may be sent: its figures are computed from
// the list as it stands, no member is loading, and (with `rebalance`) the
// rebalance asked for has taken effect. Asks the hub for missing data.
bool index_data_ready(AgentToolContext& cx, std::string_view ticker, bool rebalance);
// The board: value, change, metrics and members; an error when the index is gone.
nlohmann::json index_history_answer(AgentToolContext& cx, std::string_view ticker);

}  // namespace orv::app
