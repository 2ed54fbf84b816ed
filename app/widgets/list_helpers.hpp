// Walks over panel lists: filters, splits and one-shot searches shared by the
// watchlist, the indicator picker, the seasonality table, the what's-new
// check, symbol logos, custom indices, the first-run screen and the agent.
// Lower-casing is full Unicode; containment is a substring test in which an
// empty needle is always contained.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"

namespace orv::base::json {
class Value;
}

namespace orv::app {

struct Watchlist;
enum class MarketChoice : std::uint8_t;

// The next position at or after `from` whose lower-cased text holds `filter` (lower case).
std::optional<std::size_t> watchlist_filter_step(std::span<const std::string> row_texts, std::size_t from,
                                                 std::string_view filter);

// What the indicator picker reads of an entry.
struct IndicatorEntryView {
    std::string_view id;
    std::string_view name;
    std::string_view short_title;
    int category = 0;
};
inline constexpr int kFavouritesCategory = 6;
// Search text (lower case) first; without one, the category: favourites, one
// of 0-5 and 8, or everything for 7 and above 8.
bool indicator_shown(const IndicatorEntryView& entry, std::string_view search, int category,
                     const std::set<std::string, std::less<>>& favourite_ids);

// The widest of the values written with `decimals` decimals, as `measure` lays them out.
float widest_label(std::span<const double> values, int decimals,
                   const std::function<float(std::string_view text)>& measure);

// The pieces between commas, trimmed, empty ones left out.
std::vector<std::string> comma_list(std::string_view text);

// The significant words of a lower-case company name: split at every
// character that is not an ASCII letter or digit, legal-form and filler words
// left out (words over 12 characters are always kept).
std::vector<std::string> name_words(std::string_view lower_name);

// SLUG of every listing object named "/dist/SLUG.js", "index" left out.
std::vector<std::string> logo_slugs(const std::vector<base::json::Value>& listing);

// Members that have no quote (not a key of `known`) and are not switched off.
std::vector<std::string> missing_members(std::span<const std::string> members, const std::set<std::string>& known,
                                         std::span<const std::string> off);

// The first object whose "hidden" member is not the value true (anything
// that is not an object counts as visible); the parts are searched in order.
const base::json::Value* first_visible_entry(std::span<const std::span<const base::json::Value>> parts);

// "v0.3.4-beta" as (0, 3, 4): leading "v"s and a "-" or "+" suffix dropped,
// major and minor required, a missing or unreadable patch taken as 0.
std::optional<std::array<std::uint32_t, 3>> parse_version(std::string_view v);
// Whether the release `version` is newer than `last_seen` and not newer than
// `running` (when it parses); false when either of the first two does not parse.
bool release_note_due(std::string_view version, std::string_view last_seen, std::string_view running);
// The first of `versions` for which `release_note_due` holds.
std::optional<std::string_view> next_release_note(std::span<const std::string_view> versions,
                                                  std::string_view last_seen, std::string_view running);

enum class AgentKind : std::uint8_t { ClaudeCode, Codex };
// Every real subfolder (not a link) of `folder` whose name starts with
// `prefix`, is longer than it, and holds one of the agent's configuration
// files, sorted by path; none when the folder cannot be listed.
std::vector<std::filesystem::path> agent_config_dirs(const std::filesystem::path& folder, std::string_view prefix,
                                                     AgentKind agent);
// The first of them.
std::optional<std::filesystem::path> find_agent_config_dir(const std::filesystem::path& folder,
                                                           std::string_view prefix, AgentKind agent);

// Every symbol of the starter lists of the chosen markets, market by market.
std::vector<core::Symbol> market_starter_symbols(std::span<const MarketChoice> markets);
// Every symbol of every watchlist in order, section rows left out.
std::vector<core::Symbol> all_watchlist_symbols(std::span<const Watchlist> lists);

// A walk over lists inside a list: the outer item and the place inside it.
// Starts at the front; each step moves it past what it yields.
struct NestedCursor {
    std::size_t outer = 0;
    std::size_t inner = 0;
};

// A message waiting for the agent, as far as its attached files go.
struct QueuedAgentMessage {
    std::vector<std::string> attachments;  // file paths
};
// The next attachment path of the queued messages, message by message; none at the end.
const std::string* queued_attachments_step(std::span<const QueuedAgentMessage> queue, NestedCursor& at);

// What the member walk reads of a custom index: its member records and the
// member ids of its newest weighting period (empty when it has none).
struct IndexMemberLists {
    std::span<const core::Symbol> members;
    std::span<const std::string> newest_period;
};
// Index by index: a copy of each member record, then a fresh record for each
// id of the newest period that no member record has (crypto for "BINANCE:"
// ids, else a stock, in its exchange's time zone). None at the end.
std::optional<core::Symbol> index_member_symbols_step(std::span<const IndexMemberLists> indices, NestedCursor& at);

}  // namespace orv::app
