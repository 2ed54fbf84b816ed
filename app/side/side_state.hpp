// What the sidebar's own widgets keep between frames: the hotlists' and the
// news' selections and answers, the depth ladder's book and quantity, and the
// calendar's fold keys. The watchlist, object tree and agent keep theirs.
#pragma once

#include "app/ui/geometry.hpp"
#include "core/symbol.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

using SideInstant = std::chrono::steady_clock::time_point;

// One row of the movers list.
struct QuoteRow {
    core::Symbol symbol;
    double last = 0.0;
    double change = 0.0;  // percent
    double volume = 0.0;
};

// Rows, an error text or loading, tagged as the widgets name them.
enum class ResultTag : std::uint8_t { Rows = 0, Error = 1, Loading = 2 };

struct HotlistsState {
    std::uint8_t market = 0;  // 0 crypto, 1 US, 2 India
    std::uint8_t list = 0;    // 0 gainers, 1 losers, 2 volume leaders
    ResultTag tag = ResultTag::Loading;
    std::vector<QuoteRow> rows;
    std::string error;
    std::optional<std::pair<std::pair<std::uint8_t, std::uint8_t>, SideInstant>> last_request;
};

struct NewsHeadline {
    std::string title;
    std::string source;
    std::string link;
    std::int64_t published_ms = 0;
};

struct NewsState {
    ResultTag tag = ResultTag::Loading;
    std::vector<NewsHeadline> items;
    std::string error;
    std::optional<std::pair<std::string, SideInstant>> last_request;
    std::optional<SideInstant> in_flight;
};

struct BookLevelRow {
    double price = 0.0;
    double size = 0.0;
};

struct DomState {
    double quantity = 1.0;
    ResultTag tag = ResultTag::Loading;
    std::vector<BookLevelRow> bids, asks;  // best first
    std::string error;
    std::optional<std::pair<std::string, SideInstant>> last_request;
    // The level rows as last drawn: while the pointer is over them a new book
    // waits, so the level clicked is the one its tooltip named.
    std::optional<Rect> ladder_rows{};
};

struct SideState {
    HotlistsState hotlists;
    NewsState news;
    DomState dom;
    // Calendar sections the user toggled; absent until read from the workspace.
    std::optional<std::set<std::string>> calendar_folded;
};

}  // namespace orv::app
