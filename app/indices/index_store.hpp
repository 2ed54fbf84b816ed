// The members' data of the custom indices: asking the data hub for their
// daily history and fundamentals, taking the answers in, folding live prices
// into the newest bar, keeping every index's weighting periods current, and
// the computed summaries, worked out on the pool while the frames go on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/indices/custom_indices_state.hpp"
#include "app/indices/indices_context.hpp"
#include "core/symbol.hpp"
#include "data/hub_messages.hpp"
#include "core/store_write.hpp"

namespace orv::app {

// "CUSTOM:<ticker>", the symbol under which an index opens on a chart.
core::Symbol custom_index_symbol(const engine::indices::IndexDef& def);

// Sends the history and fundamentals requests that are due for the members
// of every index: once a day while loaded, every 15 minutes while not.
void request_index_member_history(const IndicesContext& cx);
// The same for a frame: the members are looked over when the indices or their
// data changed, and otherwise once a second, since their requests fall due by
// the clock; a frame in between costs nothing however many members there are.
void request_index_member_history_when_due(const IndicesContext& cx);
// A history answer (its id in the index members' range), a fundamentals answer.
void on_index_history(core::StoreWrite can_write, const IndicesContext& cx, data::ev::History answer);
void on_index_fundamentals(core::StoreWrite can_write, const IndicesContext& cx, const data::ev::Fundamentals& answer);
// A live price folded into the member's newest daily bar.
void update_indices_on_price(const IndicesContext& cx, std::string_view id, double price);
// Keeps the weighting periods of every index current; saves what changed and
// opens an index waiting to be opened once it can be.
void refresh_custom_indices(core::StoreWrite can_write, const IndicesContext& cx);
// Asks for today's share counts of every member and a new weighting period.
void rebalance_custom_index(const IndicesContext& cx, std::string_view ticker);
// True while a rebalance of the index is under way (at least 0.7 s, at most 30 s).
bool shown_index_data_ready(const IndicesContext& cx, const engine::indices::IndexDef& def);

// Starts a pass over the indices on the pool when the data moved since the
// last one, and takes in a finished pass. Never waits.
void compute_custom_indices(const IndicesContext& cx);
// The last computed result of the index; none before its first pass.
std::shared_ptr<const engine::indices::IndexResult> custom_index_series(const IndicesContext& cx,
                                                                        std::string_view ticker);
// (level, change in percent): the live quote of the index's symbol, else its computed series.
std::optional<std::pair<double, double>> symbol_quote_change(const IndicesContext& cx,
                                                             const engine::indices::IndexDef& def);

// Waits for a pass in flight (tests and the end of the run).
void wait_for_custom_indices(const IndicesContext& cx);

// A frame's work: answers in, the refresh pass, requests and the computation.
void custom_indices_frame(core::StoreWrite can_write, const IndicesContext& cx);

}  // namespace orv::app
